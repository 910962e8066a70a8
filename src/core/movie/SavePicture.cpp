#include "core/movie/SavePicture.h"

#include "core/movie/FrameFiles.h"
#include "core/session/Clipboard.h"
#include "core/session/Dialogs.h"
#include "ui/widgets/PictureBox.h"
#include "core/pictures/PictureClip.h"
#include "core/pictures/PictureFile.h"
#include "ui/widgets/StretchImageView.h"
#include "core/session/Desk.h"
#include "core/library/FolderIndex.h"

namespace movie {

namespace {
// The thumbnail is the picture drawn at this size into the work box, whose 2-pixel border
// leaves a 160 x 120 drawing surface: the top-left 160 x 120 pixels of the scaled picture.
constexpr QSize thumbnailBoxSize(164, 124);
} // namespace

namespace {

// Stores picture, offered by the clipboard or read from a file, as the selected folder's next
// picture. noPicture is the refusal of a null picture; check the size refusal.
void storePicture(Desk &desk, const QImage &picture, const QString &noPicture,
                  const SizeCheck &check)
{
    MainState &state = desk.state;
    desk.fullBox.setPicture(picture);
    if (!desk.fullBox.hasPicture()) {
        desk.dialogs.message(noPicture);
        return;
    }
    const platform::Result<QSize> size = probePictureSize(desk.homeDir, picture);
    if (!size || *size != check.expected) {
        desk.dialogs.message(size ? wrongSizeMessage(check, *size) : size.error());
        return;
    }
    // A damaged index is refused here, before the work box changes; the append checks the
    // disk again before it writes.
    if (platform::Result<int> next = nextPictureNumber(desk); !next) {
        desk.dialogs.message(next.error());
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
    if (platform::Result<int> stored = appendToSelectedFolder(desk, writePictures); !stored)
        desk.dialogs.message(stored.error());
}

bool folderSelected(Desk &desk)
{
    const int folder = desk.state.folder();
    if (folder >= 1 && folder <= store::FolderCount)
        return true;
    desk.dialogs.message(QStringLiteral("SELECT A FOLDER"));
    return false;
}

} // namespace

void saveReceivedPicture(Desk &desk)
{
    if (!folderSelected(desk))
        return;
    const platform::Result<QImage> offered = desk.clipboard.readPicture();
    if (!offered) {
        // A picture is there but cannot be taken: say why ("too large"), not "no picture".
        desk.dialogs.message(offered.error());
        return;
    }
    storePicture(desk, *offered, QStringLiteral("no picture on clipboard"), saveSizeCheck());
}

void savePictureFile(Desk &desk, const QString &path)
{
    if (!folderSelected(desk))
        return;
    const platform::Result<QImage> picture = platform::loadPicture(path);
    if (!picture) {
        desk.dialogs.message(picture.error());
        return;
    }
    // The file is copied in as BMP data, as a clipboard picture is; it stays where it was.
    storePicture(desk, *picture, QString(), rxSizeCheck());
}

void savePictureData(Desk &desk, const QImage &picture)
{
    if (folderSelected(desk))
        storePicture(desk, picture, QStringLiteral("no picture"), rxSizeCheck());
}

platform::Result<int> nextPictureNumber(Desk &desk)
{
    MainState &state = desk.state;
    const int folder = state.folder();
    platform::Result<store::FolderIndex> onDisk = store::readIndexForAppend(desk.homeDir, folder);
    if (!onDisk)
        return platform::fail(onDisk.error());
    state.index = std::move(onDisk).value(); // a full folder was refused there
    return state.index.count() + 1;
}

platform::Result<int> appendToSelectedFolder(Desk &desk, const store::PictureWriter &writePictures)
{
    const int folder = desk.state.folder();
    platform::Result<int> stored =
        store::appendPicture(desk.homeDir, folder, desk.state.index, writePictures);
    if (stored && desk.selectFolder)
        desk.selectFolder(folder);
    return stored;
}

} // namespace movie
