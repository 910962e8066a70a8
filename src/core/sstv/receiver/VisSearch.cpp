#include "core/sstv/receiver/ReceiverImpl.h"

#include "core/sstv/receiver/Colour.h"
#include "core/sstv/receiver/NoiseFilter.h"
#include "core/sstv/receiver/Quality.h"

#include <algorithm>
#include <cmath>

namespace sstv {

using namespace rx;

// ---- the VIS ----

// A VIS is looked for at every track sample as the start of its start bit: 300 ms of leader
// before it, a start bit 700 Hz below the leader, eight bits 100 Hz above or below the start
// bit's tone with even parity, a stop bit; every tone measured against the leader, so a
// mistuned sender is read as well as a tuned one.
void Receiver::Impl::searchVis()
{
    const double ms = track.rate / 1000.0;
    const double after = 300.0 * ms; // start, eight bits and stop
    const qint64 last = track.hzEnd() - qint64(std::ceil(after)) - 1;
    qint64 m = std::max(visNext, track.base + qint64(std::ceil(300.0 * ms)));
    for (; m <= last; ++m) {
        const double t = double(m);
        const double leader = track.meanHz(t - 290 * ms, t - 10 * ms);
        if (leader < 1650.0 || leader > 2150.0)
            continue;
        const double offset = leader - VisLeaderHz;
        const double start = track.meanHz(t + 5 * ms, t + 25 * ms) - offset;
        if (std::abs(start - SyncHz) > 80.0)
            continue;
        // A steady leader with its 10 ms break before it: a grey stretch of a picture followed by
        // a sync pulse is not taken for one.
        const double early = track.meanHz(t - 290 * ms, t - 150 * ms);
        const double late = track.meanHz(t - 150 * ms, t - 10 * ms);
        if (std::abs(early - late) > 40.0)
            continue;
        if (t - 312 * ms >= double(track.base) &&
            track.meanHz(t - 308 * ms, t - 302 * ms) - offset > SyncHz + 250.0)
            continue;
        // The edge itself: the leader's end is where the drop is steepest.
        const double before = track.meanHz(t - 3 * ms, t);
        const double at = track.meanHz(t, t + 3 * ms);
        if (before - at < 350.0)
            continue;
        double best = -1e9;
        qint64 edge = m;
        for (qint64 c = m - qint64(2 * ms); c <= m + qint64(4 * ms); ++c) {
            const double step = track.meanHz(double(c) - 3 * ms, double(c)) -
                                track.meanHz(double(c), double(c) + 3 * ms);
            if (step > best) {
                best = step;
                edge = c;
            }
        }
        const double e = double(edge);
        int code = 0;
        bool clear = true;
        int ones = 0;
        for (int bit = 0; bit < 8; ++bit) {
            const double f =
                track.meanHz(e + (30.0 * (bit + 1) + 4) * ms, e + (30.0 * (bit + 2) - 4) * ms) -
                offset;
            if (f < SyncHz - 300.0 || f > SyncHz + 300.0)
                clear = false;
            const int one = f < SyncHz ? 1 : 0;
            if (bit < 7)
                code |= one << bit;
            ones += one;
        }
        const double stop = track.meanHz(e + 274 * ms, e + 296 * ms) - offset;
        if (!clear || (ones & 1) || std::abs(stop - SyncHz) > 100.0)
            continue;
        const std::optional<Mode> mode = modeOfVis(code);
        if (!mode)
            continue;
        const Mode chosen = forced ? *forced : *mode;
        const Timing timing = timingOf(chosen, track.rate);
        if (incoming)
            end(std::min(
                incoming->scans,
                std::max(0, int(std::floor((e - incoming->line.a) / incoming->line.b)) + 1)));
        // The tuning from the leader and the start bit together.
        const double tuning = (offset + (track.meanHz(e + 5 * ms, e + 25 * ms) - SyncHz)) / 2.0;
        begin(chosen, e + 300.0 * ms + timing.sync, !forced, tuning);
        incoming->tuningFromVis = true;
        incoming->firstSyncStart = e + 300.0 * ms;
        incoming->visMarked = true;
        incoming->modeToCheck = !forced;
        m = qint64(e + 300.0 * ms);
        break;
    }
    visNext = std::max(visNext, m);
}

} // namespace sstv
