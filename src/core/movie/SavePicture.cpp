#include "core/movie/SavePicture.h"

#include "core/library/FolderIndex.h"
#include "core/library/OutsidePicture.h"
#include "core/movie/FrameFiles.h"
#include "core/pictures/PictureClip.h"
#include "core/pictures/PictureFile.h"
#include "core/session/Clipboard.h"
#include "core/session/Dialogs.h"
#include "core/session/Session.h"

namespace movie {

namespace {
// The thumbnail is the picture drawn at this size into the work box, whose 2-pixel border
// leaves a 160 x 120 drawing surface: the top-left 160 x 120 pixels of the scaled picture.
constexpr QSize thumbnailBoxSize(164, 124);
} // namespace

namespace {

// Stores picture, offered by the clipboard or read from a file, as the selected folder's next
// picture. noPicture is the refusal of a null picture; check the size refusal.
void storePicture(Session &session, const QImage &picture, const QString &noPicture,
                  const SizeCheck &check)
{
    MainState &state = session.state();
    session.setFullPicture(picture);
    if (!session.hasFullPicture()) {
        session.showMessage(noPicture);
        return;
    }
    const platform::Result<QSize> size = probePictureSize(session.homeDir(), picture);
    if (!size || *size != check.expected) {
        session.showMessage(size ? wrongSizeMessage(check, *size) : size.error());
        return;
    }
    // A file a stopped move left in the folder is the operator's own: it is stored (or moved
    // out) before this picture, never written over. A save's own leftover has no marker and is
    // written over.
    platform::Result<QString> settled =
        housekeeping::settleStoppedMove(session, state.folderNumber());
    if (!settled) {
        session.showMessage(settled.error());
        return;
    }
    if (!settled->isEmpty())
        session.showMessage(*settled);
    // A damaged index is refused here, before the work box changes; the append checks the
    // disk again before it writes.
    if (platform::Result<int> next = nextPictureNumber(session); !next) {
        session.showMessage(next.error());
        return;
    }

    WorkBox &work = state.workBox;
    work.outer = thumbnailBoxSize;
    work.picture = platform::drawScaled(work.picture, work.surface(), picture,
                                        QRect(QPoint(0, 0), thumbnailBoxSize));
    const QImage thumbnail = work.picture;

    // The append flushes both files to disk with the index; writing them needs no flush of its
    // own.
    auto writePictures = [&](const QString &thumbPath, const QString &fullPath) {
        platform::Status thumb = platform::savePicture(thumbnail, thumbPath);
        return thumb ? platform::savePicture(picture, fullPath) : thumb;
    };
    if (platform::Result<int> stored = appendToSelectedFolder(session, writePictures); !stored)
        session.showMessage(stored.error());
}

bool folderSelected(Session &session)
{
    const int folder = session.state().folderNumber();
    if (folder >= 1 && folder <= store::FolderCount)
        return true;
    session.showMessage(QStringLiteral("SELECT A FOLDER"));
    return false;
}

} // namespace

void saveReceivedPicture(Session &session)
{
    if (!folderSelected(session))
        return;
    const platform::Result<QImage> offered = session.clipboard().readPicture();
    if (!offered) {
        // A picture is there but cannot be taken: say why ("too large"), not "no picture".
        session.showMessage(offered.error());
        return;
    }
    storePicture(session, *offered, QStringLiteral("no picture on clipboard"), saveSizeCheck());
}

void saveLastReceivedPicture(Session &session)
{
    if (!folderSelected(session))
        return;
    // A copy: storing sets the full-size box, whose picture may be this one.
    const QImage picture = session.state().receivedPicture;
    if (picture.isNull()) {
        // Nothing to store: the full-size box keeps what it shows.
        session.showMessage(QStringLiteral("no received picture yet"));
        return;
    }
    storePicture(session, picture, QStringLiteral("no received picture yet"), saveSizeCheck());
}

void savePictureFile(Session &session, const QString &path)
{
    if (!folderSelected(session))
        return;
    const platform::Result<QImage> picture = platform::loadPicture(path);
    if (!picture) {
        session.showMessage(picture.error());
        return;
    }
    // The file is copied in as BMP data, as a clipboard picture is; it stays where it was.
    storePicture(session, *picture, QString(), rxSizeCheck());
}

void savePictureData(Session &session, const QImage &picture)
{
    if (folderSelected(session))
        storePicture(session, picture, QStringLiteral("no picture"), rxSizeCheck());
}

platform::Result<int> nextPictureNumber(Session &session)
{
    MainState &state = session.state();
    const int folder = state.folderNumber();
    platform::Result<store::FolderIndex> onDisk =
        store::readIndexForAppend(session.homeDir(), folder);
    if (!onDisk)
        return platform::fail(onDisk.error());
    state.index = std::move(onDisk).value(); // a full folder was refused there
    return state.index.count() + 1;
}

platform::Result<int> appendToSelectedFolder(Session &session,
                                             const store::PictureWriter &writePictures)
{
    const int folder = session.state().folderNumber();
    platform::Result<int> stored =
        store::appendPicture(session.homeDir(), folder, session.state().index, writePictures);
    if (stored)
        session.selectFolder(folder);
    return stored;
}

} // namespace movie
