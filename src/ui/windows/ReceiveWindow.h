#pragma once

#include "core/sstv/Listener.h"
#include "core/sstv/ReceiverSnapshot.h"
#include "core/sstv/SoundInput.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace platform {
class LevelMeter;
}

namespace station {

class Waterfall;

// Receiving SSTV, as it goes: the picture as its lines arrive, the mode, the line and the time
// left, a waterfall of 1000 to 2500 Hz with the sync, black and white marked (the tuning aid),
// the tuning as a number (the sync's measured frequency against 1200 Hz), the input's level with
// its red zone near full scale, the input device (a choice: another device is listened to at
// once), the PD sender's colour range (automatic, studio or full: the listener's at once, and
// rangeChosen so the station keeps it), "stop" (ends the picture being received, with the lines it
// has; listening goes on), "start now" in the mode chosen or the one the sync pulses show (while no
// picture comes in), and the last picture's result: its mode, the lines it lacks, the file it was
// saved as and its quality a frame ("lost" for a frame none of whose lines arrived). A new picture
// starting labels that result as the last picture's. The same window follows a recording being
// decoded
// ("Decode SSTV recording…") and ends with its result. Non-modal; the listening does not depend
// on it being open. Controls carry object names for tests.
class ReceiveWindow : public QWidget
{
    Q_OBJECT
public:
    // What the window shows the receiver doing.
    enum class Activity
    {
        NotListening,
        Listening,      // for a picture's VIS
        WaitingForSync, // after "start now", until a picture begins
        Receiving,      // a picture is coming in
        Decoding,       // a recording is being read
        InputLost,      // the sound input went away; it is tried again
        Sending,        // the station sends: what it hears is its own transmission
    };
    // Whose result the window shows: none yet, the picture just ended (or decoded), or the last
    // one while a new picture comes in.
    enum class Result
    {
        None,
        Latest,
        Last,
    };

    // chooseDevice is called with the id of a device the operator picks.
    ReceiveWindow(sstv::Listener &listener, std::vector<sstv::InputDevice> devices,
                  const QString &deviceId, std::function<void(const QString &id)> chooseDevice,
                  QWidget *parent);

    // The picture that has just ended: its mode, the lines it lacks, each frame's quality.
    void showReceived(const sstv::ReceivedPicture &picture);
    // Where it was kept (alreadyKept: the same picture had been kept before, from the same
    // recording, and was not stored again).
    void showSaved(const QString &path, bool alreadyKept = false);

    // A recording being read: its file name, how far (0 to 100) and the receiver's state.
    void showDecoding(const QString &fileName, int percent, const sstv::ReceiverSnapshot &snapshot);
    // The reading has ended: pictures found (the last one shown by showReceived and showSaved
    // before), or the failure's message. The window then follows the listening again.
    void showDecodeEnd(const QString &fileName, int pictures, const QString &failure = {});

    Activity activity() const { return m_activity; }
    Result result() const { return m_result; }
    // Frame k's (1 to 16) quality in dB as shown; none when the frame was lost or nothing has
    // been received.
    std::optional<double> frameQuality(int frame) const;
    bool frameLost(int frame) const;
    const QString &savedPath() const { return m_savedPath; }
    // The status line, the tuning and the level as shown now.
    QString statusText() const;
    QString tuningText() const;
    QString levelText() const;
    const QImage &shownPicture() const { return m_shown; }
    const Waterfall &waterfall() const { return *m_waterfall; }

    // "+35 Hz", "−12 Hz", "0 Hz": the tuning as the window shows it.
    static QString tuningLine(std::optional<double> hz);

signals:
    // The ham chose the PD sender's colour range (none: automatic, recognised from the
    // picture); the listener is told already.
    void rangeChosen(std::optional<sstv::ColourRange> range);

private:
    // From the listener (changed), unless a recording is being decoded.
    void refresh();
    void showSnapshot(const sstv::ReceiverSnapshot &snapshot);
    void showPicture(const QImage &picture);
    void setResult(Result result);
    void showQuality();

    sstv::Listener &m_listener;
    Activity m_activity = Activity::NotListening;
    Result m_result = Result::None;
    bool m_waitingForSync = false; // "start now" pressed, no picture begun since
    bool m_decoding = false;
    QString m_decodeLine; // "decoding night.wav (42%): "
    QString m_resultLine; // "PD120: complete"
    QString m_savedPath;
    bool m_alreadyKept = false;
    // Each frame's quality, frame k at k-1; none for a frame that never arrived.
    std::array<std::optional<double>, 16> m_frames{};
    QImage m_shown;
    QLabel *m_view = nullptr;
    QLabel *m_status = nullptr;
    Waterfall *m_waterfall = nullptr;
    QLabel *m_tuning = nullptr;
    QLabel *m_level = nullptr;
    platform::LevelMeter *m_levelBar = nullptr;
    QComboBox *m_device = nullptr;
    QComboBox *m_range = nullptr;
    QPushButton *m_stop = nullptr;
    QComboBox *m_startMode = nullptr;
    QPushButton *m_startNow = nullptr;
    QLabel *m_missing = nullptr;
    QLabel *m_saved = nullptr;
    QLabel *m_quality = nullptr;
};

} // namespace station
