#pragma once

#include "core/io/Result.h"
#include "core/library/FolderIndex.h"

#include <QImage>
#include <QString>

class Session;

namespace movie {

// "save": the received mosaic on the clipboard becomes the next picture of the selected folder,
// a 160 x 120 thumbnail NN.bmp and the full picture NN.jpg, and the folder is selected again so
// the strip shows it. Leaves the work box at 164 x 124, so later splits cut 164 x 124 frames.
// A file a stopped move left in the folder (housekeeping::settleStoppedMove) is stored first,
// never written over; an uncommitted picture of a stopped save is.
void saveReceivedPicture(Session &session);

// "Save received picture to folder": the last whole picture taken down the receive road
// (MainState::receivedPicture), stored exactly as "save" stores the clipboard's picture; the
// clipboard is neither read nor changed. Playback leaves a frame on the clipboard, so this is
// how a movie that arrived is kept after it has played.
void saveLastReceivedPicture(Session &session);

// The same for a picture file (dropped onto the thumbnail strip): stored exactly as "save"
// stores a clipboard picture, a copy in the program's BMP encoding; the file stays where it was.
// A file that is not a readable picture is a message naming it.
void savePictureFile(Session &session, const QString &path);
// And for picture data dropped from an image viewer.
void savePictureData(Session &session, const QImage &picture);

// The one append path of "save" and of moving an outside picture in, in two steps.
// First the number the next picture of the selected folder gets. It comes from the index as
// it is on disk now, not as the folder was last selected: after a reset of this folder the
// next picture is 01 again, and no list is written with names of pictures that are gone. The
// state's index is refreshed; a full folder is refused.
platform::Result<int> nextPictureNumber(Session &session);
// Then the append itself with the index just read (store::appendPicture: the pictures through
// writePictures, then the index), and the folder is selected again.
platform::Result<int> appendToSelectedFolder(Session &session,
                                             const store::PictureWriter &writePictures);

} // namespace movie
