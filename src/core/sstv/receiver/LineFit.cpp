/*
 * Fits a straight line t = a + b * k through the points. The slope starts at nominal. When there
 * are many points spread widely, it is replaced by the median of the slopes between distant pairs,
 * and the offset becomes the median residual. A least-squares refit over the points within
 * tolerance of that line then refines both.
 */
#include "core/sstv/receiver/LineFit.h"

#include <QtGlobal>

#include <algorithm>
#include <climits>
#include <cmath>

namespace sstv::rx {

double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    // With an even count this takes the upper middle value: {1, 2, 3, 4} gives 3. The vector is a
    // copy, so reordering it leaves the caller's untouched.
    const auto mid = v.begin() + qsizetype(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

Line fitLine(const std::vector<Point> &points, double nominal, double tolerance)
{
    Line line{0.0, nominal};
    if (points.empty())
        return line;
    const int span = points.back().k - points.front().k;
    auto offsetOf = [&](double b) {
        std::vector<double> offsets;
        offsets.reserve(points.size());
        for (const Point &p : points)
            offsets.push_back(p.t - b * p.k);
        return median(std::move(offsets));
    };
    // The slope may stray from nominal by at most 1.5 parts per thousand; nominal 1000 allows
    // 998.5 to 1001.5.
    const double limit = 1500e-6 * nominal;
    if (points.size() >= 4 && span >= 8) {
        std::vector<double> slopes;
        const size_t n = points.size();
        // Thins the pairs: with 200 points the stride is 10, so only every tenth qualifying pair
        // gives a slope.
        const size_t stride = std::max<size_t>(1, n * n / 4000);
        size_t count = 0;
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = i + 1; j < n; ++j) {
                if (points[j].k - points[i].k < span / 4)
                    continue;
                if (count++ % stride)
                    continue;
                slopes.push_back((points[j].t - points[i].t) / (points[j].k - points[i].k));
            }
        }
        if (!slopes.empty())
            line.b = std::clamp(median(std::move(slopes)), nominal - limit, nominal + limit);
    }
    line.a = offsetOf(line.b);
    // Least squares over the points that agree.
    double sw = 0, sk = 0, st = 0, skk = 0, skt = 0;
    int lo = INT_MAX, hi = INT_MIN;
    for (const Point &p : points) {
        if (std::abs(p.t - line.at(p.k)) > tolerance)
            continue;
        sw += 1;
        sk += p.k;
        st += p.t;
        skk += double(p.k) * p.k;
        skt += double(p.k) * p.t;
        lo = std::min(lo, p.k);
        hi = std::max(hi, p.k);
    }
    // The refit needs four inliers spanning eight scans, and its slope is kept only within the
    // limit. Otherwise the fitted slope and the median offset stand. With one to three inliers, or
    // too short a span, only the offset is averaged over the inliers.
    if (sw >= 4 && hi - lo >= 8) {
        const double det = sw * skk - sk * sk;
        const double b = (sw * skt - sk * st) / det;
        if (std::abs(b - nominal) <= limit) {
            line.b = b;
            line.a = (st - b * sk) / sw;
        }
    } else if (sw >= 1) {
        line.a = (st - line.b * sk) / sw;
    }
    return line;
}

} // namespace sstv::rx
