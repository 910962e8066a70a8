#include "core/sstv/receiver/ReceiverImpl.h"

#include "core/sstv/receiver/LineSolver.h"

#include <algorithm>
#include <cmath>

// A clean picture's pixels, exact to what the signal holds: every pixel by least squares over
// the scan's known grid on the wide track (see LineSolver), and the noise of a pixel as the
// sync pulses show it, which decides whether the picture is clean enough for that.

namespace sstv {

using namespace rx;

// The frequencies (Hz) of the pieces between edges (wide track samples), by least squares over
// the wide track's phase steps.
std::vector<double> Receiver::Impl::solveWide(const std::vector<double> &edges) const
{
    const LineSolver solver(edges);
    const int first = solver.firstInterval();
    const int count = solver.intervalCount();
    std::vector<double> steps(size_t(std::max(0, count)), 0.0);
    std::vector<double> weights(steps.size(), 0.0);
    const qint64 end = wideBase + qint64(wide.size());
    for (int i = 0; i < count; ++i) {
        const qint64 j = qint64(first) + i;
        if (j < wideBase || j + 1 >= end)
            continue;
        const Complex &a = wide[size_t(j - wideBase)];
        const Complex &b = wide[size_t(j + 1 - wideBase)];
        const double re = double(b.re) * a.re + double(b.im) * a.im;
        const double im = double(b.im) * a.re - double(b.re) * a.im;
        const double magnitude = std::hypot(re, im);
        if (!(magnitude > 0.0))
            continue;
        steps[size_t(i)] = std::atan2(im, re);
        weights[size_t(i)] = magnitude;
    }
    std::vector<double> x = solver.solve(steps, weights);
    const double toHz = wideEnd.trackRate() / (2 * Pi);
    for (double &v : x)
        v = wideEnd.band().centreHz + v * toHz;
    return x;
}

// Scan k's levels again, every pixel by least squares over the known grid of the scan on the
// wide track: sync, porches and pixels are the pieces.
void Receiver::Impl::decodeScanExact(int k)
{
    Incoming &in = *incoming;
    const Timing &tm = in.timing;
    const double r = wideRatio();
    const double scale = in.line.b / tm.scan;
    const double syncEnd = in.line.at(k);
    const double offset = tuning();
    const bool pd = in.mode.family == Family::PD;
    const int channels = pd ? 4 : 3;
    std::vector<double> edges;
    edges.reserve(size_t(channels * (PictureWidth + 1) + 4));
    std::vector<int> firstPixel;
    double t = syncEnd - 0.5 * tm.sync * scale;
    edges.push_back(t * r);
    t = syncEnd;
    edges.push_back(t * r);
    for (int c = 0; c < channels; ++c) {
        if (c == 0 || !pd) {
            t += tm.porch * scale;
            edges.push_back(t * r);
        }
        firstPixel.push_back(int(edges.size()) - 1);
        const double start = t;
        for (int x = 1; x <= PictureWidth; ++x)
            edges.push_back((start + x * tm.pixel * scale) * r);
        t = start + PictureWidth * tm.pixel * scale;
    }
    if (!pd) {
        t += tm.porch * scale;
        edges.push_back(t * r);
    }
    edges.push_back((t + 0.5 * tm.sync * scale) * r);
    const std::vector<double> hz = solveWide(edges);
    std::vector<float> &levels = in.levels[size_t(k)];
    if (hz.empty() || levels.size() != size_t(channels * PictureWidth))
        return;
    for (int c = 0; c < channels; ++c)
        for (int x = 0; x < PictureWidth; ++x)
            levels[size_t(c * PictureWidth + x)] =
                float((hz[size_t(firstPixel[size_t(c)] + x)] - offset - BlackHz) * 255.0 /
                      (WhiteHz - BlackHz));
}

// The noise of one pixel's level as the sync pulses show it: the steady middle of every pulse on
// the line cut into pixel-sized pieces, each estimated as a pixel is (exact: by least squares on
// the wide track), their spread about their pulse's mean.
double Receiver::Impl::syncPieceNoise(bool exact) const
{
    const Incoming &in = *incoming;
    const Timing &tm = in.timing;
    const double scale = in.line.b / tm.scan;
    const double pixel = tm.pixel * scale;
    const double r = wideRatio();
    const double bias = in.noiseBias() >= 0.0 ? in.noiseBias() : track.biasNear(in.line.a);
    const double tolerance = lineTolerance();
    double sum = 0.0;
    double count = 0.0;
    for (const Point &p : in.syncs) {
        if (std::abs(p.t - in.line.at(p.k)) > tolerance)
            continue;
        const double a = p.t - 0.85 * tm.sync * scale, b = p.t - 0.15 * tm.sync * scale;
        const int pieces = int((b - a) / pixel);
        if (pieces < 4)
            continue;
        std::vector<double> hz;
        if (exact) {
            std::vector<double> edges;
            for (int i = 0; i <= pieces; ++i)
                edges.push_back((a + i * pixel) * r);
            hz = solveWide(edges);
        } else {
            for (int i = 0; i < pieces; ++i)
                hz.push_back(track.pixelHz(a + i * pixel, a + (i + 1) * pixel, bias));
        }
        // The first and last pieces are left out: their steps reach out of the pulse.
        double mean = 0.0;
        for (int i = 1; i + 1 < pieces; ++i)
            mean += hz[size_t(i)];
        mean /= pieces - 2;
        for (int i = 1; i + 1 < pieces; ++i) {
            const double d = hz[size_t(i)] - mean;
            sum += d * d;
            count += 1.0;
        }
    }
    if (count < 16)
        return -1.0;
    return std::sqrt(sum / count) * 255.0 / (WhiteHz - BlackHz);
}

} // namespace sstv
