/*
 * Turns clicks on the three thumbnail boxes into play. Outside multi-part mode the clicked stored
 * picture is loaded, put on the clipboard and split into frames at once. In multi-part mode each
 * click stores the picture's full path in the MultiRun list, and the first click past its count
 * splits the collection. startMulti creates the MultiRun from the operator's answer and endMulti
 * drops it; endMulti and an accepted startMulti both clear replacePending.
 */
#include "core/movie/ThumbnailPlay.h"

#include "core/movie/Mosaic.h"
#include "core/session/BusyPointer.h"
#include "core/session/Clipboard.h"
#include "core/session/Dialogs.h"
#include "core/pictures/PictureFile.h"
#include "core/session/Session.h"
#include "core/library/FolderIndex.h"


#include <optional>

namespace movie {

namespace {

QString fullPicturePath(const Session &session, int k)
{
    return store::pictureFilePath(session.homeDir(), session.state().folderNumber(), session.state().index.fullName(k));
}

void playStoredPicture(Session &session, int k)
{
    // The pointer is engaged at once but held in an optional so it can be dropped before any
    // dialog appears.
    std::optional<platform::BusyPointer> busy(std::in_place);
    const QString path = fullPicturePath(session, k);
    // An empty path becomes a failure naming the picture number rather than a load attempt.
    const platform::Result<QImage> picture =
        path.isEmpty()
            ? platform::Result<QImage>(platform::fail(
                  QStringLiteral("picture %1 has no full-size file in the index").arg(k)))
            : platform::loadPicture(path);
    if (!picture) {
        // A click that finds no picture changes nothing but says so.
        busy.reset();
        session.dialogs().message(picture.error());
        return;
    }
    session.setZoomEnabled(true);
    selectSplitSpeed(session);
    session.clipboard().clear();
    session.clipboard().setImage(*picture);
    session.setFullPicture(*picture);
    // A failed split still shows whatever workBox holds; its message waits until the busy pointer
    // is gone.
    const platform::Status split =
        splitMosaic(session.homeDir(), session.state().workBox, 1, *picture);
    session.showFrame(session.state().workBox.picture);
    busy.reset();
    if (!split)
        session.dialogs().message(QStringLiteral("%1: %2").arg(path, split.error()));
}

} // namespace

void thumbnailClick(Session &session, int box, bool showsPicture)
{
    MainState &state = session.state();
    // Boxes 1 to 3 read stripIndex[0] to [2]; any other box gives 0, taken as an empty box, so the
    // click does nothing.
    const int k = box >= 1 && box <= 3 ? state.stripIndex[size_t(box - 1)] : 0;
    if (!showsPicture || k == 0)
        return;
    if (!state.multiOn()) {
        playStoredPicture(session, k);
        return;
    }
    std::optional<platform::BusyPointer> busy;
    // Only box 1 sets zoom and split speed in multi mode, and only it shows the busy pointer.
    if (box == 1) {
        busy.emplace();
        session.setZoomEnabled(true);
        selectSplitSpeed(session);
    }
    MultiRun &run = *state.multi;
    // next starts at 1. With total 3, clicks at next 1, 2 and 3 store paths, and the fourth click
    // reports and splits.
    if (run.next > run.total) {
        busy.reset();
        // The third box's message has no full stop.
        session.dialogs().message(
            QStringLiteral("you have entered ") + QString::number(run.total) +
            (box == 3 ? QStringLiteral(" pictures") : QStringLiteral(" pictures.")));
        splitChosenPictures(session);
        return;
    }
    if (run.next >= 1 && run.next <= MaxMultiPictures) {
        // Pads with empty paths so index next - 1 exists before it is written.
        while (run.list.size() < run.next)
            run.list << QString();
        run.list[run.next - 1] = fullPicturePath(session, k);
    }
    ++run.next;
}

bool startMulti(Session &session)
{
    MainState &state = session.state();
    const QString answer = session.dialogs().askText(QStringLiteral("how many pictures tobe played"));
    const double total = store::numericValue(answer);
    bool hasDigit = false;
    for (QChar c : answer)
        hasDigit = hasDigit || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    // The empty answer turns the mode off and an answer without digits turns it on with no
    // pictures to collect; any other answer must be a whole number the collection can hold.
    if (hasDigit && (total != double(qint64(total)) || total < 1 || total > MaxMultiPictures)) {
        session.dialogs().message(QStringLiteral("ANSWER WITH A WHOLE NUMBER OF PICTURES FROM 1 TO %1")
                                 .arg(MaxMultiPictures));
        return false;
    }
    // Reached by an empty answer, a digit-free answer, or a whole number from 1 to
    // MaxMultiPictures; collection starts at position 1 with an empty list.
    if (answer.isEmpty())
        state.multi.reset();
    else
        state.multi = MultiRun{int(total), 1, {}};
    session.dialogs().message(
        QStringLiteral("click the ") + QString::number(total) +
        QStringLiteral(" pictures in the order tobe played then click multi finish"));
    state.replacePending = false;
    return true;
}

void endMulti(Session &session)
{
    MainState &state = session.state();
    // The collected paths are discarded without being split.
    state.multi.reset();
    state.replacePending = false;
}

} // namespace movie
