/*
 * Asks the sound server directly for its sources, including the monitors of its outputs named
 * after their sinks, and records from one on the program's thread. askSoundServer runs a private
 * main loop up to a deadline until the three queries sent on connection have all answered or
 * something failed. ServerInput drives a non-threaded main loop from a 20 ms timer: the server's
 * callbacks run inside pump, hold samples and record failures in m_failure, and only pump acts on
 * a failure or announces samples. inputsWithMonitors adds monitors to the inputDevices list, and
 * openInputOrMonitor falls back to a server source when the toolkit does not know the id.
 */
#include "core/sstv/SoundServer.h"

#include "core/sstv/SoundDevices.h"

#include <pulse/pulseaudio.h>

#include <QElapsedTimer>
#include <QHash>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace sstv {

namespace {

using platform::fail;
using platform::FailureKind;

// How long a source being opened may take to deliver before it is given up.
constexpr qint64 OpenLimitMs = 3000;
// How often the server's sound is taken in, from the event loop.
constexpr int PumpIntervalMs = 20;
// The most samples held for a reader that does not read: four seconds at 48000 Hz. Older ones
// make way for new ones.
constexpr std::size_t MaxHeldSamples = 4 * 48000;

QString pulseReason(pa_context *context)
{
    // The context's last error as text.
    return QString::fromUtf8(pa_strerror(pa_context_errno(context)));
}

// One question to the server: its default source, its sinks' descriptions and its sources.
struct Query
{
    ServerSources answer;
    // Sink descriptions by index, so each monitor can be renamed after the sink it serves.
    QHash<uint32_t, QString> sinks;                         // index: description
    // Each source with its monitor_of_sink index, kept until all answers are in.
    std::vector<std::pair<ServerSource, uint32_t>> sources; // with the sink a monitor serves
    // Requests sent and not yet answered.
    int pending = 0;
    // Set when the context is ready and the requests go out; until then pending is 0 but the query
    // is not done.
    bool ready = false;
    bool failed = false;

    // A failure ends the wait at once; otherwise all three answers must be in.
    bool done() const { return failed || (ready && pending == 0); }

    void asked(pa_operation *operation)
    {
        // A request that could not be sent fails the whole query.
        if (!operation) {
            failed = true;
            return;
        }
        ++pending;
        pa_operation_unref(operation);
    }

    static void serverInfo(pa_context *, const pa_server_info *info, void *data)
    {
        auto *q = static_cast<Query *>(data);
        if (info && info->default_source_name)
            q->answer.defaultSource = QString::fromUtf8(info->default_source_name);
        // Server info answers once, so one answer settles this request.
        --q->pending;
    }

    static void sinkInfo(pa_context *, const pa_sink_info *info, int last, void *data)
    {
        auto *q = static_cast<Query *>(data);
        // List callbacks run once per entry with last 0, then once more with last positive at the
        // end or negative on error; only that final call settles the request.
        if (last != 0) {
            q->failed = q->failed || last < 0;
            --q->pending;
            return;
        }
        if (info && info->description)
            q->sinks.insert(info->index, QString::fromUtf8(info->description));
    }

    static void sourceInfo(pa_context *, const pa_source_info *info, int last, void *data)
    {
        auto *q = static_cast<Query *>(data);
        if (last != 0) {
            q->failed = q->failed || last < 0;
            --q->pending;
            return;
        }
        if (!info || !info->name)
            return;
        ServerSource source;
        source.name = QString::fromUtf8(info->name);
        // A source without a description shows its name.
        source.description = info->description ? QString::fromUtf8(info->description) : source.name;
        // A monitor is a source that listens to a sink.
        source.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
        source.rate = int(info->sample_spec.rate);
        q->sources.emplace_back(std::move(source), info->monitor_of_sink);
    }

