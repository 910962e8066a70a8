#pragma once

#include "core/io/Result.h"
#include "core/sstv/StationSettings.h"

#include <memory>

namespace sstv {

// Keys the transmitter. A rig is opened (and so checked) when the keyer is made, before anything
// is keyed; release is safe to call at any time, also when not keyed. A release that the rig did
// not confirm is a failure: the transmitter may still be keyed, and the operator must be told.
class PushToTalk
{
public:
    virtual ~PushToTalk() = default;
    [[nodiscard]] virtual platform::Status key() = 0;
    [[nodiscard]] virtual platform::Status release() = 0;
    virtual bool isKeyed() const = 0;
};

// VOX: the radio keys itself on the sound.
class VoxPushToTalk : public PushToTalk
{
public:
    platform::Status key() override
    {
        m_keyed = true;
        return {};
    }
    platform::Status release() override
    {
        m_keyed = false;
        return {};
    }
    bool isKeyed() const override { return m_keyed; }

private:
    bool m_keyed = false;
};

// The keyer the settings ask for: VOX, or a rig through hamlib, opened here. A rig that cannot
// be opened (no such port, no answer) is a clear message: "cannot open the rig (hamlib model 2,
// port /dev/ttyUSB0): IO error".
platform::Result<std::unique_ptr<PushToTalk>> makePushToTalk(const StationSettings &settings);

} // namespace sstv
