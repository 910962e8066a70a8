#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtGlobal>

#include <memory>

struct MainState;

class Session;

namespace platform {
class BusyPointer;
}

namespace movie {

// The pause between two frames for speed item index 0 ("1") to 19 ("20"), in steps of 100 ns:
// "9" pauses 750,000 steps (75 ms). No speed selected (index -1): no pause.
qint64 pauseCount(int speedIndex);

// A frame as the play box shows it when it holds lines that never arrived: a red 2-pixel
// border and a red triangle in each corner, drawn on a copy (the frame file and the clipboard
// keep the frame as it is).
QImage markedIncomplete(const QImage &frame);

// Frames in the current run: 16, or 16 a picture of the multi-part run while it is on.
int runLength(const MainState &state);

// Plays the whole frame run within the call, each frame loaded from its file just before it is
// shown (marked when the state's runMarks name it) and put on the clipboard, so the clipboard holds
// the last frame afterwards, each followed by the session's pause (recorded in tests; nothing waits
// without a pause function). Without a run (no or empty 001.bmp) it ends silently; a frame of the
// run that cannot be read ends it with a message naming the frame. The window plays through
// MoviePlayer instead.
void play(Session &session);

// Plays the frame run as play() does, one frame a turn of the event loop: frame n is loaded,
// put on the clipboard and shown, and frame n + 1 follows after the speed's pause on a timer.
// Nothing waits inside a call, so the program's quit, "exit" and "stop following" act within a
// frame's pause. When the session records its pauses (tests), the whole run plays within
// start(), each pause recorded, as play() does.
class MoviePlayer : public QObject
{
    Q_OBJECT
public:
    explicit MoviePlayer(Session &session, QObject *parent = nullptr);
    ~MoviePlayer() override;

    // Starts the run; finished() follows when it has ended (at once without a run).
    void start();
    // Ends the run at once, after the frame shown; finished() does not follow.
    void stop();
    bool isPlaying() const { return m_playing; }

    // The real length of a pause of the given steps, in milliseconds (rounded).
    static int pauseMs(qint64 steps);

signals:
    void finished();

private:
    void step();
    void end();

    Session &m_session;
    QTimer m_timer;
    int m_next = 0;
    int m_frames = 0;
    qint64 m_pause = 0;
    bool m_playing = false;
    QString m_failure;
    std::unique_ptr<platform::BusyPointer> m_busy;
};

} // namespace movie
