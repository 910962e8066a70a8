/*
 * Shows the state of an SSTV receiver: the picture as it arrives, a status line, a waterfall,
 * tuning and input level, the device and colour-range choices, "stop" and "start now", and the
 * last picture's result with a per-frame SNR grid. refresh pulls a snapshot from the listener on
 * each changed signal and passes it to showSnapshot, which picks one Activity and updates every
 * readout. While a recording is decoded, showDecoding feeds snapshots directly, and m_decoding
 * makes refresh skip live ones until showDecodeEnd. showReceived and showSaved fill the result,
 * which setResult turns into text and the grid.
 */
#include "ui/windows/ReceiveWindow.h"

#include "core/movie/Mosaic.h"
#include "ui/widgets/LevelMeter.h"
#include "ui/widgets/WindowPlace.h"
#include "ui/windows/Waterfall.h"

#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace station {

namespace {

// The view is fixed at this size, and pictures are scaled into it keeping their aspect ratio.
constexpr QSize viewSize(320, 248); // half the picture

QString timeText(double seconds)
{
    // Non-finite seconds show as 0. Other values are clamped to 0 to 1e6 and rounded up, so 0.2 s
    // left shows as 1 s rather than 0.
    const double whole = std::isfinite(seconds) ? std::ceil(std::clamp(seconds, 0.0, 1e6)) : 0.0;
    const long long s = std::llround(whole);
    // For example, 125 s gives "2 min 5 s" and 59 s gives "59 s".
    return s >= 60 ? QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60)
                   : QStringLiteral("%1 s").arg(s);
}

QLabel *namedLabel(const char *name, const QString &tip, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setToolTip(tip);
    return label;
}

} // namespace

QString ReceiveWindow::tuningLine(std::optional<double> hz)
{
    // No measurement, or a non-finite one, shows a dash.
    if (!hz || !std::isfinite(*hz))
        return QStringLiteral("\u2014");
    // The value is clamped before llround so an extreme one cannot overflow. For example, 12.6
    // shows "+13 Hz", -7.4 shows a minus sign and "7 Hz", and anything within ±0.5 shows "0 Hz".
    const long long rounded = std::llround(std::clamp(*hz, -1e6, 1e6));
    if (rounded > 0)
        return QStringLiteral("+%1 Hz").arg(rounded);
    if (rounded < 0)
        return QStringLiteral("\u2212%1 Hz").arg(-rounded);
    return QStringLiteral("0 Hz");
}

