#include "core/sstv/receiver/SyncRunDetector.h"

#include "core/sstv/receiver/LineFit.h"
#include "core/sstv/receiver/Quality.h"
#include "core/sstv/receiver/Timing.h"

#include <cmath>

namespace sstv::rx {

std::optional<SyncRun> findRun(const Track &track, const std::vector<Pulse> &pulses,
                               std::vector<Mode> candidates, double tuneGuess)
{
    if (pulses.size() < 7)
        return std::nullopt;
    const double ms = track.rate / 1000.0;
    // The modes by their period, shortest first: a period twice another's is tried after it.
    std::sort(candidates.begin(), candidates.end(), [](const Mode &a, const Mode &b) {
        return a.scanTicks() * b.tickRate < b.scanTicks() * a.tickRate;
    });
    const int needed = 6;
    const double t = pulses.back().end;
    for (const Mode &mode : candidates) {
        const Timing timing = timingOf(mode, track.rate);
        auto fits = [&](const Pulse &p) {
            return p.length >= 0.6 * timing.sync && p.length <= 1.5 * timing.sync;
        };
        if (!fits(pulses.back()))
            continue;
        // The pulse nearest to where scan j before the newest ended, if one is near enough.
        auto pulseBefore = [&](int j) -> std::optional<double> {
            const double at = t - j * timing.scan;
            const double tolerance = 2.0 * ms + 1500e-6 * timing.scan * j;
            for (const auto &p : pulses) {
                if (fits(p) && std::abs(p.end - at) <= tolerance)
                    return p.end;
            }
            return std::nullopt;
        };
        int run = 0;
        while (run < needed && pulseBefore(run + 1))
            ++run;
        if (run < needed)
            continue;
        // The run goes back as far as its pulses do (one missed pulse is allowed). The first
        // scan's sync may run on from a tone as low before it, the stop bit of a VIS that could
        // not be read: a longer pulse ending where a scan's sync ends is the first scan's, and
        // nothing before it belongs to the picture (the VIS's own 10 ms break would pass for a
        // P5 sync one scan earlier).
        double first = *pulseBefore(needed);
        int firstJ = needed;
        bool runsOn = false;
        for (int j = needed + 1, misses = 0; misses < 2; ++j) {
            if (t - j * timing.scan < double(track.base))
                break;
            if (const std::optional<double> p = pulseBefore(j)) {
                first = *p;
                firstJ = j;
                misses = 0;
                continue;
            }
            const double at = t - j * timing.scan;
            const double tolerance = 2.0 * ms + 1500e-6 * timing.scan * j;
            const auto runOn = std::find_if(pulses.begin(), pulses.end(), [&](const auto &p) {
                return p.length > 1.5 * timing.sync && std::abs(p.end - at) <= tolerance;
            });
            if (runOn != pulses.end()) {
                first = runOn->end;
                firstJ = j;
                runsOn = true;
                break;
            }
            ++misses;
        }
        // The tuning from the run's own pulses (the tone of their middles), rather than from the
        // lowest tone heard, which a VIS's 1100 Hz bits set 100 Hz low.
        std::vector<double> tones;
        for (const auto &p : pulses) {
            if (!fits(p) || p.end < first - 1.0 || p.end > t + 1.0)
                continue;
            const double hz = track.meanHz(p.end - 0.8 * timing.sync, p.end - 0.3 * timing.sync);
            if (std::isfinite(hz))
                tones.push_back(hz - SyncHz);
        }
        const double runTuning = tones.size() >= 4 ? median(std::move(tones)) : tuneGuess;
        return SyncRun{mode, first, firstJ, t, runTuning, runsOn};
    }
    return std::nullopt;
}

double reachBack(const Track &track, const SyncRun &run)
{
    const double ms = track.rate / 1000.0;
    const Timing timing = timingOf(run.mode, track.rate);
    const double t = run.last;
    double first = run.first;
    const int firstJ = run.firstScansBack;
    const double runTuning = run.tuning;
    {
        const double limit = 1500e-6 * timing.scan;
        const double period =
            std::clamp((t - first) / firstJ, timing.scan - limit, timing.scan + limit);
        const double low = SyncHz + 150.0 + runTuning;
        for (int scan = 0; scan < 2 * PictureHeight; ++scan) {
            const double syncEnd = first - period;
            const double syncStart = syncEnd - timing.sync;
            if (syncStart - 30.0 * ms < double(track.base))
                break;
            if (track.meanHz(syncStart + 0.1 * timing.sync, syncEnd - 0.1 * timing.sync) >= low)
                break;
            double m2 = 0.0, m4 = 0.0, count = 0.0;
            for (auto i = qint64(std::ceil(syncEnd)); i < qint64(first - timing.sync); ++i) {
                const Complex &v = track.at(i);
                const double power = double(v.re) * v.re + double(v.im) * v.im;
                m2 += power;
                m4 += power * power;
                count += 1.0;
            }
            if (!(momentsSnrDb(m2, m4, count) > -3.0))
                break;
            first = syncEnd;
            if (track.meanHz(syncStart - 25.0 * ms, syncStart - 2.0 * ms) < low)
                break;
        }
    }
    return first;
}

std::optional<Mode> modeShownByPulses(const Track &track, double from, const Mode &named,
                                      double visTuning)
{
    const double ms = track.rate / 1000.0;
    const double to = std::min(double(track.hzEnd()) - std::ceil(1.0 * ms) - 1.0,
                               from + ModeCheckSeconds * track.rate);
    std::vector<std::pair<double, double>> heard; // end, length
    findPulses(track, qint64(std::floor(from)), qint64(std::floor(to)), SyncHz + 150.0 + visTuning,
               [&](double end, double length) {
                   heard.emplace_back(end, length);
                   return heard.size() > 1000;
               });
    struct Share
    {
        int hits = 0;
        int expected = 0;
    };
    auto shareOf = [&](const Mode &mode) {
        const Timing timing = timingOf(mode, track.rate);
        Share share;
        for (int j = 1; from + j * timing.scan + timing.sync <= to; ++j) {
            const double at = from + j * timing.scan + timing.sync;
            const double tolerance = 2.0 * ms + 1500e-6 * timing.scan * j;
            ++share.expected;
            share.hits += std::any_of(heard.begin(), heard.end(), [&](const auto &p) {
                return p.second >= 0.6 * timing.sync && p.second <= 1.5 * timing.sync &&
                       std::abs(p.first - at) <= tolerance;
            });
        }
        return share;
    };
    const Share own = shareOf(named);
    if (own.expected == 0 || 2 * own.hits >= own.expected)
        return std::nullopt;
    std::optional<Mode> best;
    double bestShare = 0.0;
    for (const Mode &mode : modes) {
        const Share share = shareOf(mode);
        if (mode.vis == named.vis || share.hits < 3 || share.expected == 0)
            continue;
        const double part = double(share.hits) / share.expected;
        if (part >= 0.6 && part > bestShare) {
            best = mode;
            bestShare = part;
        }
    }
    return best;
}

} // namespace sstv::rx