    static void stateChanged(pa_context *context, void *data)
    {
        auto *q = static_cast<Query *>(data);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            // All three requests go out together, so pending reaches 3.
            q->ready = true;
            q->asked(pa_context_get_server_info(context, &Query::serverInfo, q));
            q->asked(pa_context_get_sink_info_list(context, &Query::sinkInfo, q));
            q->asked(pa_context_get_source_info_list(context, &Query::sourceInfo, q));
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            q->failed = true;
            break;
        default:
            break;
        }
    }
};

// A connection to the sound server on a main loop of its own, which is only ever run without
// waiting or up to a deadline.
struct Connection
{
    pa_mainloop *loop = nullptr;
    pa_context *context = nullptr;

    Connection()
    {
        // When the loop cannot be made, context stays null and connect returns false.
        loop = pa_mainloop_new();
        if (loop)
            context = pa_context_new(pa_mainloop_get_api(loop), "zimvel");
    }
    ~Connection() { close(); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Connects to the server the environment names, never starting one.
    bool connect(pa_context_notify_cb_t changed, void *data)
    {
        if (!context)
            return false;
        pa_context_set_state_callback(context, changed, data);
        // Success only means connecting has begun; the state callback reports whether it worked.
        return pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    }

    void close()
    {
        if (context) {
            // The callback is cleared first so the Query or ServerInput it points to is not
            // reached during disconnect.
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
            context = nullptr;
        }
        if (loop) {
            // Freed after the context, which was made on this loop's API.
            pa_mainloop_free(loop);
            loop = nullptr;
        }
    }
};

// The name a ham recognises a monitor by: the sink it listens to.
QString monitorName(const QString &sinkDescription)
{
    // "Speakers" becomes "Monitor of Speakers".
    return QStringLiteral("Monitor of %1").arg(sinkDescription);
}

class ServerInput : public SoundInput
{
public:
    ServerInput(ServerSource source, int rate) : m_source(std::move(source)), m_rate(rate)
    {
        m_pump.setInterval(PumpIntervalMs);
        // Each timeout runs pump, which is the only place the server's callbacks run.
        connect(&m_pump, &QTimer::timeout, this, &ServerInput::pump);
    }
    ~ServerInput() override { stop(); }

    platform::Status start() override
    {
        stop();
        // A fresh connection each start; stop has released the previous one.
        m_connection = std::make_unique<Connection>();
        if (!m_connection->connect(&ServerInput::contextChanged, this)) {
            // A null context means the loop or the context could not be created.
            const QString why = m_connection->context ? pulseReason(m_connection->context)
                                                      : QStringLiteral("out of memory");
            stop();
            return fail(FailureKind::Io, QStringLiteral("cannot listen to the sound input %1: %2")
                                             .arg(m_source.description, why));
        }
        // Cleared so a failure of an earlier start is not reported again.
        m_failure.clear();
        m_delivering = false;
        // Starts the OpenLimitMs wait for the stream to become ready.
        m_clock.start();
        m_pump.start();
        return {};
    }

    void stop() override
    {
        // Stopped first so no pump runs against a connection being torn down.
        m_pump.stop();
        if (m_stream) {
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_set_read_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
        // After the stream is released, since the stream belongs to this connection's context.
        m_connection.reset();
        m_held.clear();
    }

    int sampleRate() const override { return m_rate; }
    QString deviceName() const override { return m_source.description; }

    qint64 read(qint16 *out, qint64 max) override
    {
        // A negative max takes nothing; more than is held takes all that is held.
        const auto count = std::size_t(std::clamp<qint64>(max, 0, qint64(m_held.size())));
        std::copy_n(m_held.begin(), count, out);
        m_held.erase(m_held.begin(), m_held.begin() + qint64(count));
        return qint64(count);
    }

private:
    // Called from within pa_mainloop_iterate in pump, so on the program's thread.
    static void contextChanged(pa_context *context, void *data)
    {
        auto *self = static_cast<ServerInput *>(data);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            self->openStream(context);
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            self->m_failure =
                QStringLiteral("the sound server went away (%1)").arg(pulseReason(context));
            break;
        default:
            break;
        }
    }

