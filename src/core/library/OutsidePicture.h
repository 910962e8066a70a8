#pragma once

#include "core/io/Result.h"

#include <QString>

class Session;
struct MainState;

namespace housekeeping {

// Pictures from outside the program's picture folders, picked in the main window's drive,
// directory and file lists: played at once ("load for play"), moved into the selected folder
// as its next stored picture ("move"), or put in the place of a stored picture (the replace).
// Outside files are moved, never copied, and keep their own bytes under the new name.

// A file click: outsideDir becomes dir and outsideFile the file's full path (one separator,
// also in "/").
void recordOutsideFile(MainState &state, const QString &dir, const QString &name);

// True when the outside picture lies in one of the four picture folders of homeDir. Decided on
// the real paths, so "folder1/.", a trailing "/" or a link to the folder are caught too.
bool fromPictureFolder(const QString &homeDir, const QString &outsideDir,
                       const QString &outsideFile);

// "load for play": the outside file, a 640 x 496 mosaic, is put on the clipboard and in the
// full-size box and cut into frames 001 to 016; the play box shows the last frame cut. The
// file stays where it is. Another size is refused with "WRONG SIZE PICTURE " W " X " H
// " SHOULD BE 640 X 496" after the probe; nothing else is written then.
platform::Status loadForPlay(Session &session);

// "move": the outside file, a 640 x 496 picture, becomes the next stored picture of the
// selected folder: its thumbnail (drawn at 160 x 124 in the work box, 156 x 120 kept) as NN.bmp,
// the file itself moved to NN.jpg, then the index, then the folder is selected again. Refused,
// with nothing changed: no folder ("SELECT A FOLDER"), a file of a picture folder ("can not move
// pictures from this folder"), a file that is not an ordinary file or not a readable picture,
// the wrong size, a full folder, and an NN.jpg that exists already. An NN.jpg there that is a
// 640 x 496 picture the index does not list yet (a move or save stopped before its commit left
// it, perhaps the operator's only copy of a file) is stored first as picture NN, with its
// thumbnail, and the file follows as NN + 1 (when NN is 125, the file is refused as for a full
// folder after picture NN is stored). On success the value is empty or a note for the
// operator (a source on another file system that could not be removed after the copy).
platform::Result<QString> moveIntoFolder(Session &session);

// "replace picture": with a folder selected, the operator is told the steps and the replace
// waits for "continue" (replacePending); without one, "SELECT A FOLDER". True when it waits.
[[nodiscard]] bool startReplace(Session &session);

// The prompt of the replace's number.
QString replaceNumberPrompt();

// The replace behind "continue": asks the number of the picture to replace, then puts the
// outside file in that picture's place: a new thumbnail (drawn at 164 x 124, 160 x 120 kept)
// and the file itself moved in as its full-size file; number, place and index stay. Every
// check comes first and nothing changes when one fails: an empty folder, no folder, an answer
// shorter than two characters, a file of a picture folder (each with its own message), a
// number that names no stored picture of the folder's index on disk, a file that is no
// readable picture. The new pair is then brought in under temporary names and renamed into
// place, so the folder always holds a pair for every listed picture. The value is as for
// moveIntoFolder.
platform::Result<QString> replacePicture(Session &session);

// The replace marker of a folder (".zimvel-replacing" in it): the number of the picture whose
// pair a replace is switching, on the disk from before the new full-size file is renamed in
// until after its thumbnail is.
QString replaceMarkerPath(const QString &homeDir, int folder);

// At start, with the program folder's lock held: a replace marker left by a stopped program
// names a picture whose thumbnail may still be the old picture's. Its thumbnail is drawn afresh
// from its full-size file (as the replace draws it) and the marker removed.
platform::Status finishStoppedReplaces(const QString &homeDir);

} // namespace housekeeping
