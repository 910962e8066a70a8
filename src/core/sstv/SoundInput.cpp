/*
 * Records a sound server source through PulseAudio, one private client connection per started
 * input. The server's callbacks run on the connection's thread and append samples to a
 * mutex-guarded deque, keeping at most MaxWaitingSeconds at InputRate; read drains it from the
 * program's thread. Notifications cross threads as queued calls stamped with a generation that
 * stop increments, so nothing posted by an earlier start is delivered after it. inputDevices and
 * openSoundInput list the sources and pick one by id, default first.
 */
#include "core/sstv/SoundInput.h"

#include "core/sstv/PulseClient.h"

#include <pulse/pulseaudio.h>

#include <QMetaObject>

#include <atomic>
#include <deque>
#include <mutex>

namespace sstv {

namespace {

using platform::fail;
using platform::FailureKind;

// A tenth of a second a delivery: the receive window follows the picture closely.
constexpr pa_usec_t DeliveryUsec = 100000;

// A source of the sound server, recorded through a stream of a connection of its own. The
// server's callbacks run on the connection's thread and put the samples into a bounded queue;
// the program's thread is told by a queued call, stamped with the start it belongs to.
class ServerInput : public SoundInput
{
public:
    ServerInput(QString sourceId, QString name)
        : m_sourceId(std::move(sourceId)), m_name(std::move(name))
    {
    }
    // Stopping here detaches the callbacks before the object they point to is gone.
    ~ServerInput() override { stop(); }

    platform::Status start() override
    {
        // A second start replaces the earlier stream and connection.
        stop();
        platform::Result<std::unique_ptr<pulse::Client>> client = pulse::Client::connect();
        if (!client)
            return fail(client.kind(), QStringLiteral("cannot listen to the sound input %1: %2")
                                           .arg(m_name, client.error()));
        m_client = std::move(*client);
        if (const QString why = connectStream(); !why.isEmpty()) {
            // Tears down a half-made stream and the client before the failure is returned.
            stop();
            return fail(FailureKind::Io,
                        QStringLiteral("cannot listen to the sound input %1: %2").arg(m_name, why));
        }
        return {};
    }

    void stop() override
    {
        // Incremented even with nothing open, so queued calls still pending from an earlier start
        // are dropped.
        ++m_generation;
        if (!m_client)
            return;
        {
            // The callbacks are cleared before the stream is disconnected and released, so none
            // reaches this object afterwards.
            const pulse::Client::Lock lock(*m_client);
            if (m_stream) {
                pa_stream_set_read_callback(m_stream, nullptr, nullptr);
                pa_stream_set_state_callback(m_stream, nullptr, nullptr);
                pa_stream_disconnect(m_stream);
                pa_stream_unref(m_stream);
                m_stream = nullptr;
            }
        }
        m_client.reset();
        // Samples of the stopped stream are discarded so a new start begins empty.
        const std::lock_guard guard(m_mutex);
        m_waiting.clear();
    }

    int sampleRate() const override { return InputRate; }
    QString deviceName() const override { return m_name; }

    qint64 read(qint16 *out, qint64 max) override
    {
        const std::lock_guard guard(m_mutex);
        // With 30000 waiting and max 4096, 4096 are taken; with none waiting, 0.
        const qint64 n = std::min<qint64>(max, qint64(m_waiting.size()));
        if (n <= 0)
            return 0;
        std::copy_n(m_waiting.begin(), n, out);
        m_waiting.erase(m_waiting.begin(), m_waiting.begin() + n);
        return n;
    }

private:
    QString connectStream()
    {
        const pulse::Client::Lock lock(*m_client);
        // Native-endian 16-bit mono at InputRate; the server converts from the device's own
        // format.
        const pa_sample_spec spec{PA_SAMPLE_S16NE, uint32_t(InputRate), 1};
        m_stream = pa_stream_new(m_client->context(), "SSTV receiver", &spec, nullptr);
        if (!m_stream)
            return m_client->lastError();
        pa_stream_set_read_callback(m_stream, &ServerInput::onRead, this);
        pa_stream_set_state_callback(m_stream, &ServerInput::onState, this);
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        // A tenth of a second in bytes: 4800 samples of 2 bytes at 48000 Hz, 9600 bytes.
        attr.fragsize = uint32_t(pa_usec_to_bytes(DeliveryUsec, &spec));
        const QByteArray source = m_sourceId.toUtf8();
        // An empty id passes null, letting the server use its default source.
        if (pa_stream_connect_record(m_stream, source.isEmpty() ? nullptr : source.constData(),
                                     &attr, PA_STREAM_ADJUST_LATENCY) < 0)
            return m_client->lastError();
        // An empty string means ready; anything else is the reason it is not.
        return m_client->waitUntilReady(m_stream);
    }

