/*
 * Cuts 640 x 496 movie pictures into numbered frame files and drives the multi-part split over the
 * pictures of a run. splitMosaic checks the picture, size and frame range before writing anything.
 * It then writes the 16 cells in order, each as a 24-bit BMP, and leaves the last cell in the work
 * box. splitChosenPictures first calls selectSplitSpeed, then gives each chosen picture to
 * splitMosaic 16 frames further on, and stops at the first entry that fails.
 */
#include "core/movie/Mosaic.h"

#include "core/movie/FrameFiles.h"
#include "core/pictures/PictureClip.h"
#include "core/pictures/PictureFile.h"
#include "core/session/BusyPointer.h"
#include "core/session/Clipboard.h"
#include "core/session/Dialogs.h"
#include "core/session/Session.h"

#include <QFileInfo>

namespace movie {

platform::Status splitMosaic(const QString &homeDir, WorkBox &work, int first, const QImage &mosaic)
{
    using platform::fail;
    if (mosaic.isNull())
        return fail(platform::FailureKind::NotFound, QStringLiteral("NO PICTURE ON CLIPBOARD"));
    if (mosaic.width() < MosaicWidth || mosaic.height() < MosaicHeight)
        return fail(
            platform::FailureKind::WrongSize,
            QStringLiteral("the picture is %1 x %2, smaller than a movie picture of %3 x %4")
                .arg(mosaic.width())
                .arg(mosaic.height())
                .arg(MosaicWidth)
                .arg(MosaicHeight));
    // The last frame written is first + 15, so first = 984 ends at 999 and is accepted, while
    // first = 985 would reach 1000 and is refused.
    if (first < 1 || first + FramesPerMosaic - 1 > MaxFrames)
        return fail(platform::FailureKind::Refused,
                    QStringLiteral("a movie holds at most %1 frames").arg(MaxFrames));
    const QImage source = mosaic.convertToFormat(QImage::Format_RGB32);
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
        // A failed write returns at once, so frames before cell k stay written.
        if (platform::Status saved = platform::writeFileAtomic(
                frameFilePath(homeDir, first + k - 1), file, platform::Replace::ScratchFile);
            !saved)
            return saved;
    }
    // In the unscaled path frame is never filled, so the last cell is copied from source;
    // otherwise frame still holds cell 16 as clipped.
    work.picture = unscaled ? source.copy(mosaicCell(FramesPerMosaic)) : frame;
    return {};
}

void selectSplitSpeed(Session &session)
{
    // Every split starts a new run: marks of an earlier received picture no longer apply.
    session.clearRunMarks();
    session.selectSpeed(DefaultSpeed);
}

void splitChosenPictures(Session &session)
{
    MainState &state = session.state();
    selectSplitSpeed(session);
    int n = 1;
    QString failure;
    const int total = state.multi ? state.multi->total : 0;
    const QStringList chosen = state.multi ? state.multi->list : QStringList();
    // Picture k fills frames 16k - 15 .. 16k, e.g. picture 2 gives 17 .. 32.
    for (int k = 1; k <= total && failure.isEmpty(); ++k) {
        platform::BusyPointer busy;
        const QString path = k <= chosen.size() ? chosen.at(k - 1) : QString();
        // Cleared first so that after a failed entry the clipboard holds no earlier entry's
        // picture.
        session.clipboard().clear();
        const QString refusal = QStringLiteral("ERROR click END MULTI BUTTON");
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            session.setFullPicture(QImage());
            failure = refusal;
            break;
        }
        platform::Result<QImage> picture = platform::loadPicture(path);
        if (!picture) {
            // A chosen file that is there but cannot be read: the refusal, then what failed.
            session.setFullPicture(QImage());
            failure = refusal + QLatin1Char('\n') + picture.error();
            break;
        }
        session.clipboard().setImage(*picture);
        session.setFullPicture(*picture);
        if (platform::Status split =
                splitMosaic(session.homeDir(), session.state().workBox, n, *picture);
            !split)
            failure = QStringLiteral("%1: %2").arg(path, split.error());
        n += FramesPerMosaic;
    }
    if (failure.isEmpty())
        session.showFrame(session.state().workBox.picture);
    else
        session.showMessage(failure);
    state.replacePending = false;
}

} // namespace movie
