#pragma once

#include "core/io/Result.h"
#include "core/sstv/StationSettings.h"

#include <memory>
#include <vector>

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

// The keyer the settings ask for: VOX, a rig through hamlib, or a serial port's RTS or DTR
// line, opened here. A rig that cannot be opened (no such port, no answer) is a clear message:
// "cannot open the rig (hamlib model 2, port /dev/ttyUSB0): IO error". A serial port is opened
// without waiting (no carrier is waited for) and must be a character device; the kernel raises
// RTS and DTR when a port opens, so the keying line is dropped at once. A port the user may not
// open is refused with how to get the right (the dialout group).
platform::Result<std::unique_ptr<PushToTalk>> makePushToTalk(const StationSettings &settings);

// A rig hamlib can drive, as its own list names it.
struct RigModel
{
    int model;     // hamlib's number, what the settings keep
    QString maker; // "Icom"
    QString name;  // "IC-7300"
};

// Every rig hamlib knows, by maker then name (loaded once).
const std::vector<RigModel> &hamlibRigs();

// Whether path can be a serial port for this user: present, a character device, readable and
// writable. NotFound when it is not there, Refused otherwise (for lack of rights, with how to
// get them).
[[nodiscard]] platform::Status checkSerialPort(const QString &path);

} // namespace sstv
