/*
 * Plays the frame run in two ways that share showRunFrame. play() shows every frame inside one
 * call and waits through the session's pause after each. MoviePlayer shows one frame on each
 * single-shot timer timeout and ends through end(). Both get the run's length from runLength and
 * the pause from pauseCount of the session's speed less one. A frame that runMarks names is shown
 * through markedIncomplete, and MoviePlayer holds a BusyPointer from start() until stop().
 */
#include "core/movie/Playback.h"

#include "core/movie/FrameFiles.h"
#include "core/movie/Mosaic.h"
#include "core/pictures/PictureFile.h"
#include "core/session/BusyPointer.h"
#include "core/session/Clipboard.h"
#include "core/session/Dialogs.h"
#include "core/session/MainState.h"
#include "core/session/Session.h"

#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <array>

namespace movie {

namespace {
constexpr std::array<qint64, SpeedCount> pauseCounts = {
    6'500'000, 5'000'000, 4'500'000, 3'000'000, 2'500'000, 2'000'000, 1'500'000,
    1'000'000, 750'000,   500'000,   300'000,   150'000,   100'000,   75'000,
    50'000,    25'000,    15'000,    10'000,    5'000,     3'000};
} // namespace

qint64 pauseCount(int speedIndex)
{
    // An index outside the table, such as -1 when session.speed() is 0, gives no pause at all.
    if (speedIndex < 0 || speedIndex >= int(pauseCounts.size()))
        return 0;
    return pauseCounts[size_t(speedIndex)];
}

QImage markedIncomplete(const QImage &frame)
{
    if (frame.isNull())
        return frame;
    // QPainter draws on the converted image, so the caller's frame is left unchanged.
    QImage marked = frame.convertToFormat(QImage::Format_RGB32);
    const int w = marked.width();
    const int h = marked.height();
    const QColor red(230, 0, 0);
    QPainter painter(&marked);
    painter.setPen(Qt::NoPen);
    painter.setBrush(red);
    // The border is 2 pixels, narrowed to a side shorter than that: a frame 1 pixel high gets b =
    // 1 and is painted whole.
    const int b = std::min({2, w, h});
    painter.drawRect(0, 0, w, b);
    painter.drawRect(0, h - b, w, b);
    painter.drawRect(0, 0, b, h);
    painter.drawRect(w - b, 0, b, h);
    // Corner triangles an eighth of the shorter side, seen even in the small play box.
    const int t = std::max(b, std::min(w, h) / 8);
    painter.drawPolygon(QPolygon({QPoint(0, 0), QPoint(t, 0), QPoint(0, t)}));
    painter.drawPolygon(QPolygon({QPoint(w, 0), QPoint(w - t, 0), QPoint(w, t)}));
    painter.drawPolygon(QPolygon({QPoint(0, h), QPoint(t, h), QPoint(0, h - t)}));
    painter.drawPolygon(QPolygon({QPoint(w, h), QPoint(w - t, h), QPoint(w, h - t)}));
    return marked;
}

int runLength(const MainState &state)
{
    if (!state.multi)
        return FramesPerMosaic;
    // For example, 16 frames for each picture of the multi-part total; a total of 0 or less gives
    // no frames, and the product is capped at MaxFrames.
    const int frames = FramesPerMosaic * state.multi->total;
    return frames <= 0 ? 0 : std::min(frames, MaxFrames);
}

namespace {

// Shows frame n of the run: loaded from its file, put on the clipboard, shown in the play box.
// Empty on success, else the message that ends the run.
QString showRunFrame(Session &session, int n)
{
    const platform::Result<QImage> loaded =
        platform::loadPicture(frameFilePath(session.homeDir(), n));
    if (!loaded)
        return QStringLiteral("PLAYBACK STOPPED AT FRAME %1: %2").arg(n).arg(loaded.error());
    const QImage &frame = *loaded;
    session.clipboard().clear();
    session.clipboard().setImage(frame);
    // A frame of a received picture that holds missing lines is never shown as if whole.
    const bool incomplete = session.state().runMarks.incompleteFrames.count(n) > 0;
    session.showFrame(incomplete ? markedIncomplete(frame) : frame);
    return {};
}

} // namespace

void play(Session &session)
{
    if (!frameRunPresent(session.homeDir()))
        return;
    const int frames = runLength(session.state());
    const qint64 pause = pauseCount(session.speed() - 1);
    QString failure;
    {
        // Scoped to this block so the busy pointer is gone before any failure message appears.
        platform::BusyPointer busy;
        // The loop stops at the first frame that fails, and no pause follows that frame.
        for (int n = 1; n <= frames && failure.isEmpty(); ++n) {
            failure = showRunFrame(session, n);
            if (failure.isEmpty())
                session.pause(pause);
        }
    }
    if (!failure.isEmpty())
        session.showMessage(failure);
}

MoviePlayer::MoviePlayer(Session &session, QObject *parent) : QObject(parent), m_session(session)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &MoviePlayer::step);
}

MoviePlayer::~MoviePlayer() = default;

int MoviePlayer::pauseMs(qint64 steps)
{
    // Converts 100 ns steps to ms, rounded: 750,000 steps gives (750,000 + 5,000) / 10,000 = 75
    // ms; negative counts give 0.
    return int((std::max<qint64>(0, steps) + 5'000) / 10'000);
}

void MoviePlayer::start()
{
    // A second start() stops the earlier run, so no pending timeout of it steps the new run.
    stop();
    if (!frameRunPresent(m_session.homeDir())) {
        emit finished();
        return;
    }
    // Here the whole run plays inside start(), so finished() is emitted before start() returns.
    if (m_session.recordsPauses()) {
        play(m_session);
        emit finished();
        return;
    }
    m_frames = runLength(m_session.state());
    m_pause = pauseCount(m_session.speed() - 1);
    m_next = 1;
    m_failure.clear();
    m_playing = true;
    m_busy = std::make_unique<platform::BusyPointer>();
    // The first frame shows within start(); each later one comes from the timer's timeout.
    step();
}

void MoviePlayer::stop()
{
    m_timer.stop();
    m_playing = false;
    m_busy.reset();
}

void MoviePlayer::step()
{
    if (!m_playing)
        return;
    // After the last frame's pause, this step finds m_next past m_frames and ends the run without
    // a message.
    if (m_next > m_frames) {
        end();
        return;
    }
    m_failure = showRunFrame(m_session, m_next);
    if (!m_failure.isEmpty()) {
        end();
        return;
    }
    ++m_next;
    m_timer.start(pauseMs(m_pause)); // the last frame's pause too, as play() waits it
}

void MoviePlayer::end()
{
    // Releases the busy pointer before the message shows and finished() is emitted.
    stop();
    if (!m_failure.isEmpty())
        m_session.showMessage(m_failure);
    emit finished();
}

} // namespace movie
