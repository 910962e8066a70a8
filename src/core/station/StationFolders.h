#pragma once

#include <QDateTime>
#include <QString>

namespace platform {

// The folders of the SSTV program most hams run on Linux, under the home directory: received
// pictures land in ~/qsstv/rx_sstv, pictures to send are taken from ~/qsstv/tx_stock.
QString sstvReceiveFolder();
QString sstvStockFolder();

// The folder when it exists, else the user's home directory.
QString existingOrHome(const QString &folder);

// The name offered for a saved TX picture: zimvel_tx_<date>_<time>.png in the stock folder (or
// the home directory), as zimvel_tx_20261213_214501.png.
QString txPictureSuggestion(const QDateTime &when);

} // namespace platform
