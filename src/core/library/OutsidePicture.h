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
// the file itself moved to NN.jpg, then the index, then the folder is selected again. The file
// is opened once and its picture checked from the bytes read; it is moved only if its name
// still leads to that same file (device, inode, size and time), else refused. Refused, with
// nothing changed: no folder ("SELECT A FOLDER"), a file of a picture folder ("can not move
// pictures from this folder"), a file that is not an ordinary file or not a readable picture,
// the wrong size, a full folder, a file changed after its check, and an NN.jpg that exists
// already. First of all, what a stopped move left in the folder is settled (settleStoppedMove).
// The folder's move marker names NN from before the file is renamed in until the index lists
// it; when the index cannot be written the file goes back to its old place and the marker
// goes, and when it cannot go back either the marker stays for the next start or operation on
// the folder. An NN.jpg there that is a 640 x 496 picture the index does not list and no marker
// names (a save stopped before its commit left it) is stored first as picture NN, with its
// thumbnail, and the file follows as NN + 1 (when NN is 125, the file is refused as for a full
// folder after picture NN is stored). On success the value is empty or a note for the operator
// (a source on another file system that could not be removed after the copy, a stopped move's
// file put in the rescued folder).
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
// readable picture, a file that is the stored full-size file itself under another name (a hard
// link), a file changed after its check (as for the move). A stopped move's leftover is
// settled first. The new pair is then brought in under temporary names and renamed into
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

// The move marker of a folder (".zimvel-moving" in it): the number of the picture a move is
// bringing its file in as, flushed to the disk before the file is renamed into the folder and
// removed after the index lists it. A file a stopped move left there (the operator's own, its
// source gone) is known by it and never written over.
QString moveMarkerPath(const QString &homeDir, int folder);

// Where a file a stopped move left is put when its folder cannot store it: "rescued" in
// homeDir, as folderF-NN.jpg.
QString rescueDir(const QString &homeDir);

// What settleStoppedMove did: changed when a picture was stored or a file moved out; note is
// the text for the operator (where a file went).
struct StoppedMove
{
    bool changed = false;
    QString note;
};

// Settles the move marker of a folder, if there is one: a marker whose file the index lists
// (the move committed) or that names no file is removed. The unlisted file it names is stored
// as the folder's next picture (with its thumbnail drawn as the move draws it) when it is the
// next number and a 640 x 496 picture; otherwise (a full folder, another number, no such
// picture) it is moved to rescueDir and the note names it. A failure leaves the marker, and the
// file with it: the operation that asked writes nothing then. Runs at start and before every
// save, move, replace and drop on the folder.
platform::Result<StoppedMove> settleStoppedMove(const QString &homeDir, int folder);
// The same for the session's folder: selected again when something changed; the value is the
// note.
platform::Result<QString> settleStoppedMove(Session &session, int folder);

// At start, with the program folder's lock held: settleStoppedMove for each folder. The value
// is the notes for the operator, one a line.
platform::Result<QString> finishStoppedMoves(const QString &homeDir);

} // namespace housekeeping
