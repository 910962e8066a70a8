#include "core/sstv/receiver/NoiseFilter.h"

#include "core/sstv/receiver/LineFit.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace sstv::rx {

double planeNoise(const Plane &plane)
{
    std::vector<double> steps;
    for (size_t y = 0; y < plane.rows.size(); y += 2) {
        const float *row = plane.rows[y];
        if (!row)
            continue;
        for (int x = 1; x < plane.width; ++x)
            steps.push_back(std::abs(double(row[x]) - row[x - 1]));
    }
    if (steps.size() < 1000)
        return 0.0;
    return median(std::move(steps)) * 1.4826 / std::sqrt(2.0);
}

void denoisePlane(Plane &plane, double measured)
{
    const double sigma = planeNoise(plane);
    if (measured < 2.0 || sigma < 4.0)
        return;
    const int w = plane.width;
    const int h = int(plane.rows.size());
    // The guide: the 3 x 3 median.
    std::vector<float> guide(size_t(w) * size_t(h), 0.0f);
    std::array<float, 9> around{};
    for (int y = 0; y < h; ++y) {
        if (!plane.rows[size_t(y)])
            continue;
        for (int x = 0; x < w; ++x) {
            int n = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                const int yy = y + dy;
                if (yy < 0 || yy >= h || !plane.rows[size_t(yy)])
                    continue;
                for (int dx = -1; dx <= 1; ++dx) {
                    const int xx = std::clamp(x + dx, 0, w - 1);
                    around[size_t(n++)] = plane.rows[size_t(yy)][xx];
                }
            }
            std::nth_element(around.begin(), around.begin() + n / 2, around.begin() + n);
            guide[size_t(y) * size_t(w) + size_t(x)] = around[size_t(n / 2)];
        }
    }
    // The weights of a difference between guides, in steps of a quarter level.
    const double range = std::max(8.0, 1.2 * sigma);
    std::vector<float> rangeWeight(4096);
    for (size_t i = 0; i < rangeWeight.size(); ++i) {
        const double d = double(i) / 4.0;
        rangeWeight[i] = float(std::exp(-d * d / (2.0 * range * range)));
    }
    std::array<float, 25> spatial{};
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            spatial[size_t((dy + 2) * 5 + dx + 2)] =
                float(std::exp(-(dx * dx + dy * dy) / (2.0 * 1.3 * 1.3)));
    const auto clickLimit = float(2.5 * sigma);
    std::vector<float> out(size_t(w) * size_t(h), 0.0f);
    for (int y = 0; y < h; ++y) {
        if (!plane.rows[size_t(y)])
            continue;
        for (int x = 0; x < w; ++x) {
            const float g = guide[size_t(y) * size_t(w) + size_t(x)];
            float sum = 0.0f, weight = 0.0f;
            for (int dy = -2; dy <= 2; ++dy) {
                const int yy = y + dy;
                if (yy < 0 || yy >= h || !plane.rows[size_t(yy)])
                    continue;
                const float *row = plane.rows[size_t(yy)];
                const float *guideRow = guide.data() + size_t(yy) * size_t(w);
                for (int dx = -2; dx <= 2; ++dx) {
                    const int xx = x + dx;
                    if (xx < 0 || xx >= w)
                        continue;
                    const auto step = size_t(std::min(4095.0f, std::abs(guideRow[xx] - g) * 4.0f));
                    const float wgt = spatial[size_t((dy + 2) * 5 + dx + 2)] * rangeWeight[step];
                    // A click (a value far from its own neighbourhood) counts as that
                    // neighbourhood's edge of the noise.
                    const float near =
                        std::clamp(row[xx], guideRow[xx] - clickLimit, guideRow[xx] + clickLimit);
                    sum += wgt * near;
                    weight += wgt;
                }
            }
            out[size_t(y) * size_t(w) + size_t(x)] = sum / weight;
        }
    }
    for (int y = 0; y < h; ++y) {
        if (plane.rows[size_t(y)])
            std::copy_n(out.data() + size_t(y) * size_t(w), w, plane.rows[size_t(y)]);
    }
}

} // namespace sstv::rx
