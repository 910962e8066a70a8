#pragma once

#include "core/sstv/SstvMode.h"

#include <vector>

namespace sstv::rx {

// One channel of a received picture (Y, R-Y, B-Y or R, G, B): its rows, some of which may be
// missing (null).
struct Plane
{
    std::vector<float *> rows;
    int width = PictureWidth;
};

// The noise of a plane's values, from the differences of neighbours: most neighbours lie in one
// flat area, so the median difference is the noise's.
double planeNoise(const Plane &plane);

// Takes the noise of a weak signal out of a plane, keeping its edges: every value becomes the
// mean of its 5 x 5 neighbourhood, each neighbour weighed by its distance and by how near its
// local median (which a click does not move) is to the value's own. Nothing is done to a plane
// whose noise is below a few levels: a clean picture stays exactly as received.
void denoisePlane(Plane &plane, double measured);

// Takes the discriminator's clicks off a plane: a click is heard on one line only, so each value
// is kept within limit of the median of itself and the values above and below it.
void clampClicks(Plane &plane, double limit);

// Takes a weak signal's noise out of a plane by Wiener filtering in overlapping tiles. The
// noise is white across lines (they are heard at different times) and coloured along them (the
// discriminator and the band): noiseCorr[l] is its covariance between values l apart on a line,
// in levels squared, measured on a steady tone read like pixels. The picture's spectrum is what
// the noisy plane shows less that noise: first one for the whole plane, then each tile's own
// from that first estimate. bandLevels (when above 0): the noise was measured on a tone at the
// band's middle (level 127.5) and grows where the band weakens a value's tone, as
// 2^((d / bandLevels)^2) at d levels from the middle.
void wienerPlane(Plane &plane, const std::vector<double> &noiseCorr, double bandLevels);

} // namespace sstv::rx
