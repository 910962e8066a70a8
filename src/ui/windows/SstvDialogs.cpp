#include "ui/windows/SstvDialogs.h"

#include "core/sstv/SstvMode.h"
#include "core/sstv/SstvSignal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

namespace txcompose {

namespace {

// The device list: "system default" first (an empty id), then every device present; the one
// the settings name is selected, also when it is not present now (so the choice is not lost
// while a USB sound card is unplugged).
QComboBox *deviceCombo(sstv::StationServices &station, const QString &selected, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("device"));
    box->addItem(QStringLiteral("System default"), QString());
    for (const sstv::OutputDevice &device : station.devices())
        box->addItem(device.name, device.id);
    int at = box->findData(selected);
    if (at < 0) {
        box->addItem(QStringLiteral("%1 (not present)").arg(selected), selected);
        at = box->count() - 1;
    }
    box->setCurrentIndex(at);
    return box;
}

QDialogButtonBox *okCancel(QDialog *dialog, const QString &okText)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(okText);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

SstvChoiceDialog::SstvChoiceDialog(Purpose purpose, sstv::StationServices &station, QWidget *parent)
    : QDialog(parent), m_settings(sstv::loadStationSettings())
{
    setObjectName(QStringLiteral("sstvChoice"));
    setWindowTitle(purpose == Purpose::Send ? QStringLiteral("Transmit as SSTV")
                                            : QStringLiteral("Save as SSTV sound file"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("Mode (each carries the whole 640 x 496 picture):")));
    m_modes = new QListWidget(this);
    m_modes->setObjectName(QStringLiteral("modes"));
    for (const sstv::Mode &mode : sstv::modes) {
        auto *item = new QListWidgetItem(sstv::modeWithTime(mode), m_modes);
        item->setData(Qt::UserRole, QString::fromLatin1(mode.key));
        if (m_settings.mode == QLatin1String(mode.key))
            m_modes->setCurrentItem(item);
    }
    m_modes->setFixedHeight(m_modes->sizeHintForRow(0) * int(sstv::modes.size()) + 6);
    layout->addWidget(m_modes);
    auto *form = new QFormLayout;
    if (purpose == Purpose::Send) {
        m_devices = deviceCombo(station, m_settings.outputDevice, this);
        form->addRow(QStringLiteral("Output device:"), m_devices);
    } else {
        m_rates = new QComboBox(this);
        m_rates->setObjectName(QStringLiteral("rate"));
        for (int rate : sstv::SampleRates)
            m_rates->addItem(QStringLiteral("%1 Hz").arg(rate), rate);
        m_rates->setCurrentIndex(std::max(0, m_rates->findData(m_settings.fileRate)));
        form->addRow(QStringLiteral("Sample rate:"), m_rates);
    }
    layout->addLayout(form);
    layout->addWidget(okCancel(this, purpose == Purpose::Send ? QStringLiteral("Send")
                                                              : QStringLiteral("Save\u2026")));
}

sstv::StationSettings SstvChoiceDialog::chosen() const
{
    sstv::StationSettings s = m_settings;
    if (const QListWidgetItem *item = m_modes->currentItem())
        s.mode = item->data(Qt::UserRole).toString();
    if (m_devices)
        s.outputDevice = m_devices->currentData().toString();
    if (m_rates)
        s.fileRate = m_rates->currentData().toInt();
    return s;
}

void SstvChoiceDialog::accept()
{
    // Kept as a whole: the station settings saved elsewhere meanwhile are read afresh.
    sstv::StationSettings kept = sstv::loadStationSettings();
    const sstv::StationSettings mine = chosen();
    kept.mode = mine.mode;
    kept.outputDevice = mine.outputDevice;
    kept.fileRate = mine.fileRate;
    sstv::saveStationSettings(kept);
    QDialog::accept();
}

StationSettingsDialog::StationSettingsDialog(sstv::StationServices &station, QWidget *parent)
    : QDialog(parent), m_settings(sstv::loadStationSettings())
{
    setObjectName(QStringLiteral("stationSettings"));
    setWindowTitle(QStringLiteral("Station settings"));
    auto *form = new QFormLayout(this);
    m_callsign = new QLineEdit(m_settings.callsign, this);
    m_callsign->setObjectName(QStringLiteral("callsign"));
    m_callsign->setMaxLength(16);
    m_callsign->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[A-Za-z0-9/]*")), m_callsign));
    form->addRow(QStringLiteral("Callsign:"), m_callsign);
    m_cwId = new QCheckBox(QStringLiteral("Send the callsign in Morse after each picture"), this);
    m_cwId->setObjectName(QStringLiteral("cwId"));
    m_cwId->setChecked(m_settings.cwId);
    form->addRow(QString(), m_cwId);
    m_cwTone = new QDoubleSpinBox(this);
    m_cwTone->setObjectName(QStringLiteral("cwTone"));
    m_cwTone->setRange(300, 3000);
    m_cwTone->setDecimals(0);
    m_cwTone->setSuffix(QStringLiteral(" Hz"));
    m_cwTone->setValue(m_settings.cwToneHz);
    form->addRow(QStringLiteral("Morse tone (20 words a minute):"), m_cwTone);
    m_devices = deviceCombo(station, m_settings.outputDevice, this);
    form->addRow(QStringLiteral("Output device:"), m_devices);
    m_vox = new QRadioButton(QStringLiteral("VOX (the radio keys itself)"), this);
    m_vox->setObjectName(QStringLiteral("vox"));
    m_rig = new QRadioButton(QStringLiteral("Rig control (hamlib)"), this);
    m_rig->setObjectName(QStringLiteral("rig"));
    (m_settings.ptt == sstv::PttMethod::Rig ? m_rig : m_vox)->setChecked(true);
    form->addRow(QStringLiteral("Push-to-talk:"), m_vox);
    form->addRow(QString(), m_rig);
    m_rigModel = new QSpinBox(this);
    m_rigModel->setObjectName(QStringLiteral("rigModel"));
    m_rigModel->setRange(1, 999999);
    m_rigModel->setValue(m_settings.rigModel);
    m_rigModel->setToolTip(QStringLiteral("hamlib's model number: \"rigctl -l\" lists them"));
    form->addRow(QStringLiteral("Rig model:"), m_rigModel);
    m_rigPort = new QLineEdit(m_settings.rigPort, this);
    m_rigPort->setObjectName(QStringLiteral("rigPort"));
    m_rigPort->setPlaceholderText(QStringLiteral("/dev/ttyUSB0"));
    form->addRow(QStringLiteral("Rig port:"), m_rigPort);
    m_rigSpeed = new QComboBox(this);
    m_rigSpeed->setObjectName(QStringLiteral("rigSpeed"));
    for (int speed : {0, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200})
        m_rigSpeed->addItem(speed == 0 ? QStringLiteral("the rig's own") : QString::number(speed),
                            speed);
    m_rigSpeed->setCurrentIndex(std::max(0, m_rigSpeed->findData(m_settings.rigSpeed)));
    form->addRow(QStringLiteral("Serial speed:"), m_rigSpeed);
    auto enableRig = [this] {
        for (QWidget *w : std::initializer_list<QWidget *>{m_rigModel, m_rigPort, m_rigSpeed})
            w->setEnabled(m_rig->isChecked());
    };
    connect(m_rig, &QRadioButton::toggled, this, enableRig);
    enableRig();
    form->addRow(okCancel(this, QStringLiteral("Keep")));
}

sstv::StationSettings StationSettingsDialog::chosen() const
{
    sstv::StationSettings s = m_settings;
    s.callsign = m_callsign->text().toUpper();
    s.cwId = m_cwId->isChecked();
    s.cwToneHz = m_cwTone->value();
    s.outputDevice = m_devices->currentData().toString();
    s.ptt = m_rig->isChecked() ? sstv::PttMethod::Rig : sstv::PttMethod::Vox;
    s.rigModel = m_rigModel->value();
    s.rigPort = m_rigPort->text().trimmed();
    s.rigSpeed = m_rigSpeed->currentData().toInt();
    return s;
}

void StationSettingsDialog::accept()
{
    sstv::StationSettings kept = chosen();
    const sstv::StationSettings now = sstv::loadStationSettings();
    kept.mode = now.mode; // the send dialog's choices, kept as they are now
    kept.fileRate = now.fileRate;
    kept.inputDevice = now.inputDevice; // the receiving's, kept as they are now
    kept.receiving = now.receiving;
    sstv::saveStationSettings(kept);
    QDialog::accept();
}

} // namespace txcompose
