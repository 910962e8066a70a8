#pragma once

#include <QImage>
#include <QString>

#include <vector>

class Session;

namespace movie {

// "PROCESS RX PIC.": the received mosaic on the clipboard is size-tested and split into frames
// 001 to 016, ready for play. The clipboard keeps the picture; the full-size box receives it.
// A refusal is shown to the operator here; the result only tells whether frames were cut.
bool processRx(Session &session);

// A picture file taken the way "load for play" takes it: read (a file that is not a readable
// picture is a message naming it), put on the clipboard, then processed as above. For pictures
// opened, dropped or arriving in a followed receive folder. A picture whose bottom rows look
// unreceived (unreceivedFrames) has those frames marked in the session's state before it plays.
// False when nothing was cut.
bool processPictureFile(Session &session, const QString &path);

// A picture the program took by itself (received over the air, or arriving in a followed
// receive folder) is about to replace the frames: a run that is not the one the receive road cut
// last (a movie the operator made, or one there before the program started) is first kept in
// kept-frames/ (movie::keepFrameRun), and the operator told where. False when it could not be
// kept: the operator was told why, and the frames must stay as they are.
bool keepOperatorFrames(Session &session);

// A picture held in memory taken down the receive road as a picture file is (processPictureFile):
// put on the clipboard, processed, its unreceived-looking rows marked. False when nothing was cut.
bool processPicture(Session &session, const QImage &picture);

// The frames of the run just cut that did not arrive whole, and the words that name them
// ("frames 1–8 look unreceived"), kept in the session's state for playback to mark and the
// window to name; the play box's frame is marked when it is one of them.
void markRun(Session &session, const std::vector<int> &frames, const QString &text);

// What became of a picture taken from a followed receive folder.
enum class Arrival
{
    Cut,     // split into frames, ready for play
    Refused, // not taken; the operator was told why
    Gone,    // the file was removed before it could be read; nothing shown
};

// As processPictureFile, for a picture reported by the receive folder's watch: a file gone
// before it is read is no message (a station's folder is cleaned by other programs) but Gone,
// for the caller to count.
[[nodiscard]] Arrival processArrivedPicture(Session &session, const QString &path);

} // namespace movie
