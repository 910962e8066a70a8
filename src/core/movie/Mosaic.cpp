#include "core/movie/Mosaic.h"

#include "core/movie/FrameFiles.h"
#include "core/session/BusyPointer.h"
#include "core/session/Clipboard.h"
#include "core/session/Dialogs.h"
#include "ui/widgets/PictureBox.h"
#include "core/pictures/PictureClip.h"
#include "core/pictures/PictureFile.h"
#include "ui/widgets/StretchImageView.h"
#include "core/session/Desk.h"

#include <QFileInfo>
#include <QListWidget>

namespace movie {

QRect mosaicCell(int k)
{
    const int row = (k - 1) / 4;    // 0 is the bottom row
    const int column = (k - 1) % 4; // 0 is the left column
    return QRect(CellWidth * column, (MosaicHeight - CellHeight) - CellHeight * row, CellWidth,
                 CellHeight);
}

platform::Status splitMosaic(Desk &desk, int first, const QImage &mosaic)
{
    using platform::fail;
    if (mosaic.isNull())
        return fail(QStringLiteral("NO PICTURE ON CLIPBOARD"));
    if (mosaic.width() < MosaicWidth || mosaic.height() < MosaicHeight)
        return fail(
            QStringLiteral("the picture is %1 x %2, smaller than a movie picture of %3 x %4")
                .arg(mosaic.width())
                .arg(mosaic.height())
                .arg(MosaicWidth)
                .arg(MosaicHeight));
    if (first < 1 || first + FramesPerMosaic - 1 > MaxFrames)
        return fail(QStringLiteral("a movie holds at most %1 frames").arg(MaxFrames));
    const QImage source = mosaic.convertToFormat(QImage::Format_RGB32);
    WorkBox &work = desk.state.workBox;
    // A cell cut at its own size is encoded straight from the mosaic's rows.
    const bool unscaled = work.outer == QSize(CellWidth, CellHeight);
    QByteArray file;
    QImage frame;
    for (int k = 1; k <= FramesPerMosaic; ++k) {
        if (unscaled) {
            platform::encodeBmp24(source, mosaicCell(k), file);
        } else {
            frame = platform::clipPicture(source, mosaicCell(k), work.outer);
            platform::encodeBmp24(frame, file);
        }
        if (platform::Status saved = platform::writeFileAtomic(
                frameFilePath(desk.homeDir, first + k - 1), file, platform::Replace::ScratchFile);
            !saved)
            return saved;
    }
    work.picture = unscaled ? source.copy(mosaicCell(FramesPerMosaic)) : frame;
    return {};
}

void selectSplitSpeed(Desk &desk)
{
    desk.speedList.setCurrentRow(8, QItemSelectionModel::ClearAndSelect);
    desk.speedList.scrollToItem(desk.speedList.item(8));
}

void splitChosenPictures(Desk &desk)
{
    MainState &state = desk.state;
    selectSplitSpeed(desk);
    int n = 1;
    QString failure;
    for (int k = 1; k <= state.multiTotal && failure.isEmpty(); ++k) {
        platform::BusyPointer busy;
        const QString path = k <= state.multiList.size() ? state.multiList.at(k - 1) : QString();
        desk.clipboard.clear();
        const QString refusal = QStringLiteral("ERROR click END MULTI BUTTON");
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            desk.fullBox.clear();
            failure = refusal;
            break;
        }
        platform::Result<QImage> picture = platform::loadPicture(path);
        if (!picture) {
            // A chosen file that is there but cannot be read: the refusal, then what failed.
            desk.fullBox.clear();
            failure = refusal + QLatin1Char('\n') + picture.error();
            break;
        }
        desk.clipboard.setImage(*picture);
        desk.fullBox.setPicture(*picture);
        if (platform::Status split = splitMosaic(desk, n, *picture); !split)
            failure = QStringLiteral("%1: %2").arg(path, split.error());
        n += FramesPerMosaic;
    }
    if (failure.isEmpty())
        desk.playBox.setPicture(desk.state.workBox.picture);
    else
        desk.dialogs.message(failure);
    state.replaceMode.clear();
}

} // namespace movie
