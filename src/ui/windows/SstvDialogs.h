#pragma once

#include "core/sstv/StationServices.h"
#include "core/sstv/StationSettings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QListWidget;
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

// "Station settings…": the callsign and its Morse identification, the output device, and how
// the transmitter is keyed (VOX, or a rig through hamlib: model, port, speed). Kept when
// accepted.
class StationSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    StationSettingsDialog(sstv::StationServices &station, QWidget *parent);
    sstv::StationSettings chosen() const;
    void accept() override;

private:
    sstv::StationSettings m_settings;
    QLineEdit *m_callsign = nullptr;
    QCheckBox *m_cwId = nullptr;
    QDoubleSpinBox *m_cwTone = nullptr;
    QComboBox *m_devices = nullptr;
    QRadioButton *m_vox = nullptr;
    QRadioButton *m_rig = nullptr;
    QSpinBox *m_rigModel = nullptr;
    QLineEdit *m_rigPort = nullptr;
    QComboBox *m_rigSpeed = nullptr;
};

} // namespace txcompose
