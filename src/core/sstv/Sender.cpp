#include "core/sstv/Sender.h"

#include <QTimer>

#include <algorithm>

namespace sstv {

SignalStream::SignalStream(Transmission transmission, QObject *parent)
    : QIODevice(parent), m_transmission(std::move(transmission))
{
}

qint64 SignalStream::bytesAvailable() const
{
    return (m_transmission.totalSamples() - m_transmission.position()) * 2 +
           QIODevice::bytesAvailable();
}

qint64 SignalStream::readData(char *data, qint64 maxSize)
{
    if (m_transmission.atEnd())
        return 0; // the end: the output drains what it holds and stops
    const qint64 made = m_transmission.render(reinterpret_cast<qint16 *>(data), maxSize / 2);
    return made * 2;
}

Sender::Sender(std::unique_ptr<SoundOutput> output, std::unique_ptr<PushToTalk> ptt,
               QObject *parent)
    : QObject(parent), m_output(std::move(output)), m_ptt(std::move(ptt))
{
    m_tick.setInterval(250);
    connect(&m_tick, &QTimer::timeout, this, [this] { emit progressed(progress()); });
    // Queued: an output that reports while it starts does not end the sending inside start.
    connect(m_output.get(), &SoundOutput::drained, this, [this] { end({}); },
            Qt::QueuedConnection);
    connect(
        m_output.get(), &SoundOutput::failed, this,
        [this](const QString &message) { end(platform::fail(platform::FailureKind::Io, message)); },
        Qt::QueuedConnection);
}

Sender::~Sender()
{
    m_output->stop();
    (void)m_ptt->release(); // going with the program: the keyer's own end tries again
}

platform::Status Sender::start(Transmission transmission)
{
    if (m_stream)
        return platform::fail(platform::FailureKind::Refused,
                              QStringLiteral("a picture is being sent already"));
    const int rate = transmission.sampleRate();
    m_stream = std::make_unique<SignalStream>(std::move(transmission));
    if (!m_stream->open(QIODevice::ReadOnly)) {
        m_stream.reset();
        return platform::fail(platform::FailureKind::Failed, QStringLiteral("cannot send"));
    }
    // The device is asked first, so a refusing device keys nothing; then the transmitter is
    // keyed before the first tone, so the VIS is not cut.
    if (platform::Status fits = m_output->check(rate); !fits) {
        m_stream.reset();
        return fits;
    }
    if (platform::Status keyed = m_ptt->key(); !keyed) {
        m_stream.reset();
        return keyed;
    }
    if (platform::Status started = m_output->start(m_stream.get(), rate); !started) {
        if (platform::Status released = m_ptt->release(); !released)
            started = released; // the rig left keyed outweighs the device's refusal
        m_stream.reset();
        return started;
    }
    m_tick.start();
    return {};
}

void Sender::stop()
{
    if (!m_stream)
        return;
    end(platform::fail(platform::FailureKind::Refused, QStringLiteral("stopped")));
}

SendProgress Sender::progress() const
{
    SendProgress p;
    if (!m_stream)
        return p;
    const Transmission &t = m_stream->transmission();
    p.scans = t.mode().scanCount();
    p.scan = t.scansBegun();
    p.linesSent = p.scan * t.mode().linesPerScan();
    p.secondsLeft = double(t.totalSamples() - t.position()) / t.sampleRate();
    return p;
}

void Sender::end(platform::Status outcome)
{
    if (!m_stream)
        return;
    m_tick.stop();
    m_output->stop();
    // A release the rig did not confirm outweighs everything else: the transmitter may be on.
    if (platform::Status released = m_ptt->release(); !released)
        outcome = released;
    // The last report: everything sent, or where it stopped.
    emit progressed(progress());
    m_stream.reset();
    emit finished(outcome);
}

} // namespace sstv
