#pragma once

#include "core/sstv/SstvMode.h"
#include "core/sstv/receiver/Track.h"

#include <QtGlobal>

#include <algorithm>
#include <optional>
#include <vector>

namespace sstv::rx {

// A pulse below the sync's tone: where it ended and how long it was, in track samples.
struct Pulse
{
    double end = 0.0;
    double length = 0.0;
};

// The pulses below a tone (the sync's, with room for the noise) from track sample `from` up to
// `last`: each one's end and length handed to found, which stops the search by returning true.
// Returns where the search stopped: after the last pulse that ended, or at a pulse still going
// on at `last`. Every step moves on, whatever the levels (a level that is not a number is not
// below any tone).
template <class Found>
qint64 findPulses(const Track &track, qint64 from, qint64 last, double threshold, Found found)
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

// A run of sync pulses at one mode's scan period: that mode's picture.
struct SyncRun
{
    Mode mode = modes[0];
    double first = 0.0;     // the end of the run's first pulse (its first scan's sync)
    int firstScansBack = 0; // the scans from the first pulse to the newest
    double last = 0.0;      // the end of the newest pulse
    double tuning = 0.0;    // the sender's offset, from the tone of the run's own pulses
    // The first scan's sync ran on from a low tone before it (the stop bit of a VIS that could
    // not be read): nothing before it belongs to the picture.
    bool runsOn = false;
};

// Whether the newest of pulses ends a run of six at the scan period of one of candidates (their
// periods differ by more than 8%; tried shortest first, and a pulse's length must suit the mode,
// so P3 is not taken for P7 at twice its period). The run goes back as far as its pulses do, one
// missed pulse at a time; a longer pulse ending where a scan's sync ends is the first scan's.
// tuneGuess stands for the tuning when the run's pulses are too few to tell it.
std::optional<SyncRun> findRun(const Track &track, const std::vector<Pulse> &pulses,
                               std::vector<Mode> candidates, double tuneGuess);

// Where a weak picture began: before the run, every scan whose sound is there (its SNR above
// -3 dB) with a tone below black where its sync belongs is the picture's too; one whose sync
// follows a low tone is the first. Returns the first scan's sync end.
double reachBack(const Track &track, const SyncRun &run);

// The mode the sync pulses after a VIS show, when it is not the mode the VIS named (named): the
// share of the scans after the first (whose sync runs on from the VIS's stop bit, which began at
// from) that a pulse of the mode's sync length ends where the mode's period puts it. None when
// the VIS's own mode holds (half its pulses or more are there) or no other mode is clearly
// there. Looked at over ModeCheckSeconds at most.
std::optional<Mode> modeShownByPulses(const Track &track, double from, const Mode &named,
                                      double visTuning);

// How long after a VIS the sync pulses are looked at to confirm the mode it names.
inline constexpr double ModeCheckSeconds = 6.0;

} // namespace sstv::rx
