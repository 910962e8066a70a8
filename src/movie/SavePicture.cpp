#include "movie/SavePicture.h"

#include "movie/FrameFiles.h"
#include "platform/Clipboard.h"
#include "platform/Dialogs.h"
#include "platform/PictureBox.h"
#include "platform/PictureClip.h"
#include "platform/PictureFile.h"
#include "platform/StretchImageView.h"
#include "store/Desk.h"
#include "store/FolderIndex.h"

namespace movie {

namespace {
// The thumbnail is the picture drawn at this size into the work box, whose 2-pixel border
// leaves a 160 x 120 drawing surface: the top-left 160 x 120 pixels of the scaled picture.
constexpr QSize thumbnailBoxSize(164, 124);
} // namespace

void saveReceivedPicture(Desk &desk)
{
    MainState &state = desk.state;
    const int folder = state.folder();
    if (folder < 1 || folder > store::FolderCount) {
        desk.dialogs.message(QStringLiteral("SELECT A FOLDER"));
        return;
    }
    const platform::Result<QImage> offered = desk.clipboard.readPicture();
    if (!offered) {
        // A picture is there but cannot be taken: say why ("too large"), not "no picture".
        desk.dialogs.message(offered.error());
        return;
    }
    const QImage &picture = *offered;
    desk.fullBox.setPicture(picture);
    if (!desk.fullBox.hasPicture()) {
        desk.dialogs.message(QStringLiteral("no picture on clipboard"));
        return;
    }
    const SizeCheck check = saveSizeCheck();
    const platform::Result<QSize> size = probePictureSize(desk.homeDir, picture);
    if (!size || *size != check.expected) {
        desk.dialogs.message(size ? wrongSizeMessage(check, *size) : size.error());
        return;
    }
    // The number comes from the index as it is on disk now, not as the folder was last
    // selected: after a reset of this folder the next picture is 01 again, and no list is
    // written with names of pictures that are gone. A damaged index is refused here, before
    // the work box changes; the append checks the disk again before it writes.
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
