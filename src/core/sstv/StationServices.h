#pragma once

#include "core/io/Result.h"
#include "core/sstv/PushToTalk.h"
#include "core/sstv/SoundInput.h"
#include "core/sstv/SoundOutput.h"
#include "core/sstv/SoundServer.h"
#include "core/sstv/StationSettings.h"

#include <functional>
#include <memory>
#include <vector>

namespace sstv {

// The station's hardware as the program reaches it: the sound devices (out and in) and the keyer.
// The session holds the real ones; tests put fakes in their place, as they do for the clipboard.
struct StationServices
{
    std::function<std::vector<OutputDevice>()> devices = outputDevices;
    std::function<platform::Result<std::unique_ptr<SoundOutput>>(const QString &deviceId)>
        openOutput = openSoundOutput;
    std::function<platform::Result<std::unique_ptr<PushToTalk>>(const StationSettings &)> makePtt =
        makePushToTalk;
    // The inputs: the toolkit's and the sound server's monitors.
    std::function<std::vector<InputDevice>()> inputs = inputsWithMonitors;
    std::function<platform::Result<std::unique_ptr<SoundInput>>(const QString &deviceId)>
        openInput = openInputOrMonitor;
};

} // namespace sstv
