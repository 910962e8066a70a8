#include "core/sstv/receiver/ReceiverImpl.h"

#include "core/sstv/receiver/SyncRunDetector.h"

#include <algorithm>
#include <cmath>

namespace sstv {

using namespace rx;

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
    pulseNext = findPulses(track, pulseNext, last, threshold, [&](double end, double length) {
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
    std::vector<Mode> candidates;
    if (startNowAsked && startNowMode)
        candidates.push_back(*startNowMode);
    else if (forced)
        candidates.push_back(*forced);
    else
        candidates.assign(modes.begin(), modes.end());
    std::vector<Pulse> heard;
    heard.reserve(pulses.size());
    for (const auto &p : pulses)
        heard.push_back({p.first, p.second});
    std::optional<SyncRun> run = findRun(track, heard, std::move(candidates), tuneGuess);
    if (!run)
        return false;
    const double ms = track.rate / 1000.0;
    double first = run->first;
    if (!run->runsOn && !incoming)
        first = reachBack(track, *run);
    if (incoming) {
        // The picture in hand lost its signal: a run on its own line is that picture coming
        // back, any other a new picture, which ends it.
        const Incoming &in = *incoming;
        const double k = (run->last - in.line.a) / in.line.b;
        const double nearest = std::round(k);
        if (run->mode.vis == in.mode.vis && nearest < in.scans &&
            std::abs(k - nearest) * in.line.b <= 2.0 * ms) {
            pulses.clear();
            return false;
        }
        end(int(std::clamp(std::floor((first - in.line.a) / in.line.b), 0.0, double(in.scans))));
    }
    pulses.clear();
    startNowAsked = false;
    begin(run->mode, first, false, std::abs(run->tuning) <= 300.0 ? run->tuning : tuneGuess);
    return true;
}

// The mode the sync pulses after the VIS show, when it is not the mode the VIS named.
std::optional<Mode> Receiver::Impl::modeOfPulses() const
{
    return modeShownByPulses(track, incoming->firstSyncStart, incoming->mode, incoming->visTuning);
}

} // namespace sstv
