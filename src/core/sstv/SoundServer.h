#pragma once

#include "core/io/Result.h"
#include "core/sstv/SoundInput.h"

#include <QString>

#include <chrono>
#include <memory>
#include <vector>

namespace sstv {

// A source of the desktop's sound server (PulseAudio, or PipeWire serving the same protocol),
// asked for through libpulse. The toolkit lists no monitor sources (what a sink plays), so a
// web SDR played on the same PC could not be received without them.
struct ServerSource
{
    QString name; // the server's own name: "alsa_output.pci-0000_00_1f.3.analog-stereo.monitor"
    QString description;  // as a ham recognises it: "Monitor of Built-in Audio Analog Stereo"
    bool monitor = false; // what a sink plays
    int rate = 0;         // the source's own sample rate
};

struct ServerSources
{
    std::vector<ServerSource> sources;
    QString defaultSource; // the server's default input; empty when it has none
};

// How long the sound server is waited for when the inputs are listed or one is opened: a server
// that does not answer is given up, and the window goes on.
inline constexpr std::chrono::milliseconds ServerAnswerLimit{700};

// Asks the sound server for its sources, waiting at most limit. NotFound when no server runs,
// Io when one does not answer in time.
platform::Result<ServerSources> askSoundServer(std::chrono::milliseconds limit = ServerAnswerLimit);

// Listens to a source of the sound server, a monitor included: 16-bit mono at the source's own
// rate when it is one of InputRates, else 48000 Hz (the server converts). start returns at once;
// a server that goes away, or does not answer within a few seconds, is reported by failed.
std::unique_ptr<SoundInput> serverInput(const ServerSource &source);

// The inputs the operator chooses among: the toolkit's (inputDevices), then the sound server's
// monitors, each "Monitor of <the sink's description>".
std::vector<InputDevice> inputsWithMonitors();

// Opens the input with this id as openSoundInput does, and also a monitor of the sound server.
// An empty id takes the system's default input; when the toolkit sees none (the server's
// default is a monitor), the server's default source.
platform::Result<std::unique_ptr<SoundInput>> openInputOrMonitor(const QString &deviceId);

} // namespace sstv
