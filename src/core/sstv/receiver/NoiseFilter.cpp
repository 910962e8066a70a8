/*
 * Cleans one picture plane, whose rows are float pointers and whose null rows are missing lines.
 * planeNoise estimates the noise from differences between neighbouring values. denoisePlane uses
 * that estimate to gate and scale an edge-keeping blend guided by a 3 x 3 median. clampClicks
 * pulls each value to within a limit of the median of it and the values above and below.
 * wienerPlane filters overlapping windowed 32 x 32 tiles in the frequency domain in two passes,
 * from a measured noise covariance along a line. Each function writes its results into a separate
 * buffer first, so neighbours are always read unfiltered.
 */
#include "core/sstv/receiver/NoiseFilter.h"

#include "core/sstv/receiver/LineFit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>

namespace sstv::rx {

double planeNoise(const Plane &plane)
{
    std::vector<double> steps;
    // Only every other row is sampled. Fewer than 1000 differences give 0, which makes
    // denoisePlane do nothing.
    for (size_t y = 0; y < plane.rows.size(); y += 2) {
        const float *row = plane.rows[y];
        if (!row)
            continue;
        for (int x = 1; x < plane.width; ++x)
            steps.push_back(std::abs(double(row[x]) - row[x - 1]));
    }
    if (steps.size() < 1000)
        return 0.0;
    // The difference of two equal independent noises has sqrt(2) times their spread, and 1.4826
    // turns a Gaussian median absolute value into a standard deviation.
    return median(std::move(steps)) * 1.4826 / std::sqrt(2.0);
}

void denoisePlane(Plane &plane, double measured)
{
    const double sigma = planeNoise(plane);
    // Skipped when either the caller's measured noise is below 2 levels or the plane's own
    // estimate is below 4.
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
            // Near the top, near the bottom or beside a missing row, fewer than nine values are
            // gathered (six or three). The median is taken over those alone. Columns are clamped
            // at the sides, so edge values count twice.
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
    // Any value more than 2.5 sigma from its own guide is pulled to that bound before it is
    // blended.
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
            // The centre term has spatial and range weight 1, so weight is never zero.
            out[size_t(y) * size_t(w) + size_t(x)] = sum / weight;
        }
    }
    for (int y = 0; y < h; ++y) {
        if (plane.rows[size_t(y)])
            std::copy_n(out.data() + size_t(y) * size_t(w), w, plane.rows[size_t(y)]);
    }
}

void clampClicks(Plane &plane, double limit)
{
    const int w = plane.width;
    const int h = int(plane.rows.size());
    std::vector<float> out(size_t(w) * size_t(h), 0.0f);
    const auto l = float(limit);
    // The first and last rows, and any row next to a missing one, are left as they are.
    for (int y = 1; y + 1 < h; ++y) {
        const float *above = plane.rows[size_t(y - 1)], *row = plane.rows[size_t(y)],
                    *below = plane.rows[size_t(y + 1)];
        if (!above || !row || !below)
            continue;
        float *o = out.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            const float a = above[x], v = row[x], b = below[x];
            // The median of three without sorting: a = 10, v = 200, b = 12 gives max(10, min(200,
            // 12)) = 12. The value is then clamped to 12 +- limit.
            const float m = std::max(std::min(a, v), std::min(std::max(a, v), b));
            o[x] = std::clamp(v, m - l, m + l);
        }
    }
    for (int y = 1; y + 1 < h; ++y)
        if (plane.rows[size_t(y - 1)] && plane.rows[size_t(y)] && plane.rows[size_t(y + 1)])
            std::copy_n(out.data() + size_t(y) * size_t(w), w, plane.rows[size_t(y)]);
}