ReceiveWindow::ReceiveWindow(sstv::Listener &listener, std::vector<sstv::InputDevice> devices,
                             const QString &deviceId,
                             std::function<void(const QString &id)> chooseDevice, QWidget *parent)
    : QWidget(parent, Qt::Window), m_listener(listener)
{
    setObjectName(QStringLiteral("sstvReceive"));
    platform::closeOnEscape(this);
    setWindowTitle(QStringLiteral("Receiving SSTV"));
    auto *layout = new QVBoxLayout(this);
    m_view = namedLabel("picture",
                        QStringLiteral("the picture as its lines arrive, then the last picture "
                                       "received"),
                        this);
    m_view->setFixedSize(viewSize);
    m_view->setAlignment(Qt::AlignCenter);
    m_view->setStyleSheet(QStringLiteral("background: black"));
    layout->addWidget(m_view, 0, Qt::AlignHCenter);
    m_status = namedLabel("status", QStringLiteral("what the receiver is doing"), this);
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    m_waterfall = new Waterfall(this);
    m_waterfall->setObjectName(QStringLiteral("waterfall"));
    m_waterfall->setToolTip(
        QStringLiteral("the sound from 1000 to 2500 Hz, newest at the top: tune so that the sync "
                       "lies on 1200 Hz and the picture between 1500 Hz (black) and 2300 Hz "
                       "(white)"));
    layout->addWidget(m_waterfall);

    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_tuning = namedLabel("tuning",
                          QStringLiteral("the sync's measured frequency against 1200 Hz: the "
                                         "receiver corrects it, but far off loses lines"),
                          this);
    form->addRow(QStringLiteral("Tuning:"), m_tuning);
    auto *levelRow = new QHBoxLayout;
    m_levelBar = new platform::LevelMeter(this);
    m_levelBar->setObjectName(QStringLiteral("levelBar"));
    m_levelBar->setToolTip(QStringLiteral("the input's level; in the red zone the sound card "
                                          "clips: turn the input down"));
    m_level = namedLabel("level", m_levelBar->toolTip(), this);
    // Room for the widest reading, so the bar does not jump as the number changes.
    m_level->setMinimumWidth(
        m_level->fontMetrics().horizontalAdvance(QStringLiteral("\u2212120 dBFS")));
    levelRow->addWidget(m_levelBar, 1);
    levelRow->addWidget(m_level);
    form->addRow(QStringLiteral("Input level:"), levelRow);
    m_device = new QComboBox(this);
    m_device->setObjectName(QStringLiteral("device"));
    m_device->setToolTip(QStringLiteral("the sound input listened to; another one chosen is "
                                        "listened to at once"));
    // The first entry carries an empty id for the system default; a deviceId not found in the list
    // leaves that entry selected.
    m_device->addItem(QStringLiteral("System default"), QString());
    for (const sstv::InputDevice &device : devices)
        m_device->addItem(device.name, device.id);
    if (const int at = m_device->findData(deviceId); at >= 0)
        m_device->setCurrentIndex(at);
    m_device->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_device->setMinimumContentsLength(16);
    form->addRow(QStringLiteral("Sound input:"), m_device);
    m_range = new QComboBox(this);
    m_range->setObjectName(QStringLiteral("colourRange"));
    m_range->setToolTip(QStringLiteral("the colour range the PD sender used: recognised from the "
                                       "picture, or the one chosen where the picture cannot show "
                                       "it (a picture without black or white)"));
    // Item data -1 means automatic, and the other items hold the ColourRange as an int, so the
    // handler below maps back with a sign test.
    m_range->addItem(QStringLiteral("automatic"), -1);
    m_range->addItem(QStringLiteral("studio (16\u2013235)"), int(sstv::ColourRange::Studio));
    m_range->addItem(QStringLiteral("full (0\u2013255)"), int(sstv::ColourRange::Full));
    // Shows the listener's current range; with none set, automatic stays selected.
    if (const std::optional<sstv::ColourRange> range = m_listener.colourRange())
        m_range->setCurrentIndex(m_range->findData(int(*range)));
    form->addRow(QStringLiteral("PD colour range:"), m_range);
    layout->addLayout(form);
    // activated fires only on the user's choice, not on the setCurrentIndex above, so building the
    // window does not switch devices.
    connect(m_device, &QComboBox::activated, this, [this, chooseDevice](int index) {
        chooseDevice(m_device->itemData(index).toString());
    });
    connect(m_range, &QComboBox::activated, this, [this](int index) {
        const int chosen = m_range->itemData(index).toInt();
        const std::optional<sstv::ColourRange> range =
            chosen < 0 ? std::nullopt : std::optional(sstv::ColourRange(chosen));
        m_listener.setColourRange(range);
        emit rangeChosen(range);
    });

    auto *buttons = new QHBoxLayout;
    m_stop = new QPushButton(QStringLiteral("stop"), this);
    m_stop->setObjectName(QStringLiteral("stop"));
    m_stop->setToolTip(QStringLiteral("ends the picture being received with the lines it has; "
                                      "listening goes on"));
    buttons->addWidget(m_stop);
    buttons->addStretch(1);
    auto *modeLabel = new QLabel(QStringLiteral("&Mode:"), this);
    modeLabel->setObjectName(QStringLiteral("startModeLabel"));
    buttons->addWidget(modeLabel);
    m_startMode = new QComboBox(this);
    m_startMode->setObjectName(QStringLiteral("startMode"));
    m_startMode->setToolTip(QStringLiteral("the mode \"start now\" receives in: the one the sync "
                                           "pulses' period shows, or one chosen"));
    modeLabel->setToolTip(m_startMode->toolTip());
    modeLabel->setBuddy(m_startMode);
    // The empty key stands for detecting the mode from the sync pulses; every other item carries a
    // mode's key for modeNamed.
    m_startMode->addItem(QStringLiteral("from the sync pulses"), QString());
    for (const sstv::Mode &mode : sstv::modes)
        m_startMode->addItem(QLatin1String(mode.name), QLatin1String(mode.key));
    buttons->addWidget(m_startMode);
    m_startNow = new QPushButton(QStringLiteral("start now"), this);
    m_startNow->setObjectName(QStringLiteral("startNow"));
    m_startNow->setToolTip(QStringLiteral("receives from the next sync pulses without waiting "
                                          "for a VIS header (a picture whose start was missed)"));
    buttons->addWidget(m_startNow);
    layout->addLayout(buttons);
    connect(m_stop, &QPushButton::clicked, this, [this] { m_listener.endPicture(); });
    connect(m_startNow, &QPushButton::clicked, this, [this] {
        // Ignored while not listening. Otherwise the status shows the wait for sync until a
        // picture starts or listening stops.
        if (!m_listener.isListening())
            return;
        m_waitingForSync = true;
        m_listener.startNow(sstv::modeNamed(m_startMode->currentData().toString()));
        // Refreshes at once, so the status line changes without waiting for the listener's next
        // change.
        refresh();
    });

    m_missing = namedLabel("result",
                           QStringLiteral("the last picture: its mode, whether every line "
                                          "arrived, and the file it was saved as"),
                           this);
    m_missing->setWordWrap(true);
    m_missing->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_missing);
    m_quality = namedLabel("quality",
                           QStringLiteral("the signal-to-noise ratio of each frame, where it "
                                          "lies in the picture; \"lost\": none of its lines "
                                          "arrived"),
                           this);
    m_quality->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_quality);
    layout->addStretch(1);

    connect(&m_listener, &sstv::Listener::changed, this, &ReceiveWindow::refresh);
    // The first fill, so the window is up to date before the listener signals any change.
    refresh();
}