    void openStream(pa_context *context)
    {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, uint32_t(m_rate), 1};
        m_stream = pa_stream_new(context, "SSTV receiver", &spec, nullptr);
        if (!m_stream) {
            m_failure = pulseReason(context);
            return;
        }
        pa_stream_set_state_callback(m_stream, &ServerInput::streamChanged, this);
        pa_stream_set_read_callback(m_stream, &ServerInput::readable, this);
        // A tenth of a second a delivery: the receive window follows the picture closely.
        pa_buffer_attr attributes;
        std::memset(&attributes, 0xff, sizeof attributes); // the server's defaults ...
        // Bytes for a tenth of a second of 16-bit mono: 48000 / 10 * 2 is 9600.
        attributes.fragsize = uint32_t(m_rate / 10 * 2);   // ... but for the delivery size
        // The temporary UTF-8 copy lives until the call returns.
        if (pa_stream_connect_record(m_stream, m_source.name.toUtf8().constData(), &attributes,
                                     PA_STREAM_ADJUST_LATENCY) < 0)
            m_failure = pulseReason(context);
    }

    static void streamChanged(pa_stream *stream, void *data)
    {
        auto *self = static_cast<ServerInput *>(data);
        switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY:
            // Pump's open limit checks this to see whether the stream ever became ready.
            self->m_delivering = true;
            break;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            self->m_failure = pulseReason(pa_stream_get_context(stream));
            break;
        default:
            break;
        }
    }

    static void readable(pa_stream *stream, size_t, void *data)
    {
        auto *self = static_cast<ServerInput *>(data);
        // Each fragment taken is dropped, so the loop ends with what the server has sent.
        while (pa_stream_readable_size(stream) > 0) {
            const void *bytes = nullptr;
            size_t size = 0;
            // A failed peek is recorded for pump to report; the loop stops there.
            if (pa_stream_peek(stream, &bytes, &size) < 0) {
                self->m_failure = pulseReason(pa_stream_get_context(stream));
                return;
            }
            if (size == 0)
                return;
            if (bytes) // a hole in the sound has no samples to give
                self->hold(static_cast<const qint16 *>(bytes), size / 2);
            // Dropping moves the server on to its next fragment.
            pa_stream_drop(stream);
        }
    }

    void hold(const qint16 *samples, std::size_t count)
    {
        m_held.insert(m_held.end(), samples, samples + count);
        // Keeps the newest 192000: with 192000 held and 9600 added, the 9600 oldest go.
        if (m_held.size() > MaxHeldSamples)
            m_held.erase(m_held.begin(), m_held.end() - qint64(MaxHeldSamples));
    }

    // Takes in what the server has sent, without waiting, then tells the reader.
    void pump()
    {
        if (!m_connection)
            return;
        // Each round handles what is there; a round with nothing to do ends it.
        for (int round = 0; round < 64; ++round) {
            // Non-blocking; a round that dispatches nothing or fails ends the pumping, and 64
            // rounds cap the time one tick can take.
            if (pa_mainloop_iterate(m_connection->loop, 0, nullptr) <= 0)
                break;
        }
        // 3000 ms without a ready stream counts as a server that does not answer.
        if (m_failure.isEmpty() && !m_delivering && m_clock.elapsed() > OpenLimitMs)
            m_failure = QStringLiteral("the sound server does not answer");
        if (!m_failure.isEmpty()) {
            const QString why = m_failure;
            // Stopping halts the timer, so each failure is emitted once.
            stop();
            emit failed(
                QStringLiteral("the sound input %1 stopped: %2").arg(m_source.description, why));
            return;
        }
        // Emitted every tick while samples are held, even if the reader left some unread last
        // time.
        if (!m_held.empty())
            emit arrived();
    }

    ServerSource m_source;
    int m_rate;
    std::unique_ptr<Connection> m_connection;
    pa_stream *m_stream = nullptr;
    QTimer m_pump;
    QElapsedTimer m_clock;
    bool m_delivering = false;
    QString m_failure; // set by the server's callbacks, acted on by pump
    std::vector<qint16> m_held;
};

} // namespace

