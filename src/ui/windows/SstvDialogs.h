#pragma once

#include "core/session/Dialogs.h"
#include "core/sstv/StationServices.h"
#include "core/sstv/StationSettings.h"

#include <QDialog>
#include <QTimer>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace txcompose {

// "Transmit as SSTV…" and "Save as SSTV sound file…": the mode, each with the time its picture
// takes, and the output device for sending or the sample rate for a file. It opens with the
// choice last made and keeps the new one in the settings when accepted.
class SstvChoiceDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Purpose
    {
        Send,
        SaveFile,
    };
    SstvChoiceDialog(Purpose purpose, sstv::StationServices &station, QWidget *parent);

    // The settings as chosen (mode, device or rate); the rest as they were.
    sstv::StationSettings chosen() const;
    QListWidget &modeList() { return *m_modes; }
    QComboBox *deviceBox() { return m_devices; }
    QComboBox *rateBox() { return m_rates; }

    void accept() override;

private:
    sstv::StationSettings m_settings;
    QListWidget *m_modes = nullptr;
    QComboBox *m_devices = nullptr; // sending only
    QComboBox *m_rates = nullptr;   // a file only
};

// "Station settings…": the callsign and its Morse identification, the output device, the level
// of the sound sent, the PD colour range, and how the transmitter is keyed (VOX; a rig through
// hamlib, chosen by maker and model from hamlib's own list, with its port and speed; or a
// serial port's RTS or DTR line). "Test PTT" keys for a second with the keyer as chosen and
// reports what happened. Kept when accepted.
class StationSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    // Where a test of the push-to-talk stands.
    enum class PttTest
    {
        Idle,
        Keyed,         // keyed, released in a second
        Released,      // keyed and released
        Failed,        // not keyed: the keyer could not be made or did not key
        ReleaseFailed, // keyed, and the release was refused: the transmitter may be on the air
    };

    StationSettingsDialog(sstv::StationServices &station, platform::Dialogs &dialogs,
                          QWidget *parent);
    sstv::StationSettings chosen() const;
    void accept() override;
    // Closing during a test releases the transmitter first.
    void done(int result) override;

    PttTest pttTest() const { return m_pttTest; }
    static constexpr int PttTestMs = 1000;

private:
    // The hamlib model the rig box names, when it names one of the list.
    std::optional<int> chosenRig() const;
    // Why the chosen keyer cannot be kept; empty when it can.
    QString keyerProblem() const;
    void testPtt();
    void endPttTest();
    void report(PttTest state, const QString &text);

    sstv::StationServices &m_station;
    platform::Dialogs &m_dialogs;
    sstv::StationSettings m_settings;
    QLineEdit *m_callsign = nullptr;
    QCheckBox *m_cwId = nullptr;
    QDoubleSpinBox *m_cwTone = nullptr;
    QComboBox *m_devices = nullptr;
    QSpinBox *m_level = nullptr;
    QComboBox *m_pdRange = nullptr;
    QRadioButton *m_vox = nullptr;
    QRadioButton *m_rig = nullptr;
    QRadioButton *m_rts = nullptr;
    QRadioButton *m_dtr = nullptr;
    QComboBox *m_rigModel = nullptr;
    QLineEdit *m_rigPort = nullptr;
    QComboBox *m_rigSpeed = nullptr;
    QComboBox *m_serialPort = nullptr;
    QPushButton *m_testPtt = nullptr;
    QLabel *m_pttReport = nullptr;
    PttTest m_pttTest = PttTest::Idle;
    std::unique_ptr<sstv::PushToTalk> m_testKeyer; // keyed while a test runs
    QTimer m_testTimer;
};

} // namespace txcompose
