#pragma once

#include <algorithm>
#include <cmath>

namespace sstv::rx {

// The angle of (re, im) in radians, -pi..pi, as std::atan2 gives it to within 2e-8 (a polynomial
// in the ratio of the smaller of re and im to the larger, Abramowitz and Stegun 4.4.49), at half
// its cost: the receiver reads one for every sample of its tracks. Zero, infinities and what is not
// a number go to std::atan2, so every edge is as it says.
inline double angleOf(double re, double im)
{
    constexpr double Pi = 3.14159265358979323846;
    const double ax = std::abs(re), ay = std::abs(im);
    const double hi = std::max(ax, ay), lo = std::min(ax, ay);
    // (std::max and std::min drop a NaN: the sum keeps it.)
    if (!(hi > 0.0 && hi <= 1.0e300) || std::isnan(ax + ay))
        return std::atan2(im, re);
    const double t = lo / hi, s = t * t;
    double a =
        t *
        (1.0 +
         s * (-0.3333314528 +
              s * (0.1999355085 +
                   s * (-0.1420889944 +
                        s * (0.1065626393 +
                             s * (-0.0752896400 +
                                  s * (0.0429096138 + s * (-0.0161657367 + s * 0.0028662257))))))));
    a = ay > ax ? Pi / 2 - a : a;
    a = std::signbit(re) ? Pi - a : a;
    return std::copysign(a, im);
}

} // namespace sstv::rx
