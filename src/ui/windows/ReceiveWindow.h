#pragma once

#include "core/sstv/Listener.h"
#include "core/sstv/SoundInput.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace station {

// Receiving SSTV from the sound card, as it goes: the picture as its lines arrive, the mode, the
// line and the time left, the input's level, the tuning (the sync's measured frequency against
// 1200 Hz), the input device (a choice: another device is listened to at once), "stop" (ends the
// picture being received, with the lines it has; listening goes on), "start now" in the mode
// chosen or the one the sync pulses show, and the last picture's quality a frame and the lines
// it lacks. Non-modal; the listening does not depend on it being open. Controls carry object
// names for tests.
class ReceiveWindow : public QWidget
{
    Q_OBJECT
public:
    // chooseDevice is called with the id of a device the operator picks.
    ReceiveWindow(sstv::Listener &listener, std::vector<sstv::InputDevice> devices,
                  const QString &deviceId, std::function<void(const QString &id)> chooseDevice,
                  QWidget *parent);

    // The last picture received: its per-frame quality and the lines it lacks are shown.
    void showReceived(const sstv::ReceivedPicture &picture);
    // The status line, the tuning and the level as shown now.
    QString statusText() const;
    QString tuningText() const;
    QString levelText() const;
    const QImage &shownPicture() const { return m_shown; }

    // "+35 Hz", "−12 Hz", "0 Hz": the tuning as the window shows it.
    static QString tuningLine(std::optional<double> hz);

private:
    void refresh();

    sstv::Listener &m_listener;
    QImage m_shown;
    QLabel *m_view = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_tuning = nullptr;
    QLabel *m_level = nullptr;
    QProgressBar *m_levelBar = nullptr;
    QComboBox *m_device = nullptr;
    QPushButton *m_stop = nullptr;
    QComboBox *m_startMode = nullptr;
    QPushButton *m_startNow = nullptr;
    QLabel *m_missing = nullptr;
    QLabel *m_quality = nullptr;
};

} // namespace station
