#include "core/sstv/SoundOutput.h"

#include "core/sstv/PulseClient.h"

#include <pulse/pulseaudio.h>

#include <QMetaObject>

#include <atomic>
#include <vector>

namespace sstv {

namespace {

using platform::fail;
using platform::FailureKind;

// How much sound is kept ahead of the device: a second, so that a machine busy for most of a
// second does not leave the transmitter keyed over silence.
constexpr pa_usec_t AheadUsec = 1000000;
// How much must be there before playing starts.
constexpr pa_usec_t PrebufUsec = 50000;

pa_sample_spec monoAt(int sampleRate)
{
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16NE;
    spec.rate = uint32_t(sampleRate);
    spec.channels = 1;
    return spec;
}

// A sink of the sound server, played through a stream of a connection of its own. The server's
// callbacks run on the connection's thread; they take samples from the source there and hand
// what the program must know to its thread by queued calls, each stamped with the start it
// belongs to, so nothing of a stopped stream arrives after a new start.
class ServerOutput : public SoundOutput
{
public:
    ServerOutput(QString sinkId, QString name)
        : m_sinkId(std::move(sinkId)), m_name(std::move(name))
    {
    }
    ~ServerOutput() override { stop(); }

    platform::Status check(int sampleRate) const override
    {
        const pa_sample_spec spec = monoAt(sampleRate);
        if (sampleRate <= 0 || !pa_sample_spec_valid(&spec))
            return fail(FailureKind::Refused,
                        QStringLiteral("the sound device %1 cannot play 16-bit mono at %2 Hz")
                            .arg(m_name)
                            .arg(sampleRate));
        return {};
    }

    platform::Status start(SampleSource *source, int sampleRate) override
    {
        stop();
        if (platform::Status fits = check(sampleRate); !fits)
            return fits;
        platform::Result<std::unique_ptr<pulse::Client>> client = pulse::Client::connect();
        if (!client)
            return fail(client.kind(), QStringLiteral("cannot play on the sound device %1: %2")
                                           .arg(m_name, client.error()));
        m_client = std::move(*client);
        m_source = source;
        m_rate = sampleRate;
        m_ended = false;
        m_underruns = 0;
        m_played = 0;
        if (const QString why = connectStream(); !why.isEmpty()) {
            stop();
            return fail(FailureKind::Io,
                        QStringLiteral("cannot play on the sound device %1: %2").arg(m_name, why));
        }
        return {};
    }

    void stop() override
    {
        ++m_generation; // whatever the old stream still reports is dropped
        if (!m_client)
            return;
        {
            const pulse::Client::Lock lock(*m_client);
            dropStream();
        }
        m_client.reset(); // its thread ends here: no callback runs after this
        m_source = nullptr;
    }

    qint64 playedSamples() const override
    {
        if (m_client && m_stream) {
            const pulse::Client::Lock lock(*m_client);
            pa_usec_t usec = 0;
            if (pa_stream_get_time(m_stream, &usec) == 0)
                m_played =
                    std::max<qint64>(m_played, qint64(usec * pa_usec_t(m_rate) / PA_USEC_PER_SEC));
        }
        return m_played;
    }

    int underruns() const override { return m_underruns.load(); }

private:
    // The stream made and connected to the sink; why not, or empty.
    QString connectStream()
    {
        const pulse::Client::Lock lock(*m_client);
        const pa_sample_spec spec = monoAt(m_rate);
        m_stream = pa_stream_new(m_client->context(), "SSTV", &spec, nullptr);
        if (!m_stream)
            return m_client->lastError();
        pa_stream_set_write_callback(m_stream, &ServerOutput::onWrite, this);
        pa_stream_set_underflow_callback(m_stream, &ServerOutput::onUnderflow, this);
        pa_stream_set_state_callback(m_stream, &ServerOutput::onState, this);
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(pa_usec_to_bytes(AheadUsec, &spec));
        // Playing starts with the first samples written: the server does not wait for the whole
        // second to be there (a device that wakes up with a full second at once may drop it).
        attr.prebuf = uint32_t(pa_usec_to_bytes(PrebufUsec, &spec));
        attr.minreq = uint32_t(-1);
        attr.fragsize = uint32_t(-1);
        const auto flags =
            pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
        const QByteArray sink = m_sinkId.toUtf8();
        if (pa_stream_connect_playback(m_stream, sink.isEmpty() ? nullptr : sink.constData(), &attr,
                                       flags, nullptr, nullptr) < 0)
            return m_client->lastError();
        return m_client->waitUntilReady(m_stream);
    }

