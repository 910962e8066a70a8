#pragma once

#include "core/io/Result.h"
#include "core/sstv/SstvReceiver.h"

#include <QDateTime>
#include <QString>

class Session;

namespace station {

// Where the pictures received over the air are kept: homeDir/received.
QString receivedFolder(const QString &homeDir);

// The name a received picture is kept under, without its extension: the mode and the moment it
// ended in UTC, "PD120_20261213_154500".
QString receivedStem(const sstv::ReceivedPicture &picture, const QDateTime &endUtc);

// Keeps a received picture in receivedFolder (made when missing) as <stem>.png, with the
// receiver's note beside it as <stem>.txt. An existing file is never replaced: a picture that
// ends in the same second as another is kept as <stem>_2, <stem>_3, ... Each file is written
// to a temporary file and renamed into place, so neither is ever seen half-written. The value is
// the path of the PNG.
[[nodiscard]] platform::Result<QString> storeReceived(const QString &homeDir,
                                                      const sstv::ReceivedPicture &picture,
                                                      const QDateTime &endUtc);

// A received picture taken down the road of a picture arriving in a followed receive folder,
// from memory (so a picture that could not be kept in received/ is not lost): the frames the
// operator made are kept aside first (movie::keepOperatorFrames), the picture is split into
// frames 001 to 016 as "PROCESS RX PIC." splits it, and the frames of lines that never arrived
// are kept in the session's state, so that playback marks them and the main window names them.
// A picture that arrived whole clears the marks. False when nothing was cut (the operator was
// told why).
bool processReceived(Session &session, const sstv::ReceivedPicture &picture);

} // namespace station
