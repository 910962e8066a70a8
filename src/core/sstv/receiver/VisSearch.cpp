#include "core/sstv/receiver/ReceiverImpl.h"
#include "core/sstv/receiver/VisDetector.h"

#include <algorithm>
#include <cmath>

namespace sstv {

using namespace rx;

// A VIS begins a picture in the mode it names (or the mode forced), tuned by it, and ends the
// picture in hand where it begins.
void Receiver::Impl::searchVis()
{
    const VisDetector::Search search = VisDetector::find(track, visNext);
    if (search.vis) {
        const VisHeard &vis = *search.vis;
        const Mode chosen = forced ? *forced : vis.mode;
        const Timing timing = timingOf(chosen, track.rate);
        if (incoming)
            end(std::min(incoming->scans, std::max(0, int(std::floor((vis.edge - incoming->line.a) /
                                                                     incoming->line.b)) +
                                                          1)));
        const double firstSync = vis.firstSyncStart(track.rate);
        begin(chosen, firstSync + timing.sync, !forced, vis.tuning);
        incoming->tuningFromVis = true;
        incoming->firstSyncStart = firstSync;
        incoming->visMarked = true;
        incoming->modeToCheck = !forced;
    }
    visNext = std::max(visNext, search.next);
}

} // namespace sstv
