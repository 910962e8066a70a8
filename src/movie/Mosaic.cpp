/*
 * Cuts mosaics into numbered frame files. mosaicCell maps a frame number to its grid cell.
 * splitMosaic checks a picture and writes its sixteen cells as frames. splitChosenPictures runs
 * splitMosaic over the chosen picture list, sixteen frames per picture, first putting each picture
 * on the clipboard and in the full-size box. The frame size follows the work box's outer size, and
 * that box ends up holding the last frame cut.
 */
#include "movie/Mosaic.h"

#include "movie/FrameFiles.h"
#include "movie/MovieDesk.h"
#include "platform/BusyPointer.h"
#include "platform/Clipboard.h"
#include "platform/Dialogs.h"
#include "platform/PictureBox.h"
#include "platform/PictureClip.h"
#include "platform/PictureFile.h"
#include "platform/StretchImageView.h"

#include <QListWidget>

namespace movie {

QRect mosaicCell(int k)
{
    // Rows count up from the bottom: k = 1 gives row 0, column 0 at y = 496 - 124 = 372, and k =
    // 16 gives row 3, column 3 at x = 480, y = 0.
    const int row = (k - 1) / 4;    // 0 is the bottom row
    const int column = (k - 1) % 4; // 0 is the left column
    return QRect(CellWidth * column, (MosaicHeight - CellHeight) - CellHeight * row, CellWidth,
                 CellHeight);
}

bool splitMosaic(MovieDesk &desk, int first, const QImage &mosaic, QString *error)
{
    if (mosaic.isNull()) {
        if (error)
            *error = QStringLiteral("NO PICTURE ON CLIPBOARD");
        return false;
    }
    if (mosaic.width() < MosaicWidth || mosaic.height() < MosaicHeight) {
        if (error)
            *error =
                QStringLiteral("the picture is %1 x %2, smaller than a movie picture of %3 x %4")
                    .arg(mosaic.width())
                    .arg(mosaic.height())
                    .arg(MosaicWidth)
                    .arg(MosaicHeight);
        return false;
    }
    // All checks come before the loop, so a refused mosaic writes no frame; the run's last frame,
    // first + 15, must not pass MaxFrames.
    if (first < 1 || first + FramesPerMosaic - 1 > MaxFrames) {
        if (error)
            *error = QStringLiteral("a movie holds at most %1 frames").arg(MaxFrames);
        return false;
    }
    const QImage source = mosaic.convertToFormat(QImage::Format_RGB32);
    const QSize frameSize = desk.workBox.outerSize();
    QImage frame;
    for (int k = 1; k <= FramesPerMosaic; ++k) {
        // A failed save ends the split, and the frames saved before it stay on disk.
        frame = platform::clipPicture(source, mosaicCell(k), frameSize);
        if (!platform::savePicture(frame, frameFilePath(desk.homeDir, first + k - 1), error,
                                   platform::Replace::ScratchFile))
            return false;
    }
    desk.workBox.setPicture(frame);
    return true;
}

void selectSplitSpeed(MovieDesk &desk)
{
    desk.speedList.setCurrentRow(8, QItemSelectionModel::ClearAndSelect);
    desk.speedList.scrollToItem(desk.speedList.item(8));
}

void splitChosenPictures(MovieDesk &desk)
{
    MainState &state = desk.state;
    selectSplitSpeed(desk);
    int n = 1;
    QString failure;
    // The loop ends after the first failure. Picture k starts at frame 16(k - 1) + 1, so the
    // second picture fills frames 17 to 32.
    for (int k = 1; k <= state.multiTotal && failure.isEmpty(); ++k) {
        platform::BusyPointer busy;
        // Entries past the list's end give an empty path and so no picture, which ends the run
        // with the END MULTI message.
        const QString path = k <= state.multiList.size() ? state.multiList.at(k - 1) : QString();
        desk.clipboard.clear();
        const QImage picture = path.isEmpty() ? QImage() : platform::loadPicture(path);
        if (!picture.isNull())
            desk.clipboard.setImage(picture);
        desk.fullBox.setPicture(picture);
        if (!desk.fullBox.hasPicture()) {
            failure = QStringLiteral("ERROR click END MULTI BUTTON");
            break;
        }
        QString error;
        if (!splitMosaic(desk, n, picture, &error))
            failure = QStringLiteral("%1: %2").arg(path, error);
        n += FramesPerMosaic;
    }
    if (failure.isEmpty())
        desk.playBox.setPicture(desk.workBox.picture());
    else
        desk.dialogs.message(failure);
    // Cleared whether the run succeeded or failed.
    state.replaceMode.clear();
}

} // namespace movie
