/*
 * Queries the sound server through PulseAudio's threaded main loop, whose own thread runs every
 * server callback. Client::connect builds a loop and a context, asks for a connection that never
 * spawns a server, starts the loop's thread, then waits under the loop's lock until the context is
 * ready. A device query connects its own Client, takes the lock, starts an operation whose
 * callback fills a local struct and sets its done flag, and polls with waitUntil, which lets the
 * lock go briefly so those callbacks can run. defaultFirst and chosenDevice then order and pick
 * from the list returned, without the server.
 */
#include "core/sstv/PulseClient.h"

#include <pulse/pulseaudio.h>

#include <QDeadlineTimer>

#include <chrono>
#include <thread>

namespace sstv::pulse {

namespace {

using platform::fail;
using platform::FailureKind;

// The name the server shows for the program's streams and connection.
constexpr const char *ClientName = "zimvel";

// The collection of one device list, filled by the server's callbacks on the loop's thread.
struct Listing
{
    DeviceList list;
    // Set only by the callbacks on the loop's thread and read by waitUntil under the lock.
    bool done = false;
};

void sinkInfo(pa_context *, const pa_sink_info *info, int eol, void *userdata)
{
    auto *listing = static_cast<Listing *>(userdata);
    // A nonzero eol ends the list whether it finished or failed; either way the wait ends and the
    // list keeps the devices that came before it.
    if (eol != 0 || !info) {
        listing->done = true;
        return;
    }
    listing->list.devices.push_back(
        {QString::fromUtf8(info->name), QString::fromUtf8(info->description), false});
}

void sourceInfo(pa_context *, const pa_source_info *info, int eol, void *userdata)
{
    auto *listing = static_cast<Listing *>(userdata);
    if (eol != 0 || !info) {
        listing->done = true;
        return;
    }
    // A source counts as a monitor when it records a sink, that is, when monitor_of_sink holds a
    // real index.
    listing->list.devices.push_back({QString::fromUtf8(info->name),
                                     QString::fromUtf8(info->description),
                                     info->monitor_of_sink != PA_INVALID_INDEX});
}

struct ServerDefaults
{
    QString sink;
    QString source;
    bool done = false;
};

void serverInfo(pa_context *, const pa_server_info *info, void *userdata)
{
    auto *defaults = static_cast<ServerDefaults *>(userdata);
    // A null info still sets done, so the wait ends and both defaults stay empty, which leaves
    // defaultId empty.
    if (info) {
        defaults->sink = QString::fromUtf8(info->default_sink_name);
        defaults->source = QString::fromUtf8(info->default_source_name);
    }
    defaults->done = true;
}

// Runs one query of the server and waits for its answer.
template <class Start> bool answered(Client &client, Start start, const bool &done)
{
    // A null operation means the request never went out: nothing will set done, so there is
    // nothing to wait for.
    pa_operation *operation = start();
    if (!operation)
        return false;
    const bool ok = client.waitUntil([&done] { return done; });
    // Cancelled on a timeout or a lost connection, so that a late callback never writes into the
    // Listing or ServerDefaults after this frame returns.
    if (!ok)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return ok;
}

enum class Direction
{
    Sinks,
    Sources
};

platform::Result<DeviceList> devices(Direction direction)
{
    platform::Result<std::unique_ptr<Client>> client = Client::connect();
    if (!client)
        return client.failure();
    Client &c = **client;
    // Held for the whole query; waitUntil is the only place where it is let go, and only for a
    // moment at a time.
    const Client::Lock lock(c);
    Listing listing;
    const bool listed = answered(
        c,
        [&] {
            return direction == Direction::Sinks
                       ? pa_context_get_sink_info_list(c.context(), sinkInfo, &listing)
                       : pa_context_get_source_info_list(c.context(), sourceInfo, &listing);
        },
        listing.done);
    ServerDefaults defaults;
    // The default is asked for only once the list has come back, so a failed list is never paired
    // with a default.
    const bool named =
        listed &&
        answered(
            c, [&] { return pa_context_get_server_info(c.context(), serverInfo, &defaults); },
            defaults.done);
    // A connection that still stands but has not answered is a timeout; one that has dropped gives
    // the server's own reason.
    if (!named)
        return fail(
            FailureKind::Io,
            unreachable(c.isGood() ? QStringLiteral("it did not answer in time") : c.lastError()));
    listing.list.defaultId = direction == Direction::Sinks ? defaults.sink : defaults.source;
    return std::move(listing.list);
}

} // namespace

platform::Result<std::unique_ptr<Client>> Client::connect()
{
    // Each early return below destroys the client, and its destructor frees only what was made.
    std::unique_ptr<Client> client(new Client);
    client->m_loop = pa_threaded_mainloop_new();
    if (!client->m_loop)
        return fail(FailureKind::Failed, unreachable(QStringLiteral("out of memory")));
    client->m_context = pa_context_new(pa_threaded_mainloop_get_api(client->m_loop), ClientName);
    if (!client->m_context)
        return fail(FailureKind::Failed, unreachable(QStringLiteral("out of memory")));
    // Never started by the program: a server that is not running is said so.
    if (pa_context_connect(client->m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return fail(client->failureKind(), unreachable(client->lastError()));
    if (pa_threaded_mainloop_start(client->m_loop) < 0)
        return fail(FailureKind::Failed, unreachable(QStringLiteral("no thread for it")));
    // waitUntil expects the lock held, and releases it between checks so the state callback can
    // run.
    const Lock lock(*client);
    pa_context *context = client->m_context;
    const bool ready =
        client->waitUntil([context] { return pa_context_get_state(context) == PA_CONTEXT_READY; });
    if (!ready)
        return fail(client->failureKind(),
                    unreachable(client->isGood() ? QStringLiteral("it did not answer in time")
                                                 : client->lastError()));
    return client;
}

Client::~Client()
{
    // The context is disconnected under the lock while the loop's thread may still run; only after
    // that is the thread stopped and the loop freed.
    if (m_context) {
        if (m_loop)
            pa_threaded_mainloop_lock(m_loop);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        if (m_loop)
            pa_threaded_mainloop_unlock(m_loop);
    }
    if (m_loop) {
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
    }
}

bool Client::isGood() const
{
    return m_context && PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context));
}

platform::FailureKind Client::failureKind() const
{
    // No server there at all, against one that is there but fails or does not answer.
    const int code = m_context ? pa_context_errno(m_context) : PA_OK;
    // For example, a refused connection gives NotFound; a server that never answered leaves PA_OK
    // and gives Io.
    return code == PA_ERR_CONNECTIONREFUSED || code == PA_ERR_INVALIDSERVER ||
                   code == PA_ERR_NOENTITY
               ? FailureKind::NotFound
               : FailureKind::Io;
}

QString Client::lastError() const
{
    return m_context ? QString::fromUtf8(pa_strerror(pa_context_errno(m_context)))
                     : QStringLiteral("no connection");
}

bool Client::waitUntil(const std::function<bool()> &done)
{
    // The loop's thread needs the lock to run the callbacks that make done() true: it is given
    // back for a moment at each look. A bounded wait, whatever the server does.
    const QDeadlineTimer deadline(AnswerMilliseconds);
    // With AnswerMilliseconds at 1500 and a 2 ms pause per round, done() is checked roughly 750
    // times at most before the deadline ends the wait.
    while (!done()) {
        if (!isGood() || deadline.hasExpired())
            return false;
        pa_threaded_mainloop_unlock(m_loop);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        pa_threaded_mainloop_lock(m_loop);
    }
    return true;
}

QString Client::waitUntilReady(pa_stream *stream)
{
    const bool answered = waitUntil([stream] {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        // A stream that failed or was terminated ends the wait at once instead of using up the
        // whole deadline.
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (!answered)
        return isGood() ? QStringLiteral("it did not answer in time") : lastError();
    if (pa_stream_get_state(stream) != PA_STREAM_READY)
        return lastError();
    return {};
}

Client::Lock::Lock(const Client &client) : m_loop(client.loop())
{
    pa_threaded_mainloop_lock(m_loop);
}

Client::Lock::~Lock()
{
    pa_threaded_mainloop_unlock(m_loop);
}

std::vector<Device> defaultFirst(const DeviceList &list)
{
    std::vector<Device> devices;
    for (const Device &device : list.devices) {
        // Every device whose id is the default is listed first; with an empty defaultId this takes
        // only devices whose id is also empty.
        if (device.id == list.defaultId)
            devices.push_back(device);
    }
    // Non-monitors come next, then monitors, each group keeping the server's order: for [monitor
    // A, B default, C] this gives B, C, A.
    for (const bool monitors : {false, true}) {
        for (const Device &device : list.devices) {
            if (device.id != list.defaultId && device.monitor == monitors)
                devices.push_back(device);
        }
    }
    return devices;
}

const Device *chosenDevice(const DeviceList &list, const QString &id)
{
    // An empty id with an empty default matches nothing real, so the fallback below picks the
    // first device; a named id that is absent gives null.
    const QString wanted = id.isEmpty() ? list.defaultId : id;
    for (const Device &device : list.devices) {
        if (device.id == wanted)
            return &device;
    }
    // No default named: the first there is.
    return id.isEmpty() && !list.devices.empty() ? &list.devices.front() : nullptr;
}

platform::Result<DeviceList> sinks()
{
    return devices(Direction::Sinks);
}

platform::Result<DeviceList> sources()
{
    return devices(Direction::Sources);
}

QString unreachable(const QString &why)
{
    return QStringLiteral("cannot reach the sound server: %1 (is PulseAudio or PipeWire running?)")
        .arg(why);
}

} // namespace sstv::pulse