platform::Result<ServerSources> askSoundServer(std::chrono::milliseconds limit)
{
    Connection connection;
    Query query;
    // The connection could not even begin: reported as no server.
    if (!connection.connect(&Query::stateChanged, &query))
        return fail(FailureKind::NotFound, QStringLiteral("no sound server runs"));
    QElapsedTimer clock;
    clock.start();
    bool late = false;
    while (!query.done()) {
        // The limit covers the whole exchange, not each wait.
        const qint64 left = qint64(limit.count()) - clock.elapsed();
        if (left <= 0) {
            late = true;
            break;
        }
        // Waits for the server at most until the deadline.
        if (pa_mainloop_prepare(connection.loop, int(left * 1000)) < 0 ||
            pa_mainloop_poll(connection.loop) < 0 || pa_mainloop_dispatch(connection.loop) < 0)
            break;
    }
    if (late)
        return fail(
            FailureKind::Io,
            QStringLiteral("the sound server did not answer within %1 ms").arg(limit.count()));
    // Not ready means the context never connected; failed covers a refused or broken request.
    if (!query.ready || query.failed)
        return fail(FailureKind::NotFound, QStringLiteral("no sound server answers"));
    for (auto &[source, sink] : query.sources) {
        // A monitor whose sink description arrived is renamed after it; otherwise it keeps the
        // server's description.
        if (source.monitor && query.sinks.contains(sink))
            source.description = monitorName(query.sinks.value(sink));
        query.answer.sources.push_back(std::move(source));
    }
    return std::move(query.answer);
}

std::unique_ptr<SoundInput> serverInput(const ServerSource &source)
{
    // A source rate among InputRates is recorded as is; any other rate records at the first entry
    // of InputRates.
    const bool taken =
        std::find(InputRates.begin(), InputRates.end(), source.rate) != InputRates.end();
    return std::make_unique<ServerInput>(source, taken ? source.rate : InputRates.front());
}

std::vector<InputDevice> inputsWithMonitors()
{
    std::vector<InputDevice> devices = inputDevices();
    const platform::Result<ServerSources> server = askSoundServer();
    if (!server)
        return devices; // no server, or one that does not answer: the toolkit's list alone
    for (const ServerSource &source : server->sources) {
        // Listed means some device id already equals the server's source name.
        const bool listed = std::any_of(devices.begin(), devices.end(),
                                        [&](const InputDevice &d) { return d.id == source.name; });
        // Only monitors are added; ordinary sources come from inputDevices.
        if (source.monitor && !listed)
            devices.push_back({source.name, source.description});
    }
    return devices;
}

platform::Result<std::unique_ptr<SoundInput>> openInputOrMonitor(const QString &deviceId)
{
    // For an empty id, whether the toolkit has a default input; otherwise whether it has an input
    // with this id.
    const bool toolkitHasIt =
        deviceId.isEmpty() ? !QMediaDevices::defaultAudioInput().isNull()
                           : deviceWithId(deviceId, QMediaDevices::audioInputs()).has_value();
    if (toolkitHasIt)
        return openSoundInput(deviceId);
    if (const platform::Result<ServerSources> server = askSoundServer()) {
        // An empty id asks for the server's default source.
        const QString wanted = deviceId.isEmpty() ? server->defaultSource : deviceId;
        for (const ServerSource &source : server->sources) {
            // An empty wanted name never matches, so a server without a default falls through to
            // openSoundInput.
            if (!wanted.isEmpty() && source.name == wanted)
                return serverInput(source);
        }
    }
    return openSoundInput(deviceId); // says what is missing: any input, or this one
}

} // namespace sstv
