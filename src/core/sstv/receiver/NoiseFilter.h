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

} // namespace sstv::rx
