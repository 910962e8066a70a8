#include "core/movie/Playback.h"

#include "core/movie/FrameFiles.h"
#include "core/movie/Mosaic.h"
#include "core/session/BusyPointer.h"
#include "core/session/Clipboard.h"
#include "core/session/Dialogs.h"
#include "core/pictures/PictureFile.h"
#include "core/session/Session.h"
#include "core/session/MainState.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <array>
#include <chrono>
#include <algorithm>
#include <thread>

namespace movie {

namespace {
constexpr std::array<qint64, SpeedCount> pauseCounts = {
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

int runLength(const MainState &state)
{
    if (!state.multi)
        return FramesPerMosaic;
    const int frames = FramesPerMosaic * state.multi->total;
    return frames <= 0 ? 0 : std::min(frames, MaxFrames);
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

void play(Session &session)
{
    if (!frameRunPresent(session.homeDir()))
        return;
    const int frames = runLength(session.state());
    const qint64 pause = pauseCount(session.speed() - 1);
    QString failure;
    {
        platform::BusyPointer busy;
        for (int n = 1; n <= frames; ++n) {
            const platform::Result<QImage> loaded =
                platform::loadPicture(frameFilePath(session.homeDir(), n));
            if (!loaded) {
                failure =
                    QStringLiteral("PLAYBACK STOPPED AT FRAME %1: %2").arg(n).arg(loaded.error());
                break;
            }
            const QImage &frame = *loaded;
            session.clipboard().clear();
            session.clipboard().setImage(frame);
            session.showFrame(frame);
            session.pause(pause);
        }
    }
    // Clicks made during the movie were held back; wake the event loop so they are handled now
    // rather than at the next mouse move.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
    if (!failure.isEmpty())
        session.dialogs().message(failure);
}

} // namespace movie
