#pragma once

#include <vector>

namespace sstv::rx {

double median(std::vector<double> v);

// A straight line through the sync pulses' times: t = a + b * scan.
struct Line
{
    double a = 0.0;
    double b = 0.0;
    double at(double k) const { return a + b * k; }
};

struct Point
{
    int k;
    double t;
};

// A robust line through the points: the median of the slopes between points far apart (a
// Theil-Sen estimate), then least squares over the points near it. With few points, or points
// close together, the slope stays at nominal and only the offset is fitted.
Line fitLine(const std::vector<Point> &points, double nominal, double tolerance);

} // namespace sstv::rx
