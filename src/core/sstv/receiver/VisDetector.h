#pragma once

#include "core/sstv/SstvMode.h"
#include "core/sstv/receiver/Track.h"

#include <QtGlobal>

#include <optional>

namespace sstv::rx {

// A VIS header heard on the track.
struct VisHeard
{
    double edge = 0.0;    // where its start bit begins (the leader's end), in track samples
    Mode mode = modes[0]; // the mode its code names
    double tuning = 0.0;  // the sender's offset from the leader and the start bit, in Hz
    // Where the first scan's sync pulse begins: right after the stop bit.
    double firstSyncStart(double trackRate) const { return edge + 0.300 * trackRate; }
};

// Looks for a VIS at every track sample as the start of its start bit: 300 ms of leader before
// it, a start bit 700 Hz below the leader, eight bits 100 Hz above or below the start bit's tone
// with even parity, a stop bit; every tone measured against the leader, so a mistuned sender is
// read as well as a tuned one.
class VisDetector
{
public:
    struct Search
    {
        qint64 next = 0; // the next track sample to try
        std::optional<VisHeard> vis;
    };
    // From track sample `from` on, as far as the track has arrived; stops after the first VIS
    // found (next is then where its first scan begins).
    static Search find(const Track &track, qint64 from);
};

} // namespace sstv::rx