    static void onRead(pa_stream *stream, size_t, void *userdata)
    {
        auto *self = static_cast<ServerInput *>(userdata);
        bool took = false;
        const void *data = nullptr;
        size_t bytes = 0;
        // Everything the server holds; a hole (no data for a stretch) is passed over.
        while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 &&
               bytes > 0) {
            if (data) {
                const auto *samples = static_cast<const qint16 *>(data);
                const std::lock_guard guard(self->m_mutex);
                self->m_waiting.insert(self->m_waiting.end(), samples,
                                       samples + bytes / sizeof(qint16));
                // 10 s at 48000 Hz is 480000; with 480000 waiting and 4800 added, the 4800 oldest
                // are erased.
                const size_t most = size_t(MaxWaitingSeconds * InputRate);
                if (self->m_waiting.size() > most)
                    self->m_waiting.erase(self->m_waiting.begin(),
                                          self->m_waiting.begin() +
                                              qint64(self->m_waiting.size() - most));
                took = true;
            }
            // Dropped even for a hole, otherwise the next peek returns the same fragment.
            pa_stream_drop(stream);
        }
        // Only one notification is outstanding at a time; clearing m_told on the program's thread
        // lets later samples post the next.
        if (took && !self->m_told.exchange(true)) {
            // The generation at posting time; the queued call emits only if no stop has come
            // since.
            const int generation = self->m_generation.load();
            QMetaObject::invokeMethod(
                self,
                [self, generation] {
                    self->m_told = false;
                    if (generation == self->m_generation.load())
                        emit self->arrived();
                },
                Qt::QueuedConnection);
        }
    }

    static void onState(pa_stream *stream, void *userdata)
    {
        auto *self = static_cast<ServerInput *>(userdata);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        // Only a failed or ended stream is reported; other states are steps toward ready.
        if (state != PA_STREAM_FAILED && state != PA_STREAM_TERMINATED)
            return;
        const int generation = self->m_generation.load();
        // The reason is read here, on the connection's thread, while the client still exists.
        const QString why = self->m_client->lastError();
        QMetaObject::invokeMethod(
            self,
            [self, generation, why] {
                if (generation != self->m_generation.load())
                    return;
                // Ended here, from the program's thread, never inside the server's callback.
                self->stop();
                emit self->failed(
                    QStringLiteral("the sound input %1 stopped: %2").arg(self->m_name, why));
            },
            Qt::QueuedConnection);
    }

    QString m_sourceId;
    QString m_name;
    std::unique_ptr<pulse::Client> m_client;
    pa_stream *m_stream = nullptr;
    std::mutex m_mutex;
    std::deque<qint16> m_waiting; // guarded by m_mutex
    // Set while a queued arrived notification is pending.
    std::atomic<bool> m_told{false};
    // Which start is current; each stop advances it.
    std::atomic<int> m_generation{0};
};

} // namespace

std::vector<InputDevice> inputDevices()
{
    // A server that cannot be reached gives an empty list rather than a failure.
    const platform::Result<pulse::DeviceList> sources = pulse::sources();
    std::vector<InputDevice> devices;
    if (sources) {
        for (const pulse::Device &device : pulse::defaultFirst(*sources))
            devices.push_back({device.id, device.name});
    }
    return devices;
}

platform::Result<std::unique_ptr<SoundInput>> openSoundInput(const QString &deviceId)
{
    const platform::Result<pulse::DeviceList> sources = pulse::sources();
    if (!sources)
        return fail(
            sources.kind(),
            QStringLiteral("no sound input: nothing can be received (%1)").arg(sources.error()));
    const pulse::Device *chosen = pulse::chosenDevice(*sources, deviceId);
    // An empty id that finds nothing means the server has no input at all; otherwise the named one
    // is gone.
    if (!chosen)
        return fail(
            FailureKind::NotFound,
            deviceId.isEmpty()
                ? QStringLiteral("no sound input: nothing can be received (the sound "
                                 "server has no input)")
                : QStringLiteral("the sound input %1 is not present (unplugged?)").arg(deviceId));
    return std::unique_ptr<SoundInput>(std::make_unique<ServerInput>(chosen->id, chosen->name));
}

} // namespace sstv
