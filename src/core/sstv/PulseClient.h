#pragma once

#include "core/io/Result.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace sstv::pulse {

// The longest the program waits for the sound server to answer (a connection, a stream made, a
// list of devices): a server that hangs is given up, the window never waits longer.
inline constexpr int AnswerMilliseconds = 1500;

// A connection to the sound server (PulseAudio, or PipeWire's PulseAudio service) with a thread
// of its own, on which the server's callbacks run. Every stream gets a connection of its own, so
// a server that went away and came back is simply connected to again: nothing of the old
// connection is reused.
class Client
{
public:
    // Connects, waiting at most AnswerMilliseconds.
    static platform::Result<std::unique_ptr<Client>> connect();
    ~Client();
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    pa_threaded_mainloop *loop() const { return m_loop; }
    pa_context *context() const { return m_context; }
    // Whether the connection still stands (the server has not gone away).
    bool isGood() const;
    // The server's word for the last failure ("Connection refused").
    QString lastError() const;
    // NotFound when no server is there, Io when one is there but failed or did not answer.
    platform::FailureKind failureKind() const;

    // Waits, with the loop locked by the caller, until done() holds; false when the connection
    // failed or AnswerMilliseconds passed first. The loop's thread runs meanwhile.
    bool waitUntil(const std::function<bool()> &done);
    // Waits, with the loop locked by the caller, until the stream is ready; why not, or empty.
    QString waitUntilReady(pa_stream *stream);

    // Holds the loop's lock for a scope: the server's callbacks do not run meanwhile.
    class Lock
    {
    public:
        explicit Lock(const Client &client);
        ~Lock();
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;

    private:
        pa_threaded_mainloop *m_loop;
    };

private:
    Client() = default;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
};

// A sound device of the server: a sink to play to, or a source to record from (a microphone, a
// line input, or the monitor of a sink: what another program plays, a web SDR say).
struct Device
{
    QString id;   // the server's name for it, stable across starts
    QString name; // its description, as the desktop's sound settings show it
    bool monitor = false;
};

struct DeviceList
{
    std::vector<Device> devices;
    QString defaultId; // the server's default; empty when it names none
};

// The devices as the operator chooses among them: the server's default first, then the others,
// the monitors last.
std::vector<Device> defaultFirst(const DeviceList &list);
// The device with this id; an empty id takes the server's default, else the first there is.
// Null when there is none.
const Device *chosenDevice(const DeviceList &list, const QString &id);

// The sinks or the sources the server has now.
platform::Result<DeviceList> sinks();
platform::Result<DeviceList> sources();

// The message for a sound server that cannot be reached.
QString unreachable(const QString &why);

} // namespace sstv::pulse
