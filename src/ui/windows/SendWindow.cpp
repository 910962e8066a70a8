/*
 * Shows a picture being sent as SSTV and follows its Sender. The constructor builds the labels and
 * the stop button, connects the sender's progressed and finished signals, and shows the current
 * progress at once. showProgress rewrites the keying label on every call, but the status line only
 * until an outcome is stored. It redraws the picture only when the count of sent lines changes.
 * ended stores the outcome, puts its text in the status line and turns "stop" into "close", and
 * any close of the window first calls the sender's stop.
 */
#include "ui/windows/SendWindow.h"

#include "ui/widgets/WindowPlace.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace txcompose {

namespace {

// Rounds up to whole seconds, so the time left never shows as less than it is: 61.2 s gives 62,
// shown "1 min 2 s"; 59.4 s gives "1 min 0 s".
QString timeText(double seconds)
{
    const long long s = std::llround(std::ceil(seconds));
    return s >= 60 ? QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60)
                   : QStringLiteral("%1 s").arg(s);
}

} // namespace

SendWindow::SendWindow(const QImage &picture, std::unique_ptr<sstv::Sender> sender, QWidget *parent)
    : QWidget(parent, Qt::Window), m_picture(picture.convertToFormat(QImage::Format_RGB32)),
      m_sender(std::move(sender))
{
    setObjectName(QStringLiteral("sstvSend"));
    platform::closeOnEscape(this);
    // The mode is read from the sender's progress before any signal arrives; an empty mode gives a
    // title without it.
    const QString mode = m_sender->progress().mode;
    setWindowTitle(mode.isEmpty() ? QStringLiteral("Sending as SSTV")
                                  : QStringLiteral("Sending %1 as SSTV").arg(mode));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    m_view = new QLabel(this);
    m_view->setFixedSize(m_picture.size());
    layout->addWidget(m_view);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);
    m_status->setMaximumWidth(m_picture.width());
    layout->addWidget(m_status);
    m_keying = new QLabel(this);
    m_keying->setObjectName(QStringLiteral("keying"));
    m_keying->setToolTip(QStringLiteral("Whether the transmitter is keyed (push-to-talk): keyed "
                                        "from before the first tone until the last has played; "
                                        "the level of the sound's peaks, set in the station "
                                        "settings"));
    layout->addWidget(m_keying);
    m_stop = new QPushButton(QStringLiteral("stop"), this);
    m_stop->setObjectName(QStringLiteral("stop"));
    layout->addWidget(m_stop, 0, Qt::AlignRight);
    // One button: while the sender reports sending it stops it, afterwards it closes the window
    // (ended relabels it "close").
    connect(m_stop, &QPushButton::clicked, this, [this] {
        if (m_sender->isSending())
            m_sender->stop();
        else
            close();
    });
    connect(m_sender.get(), &sstv::Sender::progressed, this, &SendWindow::showProgress);
    connect(m_sender.get(), &sstv::Sender::finished, this, &SendWindow::ended);
    // Called directly so the labels and greyed picture are filled before the first signal;
    // m_linesShown starts at -1, so the picture is drawn even with zero lines sent.
    showProgress(m_sender->progress());
}

SendWindow::~SendWindow() = default; // the sender releases the push-to-talk as it goes

QString SendWindow::statusText() const
{
    return m_status->text();
}

QString SendWindow::keyingText() const
{
    return m_keying->text();
}

void SendWindow::showProgress(const sstv::SendProgress &progress)
{
    const QString level = QStringLiteral("level %1 dBFS").arg(std::lround(progress.peakDbfs));
    if (progress.keyed) {
        m_keying->setText(QStringLiteral("PTT keyed, %1").arg(level));
        m_keying->setStyleSheet(QStringLiteral("QLabel { color: white; background: #c00000; "
                                               "padding: 2px 6px; font-weight: bold; }"));
    } else {
        m_keying->setText(QStringLiteral("PTT released, %1").arg(level));
        m_keying->setStyleSheet(QString());
    }
    // Once ended has stored an outcome, late progress leaves the outcome's text in place; progress
    // with no scans writes no status.
    if (progress.scans > 0 && !m_outcome) {
        QString line;
        if (!progress.identifying.isEmpty())
            line = QStringLiteral("%1: CW ID %2, %3 left")
                       .arg(progress.mode, progress.identifying, timeText(progress.secondsLeft));
        else if (progress.scan == 0)
            line = QStringLiteral("%1: VIS header, %2 left")
                       .arg(progress.mode, timeText(progress.secondsLeft));
        else
            line = QStringLiteral("%1: line %2 of %3, %4 left")
                       .arg(progress.mode)
                       .arg(std::min(progress.linesSent + 1, progress.lines))
                       .arg(progress.lines)
                       .arg(timeText(progress.secondsLeft));
        if (progress.underruns > 0)
            line += QStringLiteral(" (the sound ran dry %1 times: the computer is too busy)")
                        .arg(progress.underruns);
        m_status->setText(line);
    }
    // Progress that changes only the level or the time skips the copy and repaint below.
    if (progress.linesSent == m_linesShown)
        return;
    m_linesShown = progress.linesSent;
    // Each redraw starts from the untouched original, so the grey shrinks instead of piling up;
    // with 100 of 496 lines sent, rows 100 to 495 are covered.
    m_shown = m_picture;
    QPainter painter(&m_shown);
    const QRect toCome(0, progress.linesSent, m_shown.width(),
                       m_shown.height() - progress.linesSent);
    painter.fillRect(toCome, QColor(128, 128, 128, 200));
    painter.end();
    m_view->setPixmap(QPixmap::fromImage(m_shown));
}

void SendWindow::ended(const sstv::SendOutcome &outcome)
{
    // Storing the outcome first makes later showProgress calls leave the status line alone.
    m_outcome = outcome;
    m_status->setText(QStringLiteral("%1: %2").arg(outcome.mode, outcome.text()));
    // A release the rig did not confirm replaces the keying text with a red warning wrapped to the
    // picture's width.
    if (outcome.releaseFailed) {
        m_keying->setText(QStringLiteral("PUSH-TO-TALK NOT RELEASED: %1 - switch the transmitter "
                                         "off by hand")
                              .arg(outcome.releaseFailed->message));
        m_keying->setWordWrap(true);
        m_keying->setMaximumWidth(m_picture.width());
        m_keying->setStyleSheet(QStringLiteral("QLabel { color: white; background: #c00000; "
                                               "padding: 2px 6px; font-weight: bold; }"));
    }
    m_stop->setText(QStringLiteral("close"));
}

void SendWindow::closeEvent(QCloseEvent *event)
{
    // Called on every close, whether or not the sender is still sending.
    m_sender->stop();
    QWidget::closeEvent(event);
}

} // namespace txcompose
