#include "ui/windows/ReceiveWindow.h"

#include "ui/widgets/WindowPlace.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace station {

namespace {

constexpr QSize viewSize(320, 248); // half the picture

QString timeText(double seconds)
{
    const long long s = std::llround(std::ceil(std::max(0.0, seconds)));
    return s >= 60 ? QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60)
                   : QStringLiteral("%1 s").arg(s);
}

QLabel *namedLabel(const char *name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

QString ReceiveWindow::tuningLine(std::optional<double> hz)
{
    if (!hz)
        return QStringLiteral("\u2014");
    const long long rounded = std::llround(*hz);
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
    m_view = namedLabel("picture", this);
    m_view->setFixedSize(viewSize);
    m_view->setAlignment(Qt::AlignCenter);
    m_view->setStyleSheet(QStringLiteral("background: black"));
    layout->addWidget(m_view, 0, Qt::AlignHCenter);
    m_status = namedLabel("status", this);
    layout->addWidget(m_status);

    auto *form = new QFormLayout;
    m_tuning = namedLabel("tuning", this);
    m_tuning->setToolTip(QStringLiteral("the sync's frequency against 1200 Hz"));
    form->addRow(QStringLiteral("Tuning:"), m_tuning);
    auto *levelRow = new QHBoxLayout;
    m_levelBar = new QProgressBar(this);
    m_levelBar->setObjectName(QStringLiteral("levelBar"));
    m_levelBar->setRange(-60, 0);
    m_levelBar->setTextVisible(false);
    m_level = namedLabel("level", this);
    levelRow->addWidget(m_levelBar, 1);
    levelRow->addWidget(m_level);
    form->addRow(QStringLiteral("Input level:"), levelRow);
    m_device = new QComboBox(this);
    m_device->setObjectName(QStringLiteral("device"));
    m_device->addItem(QStringLiteral("System default"), QString());
    for (const sstv::InputDevice &device : devices)
        m_device->addItem(device.name, device.id);
    if (const int at = m_device->findData(deviceId); at >= 0)
        m_device->setCurrentIndex(at);
    form->addRow(QStringLiteral("Sound input:"), m_device);
    layout->addLayout(form);
    connect(m_device, &QComboBox::activated, this, [this, chooseDevice](int index) {
        chooseDevice(m_device->itemData(index).toString());
    });

    auto *buttons = new QHBoxLayout;
    m_stop = new QPushButton(QStringLiteral("stop"), this);
    m_stop->setObjectName(QStringLiteral("stop"));
    m_stop->setToolTip(QStringLiteral("ends the picture being received with the lines it has; "
                                      "listening goes on"));
    buttons->addWidget(m_stop);
    buttons->addStretch(1);
    m_startMode = new QComboBox(this);
    m_startMode->setObjectName(QStringLiteral("startMode"));
    m_startMode->addItem(QStringLiteral("from the sync pulses"), QString());
    for (const sstv::Mode &mode : sstv::modes)
        m_startMode->addItem(QLatin1String(mode.name), QLatin1String(mode.key));
    buttons->addWidget(m_startMode);
    m_startNow = new QPushButton(QStringLiteral("start now"), this);
    m_startNow->setObjectName(QStringLiteral("startNow"));
    m_startNow->setToolTip(QStringLiteral("receives from the next sync pulses without waiting "
                                          "for a VIS header"));
    buttons->addWidget(m_startNow);
    layout->addLayout(buttons);
    connect(m_stop, &QPushButton::clicked, this, [this] { m_listener.endPicture(); });
    connect(m_startNow, &QPushButton::clicked, this, [this] {
        m_listener.startNow(sstv::modeNamed(m_startMode->currentData().toString()));
    });

    m_missing = namedLabel("missing", this);
    m_missing->setWordWrap(true);
    layout->addWidget(m_missing);
    m_quality = namedLabel("quality", this);
    m_quality->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_quality);

    connect(&m_listener, &sstv::Listener::changed, this, &ReceiveWindow::refresh);
    refresh();
}

void ReceiveWindow::refresh()
{
    const sstv::ReceiverStatus status = m_listener.status();
    const bool listening = m_listener.isListening();
    if (!listening)
        m_status->setText(QStringLiteral("not listening"));
    else if (!m_listener.lost().isEmpty())
        m_status->setText(QStringLiteral("sound input lost (%1): listening again when it is back")
                              .arg(m_listener.lost()));
    else if (m_listener.isSending())
        m_status->setText(QStringLiteral("paused while sending: the station hears itself"));
    else if (status.state == sstv::ReceiverStatus::State::Receiving && status.mode)
        m_status->setText(QStringLiteral("%1: line %2 of %3, %4 left")
                              .arg(QLatin1String(status.mode->name))
                              .arg(status.lines)
                              .arg(sstv::PictureHeight)
                              .arg(timeText(status.secondsLeft)));
    else
        m_status->setText(QStringLiteral("listening on %1").arg(m_listener.deviceName()));
    m_tuning->setText(tuningLine(status.tuningHz));
    const double level = std::max(-120.0, status.levelDbfs);
    m_level->setText(QStringLiteral("%1 dBFS").arg(std::lround(level)));
    m_levelBar->setValue(int(std::clamp(level, -60.0, 0.0)));
    m_stop->setEnabled(listening && status.state == sstv::ReceiverStatus::State::Receiving);
    m_startNow->setEnabled(listening);

    const QImage soFar = m_listener.pictureSoFar();
    if (!soFar.isNull()) {
        m_shown = soFar;
        m_view->setPixmap(QPixmap::fromImage(
            soFar.scaled(viewSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
}

void ReceiveWindow::showReceived(const sstv::ReceivedPicture &picture)
{
    m_shown = picture.picture;
    m_view->setPixmap(QPixmap::fromImage(
        picture.picture.scaled(viewSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    m_missing->setText(picture.complete()
                           ? QStringLiteral("%1: complete").arg(QLatin1String(picture.mode.name))
                           : QStringLiteral("%1: %2").arg(QLatin1String(picture.mode.name),
                                                          picture.missingText()));
    // Each frame's quality where the frame lies in the mosaic (frame 1 is the bottom-left
    // cell), so a bad stretch of the reception shows as a row or a column.
    QString grid = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"2\">");
    for (int row = 3; row >= 0; --row) {
        grid += QStringLiteral("<tr>");
        for (int column = 0; column < 4; ++column) {
            const int frame = 4 * row + column + 1;
            grid += QStringLiteral("<td align=\"right\">%1:</td><td align=\"right\">%2 dB</td>")
                        .arg(frame)
                        .arg(picture.frameSnrDb[size_t(frame - 1)], 0, 'f', 1);
        }
        grid += QStringLiteral("</tr>");
    }
    grid += QStringLiteral("</table>");
    m_quality->setText(QStringLiteral("SNR of each frame:") + grid);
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