namespace {

constexpr int Tile = 32; // a tile's side; tiles overlap by half
constexpr int TileStep = Tile / 2;
using Cpx = std::complex<float>;

// An in-place FFT of n values (n a power of two); the inverse unscaled.
void fft(Cpx *v, int n, bool inverse)
{
    // A bit-reversal permutation, followed by radix-2 butterflies. The inverse is not divided by
    // n, so filter divides by Tile * Tile.
    for (int i = 1, j = 0; i < n; ++i) {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(v[i], v[j]);
    }
    for (int len = 2; len <= n; len <<= 1) {
        const double turn = (inverse ? 2.0 : -2.0) * 3.14159265358979323846 / len;
        for (int k = 0; k < len / 2; ++k) {
            const Cpx w(float(std::cos(turn * k)), float(std::sin(turn * k)));
            for (int i = 0; i < n; i += len) {
                const Cpx u = v[i + k], t = w * v[i + k + len / 2];
                v[i + k] = u + t;
                v[i + k + len / 2] = u - t;
            }
        }
    }
}

// A tile's two-dimensional FFT, rows first (row y holds Tile values from v[y * Tile]).
void fft2(std::vector<Cpx> &v, bool inverse)
{
    // Columns are copied out into a contiguous buffer, transformed, and copied back.
    std::array<Cpx, Tile> column{};
    for (int y = 0; y < Tile; ++y)
        fft(v.data() + y * Tile, Tile, inverse);
    for (int x = 0; x < Tile; ++x) {
        for (int y = 0; y < Tile; ++y)
            column[size_t(y)] = v[size_t(y * Tile + x)];
        fft(column.data(), Tile, inverse);
        for (int y = 0; y < Tile; ++y)
            v[size_t(y * Tile + x)] = column[size_t(y)];
    }
}

// A plane as a dense field, its missing rows filled from the nearest present one, read beyond
// its borders by reflection.
struct Field
{
    int w = 0, h = 0;
    std::vector<float> v;
    float at(int x, int y) const
    {
        // Reflects once about each border: -1 reads 0, -2 reads 1 and w reads w - 1. The clamps
        // catch reads more than one width outside the plane.
        x = x < 0 ? -x - 1 : (x >= w ? 2 * w - x - 1 : x);
        y = y < 0 ? -y - 1 : (y >= h ? 2 * h - y - 1 : y);
        return v[size_t(std::clamp(y, 0, h - 1)) * size_t(w) + size_t(std::clamp(x, 0, w - 1))];
    }
};

} // namespace

