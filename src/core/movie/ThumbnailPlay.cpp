#include "core/movie/ThumbnailPlay.h"

#include "core/movie/Mosaic.h"
#include "core/session/BusyPointer.h"
#include "core/session/Clipboard.h"
#include "core/session/Dialogs.h"
#include "ui/widgets/PictureBox.h"
#include "core/pictures/PictureFile.h"
#include "ui/widgets/StretchImageView.h"
#include "core/session/Desk.h"
#include "core/library/FolderIndex.h"

#include <QAbstractButton>

#include <optional>

namespace movie {

namespace {

QString fullPicturePath(const Desk &desk, int k)
{
    return store::pictureFilePath(desk.homeDir, desk.state.folder(), desk.state.index.fullName(k));
}

void playStoredPicture(Desk &desk, int k)
{
    std::optional<platform::BusyPointer> busy(std::in_place);
    const QString path = fullPicturePath(desk, k);
    const platform::Result<QImage> picture =
        path.isEmpty()
            ? platform::Result<QImage>(platform::fail(
                  QStringLiteral("picture %1 has no full-size file in the index").arg(k)))
            : platform::loadPicture(path);
    if (!picture) {
        // A click that finds no picture changes nothing but says so.
        busy.reset();
        desk.dialogs.message(picture.error());
        return;
    }
    desk.zoomButton.setEnabled(true);
    selectSplitSpeed(desk);
    desk.clipboard.clear();
    desk.clipboard.setImage(*picture);
    desk.fullBox.setPicture(*picture);
    const platform::Status split = splitMosaic(desk, 1, *picture);
    desk.playBox.setPicture(desk.state.workBox.picture);
    busy.reset();
    if (!split)
        desk.dialogs.message(QStringLiteral("%1: %2").arg(path, split.error()));
}

} // namespace

void thumbnailClick(Desk &desk, int box, bool showsPicture)
{
    MainState &state = desk.state;
    const int k = box >= 1 && box <= 3 ? state.stripIndex[size_t(box - 1)] : 0;
    if (!showsPicture || k == 0)
        return;
    if (!state.multiOn()) {
        playStoredPicture(desk, k);
        return;
    }
    std::optional<platform::BusyPointer> busy;
    if (box == 1) {
        busy.emplace();
        desk.zoomButton.setEnabled(true);
        selectSplitSpeed(desk);
    }
    if (state.multiNext > state.multiTotal) {
        busy.reset();
        // The third box's message has no full stop.
        desk.dialogs.message(
            QStringLiteral("you have entered ") + QString::number(state.multiTotal) +
            (box == 3 ? QStringLiteral(" pictures") : QStringLiteral(" pictures.")));
        splitChosenPictures(desk);
        return;
    }
    if (state.multiNext >= 1 && state.multiNext <= MaxMultiPictures) {
        while (state.multiList.size() < state.multiNext)
            state.multiList << QString();
        state.multiList[state.multiNext - 1] = fullPicturePath(desk, k);
    }
    ++state.multiNext;
}

bool startMulti(Desk &desk)
{
    MainState &state = desk.state;
    const QString answer = desk.dialogs.askText(QStringLiteral("how many pictures tobe played"));
    const double total = store::numericValue(answer);
    bool hasDigit = false;
    for (QChar c : answer)
        hasDigit = hasDigit || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    // The empty answer turns the mode off and an answer without digits turns it on with no
    // pictures to collect; any other answer must be a whole number the collection can hold.
    if (hasDigit && (total != double(qint64(total)) || total < 1 || total > MaxMultiPictures)) {
        desk.dialogs.message(QStringLiteral("ANSWER WITH A WHOLE NUMBER OF PICTURES FROM 1 TO %1")
                                 .arg(MaxMultiPictures));
        return false;
    }
    state.multiAnswer = answer;
    state.multiNext = 1;
    state.multiTotal = total;
    desk.dialogs.message(
        QStringLiteral("click the ") + QString::number(total) +
        QStringLiteral(" pictures in the order tobe played then click multi finish"));
    state.replaceMode.clear();
    return true;
}

void endMulti(Desk &desk)
{
    MainState &state = desk.state;
    state.multiAnswer.clear();
    state.replaceMode.clear();
    state.multiNext = 0;
}

} // namespace movie
