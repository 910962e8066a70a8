#pragma once

#include "core/io/Result.h"

#include <QDateTime>
#include <QImage>
#include <QString>

namespace station {

// The SSTV modes that carry a whole 640 x 496 movie picture, as the operator picks them in the
// SSTV program: "PD120, PD180, PD240, P3, P5 or P7".
QString moviePictureModes();

// "Send to the SSTV program": the TX picture written as a PNG into the SSTV program's stock
// folder (an existing directory) under the name "Save TX picture as…" offers,
// zimvel_tx_<date>_<time>.png; a name taken already (two sends in one second) is never written
// over: _2, _3 and on follow. The file is written to a temporary file and renamed into place, so
// the SSTV program never lists it half-written. The value is the path written.
[[nodiscard]] platform::Result<QString>
sendToStockFolder(const QImage &picture, const QString &stockFolder, const QDateTime &when);

} // namespace station
