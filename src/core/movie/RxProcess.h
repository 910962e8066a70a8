#pragma once

#include <QString>

class Session;

namespace movie {

// "PROCESS RX PIC.": the received mosaic on the clipboard is size-tested and split into frames
// 001 to 016, ready for play. The clipboard keeps the picture; the full-size box receives it.
// A refusal is shown to the operator here; the result only tells whether frames were cut.
bool processRx(Session &session);

// A picture file taken the way "load for play" takes it: read (a file that is not a readable
// picture is a message naming it), put on the clipboard, then processed as above. For pictures
// opened, dropped or arriving in a followed receive folder. False when nothing was cut.
bool processPictureFile(Session &session, const QString &path);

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
