#include "core/sstv/ReceiverWorker.h"

#include <algorithm>

namespace sstv {

ReceiverWorker::ReceiverWorker() : m_tick(this)
{
    // A child, so it moves to the worker's thread with it; started there by begin.
    m_tick.setInterval(StatusIntervalMs);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        if (m_moved)
            emitSnapshot();
    });
}

ReceiverWorker::~ReceiverWorker() = default;

void ReceiverWorker::run(quint64 job, Kind kind, const std::function<void(ReceiverWorker &)> &work)
{
    if (m_abandoned.load())
        return;
    work(*this);
    m_taken = job;
    if (kind == Kind::Command || !m_sinceSnapshot.isValid() ||
        m_sinceSnapshot.elapsed() >= StatusIntervalMs)
        emitSnapshot();
    else
        m_moved = true; // told by the tick
}

void ReceiverWorker::begin(int sampleRate, const Settings &settings)
{
    m_receiver = std::make_unique<Receiver>(sampleRate);
    m_settings = settings;
    m_receiver->forceMode(settings.forcedMode);
    m_receiver->setColourRange(settings.colourRange);
    m_recent.clear();
    m_tick.start();
}

void ReceiverWorker::take(const std::vector<qint16> &samples)
{
    if (!m_receiver || samples.empty())
        return;
    const auto count = qint64(samples.size());
    if (m_sending) {
        // The station's own transmission is heard as silence: the receiver's time runs on.
        m_silence.assign(samples.size(), 0);
        m_receiver->push(m_silence.data(), count);
        return;
    }
    m_receiver->push(samples.data(), count);
    keepRecent(samples.data(), count);
    handOver();
}

void ReceiverWorker::setSending(bool sending)
{
    if (sending == m_sending)
        return;
    m_sending = sending;
    // What came in before the transmitter was keyed still counts (those samples came before
    // this job); after it, nothing until the last sample has been played.
    if (sending)
        endPicture();
}

void ReceiverWorker::endPicture()
{
    if (!m_receiver)
        return;
    m_receiver->stop();
    handOver();
}

void ReceiverWorker::startNow(std::optional<Mode> mode)
{
    if (m_receiver)
        m_receiver->startNow(mode);
}

void ReceiverWorker::forceMode(std::optional<Mode> mode)
{
    m_settings.forcedMode = mode;
    if (m_receiver)
        m_receiver->forceMode(mode);
}

void ReceiverWorker::setColourRange(std::optional<ColourRange> range)
{
    m_settings.colourRange = range;
    if (m_receiver)
        m_receiver->setColourRange(range);
}

void ReceiverWorker::close()
{
    // The picture coming in is lost: it never ended.
    m_receiver.reset();
    m_recent.clear();
    m_tick.stop();
    m_moved = false;
}

void ReceiverWorker::handOver()
{
    for (const ReceivedPicture &picture : m_receiver->takePictures())
        emit pictureReceived(picture);
}

void ReceiverWorker::emitSnapshot()
{
    m_moved = false;
    m_sinceSnapshot.start();
    ReceiverSnapshot s;
    if (m_receiver) {
        s.status = m_receiver->status();
        s.pictureSoFar = m_receiver->pictureSoFar();
        s.recent = m_recent;
        s.sampleRate = m_receiver->sampleRate();
    }
    emit snapshot(s, m_taken);
}

void ReceiverWorker::keepRecent(const qint16 *samples, qint64 count)
{
    if (count <= 0 || !m_receiver)
        return;
    // A fifth of a second: the receive window's spectrum.
    const auto keep = size_t(std::max(1, m_receiver->sampleRate() / 5));
    const size_t taken = std::min(size_t(count), keep);
    m_recent.insert(m_recent.end(), samples + (count - qint64(taken)), samples + count);
    if (m_recent.size() > keep)
        m_recent.erase(m_recent.begin(), m_recent.end() - qint64(keep));
}

} // namespace sstv
