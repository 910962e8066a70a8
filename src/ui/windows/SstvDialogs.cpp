/*
 * Two dialogs that feed SSTV sending. SstvChoiceDialog offers the modes and either the output
 * device (sending) or the sample rate (a file). StationSettingsDialog edits the rest of the
 * station settings: callsign, Morse identification, level, PD colour range, and the keying method
 * with its rig or serial port. Each dialog loads the settings when built, seeds its controls from
 * them, and on accept loads them again and writes back only the fields it owns, so changes saved
 * elsewhere while it was open survive. "Test PTT" makes a keyer from the dialog's current, unsaved
 * choices, keys it, and a one-shot timer releases it; done() releases any keyer still held.
 */
#include "ui/windows/SstvDialogs.h"

#include "core/sstv/SstvMode.h"
#include "core/sstv/SstvSignal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSet>
#include <QSpinBox>
#include <QVBoxLayout>

namespace txcompose {

namespace {

// The device list: "system default" first (an empty id), then every device present; the one
// the settings name is selected, also when it is not present now (so the choice is not lost
// while a USB sound card is unplugged).
QComboBox *deviceCombo(sstv::StationServices &station, const QString &selected, QWidget *parent)
{
    // Each item's data is the device id, and the default's is an empty string, so an empty
    // selected id finds row 0. An id that no device has now, for example "hw:1", gets its own last
    // row "hw:1 (not present)" with that id as data, so chosen() hands the same id back unchanged.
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

// The serial ports present: their stable names first (/dev/serial/by-id), then the USB
// adapters and the first built-in ports.
QStringList serialPorts()
{
    // QDir::System is what lets device nodes and the links to them through the filter. A directory
    // that does not exist gives an empty list and adds nothing. A USB adapter can be listed twice:
    // once by its by-id link and once as its ttyUSB node.
    QStringList ports;
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    for (const QString &name : byId.entryList(QDir::System | QDir::Files, QDir::Name))
        ports << byId.filePath(name);
    const QDir dev(QStringLiteral("/dev"));
    for (const QString &name : dev.entryList({QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")},
                                             QDir::System, QDir::Name))
        ports << dev.filePath(name);
    // Only ttyS0 to ttyS3 are offered, and each only when its node exists.
    for (int n = 0; n < 4; ++n) {
        const QString port = QStringLiteral("/dev/ttyS%1").arg(n);
        if (QFileInfo::exists(port))
            ports << port;
    }
    return ports;
}

// The OK button keeps its accept role but takes the dialog's own word (Send, Save…, Keep). Both
// dialogs override accept(), so the click runs their saving before the dialog closes.
QDialogButtonBox *okCancel(QDialog *dialog, const QString &okText)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(okText);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

// m_settings is read once, here: it seeds every control and is the base that chosen() copies.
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
    // Each item carries its mode key in Qt::UserRole. When no key equals the saved mode, no item
    // is current and chosen() keeps the saved mode.
    for (const sstv::Mode &mode : sstv::modes) {
        auto *item = new QListWidgetItem(sstv::modeWithTime(mode), m_modes);
        item->setData(Qt::UserRole, QString::fromLatin1(mode.key));
        if (m_settings.mode == QLatin1String(mode.key))
            m_modes->setCurrentItem(item);
    }
    // The height fits every row, plus 6 pixels for the frame, so no mode is hidden behind a scroll
    // bar; with 20-pixel rows and 8 modes that is 166.
    m_modes->setFixedHeight(m_modes->sizeHintForRow(0) * int(sstv::modes.size()) + 6);
    layout->addWidget(m_modes);
    auto *form = new QFormLayout;
    // Only one of m_devices and m_rates is made and the other stays null, which is why chosen()
    // tests each before reading it.
    if (purpose == Purpose::Send) {
        m_devices = deviceCombo(station, m_settings.outputDevice, this);
        form->addRow(QStringLiteral("Output device:"), m_devices);
    } else {
        m_rates = new QComboBox(this);
        m_rates->setObjectName(QStringLiteral("rate"));
        for (int rate : sstv::SampleRates)
            m_rates->addItem(QStringLiteral("%1 Hz").arg(rate), rate);
        // A saved rate that is not in the list makes findData return -1, and max(0, …) falls back
        // to the first rate.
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

// Only mode, device and rate are copied onto the fresh load; everything else comes from disk. The
// settings are saved before QDialog::accept(), so whatever the accepted signal starts already
// finds the new choice there.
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

// The controls are filled from m_settings. The keying rows are enabled or not by enableKeyer, at
// the end and on every change of method.
StationSettingsDialog::StationSettingsDialog(sstv::StationServices &station,
                                             platform::Dialogs &dialogs, QWidget *parent)
    : QDialog(parent), m_station(station), m_dialogs(dialogs),
      m_settings(sstv::loadStationSettings())
{
    setObjectName(QStringLiteral("stationSettings"));
    setWindowTitle(QStringLiteral("Station settings"));
    auto *form = new QFormLayout(this);
    m_callsign = new QLineEdit(m_settings.callsign, this);
    m_callsign->setObjectName(QStringLiteral("callsign"));
    // At most 16 letters, digits or slashes. Lower case is accepted here and upper-cased in
    // chosen().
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
    // Whole hertz only, from 300 to 3000.
    m_cwTone->setRange(300, 3000);
    m_cwTone->setDecimals(0);
    m_cwTone->setSuffix(QStringLiteral(" Hz"));
    m_cwTone->setValue(m_settings.cwToneHz);
    form->addRow(QStringLiteral("Morse tone (20 words a minute):"), m_cwTone);
    m_devices = deviceCombo(station, m_settings.outputDevice, this);
    form->addRow(QStringLiteral("Output device:"), m_devices);

    m_level = new QSpinBox(this);
    m_level->setObjectName(QStringLiteral("level"));
    m_level->setRange(sstv::MinLevelDbfs, sstv::MaxLevelDbfs);
    m_level->setSuffix(QStringLiteral(" dBFS"));
    m_level->setValue(m_settings.levelDbfs);
    m_level->setToolTip(
        QStringLiteral(
            "the peak of the SSTV sound sent and saved, below the sound card's full scale; "
            "%1 dBFS leaves the mixers and the radio's input headroom (the radio's own drive sets "
            "the power): raise it only when the radio's ALC shows too little")
            .arg(sstv::DefaultLevelDbfs));
    form->addRow(QStringLiteral("Send level:"), m_level);
    m_pdRange = new QComboBox(this);
    m_pdRange->setObjectName(QStringLiteral("pdRange"));
    m_pdRange->addItem(QStringLiteral("studio (standard)"),
                       QVariant::fromValue(int(sstv::ColourRange::Studio)));
    m_pdRange->addItem(QStringLiteral("full (as the Linux SSTV program decodes)"),
                       QVariant::fromValue(int(sstv::ColourRange::Full)));
    // Index 0 is studio and 1 is full, in the order they were added; any saved range other than
    // Full shows studio.
    m_pdRange->setCurrentIndex(m_settings.pdRange == sstv::ColourRange::Full ? 1 : 0);
    m_pdRange->setToolTip(QStringLiteral(
        "PD pictures are defined in studio range (Y 16..235), and the Windows SSTV program "
        "sends and decodes them so; the Linux SSTV program (QSSTV) decodes PD as full range "
        "(0..255), so a studio-range picture arrives there washed out. Choose full when your "
        "partners receive with the Linux program. zimvel itself receives both."));
    form->addRow(QStringLiteral("PD colour range:"), m_pdRange);

    m_vox = new QRadioButton(QStringLiteral("VOX (the radio keys itself)"), this);
    m_vox->setObjectName(QStringLiteral("vox"));
    m_rig = new QRadioButton(QStringLiteral("Rig control (hamlib)"), this);
    m_rig->setObjectName(QStringLiteral("rig"));
    m_rts = new QRadioButton(QStringLiteral("Serial port, RTS line"), this);
    m_rts->setObjectName(QStringLiteral("rts"));
    m_dtr = new QRadioButton(QStringLiteral("Serial port, DTR line"), this);
    m_dtr->setObjectName(QStringLiteral("dtr"));
    for (QRadioButton *serial : {m_rts, m_dtr})
        serial->setToolTip(QStringLiteral("a home-made interface: the serial port's line keys "
                                          "the transmitter through a transistor"));
    // Exactly one button is checked for each listed method; chosen() reads Vox whenever none of
    // rig, RTS or DTR is checked.
    switch (m_settings.ptt) {
    case sstv::PttMethod::Vox:
        m_vox->setChecked(true);
        break;
    case sstv::PttMethod::Rig:
        m_rig->setChecked(true);
        break;
    case sstv::PttMethod::SerialRts:
        m_rts->setChecked(true);
        break;
    case sstv::PttMethod::SerialDtr:
        m_dtr->setChecked(true);
        break;
    }
    // All four buttons share the dialog as parent, so they exclude one another as one group; only
    // the first row carries the label.
    form->addRow(QStringLiteral("Push-to-talk:"), m_vox);
    for (QRadioButton *other : {m_rig, m_rts, m_dtr})
        form->addRow(QString(), other);

    // The rig by maker and model, as hamlib lists them: type any part of a name to find it.
    m_rigModel = new QComboBox(this);
    m_rigModel->setObjectName(QStringLiteral("rigModel"));
    m_rigModel->setEditable(true);
    m_rigModel->setInsertPolicy(QComboBox::NoInsert);
    m_rigModel->setMaxVisibleItems(20);
    QSet<QString> names;
    // A maker and name already listed gets its model number added, for example "X Y" becoming "X Y
    // (hamlib model 123)". Every entry text is therefore distinct, and the text lookup in
    // chosenRig cannot stop at the wrong model.
    for (const sstv::RigModel &rig : sstv::hamlibRigs()) {
        QString name = QStringLiteral("%1 %2").arg(rig.maker, rig.name);
        if (names.contains(name))
            name += QStringLiteral(" (hamlib model %1)").arg(rig.model);
        names.insert(name);
        m_rigModel->addItem(name, rig.model);
    }
    // A saved model that is missing from hamlib's list gets its own entry. The setCurrentIndex
    // below then finds it, and accepting without touching the box keeps that model.
    if (m_rigModel->findData(m_settings.rigModel) < 0)
        m_rigModel->addItem(QStringLiteral("hamlib model %1").arg(m_settings.rigModel),
                            m_settings.rigModel);
    m_rigModel->setCurrentIndex(m_rigModel->findData(m_settings.rigModel));
    // With contains matching, ignoring case, in a popup, typing "7300" offers every name that
    // holds it anywhere.
    m_rigModel->completer()->setFilterMode(Qt::MatchContains);
    m_rigModel->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    m_rigModel->completer()->setCompletionMode(QCompleter::PopupCompletion);
    m_rigModel->setToolTip(QStringLiteral(
        "the rig as hamlib names it: type part of its name (\"7300\", \"FT-991\"); \"Hamlib "
        "NET rigctl\" reaches a rigctld, at localhost:4532 unless the port says otherwise"));
    form->addRow(QStringLiteral("Rig:"), m_rigModel);
    m_rigPort = new QLineEdit(m_settings.rigPort, this);
    m_rigPort->setObjectName(QStringLiteral("rigPort"));
    m_rigPort->setPlaceholderText(QStringLiteral("/dev/ttyUSB0"));
    form->addRow(QStringLiteral("Rig port:"), m_rigPort);
    m_rigSpeed = new QComboBox(this);
    m_rigSpeed->setObjectName(QStringLiteral("rigSpeed"));
    for (int speed : {0, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200})
        m_rigSpeed->addItem(speed == 0 ? QStringLiteral("the rig's own") : QString::number(speed),
                            speed);
    // Speed 0 means the rig's own. A saved speed that is not listed falls back to index 0, that is
    // 0.
    m_rigSpeed->setCurrentIndex(std::max(0, m_rigSpeed->findData(m_settings.rigSpeed)));
    form->addRow(QStringLiteral("Serial speed:"), m_rigSpeed);
    m_serialPort = new QComboBox(this);
    m_serialPort->setObjectName(QStringLiteral("serialPort"));
    m_serialPort->setEditable(true);
    m_serialPort->setInsertPolicy(QComboBox::NoInsert);
    // The box is editable with NoInsert, so a typed path is not added to the list, but
    // currentText() still returns it. The saved port is shown even when it is not among those
    // found.
    m_serialPort->addItems(serialPorts());
    m_serialPort->setEditText(m_settings.serialPort);
    m_serialPort->lineEdit()->setPlaceholderText(QStringLiteral("/dev/ttyUSB0"));
    form->addRow(QStringLiteral("PTT serial port:"), m_serialPort);

    auto *testRow = new QHBoxLayout;
    m_testPtt = new QPushButton(QStringLiteral("Test PTT"), this);
    m_testPtt->setObjectName(QStringLiteral("testPtt"));
    m_testPtt->setToolTip(QStringLiteral("keys the transmitter for a second as chosen here, "
                                         "then releases it"));
    m_pttReport = new QLabel(this);
    m_pttReport->setObjectName(QStringLiteral("pttReport"));
    m_pttReport->setWordWrap(true);
    m_pttReport->setTextInteractionFlags(Qt::TextSelectableByMouse);
    testRow->addWidget(m_testPtt);
    testRow->addWidget(m_pttReport, 1);
    form->addRow(testRow);
    // One shot of PttTestMs (1000 ms), ending in endPttTest, is the "second" the test keys for.
    m_testTimer.setSingleShot(true);
    m_testTimer.setInterval(PttTestMs);
    connect(&m_testTimer, &QTimer::timeout, this, &StationSettingsDialog::endPttTest);
    connect(m_testPtt, &QPushButton::clicked, this, &StationSettingsDialog::testPtt);

    // The rig rows are enabled only for Rig, and the serial port only for RTS or DTR. Test PTT is
    // off for VOX, which has nothing to key, and while a test keyer is held.
    auto enableKeyer = [this] {
        const bool rig = m_rig->isChecked();
        for (QWidget *w : std::initializer_list<QWidget *>{m_rigModel, m_rigPort, m_rigSpeed})
            w->setEnabled(rig);
        m_serialPort->setEnabled(m_rts->isChecked() || m_dtr->isChecked());
        m_testPtt->setEnabled(!m_vox->isChecked() && !m_testKeyer);
    };
    for (QRadioButton *method : {m_vox, m_rig, m_rts, m_dtr})
        connect(method, &QRadioButton::toggled, this, enableKeyer);
    // Run once so the enabled rows match the method loaded from the settings.
    enableKeyer();
    form->addRow(okCancel(this, QStringLiteral("Keep")));
}

// The trimmed edit text must equal a whole item text. Qt::MatchFixedString ignores case, so "icom
// ic-7300" finds "Icom IC-7300", but a part such as "7300" finds nothing and gives nullopt.
std::optional<int> StationSettingsDialog::chosenRig() const
{
    const int at = m_rigModel->findText(m_rigModel->currentText().trimmed(), Qt::MatchFixedString);
    if (at < 0)
        return std::nullopt;
    return m_rigModel->itemData(at).toInt();
}

sstv::StationSettings StationSettingsDialog::chosen() const
{
    sstv::StationSettings s = m_settings;
    s.callsign = m_callsign->text().toUpper();
    s.cwId = m_cwId->isChecked();
    s.cwToneHz = m_cwTone->value();
    s.outputDevice = m_devices->currentData().toString();
    s.levelDbfs = m_level->value();
    s.pdRange = sstv::ColourRange(m_pdRange->currentData().toInt());
    s.ptt = m_rig->isChecked()   ? sstv::PttMethod::Rig
            : m_rts->isChecked() ? sstv::PttMethod::SerialRts
            : m_dtr->isChecked() ? sstv::PttMethod::SerialDtr
                                 : sstv::PttMethod::Vox;
    // A rig text that names no model leaves the model as loaded; accept() refuses that case anyway
    // when Rig is chosen.
    s.rigModel = chosenRig().value_or(m_settings.rigModel);
    s.rigPort = m_rigPort->text().trimmed();
    s.rigSpeed = m_rigSpeed->currentData().toInt();
    s.serialPort = m_serialPort->currentText().trimmed();
    return s;
}

// VOX needs nothing, so it never has a problem. testPtt and accept both ask this first, so neither
// tries a keyer the dialog already knows cannot work.
QString StationSettingsDialog::keyerProblem() const
{
    if (m_rig->isChecked() && !chosenRig())
        return QStringLiteral("choose the rig from hamlib's list (type part of its name)");
    if ((m_rts->isChecked() || m_dtr->isChecked()) &&
        m_serialPort->currentText().trimmed().isEmpty())
        return QStringLiteral("choose the serial port whose line keys the transmitter");
    return {};
}

// The state is what pttTest() reports. A failure is shown in red, and a refused release in bold
// red as well; every other state clears the style.
void StationSettingsDialog::report(PttTest state, const QString &text)
{
    m_pttTest = state;
    m_pttReport->setText(text);
    const bool failed = state == PttTest::Failed || state == PttTest::ReleaseFailed;
    m_pttReport->setStyleSheet(failed ? QStringLiteral("color: #b00000;%1")
                                            .arg(state == PttTest::ReleaseFailed
                                                     ? QStringLiteral(" font-weight: bold;")
                                                     : QString())
                                      : QString());
}

// A second click while a keyer is held does nothing. The keyer comes from chosen(), so the unsaved
// choices on screen are what gets tested. When keying fails, a release is still tried; a refused
// release is reported as ReleaseFailed and also as a message, since the transmitter may be on the
// air.
void StationSettingsDialog::testPtt()
{
    if (m_testKeyer)
        return;
    if (const QString problem = keyerProblem(); !problem.isEmpty()) {
        report(PttTest::Failed, problem);
        return;
    }
    platform::Result<std::unique_ptr<sstv::PushToTalk>> made = m_station.makePtt(chosen());
    if (!made) {
        report(PttTest::Failed, QStringLiteral("not keyed: %1").arg(made.error()));
        return;
    }
    std::unique_ptr<sstv::PushToTalk> keyer = std::move(*made);
    if (const platform::Status keyed = keyer->key(); !keyed) {
        if (const platform::Status released = keyer->release(); !released) {
            report(PttTest::ReleaseFailed, released.error());
            m_dialogs.message(released.error());
            return;
        }
        report(PttTest::Failed, QStringLiteral("not keyed: %1").arg(keyed.error()));
        return;
    }
    // The keyer is held in m_testKeyer until the timer or done() releases it, and the button stays
    // off meanwhile.
    m_testKeyer = std::move(keyer);
    m_testPtt->setEnabled(false);
    report(PttTest::Keyed, QStringLiteral("keyed: the transmitter is on the air, released in a "
                                          "second"));
    m_testTimer.start();
}

// The timer is stopped first so that a test ended by done() does not fire again later. With no
// keyer held, nothing is done.
void StationSettingsDialog::endPttTest()
{
    m_testTimer.stop();
    if (!m_testKeyer)
        return;
    // The keyer is moved out, so m_testKeyer is already null whatever the release returns, and no
    // second release is tried.
    std::unique_ptr<sstv::PushToTalk> keyer = std::move(m_testKeyer);
    const platform::Status released = keyer->release();
    keyer.reset(); // the rig or the port closed
    // Enabled again, unless VOX has been chosen during the test.
    m_testPtt->setEnabled(!m_vox->isChecked());
    if (!released) {
        // Said as loudly as the program can: the transmitter may still be on the air.
        report(PttTest::ReleaseFailed, released.error());
        m_dialogs.message(released.error());
        return;
    }
    report(PttTest::Released, QStringLiteral("keyed and released: the push-to-talk works"));
}

// QDialog::accept() and reject() both end in done(), so every way out of the dialog passes here.
void StationSettingsDialog::done(int result)
{
    endPttTest(); // nothing stays keyed when the dialog goes
    QDialog::done(result);
}

// A keyer problem keeps the dialog open, with the reason shown in red beside Test PTT.
void StationSettingsDialog::accept()
{
    if (const QString problem = keyerProblem(); !problem.isEmpty()) {
        report(PttTest::Failed, problem);
        return;
    }
    // chosen() is based on the settings loaded when the dialog opened. The fields below are
    // replaced from a fresh load because other dialogs and the receiving may have saved them while
    // this one was open.
    sstv::StationSettings kept = chosen();
    const sstv::StationSettings now = sstv::loadStationSettings();
    kept.mode = now.mode; // the send dialog's choices, kept as they are now
    kept.fileRate = now.fileRate;
    kept.inputDevice = now.inputDevice; // the receiving's, kept as they are now
    kept.receiving = now.receiving;
    kept.following = now.following; // and the folder followed
    kept.followedFolder = now.followedFolder;
    sstv::saveStationSettings(kept);
    QDialog::accept();
}

} // namespace txcompose
