#include "core/sstv/Listener.h"

#include <algorithm>

namespace sstv {

Listener::Listener(StationServices &services, QObject *parent)
    : QObject(parent), m_services(services)
{
    m_status.setInterval(StatusIntervalMs);
    connect(&m_status, &QTimer::timeout, this, [this] {
        if (std::exchange(m_moved, false))
            emit changed();
    });
    m_retry.setInterval(RetryIntervalMs);
    connect(&m_retry, &QTimer::timeout, this, &Listener::retry);
}

Listener::~Listener()
{
    if (m_input)
        m_input->stop();
}

platform::Status Listener::start(const QString &deviceId)
{
    stop();
    if (platform::Status opened = open(deviceId); !opened)
        return opened;
    m_deviceId = deviceId;
    begin(m_input->sampleRate(), m_input->deviceName());
    return {};
}

platform::Status Listener::open(const QString &deviceId)
{
    platform::Result<std::unique_ptr<SoundInput>> input = m_services.openInput(deviceId);
    if (!input)
        return input.failure();
    std::unique_ptr<SoundInput> opened = std::move(*input);
    connect(opened.get(), &SoundInput::arrived, this, &Listener::takeArrived);
    connect(opened.get(), &SoundInput::failed, this, &Listener::inputLost);
    if (platform::Status started = opened->start(); !started)
        return started;
    m_input = std::move(opened);
    return {};
}

void Listener::inputLost(const QString &message)
{
    if (!m_input)
        return;
    // Released from the event loop: this runs from the input's own signal.
    m_input->disconnect(this);
    m_input->stop();
    m_input.release()->deleteLater();
    // The picture coming in ends with what arrived; the listening goes on once the input is back.
    if (m_receiver)
        endPicture();
    m_lost = message;
    m_retry.start();
    emit changed();
}

void Listener::retry()
{
    if (!m_receiver || m_input) {
        m_retry.stop();
        return;
    }
    platform::Status opened = open(m_deviceId);
    if (!opened) {
        m_lost = opened.error(); // the latest reason, for the window
        emit changed();
        return;
    }
    m_retry.stop();
    m_lost.clear();
    // The same rate as before keeps the receiver; another gives a new one.
    if (m_input->sampleRate() != m_receiver->sampleRate())
        m_receiver = std::make_unique<Receiver>(m_input->sampleRate());
    m_deviceName = m_input->deviceName();
    m_buffer.assign(size_t(m_input->sampleRate() / 10), 0);
    emit changed();
}

void Listener::startFed(int sampleRate)
{
    stop();
    begin(sampleRate, QStringLiteral("fed"));
}

void Listener::begin(int sampleRate, QString deviceName)
{
    m_receiver = std::make_unique<Receiver>(sampleRate);
    m_deviceName = std::move(deviceName);
    m_buffer.assign(size_t(sampleRate / 10), 0);
    m_moved = false;
    m_lost.clear();
    m_status.start();
    emit changed();
}

void Listener::stop()
{
    if (m_input) {
        // Released from the event loop: stop() may be called from the input's own signal.
        m_input->disconnect(this);
        m_input->stop();
        m_input.release()->deleteLater();
    }
    const bool was = isListening();
    m_receiver.reset();
    m_deviceName.clear();
    m_lost.clear();
    m_retry.stop();
    m_status.stop();
    if (was)
        emit changed();
}

void Listener::setSending(bool sending)
{
    if (sending == m_sending)
        return;
    m_sending = sending;
    // What came in before the transmitter was keyed still counts; after it, nothing until the
    // last sample has been played.
    if (sending) {
        takeArrived();
        if (m_receiver)
            endPicture();
    }
    emit changed();
}

void Listener::feed(const qint16 *samples, qint64 count)
{
    if (m_receiver && !m_input)
        push(samples, count);
}

void Listener::takeArrived()
{
    // Everything that has arrived, a tenth of a second at a time; read never waits.
    while (m_input && m_receiver) {
        const qint64 got = m_input->read(m_buffer.data(), qint64(m_buffer.size()));
        if (got <= 0)
            break;
        push(m_buffer.data(), got);
    }
}

void Listener::push(const qint16 *samples, qint64 count)
{
    if (m_sending) {
        // The station's own transmission is heard as silence: the receiver's time runs on.
        m_silence.assign(size_t(std::max<qint64>(count, 0)), 0);
        m_receiver->push(m_silence.data(), count);
        return;
    }
    m_receiver->push(samples, count);
    keepRecent(samples, count);
    m_moved = true;
    // Pictures are taken as they end; a slot may stop the listening meanwhile.
    std::vector<ReceivedPicture> pictures = m_receiver->takePictures();
    for (const ReceivedPicture &picture : pictures)
        emit pictureReceived(picture);
}

void Listener::endPicture()
{
    if (!m_receiver)
        return;
    m_receiver->stop();
    std::vector<ReceivedPicture> pictures = m_receiver->takePictures();
    emit changed();
    for (const ReceivedPicture &picture : pictures)
        emit pictureReceived(picture);
}

void Listener::startNow(std::optional<Mode> mode)
{
    if (!m_receiver)
        return;
    m_receiver->startNow(mode);
    emit changed();
}

ReceiverStatus Listener::status() const
{
    return m_receiver ? m_receiver->status() : ReceiverStatus{};
}

QImage Listener::pictureSoFar() const
{
    return m_receiver ? m_receiver->pictureSoFar() : QImage();
}

int Listener::sampleRate() const
{
    return m_receiver ? m_receiver->sampleRate() : 0;
}

std::vector<qint16> Listener::recentSamples() const
{
    return m_receiver ? m_recent : std::vector<qint16>();
}

void Listener::keepRecent(const qint16 *samples, qint64 count)
{
    if (count <= 0)
        return;
    const auto keep = size_t(std::max(1, sampleRate() / 5));
    const size_t taken = std::min(size_t(count), keep);
    m_recent.insert(m_recent.end(), samples + (count - qint64(taken)), samples + count);
    if (m_recent.size() > keep)
        m_recent.erase(m_recent.begin(), m_recent.end() - qint64(keep));
}

} // namespace sstv
