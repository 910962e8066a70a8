#include "core/movie/Playback.h"

#include "core/movie/FrameFiles.h"
#include "core/movie/Mosaic.h"
#include "core/session/BusyPointer.h"
#include "core/session/Clipboard.h"
#include "core/session/Dialogs.h"
#include "core/pictures/PictureFile.h"
#include "ui/widgets/StretchImageView.h"
#include "core/session/Desk.h"
#include "core/session/MainState.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QListWidget>

#include <array>
#include <chrono>
#include <cmath>
#include <thread>

namespace movie {

namespace {
constexpr std::array<qint64, 20> pauseCounts = {
    6'500'000, 5'000'000, 4'500'000, 3'000'000, 2'500'000, 2'000'000, 1'500'000,
    1'000'000, 750'000,   500'000,   300'000,   150'000,   100'000,   75'000,
    50'000,    25'000,    15'000,    10'000,    5'000,     3'000};
} // namespace

qint64 pauseCount(int speedIndex)
{
    if (speedIndex < 0 || speedIndex >= int(pauseCounts.size()))
        return 0;
    return pauseCounts[size_t(speedIndex)];
}

int selectedSpeedIndex(const QListWidget &speedList)
{
    for (int row = 0; row < speedList.count(); ++row) {
        if (speedList.item(row)->isSelected())
            return row;
    }
    return -1;
}

int runLength(const MainState &state)
{
    if (!state.multiOn())
        return FramesPerMosaic;
    const double frames = std::floor(FramesPerMosaic * state.multiTotal);
    return frames <= 0 ? 0 : frames >= MaxFrames ? MaxFrames : int(frames);
}

void waitPauseSteps(qint64 steps)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::nanoseconds(steps * 100);
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        const auto remaining = deadline - Clock::now();
        if (remaining <= Clock::duration::zero())
            return;
        std::this_thread::sleep_for(
            std::min<Clock::duration>(remaining, std::chrono::milliseconds(2)));
    }
}

void play(Desk &desk)
{
    if (!frameRunPresent(desk.homeDir))
        return;
    const int frames = runLength(desk.state);
    const qint64 pause = pauseCount(selectedSpeedIndex(desk.speedList));
    QString failure;
    {
        platform::BusyPointer busy;
        for (int n = 1; n <= frames; ++n) {
            const platform::Result<QImage> loaded =
                platform::loadPicture(frameFilePath(desk.homeDir, n));
            if (!loaded) {
                failure =
                    QStringLiteral("PLAYBACK STOPPED AT FRAME %1: %2").arg(n).arg(loaded.error());
                break;
            }
            const QImage &frame = *loaded;
            desk.clipboard.clear();
            desk.clipboard.setImage(frame);
            desk.playBox.setPicture(frame);
            desk.playBox.repaint();
            if (desk.pause)
                desk.pause(pause);
        }
    }
    // Clicks made during the movie were held back; wake the event loop so they are handled now
    // rather than at the next mouse move.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
    if (!failure.isEmpty())
        desk.dialogs.message(failure);
}

} // namespace movie