void ReceiveWindow::refresh()
{
    sstv::ReceiverSnapshot snapshot;
    // When not listening, the snapshot stays default-constructed, so the readouts show their idle
    // values, and any start-now wait is dropped.
    if (m_listener.isListening()) {
        snapshot.status = m_listener.status();
        snapshot.pictureSoFar = m_listener.pictureSoFar();
        snapshot.recent = m_listener.recentSamples();
        snapshot.sampleRate = m_listener.sampleRate();
    } else {
        m_waitingForSync = false;
    }
    if (m_decoding)
        return; // the recording's reading has the window until it ends
    showSnapshot(snapshot);
}

void ReceiveWindow::showSnapshot(const sstv::ReceiverSnapshot &snapshot)
{
    const sstv::ReceiverStatus &status = snapshot.status;
    const bool listening = m_listener.isListening();
    // Receiving counts only when the status also carries a mode, because the progress line needs
    // the mode's name.
    const bool receiving = status.state == sstv::ReceiverStatus::State::Receiving && status.mode;
    // When a new picture starts, a result still marked Latest becomes Last: its text gains a
    // prefix and its SNR grid is greyed.
    if (receiving) {
        if (!m_decoding)
            m_waitingForSync = false;
        // A new picture: the result shown is the last picture's now.
        if (m_result == Result::Latest)
            setResult(Result::Last);
    }
    // The first matching case wins, in this order: decoding, not listening, a lost input, sending,
    // receiving, a start-now wait, and plain listening.
    if (m_decoding)
        m_activity = Activity::Decoding;
    else if (!listening)
        m_activity = Activity::NotListening;
    else if (!m_listener.lost().isEmpty())
        m_activity = Activity::InputLost;
    else if (m_listener.isSending())
        m_activity = Activity::Sending;
    else if (receiving)
        m_activity = Activity::Receiving;
    else if (m_waitingForSync)
        m_activity = Activity::WaitingForSync;
    else
        m_activity = Activity::Listening;

    const QString progress = receiving ? QStringLiteral("%1: line %2 of %3, %4 left")
                                             .arg(QLatin1String(status.mode->name))
                                             .arg(status.lines)
                                             .arg(sstv::PictureHeight)
                                             .arg(timeText(status.secondsLeft))
                                       : QString();
    QString line;
    switch (m_activity) {
    case Activity::NotListening:
        line = QStringLiteral("not listening");
        break;
    case Activity::Listening:
        line = QStringLiteral("listening on %1").arg(m_listener.deviceName());
        break;
    case Activity::WaitingForSync:
        line = QStringLiteral("waiting for sync\u2026");
        break;
    case Activity::InputLost:
        line = QStringLiteral("sound input lost (%1): listening again when it is back")
                   .arg(m_listener.lost());
        break;
    case Activity::Sending:
        line = QStringLiteral("paused while sending: the station would hear itself");
        break;
    case Activity::Receiving:
        line = progress;
        break;
    case Activity::Decoding:
        // While decoding, the file's line comes first, followed by the progress or the search
        // note.
        line = m_decodeLine + (receiving ? progress : QStringLiteral("looking for a picture"));
        break;
    }
    m_status->setText(line);

    // Tuning and level show dashes when neither live sound nor a recording is being read.
    const bool heard = listening || m_decoding;
    m_tuning->setText(heard ? tuningLine(status.tuningHz) : QStringLiteral("\u2014"));
    // Non-finite readings and anything below -120 become -120, the widest reading m_level's
    // minimum width was measured for.
    const double level =
        std::isfinite(status.levelDbfs) ? std::max(-120.0, status.levelDbfs) : -120.0;
    m_level->setText(heard ? QStringLiteral("%1 dBFS").arg(std::lround(level))
                           : QStringLiteral("\u2014"));
    // The bar then clamps the value again to its own floor of -60.
    m_levelBar->setLevel(heard ? level : platform::LevelMeter::FloorDbfs);
    // An empty batch leaves the waterfall as it is.
    if (!snapshot.recent.empty())
        m_waterfall->addSamples(snapshot.recent, snapshot.sampleRate);

    // "stop" is enabled only while a live picture is coming in; "start now" and its mode only
    // while listening live with no picture in progress.
    m_stop->setEnabled(!m_decoding && listening && receiving);
    // Nothing to start while a picture comes in: "stop" ends it first.
    m_startNow->setEnabled(!m_decoding && listening && !receiving);
    m_startMode->setEnabled(m_startNow->isEnabled());

    // A null picture keeps the previous one on the view.
    if (!snapshot.pictureSoFar.isNull())
        showPicture(snapshot.pictureSoFar);
}

