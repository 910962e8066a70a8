#pragma once

#include "core/session/MainState.h"
#include "core/sstv/StationServices.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>

namespace platform {
class Clipboard;
class Dialogs;
} // namespace platform

// Records a pause of the given number of steps (a step is 100 ns of real time).
using PauseFn = std::function<void(qint64 steps)>;

// One run of the program as its operations see it: homeDir, the desktop's services (clipboard,
// prompts), the state as typed values, and what the main window shows (the last whole picture
// handled, the frame in the play box, the selected speed, whether ZOOM may be pressed, the
// messages for the operator). Operations change it; it tells the windows through its signals, so no
// operation touches a widget and every operation runs without one.
class Session : public QObject
{
    Q_OBJECT
public:
    Session(QString homeDir, platform::Clipboard &clipboard, platform::Dialogs &dialogs,
            QObject *parent = nullptr);

    const QString &homeDir() const { return m_homeDir; }
    platform::Clipboard &clipboard() const { return m_clipboard; }
    platform::Dialogs &dialogs() const { return m_dialogs; }
    // The sound devices and the keyer the transmitter uses.
    sstv::StationServices &station() { return m_station; }
    MainState &state() { return m_state; }
    const MainState &state() const { return m_state; }

    // The last whole picture handled (the full-size box Picture6, which ZOOM shows).
    const QImage &fullPicture() const { return m_fullPicture; }
    void setFullPicture(const QImage &picture);
    bool hasFullPicture() const { return !m_fullPicture.isNull(); }

    // The frame the play box shows.
    const QImage &shownFrame() const { return m_shownFrame; }
    void showFrame(const QImage &frame);

    // Playback speed 1 (slowest) to 20, 0 while none is selected.
    int speed() const { return m_speed; }
    void selectSpeed(int speed);

    // The incomplete frames of the run just cut (see RunMarks); an empty value clears them.
    void setRunMarks(RunMarks marks);
    void clearRunMarks() { setRunMarks({}); }

    bool zoomEnabled() const { return m_zoomEnabled; }
    void setZoomEnabled(bool on);

    // Reads folder n's index (1 to 4) into the state and puts its first pictures in the strip.
    void selectFolder(int n);
    // The strip was scrolled: picture v is now in the first thumbnail box.
    void scrollStrip(int v);

    // The transmitter as the windows show it: the mode being sent (empty when nothing is), and
    // a push-to-talk release the rig did not confirm (empty when none: the transmitter may be on
    // the air, and every window says so until a later release is confirmed).
    const QString &sendingMode() const { return m_sendingMode; }
    const QString &pttNotReleased() const { return m_pttNotReleased; }
    void setSending(const QString &mode);
    void setPttNotReleased(const QString &message);

    // A message for the operator (a refusal, a failure, "FINISHED"): the window shows it in a
    // modal box, which is closed before the operation goes on.
    void showMessage(const QString &text);

    // Playback's pauses between frames, recorded by tests; without a recorder, the window's
    // player waits them on a timer (movie::MoviePlayer).
    void setPause(PauseFn pause) { m_pause = std::move(pause); }
    void pause(qint64 steps) const;
    bool recordsPauses() const { return bool(m_pause); }

signals:
    void fullPictureChanged(const QImage &picture);
    void frameShown(const QImage &frame);
    void speedSelected(int speed);
    void zoomEnabledChanged(bool on);
    // A folder was selected; the state holds its index and the strip's pictures.
    void folderChanged(int folder);
    // The strip was scrolled to other pictures of the same folder.
    void stripChanged();
    void messageShown(const QString &text);
    // The state's runMarks changed.
    void runMarksChanged();
    // sendingMode or pttNotReleased changed.
    void onAirChanged();

private:
    QString m_homeDir;
    platform::Clipboard &m_clipboard;
    platform::Dialogs &m_dialogs;
    MainState m_state;
    QImage m_fullPicture;
    QImage m_shownFrame;
    int m_speed = 0;
    bool m_zoomEnabled = false;
    PauseFn m_pause;
    QString m_sendingMode;
    QString m_pttNotReleased;
    sstv::StationServices m_station;
};
