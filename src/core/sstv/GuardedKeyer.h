#pragma once

#include "core/io/Result.h"
#include "core/sstv/PushToTalk.h"

#include <functional>
#include <memory>

namespace sstv {

// Makes the keyer in a small process of its own, which keys and releases the transmitter when
// the program asks and, whenever the program goes without releasing it (a crash of any part of
// it, a kill, a signal it could not handle), releases it by itself: it notices that the program
// has gone when the channel between them closes, which the system does for every way a process
// ends. The keyer made stays in that process; what it answers reaches the program as the same
// results. No request waits longer than a few seconds for it.
//
// make runs in the new process (so a rig is opened there); its failure comes back as this
// function's failure, with nothing keyed.
platform::Result<std::unique_ptr<PushToTalk>>
guardedKeyer(const std::function<platform::Result<std::unique_ptr<PushToTalk>>()> &make);

// The station's keyer as the settings ask for it (makePushToTalk), kept by such a process unless
// it is VOX, which keys nothing outside the sound.
platform::Result<std::unique_ptr<PushToTalk>>
makeGuardedPushToTalk(const StationSettings &settings);

} // namespace sstv