    // With the loop locked.
    void dropStream()
    {
        if (!m_stream)
            return;
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        pa_stream_set_underflow_callback(m_stream, nullptr, nullptr);
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }

    // The device wants more: as much as the source gives, then, once it has ended, the server is
    // asked to tell when the last sample has been played.
    static void onWrite(pa_stream *stream, size_t bytes, void *userdata)
    {
        auto *self = static_cast<ServerOutput *>(userdata);
        if (self->m_ended || !self->m_source)
            return;
        std::vector<qint16> &buffer = self->m_buffer;
        buffer.resize(bytes / sizeof(qint16));
        const qint64 made = self->m_source->take(buffer.data(), qint64(buffer.size()));
        if (made > 0)
            pa_stream_write(stream, buffer.data(), size_t(made) * sizeof(qint16), nullptr, 0,
                            PA_SEEK_RELATIVE);
        if (made < qint64(buffer.size())) {
            self->m_ended = true;
            if (pa_operation *drain = pa_stream_drain(stream, &ServerOutput::onDrained, self))
                pa_operation_unref(drain);
            else
                self->report(false, self->m_client->lastError());
        }
    }

    static void onUnderflow(pa_stream *, void *userdata)
    {
        auto *self = static_cast<ServerOutput *>(userdata);
        if (!self->m_ended) // after the end, running dry is the end itself
            ++self->m_underruns;
    }

    static void onState(pa_stream *stream, void *userdata)
    {
        auto *self = static_cast<ServerOutput *>(userdata);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
            self->report(false, self->m_client->lastError());
    }

    static void onDrained(pa_stream *, int success, void *userdata)
    {
        auto *self = static_cast<ServerOutput *>(userdata);
        self->report(success != 0, self->m_client->lastError());
    }

    // On the loop's thread: told to the program's thread, once for a start.
    void report(bool drained, const QString &why)
    {
        if (m_reported.exchange(m_generation.load()) == m_generation.load())
            return;
        const int generation = m_generation.load();
        QMetaObject::invokeMethod(
            this,
            [this, generation, drained, why] {
                if (generation != m_generation.load())
                    return;
                if (drained)
                    emit this->drained();
                else
                    emit failed(QStringLiteral("the sound device %1 stopped: %2").arg(m_name, why));
            },
            Qt::QueuedConnection);
    }

    QString m_sinkId;
    QString m_name;
    std::unique_ptr<pulse::Client> m_client;
    pa_stream *m_stream = nullptr;
    SampleSource *m_source = nullptr;
    int m_rate = 0;
    bool m_ended = false; // on the loop's thread
    std::vector<qint16> m_buffer;
    std::atomic<int> m_underruns{0};
    std::atomic<int> m_generation{0};
    std::atomic<int> m_reported{-1};
    mutable qint64 m_played = 0;
};

} // namespace

std::vector<OutputDevice> outputDevices()
{
    const platform::Result<pulse::DeviceList> sinks = pulse::sinks();
    std::vector<OutputDevice> devices;
    if (sinks) {
        for (const pulse::Device &device : pulse::defaultFirst(*sinks))
            devices.push_back({device.id, device.name});
    }
    return devices;
}

platform::Result<std::unique_ptr<SoundOutput>> openSoundOutput(const QString &deviceId)
{
    const platform::Result<pulse::DeviceList> sinks = pulse::sinks();
    if (!sinks)
        return fail(sinks.kind(),
                    QStringLiteral("no sound device: nothing can be sent (%1)").arg(sinks.error()));
    const pulse::Device *chosen = pulse::chosenDevice(*sinks, deviceId);
    if (!chosen)
        return fail(
            FailureKind::NotFound,
            deviceId.isEmpty()
                ? QStringLiteral("no sound device: nothing can be sent (the sound server "
                                 "has no output)")
                : QStringLiteral("the sound device %1 is not present (unplugged?)").arg(deviceId));
    return std::unique_ptr<SoundOutput>(std::make_unique<ServerOutput>(chosen->id, chosen->name));
}

} // namespace sstv