void ReceiveWindow::showPicture(const QImage &picture)
{
    // m_shown keeps the unscaled picture; the view gets a scaled copy.
    m_shown = picture;
    m_view->setPixmap(QPixmap::fromImage(
        picture.scaled(viewSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void ReceiveWindow::showReceived(const sstv::ReceivedPicture &picture)
{
    showPicture(picture.picture);
    m_resultLine =
        picture.complete()
            ? QStringLiteral("%1: complete").arg(QLatin1String(picture.mode.name))
            : QStringLiteral("%1: %2").arg(QLatin1String(picture.mode.name), picture.missingText());
    // A new picture has not been saved yet; showSaved fills these in later.
    m_savedPath.clear();
    m_alreadyKept = false;
    // A frame none of whose lines arrived has no quality: it was lost.
    for (int frame = 1; frame <= 16; ++frame) {
        const QRect cell = movie::mosaicCell(frame);
        bool any = false;
        for (int y = cell.top(); y <= cell.bottom() && !any; ++y)
            any = picture.linesArrived[size_t(y)];
        const double snr = picture.frameSnrDb[size_t(frame - 1)];
        m_frames[size_t(frame - 1)] =
            any && std::isfinite(snr) ? std::optional<double>(snr) : std::nullopt;
    }
    setResult(Result::Latest);
}

void ReceiveWindow::showSaved(const QString &path, bool alreadyKept)
{
    m_savedPath = path;
    m_alreadyKept = alreadyKept;
    // A save that comes after a new picture has started keeps the result as Last; with no result
    // yet, it becomes Latest.
    setResult(m_result == Result::None ? Result::Latest : m_result);
}

void ReceiveWindow::setResult(Result result)
{
    m_result = result;
    QString text;
    // With Result::None, both the text and the grid are cleared.
    if (result != Result::None) {
        text = m_resultLine;
        if (!m_savedPath.isEmpty())
            text += (m_alreadyKept ? QStringLiteral(", already saved as %1")
                                   : QStringLiteral(", saved as %1"))
                        .arg(QDir::toNativeSeparators(m_savedPath));
        if (result == Result::Last)
            text = QStringLiteral("Last picture: ") + text;
    }
    m_missing->setText(text);
    showQuality();
}

void ReceiveWindow::showQuality()
{
    if (m_result == Result::None) {
        m_quality->clear();
        return;
    }
    // Each frame's quality where the frame lies in the mosaic (frame 1 is the bottom-left
    // cell), so a bad stretch of the reception shows as a row or a column.
    QString grid = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"2\">");
    // Rows run from 3 down to 0, so frames 13 to 16 are on top and 1 to 4 at the bottom. For
    // example, row 0, column 2 is frame 3.
    for (int row = 3; row >= 0; --row) {
        grid += QStringLiteral("<tr>");
        for (int column = 0; column < 4; ++column) {
            const int frame = 4 * row + column + 1;
            const std::optional<double> snr = m_frames[size_t(frame - 1)];
            // SNR is shown to one decimal, so 17.26 shows as "17.3 dB".
            grid += QStringLiteral("<td align=\"right\">%1:</td><td align=\"right\">%2</td>")
                        .arg(frame)
                        .arg(snr ? QStringLiteral("%1 dB").arg(*snr, 0, 'f', 1)
                                 : QStringLiteral("lost"));
        }
        grid += QStringLiteral("</tr>");
    }
    grid += QStringLiteral("</table>");
    m_quality->setText((m_result == Result::Last ? QStringLiteral("SNR of each frame of the "
                                                                  "last picture:")
                                                 : QStringLiteral("SNR of each frame:")) +
                       grid);
    // The last picture's figures stay readable, but step back while a new one comes in.
    m_quality->setEnabled(m_result == Result::Latest);
}

void ReceiveWindow::showDecoding(const QString &fileName, int percent,
                                 const sstv::ReceiverSnapshot &snapshot)
{
    // Only the first progress call clears the waterfall, so later calls keep adding to the
    // recording's display.
    if (!m_decoding)
        m_waterfall->clear(); // the recording's sound, not the card's
    m_decoding = true;
    // The percentage is clamped to 0 to 100, so 42 reads "decoding <name> (42%): ".
    m_decodeLine =
        QStringLiteral("decoding %1 (%2%): ").arg(fileName).arg(std::clamp(percent, 0, 100));
    showSnapshot(snapshot);
}

void ReceiveWindow::showDecodeEnd(const QString &fileName, int pictures, const QString &failure)
{
    // Clearing the flag before refresh lets a live snapshot take the window again.
    m_decoding = false;
    refresh();
    // When not listening, the status line reports the read's outcome: a failure text wins,
    // otherwise the number of pictures found.
    if (m_listener.isListening())
        return; // the live status line has the window again; the result stays
    QString line;
    if (!failure.isEmpty())
        line = failure;
    else if (pictures == 0)
        line = QStringLiteral("no SSTV picture found in %1").arg(fileName);
    else
        line = pictures == 1 ? QStringLiteral("%1 read: 1 picture").arg(fileName)
                             : QStringLiteral("%1 read: %2 pictures, the last shown")
                                   .arg(fileName)
                                   .arg(pictures);
    m_status->setText(line);
}

std::optional<double> ReceiveWindow::frameQuality(int frame) const
{
    // An out-of-range frame, or no result shown, gives no value, just as a lost frame does.
    if (frame < 1 || frame > 16 || m_result == Result::None)
        return std::nullopt;
    return m_frames[size_t(frame - 1)];
}

bool ReceiveWindow::frameLost(int frame) const
{
    // True only for a frame from 1 to 16 of a shown result whose quality is absent.
    return frame >= 1 && frame <= 16 && m_result != Result::None &&
           !m_frames[size_t(frame - 1)].has_value();
}

QString ReceiveWindow::statusText() const
{
    return m_status->text();
}

QString ReceiveWindow::tuningText() const
{
    return m_tuning->text();
}

QString ReceiveWindow::levelText() const
{
    return m_level->text();
}

} // namespace station
