#pragma once

#include "core/sstv/SstvMode.h"

namespace sstv::rx {

// The mode's times in track samples, at the nominal clock.
struct Timing
{
    double scan;  // a scan's length
    double sync;  // the sync pulse
    double porch; // the porch after it
    double pixel; // one pixel
    double unit;  // track samples a tick of the mode
};

inline Timing timingOf(const Mode &mode, double trackRate)
{
    const double unit = trackRate / double(mode.tickRate);
    return {double(mode.scanTicks()) * unit, double(mode.syncTicks) * unit,
            double(mode.porchTicks) * unit, double(mode.pixelTicks) * unit, unit};
}

} // namespace sstv::rx
