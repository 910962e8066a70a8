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

QString timeText(double seconds)
{
    const long long s = std::llround(std::ceil(seconds));
    return s >= 60 ? QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60)
                   : QStringLiteral("%1 s").arg(s);
}

} // namespace

SendWindow::SendWindow(const QImage &picture, std::unique_ptr<sstv::Sender> sender,
                       QWidget *parent)
    : QWidget(parent, Qt::Window), m_picture(picture.convertToFormat(QImage::Format_RGB32)),
      m_sender(std::move(sender))
{
    setObjectName(QStringLiteral("sstvSend"));
    platform::closeOnEscape(this);
    setWindowTitle(QStringLiteral("Sending as SSTV"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    m_view = new QLabel(this);
    m_view->setFixedSize(m_picture.size());
    layout->addWidget(m_view);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    layout->addWidget(m_status);
    m_stop = new QPushButton(QStringLiteral("stop"), this);
    m_stop->setObjectName(QStringLiteral("stop"));
    layout->addWidget(m_stop, 0, Qt::AlignRight);
    connect(m_stop, &QPushButton::clicked, this, [this] {
        if (m_sender->isSending())
            m_sender->stop();
        else
            close();
    });
    connect(m_sender.get(), &sstv::Sender::progressed, this, &SendWindow::showProgress);
    connect(m_sender.get(), &sstv::Sender::finished, this, &SendWindow::ended);
    showProgress(m_sender->progress());
}

SendWindow::~SendWindow() = default; // the sender releases the push-to-talk as it goes

QString SendWindow::statusText() const
{
    return m_status->text();
}

void SendWindow::showProgress(const sstv::SendProgress &progress)
{
    if (progress.scans > 0)
        m_status->setText(QStringLiteral("%1: line %2 of %3, %4 left")
                              .arg(progress.scan == 0 ? QStringLiteral("VIS header")
                                                      : QStringLiteral("sending"))
                              .arg(progress.scan)
                              .arg(progress.scans)
                              .arg(timeText(progress.secondsLeft)));
    if (progress.linesSent == m_linesShown)
        return;
    m_linesShown = progress.linesSent;
    m_shown = m_picture;
    QPainter painter(&m_shown);
    const QRect toCome(0, progress.linesSent, m_shown.width(), m_shown.height() - progress.linesSent);
    painter.fillRect(toCome, QColor(128, 128, 128, 200));
    painter.end();
    m_view->setPixmap(QPixmap::fromImage(m_shown));
}

void SendWindow::ended(const platform::Status &outcome)
{
    m_status->setText(outcome ? QStringLiteral("sent: the whole picture went out")
                              : QStringLiteral("not sent to the end: %1").arg(outcome.error()));
    m_stop->setText(QStringLiteral("close"));
}

void SendWindow::closeEvent(QCloseEvent *event)
{
    m_sender->stop();
    QWidget::closeEvent(event);
}

} // namespace txcompose
