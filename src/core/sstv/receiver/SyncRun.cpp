#include "core/sstv/receiver/ReceiverImpl.h"

#include "core/sstv/receiver/Colour.h"
#include "core/sstv/receiver/NoiseFilter.h"
#include "core/sstv/receiver/Quality.h"

#include <algorithm>
#include <cmath>

namespace sstv {

using namespace rx;

// ---- a run of sync pulses ----

// The pulses below a tone (the sync's, with room for the noise) from track sample `from` up to
// `last`: each one's end and length handed to found, which stops the search by returning true.
// Returns where the search stopped: after the last pulse that ended, or at a pulse still going
// on at `last`. Every step moves on, whatever the levels (a level that is not a number is not
// below any tone).
template <class Found>
qint64 Receiver::Impl::findPulses(qint64 from, qint64 last, double threshold, Found found) const
{
    const double half = 1.0 * track.rate / 1000.0; // the pulses are read on a 2 ms mean
    auto below = [&](qint64 i, double hz) {
        return track.meanHz(double(i) - half, double(i) + half) < hz;
    };
    qint64 m = std::max(from, track.base);
    while (m < last) {
        if (!below(m, threshold) || (m > track.base && below(m - 1, threshold))) {
            ++m;
            continue;
        }
        qint64 e = m + 1;
        while (e < last && below(e, threshold + 40.0))
            ++e;
        if (e >= last)
            break; // the pulse is still going on
        const double length = double(e - m);
        m = e;
        if (found(double(e), length))
            break;
    }
    return m;
}

// Pulses well below black, 3 ms long and more, are gathered; when the last six of one length
// follow each other at one mode's scan period, that mode's picture began at the first pulse
// of the run.
void Receiver::Impl::searchSyncRun()
{
    const double ms = track.rate / 1000.0;
    const qint64 last = track.hzEnd() - qint64(std::ceil(1.0 * ms)) - 1;
    if (last <= track.base)
        return;
    // The sync's tone, for a sender off tune: the lowest tone heard for a fair share of the
    // last seconds (the sync pulses are the lowest tone of a picture).
    double threshold = SyncHz + 150.0;
    double tuneGuess = 0.0;
    {
        // Every fourth sample's smoothed frequency, read once as it arrives.
        const qint64 from = std::max(track.base, last - qint64(4 * track.rate));
        while (!recentTones.empty() && recentTones.front().first < from)
            recentTones.pop_front();
        for (qint64 i = std::max(from, recentTonesNext); i < last; i += 4) {
            const double hz = track.smoothHz(i);
            if (std::isfinite(hz))
                recentTones.emplace_back(i, float(hz));
            recentTonesNext = i + 4;
        }
        std::vector<double> recent;
        recent.reserve(recentTones.size());
        for (const auto &tone : recentTones)
            recent.push_back(tone.second);
        if (recent.size() > 200) {
            const auto at = recent.begin() + qsizetype(recent.size() / 200);
            std::nth_element(recent.begin(), at, recent.end());
            const double tune = *at - SyncHz;
            if (std::abs(tune) <= 250.0) {
                threshold += tune;
                tuneGuess = tune;
            }
        }
    }
    bool locked = false;
    pulseNext = findPulses(pulseNext, last, threshold, [&](double end, double length) {
        // Longer pulses too: the first scan's sync runs on from a VIS's stop bit.
        if (length < 3.0 * ms || length > MaxPulseMs * ms)
            return false;
        pulses.push_back({end, length});
        if (pulses.size() > 400)
            pulses.erase(pulses.begin(), pulses.begin() + 100);
        locked = lockOnPulses(tuneGuess);
        return locked;
    });
}

// Whether the newest pulse ends a run of six at one mode's scan period; if so, that mode's
// picture begins at the first pulse of the run.
bool Receiver::Impl::lockOnPulses(double tuneGuess)
{
    if (pulses.size() < 7)
        return false;
    const double ms = track.rate / 1000.0;
    // The modes by their period, shortest first: a period twice another's is tried after it.
    std::vector<Mode> candidates;
    if (startNowAsked && startNowMode)
        candidates.push_back(*startNowMode);
    else if (forced)
        candidates.push_back(*forced);
    else
        candidates.assign(modes.begin(), modes.end());
    std::sort(candidates.begin(), candidates.end(), [](const Mode &a, const Mode &b) {
        return a.scanTicks() * b.tickRate < b.scanTicks() * a.tickRate;
    });
    const int needed = 6;
    const double t = pulses.back().first;
    for (const Mode &mode : candidates) {
        const Timing timing = timingOf(mode, track.rate);
        auto fits = [&](const std::pair<double, double> &p) {
            return p.second >= 0.6 * timing.sync && p.second <= 1.5 * timing.sync;
        };
        if (!fits(pulses.back()))
            continue;
        // The pulse nearest to where scan j before the newest ended, if one is near enough.
        auto pulseBefore = [&](int j) -> std::optional<double> {
            const double at = t - j * timing.scan;
            const double tolerance = 2.0 * ms + 1500e-6 * timing.scan * j;
            for (const auto &p : pulses) {
                if (fits(p) && std::abs(p.first - at) <= tolerance)
                    return p.first;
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
                return p.second > 1.5 * timing.sync && std::abs(p.first - at) <= tolerance;
            });
            if (runOn != pulses.end()) {
                first = runOn->first;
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
            if (!fits(p) || p.first < first - 1.0 || p.first > t + 1.0)
                continue;
            const double hz =
                track.meanHz(p.first - 0.8 * timing.sync, p.first - 0.3 * timing.sync);
            if (std::isfinite(hz))
                tones.push_back(hz - SyncHz);
        }
        const double runTuning = tones.size() >= 4 ? median(std::move(tones)) : tuneGuess;
        // Scans of a weak picture whose pulses noise hid: before the run, every scan whose sound
        // is there, with a tone below black where its sync belongs, is the picture's too. A scan
        // whose sync runs on from a low tone before it (a VIS's stop bit) is the first.
        if (!runsOn && !incoming) {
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
        if (incoming) {
            // The picture in hand lost its signal: a run on its own line is that picture coming
            // back, any other a new picture, which ends it.
            const Incoming &in = *incoming;
            const double k = (t - in.line.a) / in.line.b;
            const double nearest = std::round(k);
            if (mode.vis == in.mode.vis && nearest < in.scans &&
                std::abs(k - nearest) * in.line.b <= 2.0 * ms) {
                pulses.clear();
                return false;
            }
            end(int(
                std::clamp(std::floor((first - in.line.a) / in.line.b), 0.0, double(in.scans))));
        }
        pulses.clear();
        startNowAsked = false;
        begin(mode, first, false, std::abs(runTuning) <= 300.0 ? runTuning : tuneGuess);
        return true;
    }
    return false;
}

// The mode the sync pulses after a VIS show, when it is not the mode the VIS named: the share of
// the scans after the first (whose sync runs on from the VIS's stop bit) that a pulse of the
// mode's sync length ends where the mode's period puts it. None when the VIS's own mode holds
// (half its pulses or more are there) or no other mode is clearly there.
std::optional<Mode> Receiver::Impl::modeOfPulses() const
{
    const Incoming &in = *incoming;
    const double ms = track.rate / 1000.0;
    const double from = in.firstSyncStart;
    const double to = std::min(double(track.hzEnd()) - std::ceil(1.0 * ms) - 1.0,
                               from + ModeCheckSeconds * track.rate);
    std::vector<std::pair<double, double>> heard; // end, length
    findPulses(qint64(std::floor(from)), qint64(std::floor(to)), SyncHz + 150.0 + in.visTuning,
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
    const Share named = shareOf(in.mode);
    if (named.expected == 0 || 2 * named.hits >= named.expected)
        return std::nullopt;
    std::optional<Mode> best;
    double bestShare = 0.0;
    for (const Mode &mode : modes) {
        const Share share = shareOf(mode);
        if (mode.vis == in.mode.vis || share.hits < 3 || share.expected == 0)
            continue;
        const double part = double(share.hits) / share.expected;
        if (part >= 0.6 && part > bestShare) {
            best = mode;
            bestShare = part;
        }
    }
    return best;
}

} // namespace sstv
