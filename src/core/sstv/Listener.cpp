#include "core/sstv/Listener.h"

#include "core/sstv/ReceiverWorker.h"

#include <QThread>

#include <algorithm>

namespace sstv {

Listener::Listener(StationServices &services, QObject *parent)
    : QObject(parent), m_services(services)
{
    m_retry.setInterval(RetryIntervalMs);
    connect(&m_retry, &QTimer::timeout, this, &Listener::retry);
}

Listener::~Listener()
{
    if (m_input) {
        m_input->disconnect(this);
        m_input->stop();
    }
    endWorker();
    // Every worker's thread ended before this object goes: nothing is queued into it after.
    for (QThread *thread : m_ending) {
        thread->wait();
        delete thread;
    }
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
    if (m_worker)
        endPicture();
    m_lost = message;
    m_retry.start();
    emit changed();
}

void Listener::retry()
{
    if (!m_worker || m_input) {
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
    if (const int rate = m_input->sampleRate(); rate != m_sampleRate) {
        m_sampleRate = rate;
        const ReceiverWorker::Settings settings{m_forcedMode, m_colourRange};
        command([rate, settings](ReceiverWorker &w) { w.begin(rate, settings); });
    }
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
    m_sampleRate = sampleRate;
    m_deviceName = std::move(deviceName);
    m_buffer.assign(size_t(std::max(1, sampleRate / 10)), 0);
    m_lost.clear();
    m_snapshot = {};

    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("receiver"));
    auto *worker = new ReceiverWorker;
    worker->moveToThread(thread);
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, this, [this, thread] {
        // Its run has returned or is about to: waited for, so it is never deleted running.
        thread->wait();
        m_ending.erase(std::remove(m_ending.begin(), m_ending.end(), thread), m_ending.end());
        delete thread;
    });
    // Pictures of a worker stopped since still count: they ended before it was stopped.
    connect(worker, &ReceiverWorker::pictureReceived, this, &Listener::pictureReceived);
    connect(worker, &ReceiverWorker::snapshot, this,
            [this](const ReceiverSnapshot &snapshot, quint64 taken) {
                // Job numbers only grow, so a stopped worker's late snapshot is known by its
                // number: it came before this worker's first job.
                if (m_worker && taken > m_begun)
                    snapshotArrived(snapshot, taken);
            });
    m_thread = thread;
    m_worker = worker;
    thread->start();

    const ReceiverWorker::Settings settings{m_forcedMode, m_colourRange};
    m_begun = m_sent;
    command([sampleRate, settings](ReceiverWorker &w) { w.begin(sampleRate, settings); });
    if (m_sending)
        command([](ReceiverWorker &w) { w.setSending(true); });
    emit changed();
}

void Listener::endWorker()
{
    if (!m_worker)
        return;
    // The jobs still waiting do nothing; the event loop ends after the job at work.
    m_worker->abandon();
    m_thread->quit();
    m_ending.push_back(m_thread);
    m_worker = nullptr;
    m_thread = nullptr;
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
    endWorker();
    m_deviceName.clear();
    m_lost.clear();
    m_retry.stop();
    m_snapshot = {};
    m_taken = m_sent;
    if (was)
        emit changed();
}

void Listener::setSending(bool sending)
{
    if (sending == m_sending)
        return;
    // What came in before the transmitter was keyed still counts: sent before the command.
    if (sending)
        takeArrived();
    m_sending = sending;
    if (m_worker)
        command([sending](ReceiverWorker &w) { w.setSending(sending); });
    emit changed();
}

void Listener::feed(const qint16 *samples, qint64 count)
{
    if (m_worker && !m_input)
        send(samples, count);
}

void Listener::takeArrived()
{
    // Everything that has arrived, a tenth of a second at a time; read never waits.
    while (m_input && m_worker) {
        const qint64 got = m_input->read(m_buffer.data(), qint64(m_buffer.size()));
        if (got <= 0)
            break;
        send(m_buffer.data(), std::min(got, qint64(m_buffer.size())));
    }
}

void Listener::send(const qint16 *samples, qint64 count)
{
    // A tenth of a second a job, so that snapshots and a stop come between them.
    const auto block = qint64(std::max<size_t>(m_buffer.size(), 1));
    for (qint64 at = 0; at < count; at += block) {
        std::vector<qint16> part(samples + at, samples + std::min(count, at + block));
        post([part = std::move(part)](ReceiverWorker &w) { w.take(part); },
             ReceiverWorker::Kind::Samples);
    }
}

void Listener::command(std::function<void(ReceiverWorker &)> work)
{
    post(std::move(work), ReceiverWorker::Kind::Command);
}

void Listener::post(std::function<void(ReceiverWorker &)> work, ReceiverWorker::Kind kind)
{
    ReceiverWorker *worker = m_worker;
    const quint64 job = ++m_sent;
    // Queued to the worker's thread, after every job sent before; dropped with the worker.
    const bool queued = QMetaObject::invokeMethod(
        worker, [worker, job, kind, work = std::move(work)] { worker->run(job, kind, work); },
        Qt::QueuedConnection);
    if (!queued)
        qWarning("the receiver's thread could not be reached");
}

void Listener::snapshotArrived(const ReceiverSnapshot &snapshot, quint64 taken)
{
    m_snapshot = snapshot;
    m_taken = taken;
    emit changed();
    if (isCaughtUp())
        emit caughtUp();
}

void Listener::endPicture()
{
    if (m_worker)
        command([](ReceiverWorker &w) { w.endPicture(); });
}

void Listener::startNow(std::optional<Mode> mode)
{
    if (m_worker)
        command([mode](ReceiverWorker &w) { w.startNow(mode); });
}

void Listener::forceMode(std::optional<Mode> mode)
{
    m_forcedMode = mode;
    if (m_worker)
        command([mode](ReceiverWorker &w) { w.forceMode(mode); });
}

void Listener::setColourRange(std::optional<ColourRange> range)
{
    m_colourRange = range;
    if (m_worker)
        command([range](ReceiverWorker &w) { w.setColourRange(range); });
}

ReceiverStatus Listener::status() const
{
    return isListening() ? m_snapshot.status : ReceiverStatus{};
}

QImage Listener::pictureSoFar() const
{
    return isListening() ? m_snapshot.pictureSoFar : QImage();
}

std::vector<qint16> Listener::recentSamples() const
{
    return isListening() ? m_snapshot.recent : std::vector<qint16>();
}

} // namespace sstv