void wienerPlane(Plane &plane, const std::vector<double> &noiseCorr, double bandLevels)
{
    const int w = plane.width;
    const int h = int(plane.rows.size());
    // Nothing is done without a positive noise variance at lag 0, or for a plane smaller than one
    // tile in either direction.
    if (noiseCorr.empty() || !(noiseCorr[0] > 0.0) || w < Tile || h < Tile)
        return;
    Field in{w, h, std::vector<float>(size_t(w) * size_t(h), 0.0f)};
    {
        int present = -1;
        for (int y = 0; y < h; ++y)
            if (plane.rows[size_t(y)]) {
                present = y;
                break;
            }
        // With every row missing there is nothing to fill from.
        if (present < 0)
            return;
        for (int y = 0; y < h; ++y) {
            // The nearest present row (the one above when two are as near).
            int from = -1;
            for (int d = 0; d < h && from < 0; ++d) {
                if (y - d >= 0 && plane.rows[size_t(y - d)])
                    from = y - d;
                else if (y + d < h && plane.rows[size_t(y + d)])
                    from = y + d;
            }
            // Filled rows are only used as input; they are never copied back.
            std::copy_n(plane.rows[size_t(from)], w, in.v.data() + size_t(y) * size_t(w));
        }
    }
    // The window, applied both before and after: its square sums to one where tiles overlap.
    std::array<float, Tile> window{};
    // Shifting this window by half a tile turns sin into cos, so the squares of two overlapping
    // tiles sum to one. Since it is applied both before the transform and after the inverse, the
    // overlapping tiles add back to the input.
    for (int i = 0; i < Tile; ++i)
        window[size_t(i)] = float(std::sin(3.14159265358979323846 * (i + 0.5) / Tile));
    // The noise's expected power in a windowed tile, per column frequency (white across lines).
    std::array<double, Tile> noise{};
    {
        double rows = 0.0;
        for (float v : window)
            rows += double(v) * v;
        const int lags = std::min(int(noiseCorr.size()) - 1, Tile - 1);
        for (int k = 0; k < Tile; ++k) {
            double sum = 0.0;
            for (int l = -lags; l <= lags; ++l) {
                double overlap = 0.0;
                for (int x = 0; x + std::abs(l) < Tile; ++x)
                    overlap += double(window[size_t(x)]) * window[size_t(x + std::abs(l))];
                // The row noise's covariance is weighted by the window's overlap with itself at
                // each lag and turned into a power per horizontal frequency.
                sum += noiseCorr[size_t(std::abs(l))] * overlap *
                       std::cos(2.0 * 3.14159265358979323846 * k * l / Tile);
            }
            // rows is the vertical window's energy, which is all the noise contributes across
            // lines. The floor of 5 % of the white value keeps every noise term positive, so the
            // gains below never divide by zero.
            noise[size_t(k)] = rows * std::max(sum, 0.05 * noiseCorr[0] * rows);
        }
    }
    // Tiles start half a tile before the plane and one extra tile is added, so every pixel lies in
    // two tiles each way. For w = 320 that gives 21 tiles, at -16 through 304.
    const int tilesX = (w + TileStep - 1) / TileStep + 1;
    const int tilesY = (h + TileStep - 1) / TileStep + 1;
    std::vector<Cpx> spectrum(size_t(Tile * Tile));
    auto load = [&](const Field &f, int x0, int y0, std::vector<Cpx> &out) {
        out.resize(size_t(Tile * Tile));
        for (int y = 0; y < Tile; ++y)
            for (int x = 0; x < Tile; ++x)
                out[size_t(y * Tile + x)] =
                    Cpx(f.at(x0 + x, y0 + y) * window[size_t(x)] * window[size_t(y)], 0.0f);
        fft2(out, false);
    };
    // The noise grows where the band weakens a tone: by the band's power response at each
    // value's tone, from the middle of the range, averaged over a tile.
    auto tileNoise = [&](int x0, int y0) {
        if (!(bandLevels > 0.0))
            return 1.0;
        double sum = 0.0;
        for (int y = 0; y < Tile; y += 2)
            for (int x = 0; x < Tile; x += 2) {
                const double d =
                    (std::clamp(double(in.at(x0 + x, y0 + y)), 0.0, 255.0) - 127.5) / bandLevels;
                // This is 2 raised to d squared: a value bandLevels from the middle lies where the
                // band's power is halved, so its noise counts double. One value in four is
                // sampled, hence the divisor.
                sum += std::exp(std::log(2.0) * d * d);
            }
        return sum / (Tile * Tile / 4);
    };
    // The whole plane's spectrum, less the noise's.
    std::vector<double> picture(size_t(Tile * Tile), 0.0);
    double meanFactor = 0.0;
    for (int ty = 0; ty < tilesY; ++ty)
        for (int tx = 0; tx < tilesX; ++tx) {
            load(in, tx * TileStep - TileStep, ty * TileStep - TileStep, spectrum);
            meanFactor += tileNoise(tx * TileStep - TileStep, ty * TileStep - TileStep);
            for (size_t i = 0; i < spectrum.size(); ++i)
                picture[i] += std::norm(spectrum[i]);
        }
    meanFactor /= tilesX * tilesY;
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = std::max(0.0, picture[i] / (tilesX * tilesY) - meanFactor * noise[i % Tile]);
    // Filtered tiles added up, each windowed again; gains(x0, y0, g) sets a tile's gains.
    auto filter = [&](auto gains) {
        Field out{w, h, std::vector<float>(size_t(w) * size_t(h), 0.0f)};
        std::vector<float> g(size_t(Tile * Tile));
        for (int ty = 0; ty < tilesY; ++ty)
            for (int tx = 0; tx < tilesX; ++tx) {
                const int x0 = tx * TileStep - TileStep, y0 = ty * TileStep - TileStep;
                load(in, x0, y0, spectrum);
                gains(x0, y0, g);
                for (size_t i = 0; i < spectrum.size(); ++i)
                    spectrum[i] *= g[i];
                fft2(spectrum, true);
                for (int y = 0; y < Tile; ++y) {
                    const int yy = y0 + y;
                    if (yy < 0 || yy >= h)
                        continue;
                    for (int x = 0; x < Tile; ++x) {
                        const int xx = x0 + x;
                        if (xx < 0 || xx >= w)
                            continue;
                        // Each filtered tile is windowed again and added in, and parts outside the
                        // plane are dropped.
                        out.v[size_t(yy) * size_t(w) + size_t(xx)] +=
                            std::real(spectrum[size_t(y * Tile + x)]) * window[size_t(x)] *
                            window[size_t(y)] / float(Tile * Tile);
                    }
                }
            }
        return out;
    };
    const Field first = filter([&](int x0, int y0, std::vector<float> &g) {
        const double f = tileNoise(x0, y0);
        for (size_t i = 0; i < g.size(); ++i) {
            const double s = picture[i], n = f * noise[i % Tile];
            // A gain of s / (s + n), from the whole plane's spectrum: 0 where only noise remains,
            // near 1 where the picture dominates.
            g[i] = float(s / (s + n));
        }
    });
    // Then each tile's own spectrum, as the first estimate shows it.
    std::vector<Cpx> estimate;
    const Field second = filter([&](int x0, int y0, std::vector<float> &g) {
        // estimate is kept apart from spectrum because filter has already loaded the tile's input
        // there before calling the gains.
        load(first, x0, y0, estimate);
        const double f = tileNoise(x0, y0);
        for (size_t i = 0; i < g.size(); ++i) {
            const double s = std::norm(estimate[i]), n = f * noise[i % Tile];
            g[i] = float(s / (s + n));
        }
    });
    // Only present rows receive the result.
    for (int y = 0; y < h; ++y)
        if (plane.rows[size_t(y)])
            std::copy_n(second.v.data() + size_t(y) * size_t(w), w, plane.rows[size_t(y)]);
}

} // namespace sstv::rx
