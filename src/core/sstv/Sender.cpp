#include "core/sstv/Sender.h"

#include <algorithm>
#include <vector>

namespace sstv {

namespace {

// The senders sending now, on the program's thread: those a signal or "exit" must stop.
std::vector<Sender *> &sending()
{
    static std::vector<Sender *> senders;
    return senders;
}

} // namespace

qint64 TransmissionSource::take(qint16 *out, qint64 max)
{
    const std::lock_guard guard(m_mutex);
    return m_transmission.render(out, max);
}

QString SendOutcome::text() const
{
    QString line;
    switch (end) {
    case SendEnd::Whole:
        line = QStringLiteral("sent: the whole picture went out");
        if (underruns > 0)
            line += underruns == 1
                        ? QStringLiteral(", but the sound ran dry once (the computer was too "
                                         "busy): receivers may show the lines after it shifted")
                        : QStringLiteral(", but the sound ran dry %1 times (the computer was too "
                                         "busy): receivers may show the lines after it shifted")
                              .arg(underruns);
        break;
    case SendEnd::Stopped:
        line = QStringLiteral("stopped at line %1 of %2")
                   .arg(std::min(linesSent + 1, lines))
                   .arg(lines);
        break;
    case SendEnd::Interrupted:
    case SendEnd::Failed:
        line = QStringLiteral("stopped at line %1 of %2: %3")
                   .arg(std::min(linesSent + 1, lines))
                   .arg(lines)
                   .arg(reason);
        break;
    }
    if (releaseFailed)
        line += QStringLiteral(" - PUSH-TO-TALK NOT RELEASED: %1").arg(releaseFailed->message);
    return line;
}

Sender::Sender(std::unique_ptr<SoundOutput> output, std::unique_ptr<PushToTalk> ptt,
               QObject *parent)
    : QObject(parent), m_output(std::move(output)), m_ptt(std::move(ptt))
{
    m_tick.setInterval(250);
    connect(&m_tick, &QTimer::timeout, this, [this] { emit progressed(progress()); });
    // Queued: an output that reports while it starts does not end the sending inside start.
    connect(
        m_output.get(), &SoundOutput::drained, this, [this] { end(SendEnd::Whole, {}); },
        Qt::QueuedConnection);
    connect(
        m_output.get(), &SoundOutput::failed, this,
        [this](const QString &message) { end(SendEnd::Failed, message); }, Qt::QueuedConnection);
}

Sender::~Sender()
{
    std::erase(sending(), this);
    m_output->stop();
    (void)m_ptt->release(); // going with the program: the keyer's own end tries again
}

platform::Status Sender::start(Transmission transmission)
{
    if (m_source)
        return platform::fail(platform::FailureKind::Refused,
                              QStringLiteral("a picture is being sent already"));
    const int rate = transmission.sampleRate();
    // The device is asked first, so a refusing device keys nothing; then the transmitter is
    // keyed before the first tone, so the VIS is not cut.
    if (platform::Status fits = m_output->check(rate); !fits)
        return fits;
    if (platform::Status keyed = m_ptt->key(); !keyed)
        return keyed;
    m_timing.emplace(transmission);
    m_source = std::make_unique<TransmissionSource>(std::move(transmission));
    if (platform::Status started = m_output->start(m_source.get(), rate); !started) {
        m_source.reset();
        if (platform::Status released = m_ptt->release(); !released)
            return released.failure(); // the rig left keyed outweighs the device's refusal
        return started;
    }
    sending().push_back(this);
    m_tick.start();
    return {};
}

void Sender::stop()
{
    end(SendEnd::Stopped, {});
}

void Sender::interrupt(const QString &why)
{
    end(SendEnd::Interrupted, why);
}

void Sender::interruptAll(const QString &why)
{
    const std::vector<Sender *> senders = sending();
    for (Sender *sender : senders)
        sender->interrupt(why);
}

SendProgress Sender::progress() const
{
    SendProgress p;
    if (!m_timing)
        return p;
    const Transmission &t = *m_timing;
    p.mode = QLatin1String(t.mode().name);
    p.scans = t.mode().scanCount();
    p.keyed = m_ptt->isKeyed();
    p.peakDbfs = t.peakDbfs();
    if (!m_source) // ended: the last report stands
        return p;
    const qint64 played = std::clamp<qint64>(m_output->playedSamples(), 0, t.totalSamples());
    p.scan = t.scansBegunAt(played);
    // A scan is sent once its successor has begun, the last once the picture's sound is over.
    const int done = played >= t.scanStart(p.scans) ? p.scans : std::max(0, p.scan - 1);
    p.linesSent = done * t.mode().linesPerScan();
    p.secondsLeft = double(t.totalSamples() - played) / t.sampleRate();
    if (played >= t.scanStart(p.scans) && !t.cwCall().isEmpty())
        p.identifying = t.cwCall();
    p.underruns = m_output->underruns();
    return p;
}

void Sender::end(SendEnd how, const QString &reason)
{
    if (!m_source)
        return;
    m_tick.stop();
    // Where it stands is read from the device before it stops.
    SendProgress last = progress();
    if (how == SendEnd::Whole) // the device has played the last sample
        last.linesSent = last.lines;
    m_output->stop();
    std::erase(sending(), this);
    SendOutcome outcome;
    outcome.end = how;
    outcome.reason = reason;
    outcome.mode = last.mode;
    outcome.linesSent = last.linesSent;
    outcome.lines = last.lines;
    outcome.underruns = last.underruns;
    // A release the rig did not confirm is said with the outcome, whatever else happened.
    if (platform::Status released = m_ptt->release(); !released)
        outcome.releaseFailed = released.failure();
    m_source.reset();
    last.keyed = m_ptt->isKeyed();
    last.identifying.clear();
    last.secondsLeft = how == SendEnd::Whole ? 0 : last.secondsLeft;
    emit progressed(last);
    emit finished(outcome);
}

} // namespace sstv
