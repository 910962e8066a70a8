#include "core/sstv/receiver/VisDetector.h"

#include <algorithm>
#include <cmath>

namespace sstv::rx {

namespace {
// How far the leader's mean may lie from its tone, and the start bit's (with the leader's offset
// taken off) from the sync's, in Hz.
constexpr double LeaderSpan = 250.0;
constexpr double StartSpan = 80.0;
} // namespace

VisDetector::Search VisDetector::find(const Track &track, qint64 from)
{
    const double ms = track.rate / 1000.0;
    const double after = 300.0 * ms; // start, eight bits and stop
    const qint64 last = track.hzEnd() - qint64(std::ceil(after)) - 1;
    qint64 m = std::max(from, track.base + qint64(std::ceil(300.0 * ms)));
    // The start bit's tones that can pass, a few Hz wider (more than the angle's own error), as
    // the arc of directions its products' sum may take: a sum outside it is told by the signs of
    // two cross products, without its angle. Used only where the arc is less than half a turn
    // (a NaN fails neither sign, and is measured as before).
    constexpr double Margin = 5.0;
    const double arcLow =
        (SyncHz - StartSpan - LeaderSpan - Margin - CenterHz) * 2 * Pi / track.rate;
    const double arcHigh =
        (SyncHz + StartSpan + LeaderSpan + Margin - CenterHz) * 2 * Pi / track.rate;
    const bool arcTest = arcLow > -Pi && arcHigh < Pi && arcHigh - arcLow < Pi;
    const double lowRe = std::cos(arcLow), lowIm = std::sin(arcLow);
    const double highRe = std::cos(arcHigh), highIm = std::sin(arcHigh);
    for (; m <= last; ++m) {
        const double t = double(m);
        if (arcTest) {
            const double a = t + 5 * ms, b = t + 25 * ms;
            const auto [ra, ia] = track.productSum(a);
            const auto [rb, ib] = track.productSum(b);
            const double re = rb - ra - (b - a) * track.biasNear((a + b) / 2.0), im = ib - ia;
            if (lowRe * im - lowIm * re < 0.0 || re * highIm - im * highRe < 0.0)
                continue;
        }
        // The start bit first: it lies within 80 Hz of the sync's tone once the leader's offset
        // (at most LeaderSpan either way) is taken off, which a picture's tones seldom do, while
        // a picture's mean over the leader's length mostly falls where a leader may. The tests
        // that follow all have to hold, so their order changes nothing but the time.
        const double startHeard = track.meanHz(t + 5 * ms, t + 25 * ms);
        if (startHeard < SyncHz - StartSpan - LeaderSpan - 1.0 ||
            startHeard > SyncHz + StartSpan + LeaderSpan + 1.0)
            continue;
        const double leader = track.meanHz(t - 290 * ms, t - 10 * ms);
        if (leader < VisLeaderHz - LeaderSpan || leader > VisLeaderHz + LeaderSpan)
            continue;
        const double offset = leader - VisLeaderHz;
        const double start = startHeard - offset;
        if (std::abs(start - SyncHz) > StartSpan)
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
        // The tuning from the leader, the start bit and the stop bit, each weighed by its
        // length: a tone's mean in noise is the surer the longer it is heard. The noise's share
        // is the leader's own, from the moments of its samples: the running measure is still
        // settling when a recording begins with the VIS, and would push every tone away from
        // the middle of the band.
        double m2 = 0.0, m4 = 0.0, count = 0.0;
        for (auto i = qint64(std::ceil(e - 290 * ms)); i < qint64(e - 10 * ms); ++i) {
            const Complex &v = track.at(i);
            const double power = double(v.re) * v.re + double(v.im) * v.im;
            m2 += power;
            m4 += power * power;
            count += 1.0;
        }
        const double bias = count > 0.0 ? noisePower(m2 / count, m4 / count) * track.rho1 : 0.0;
        const double leaderOffset = track.meanHz(e - 290 * ms, e - 10 * ms, bias) - VisLeaderHz;
        const double startBit = track.meanHz(e + 5 * ms, e + 25 * ms, bias) - SyncHz;
        const double stopBit = track.meanHz(e + 274 * ms, e + 296 * ms, bias) - SyncHz;
        VisHeard vis;
        vis.edge = e;
        vis.mode = *mode;
        vis.tuning = (280.0 * leaderOffset + 20.0 * startBit + 22.0 * stopBit) / 322.0;
        return {qint64(vis.firstSyncStart(track.rate)), vis};
    }
    return {m, std::nullopt};
}

} // namespace sstv::rx
