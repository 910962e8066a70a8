#include "core/sstv/receiver/ReceiverImpl.h"

#include "core/sstv/receiver/NoiseFilter.h"
#include "core/sstv/receiver/Quality.h"

#include <algorithm>
#include <cmath>

// A weak picture read through a narrower band: the track filtered again about the picture's
// middle (1900 Hz, with the tuning), so that the discriminator's noise, which grows with the
// square of the distance from the middle, is cut where the picture's own tones do not reach.
// The sync pulses, a steady tone, say what the picture's pixels cannot: the tuning (read with
// the pulse at the band's middle, where the noise pulls nothing) and the noise of a pixel along
// a line (the pulse cut into pixel-sized pieces read as pixels are).

namespace sstv {

using namespace rx;

namespace {
constexpr double PictureMiddleHz = (BlackHz + WhiteHz) / 2.0;
constexpr int NoiseLags = 8;           // the noise's covariance along a line, lags measured
constexpr double MinNoisePieces = 200; // pieces of sync pulses needed to measure anything
} // namespace

void Receiver::Impl::decodeNarrow(double halfWidthHz, double tuningHz)
{
    Incoming &in = *incoming;
    // A Gaussian at the track's rate, its response halved in power at halfWidthHz: it narrows
    // the band without ringing at a picture's edges.
    const double sigmaHz = halfWidthHz / std::sqrt(std::log(2.0));
    const double sigma = track.rate / (2 * Pi * sigmaHz); // in track samples
    const int half = std::max(1, int(std::ceil(4.0 * sigma)));
    std::vector<float> taps(size_t(2 * half + 1));
    {
        double sum = 0.0;
        for (int i = 0; i <= 2 * half; ++i) {
            const double x = i - half;
            const double g = std::exp(-x * x / (2 * sigma * sigma));
            taps[size_t(i)] = float(g);
            sum += g;
        }
        for (float &t : taps)
            t = float(t / sum);
    }
    double same = 0.0, next = 0.0;
    for (size_t i = 0; i < taps.size(); ++i) {
        same += double(taps[i]) * taps[i];
        if (i + 1 < taps.size())
            next += double(taps[i]) * taps[i + 1];
    }
    // The track from lo to hi turned by turnHz (a tone there lies at the band's middle) and
    // narrowed.
    auto narrowed = [&](double turnHz, qint64 lo, qint64 hi) {
        Track out;
        out.rate = track.rate;
        out.rho1 = next / same;
        lo = std::max(lo, track.base);
        hi = std::min(hi, track.end());
        out.base = lo;
        if (hi <= lo)
            return out;
        const qint64 from = std::max(track.base, lo - half), to = std::min(track.end(), hi + half);
        std::vector<Complex> turned(size_t(to - from));
        const double w = -2 * Pi * (turnHz - CenterHz) / track.rate;
        for (qint64 m = from; m < to; ++m) {
            const double angle = std::fmod(w * double(m), 2 * Pi);
            const double c = std::cos(angle), s = std::sin(angle);
            const Complex &v = track.at(m);
            turned[size_t(m - from)] = {float(v.re * c - v.im * s), float(v.re * s + v.im * c)};
        }
        out.z.resize(size_t(hi - lo));
        for (qint64 m = lo; m < hi; ++m) {
            float sr = 0.0f, si = 0.0f;
            const qint64 a = std::max(from, m - half), b = std::min(to - 1, m + half);
            for (qint64 j = a; j <= b; ++j) {
                const float t = taps[size_t(j - m + half)];
                sr += t * turned[size_t(j - from)].re;
                si += t * turned[size_t(j - from)].im;
            }
            out.z[size_t(m - lo)] = {sr, si};
        }
        return out;
    };
    const Timing &tm = in.timing;
    const double scale = in.line.b / tm.scan;
    const double pixel = tm.pixel * scale;
    // Every arrived scan's sync pulse, its steady middle (away from its edges by what the
    // filters' ringing reaches) where the line puts it: the line is surer than any one pulse.
    struct Span
    {
        int k;
        double a, b;
    };
    std::vector<Span> spans;
    {
        const double margin = std::max(0.15 * tm.sync, 1.5 * track.rate / 1000.0) * scale;
        for (int k = 0; k < in.scans; ++k) {
            if (!in.hasData[size_t(k)] || !scanArrived(k))
                continue;
            const double end = in.line.at(k);
            const double a = end - tm.sync * scale + margin, b = end - margin;
            if (b - a >= 4 * pixel)
                spans.push_back({k, a, b});
        }
    }
    // The pulses turned to the band's middle by turnHz and cut into pixel-sized pieces, in
    // levels from the middle.
    struct Pieces
    {
        std::vector<std::vector<double>> runs;
        double mean = 0.0, count = 0.0;
    };
    auto pieces = [&](double turnHz, double bias) {
        Pieces p;
        double sum = 0.0;
        for (const Span &s : spans) {
            const Track pulse =
                narrowed(turnHz, qint64(std::floor(s.a)) - 1, qint64(std::ceil(s.b)) + 1);
            std::vector<double> &run = p.runs.emplace_back();
            for (int i = 0; i < int((s.b - s.a) / pixel); ++i) {
                const double hz =
                    pulse.pixelHz(s.a + i * pixel, s.a + (i + 1) * pixel, bias) - CenterHz;
                run.push_back(hz * 255.0 / (WhiteHz - BlackHz));
                sum += run.back();
            }
            p.count += double(run.size());
        }
        p.mean = p.count > 0.0 ? sum / p.count : 0.0;
        return p;
    };
    // The tuning read again with the pulses at the band's middle: on the track as it came in,
    // noise pulls the sync's tone (500 Hz below its middle) further than anywhere in a picture.
    double tuned = tuningHz;
    for (int round = 0; round < 2; ++round) {
        const Pieces p = pieces(tuned + SyncHz, 0.0);
        if (p.count < MinNoisePieces)
            break;
        const double offsetHz = std::clamp(p.mean * (WhiteHz - BlackHz) / 255.0, -100.0, 100.0);
        tuned += offsetHz;
    }
    // The track turned by the tuning first, so that the band lies about the signal's own middle:
    // the narrow track's frequencies are the sender's.
    const Track narrow = narrowed(tuned + PictureMiddleHz, track.base, track.end());
    // The noise's share of a product on the narrow track: the noise the sync pulses show on the
    // track (white within its +-2000 Hz) through the narrow filter.
    double bias = 0.0;
    if (in.syncCount >= 200) {
        const double noise = noisePower(in.syncM2 / in.syncCount, in.syncM4 / in.syncCount);
        bias = noise * same * track.rate / NoiseBandwidthHz * narrow.rho1;
    }
    // The noise of a pixel along a line: the pulses' pieces read as pixels are, clicks taken off
    // as off the picture (the pulses of neighbouring scans above and below each other); their
    // covariance at each lag about the pulses' common mean (the sync is one tone throughout).
    in.lineNoise.clear();
    in.clickSigma = 0.0;
    if (Pieces p = pieces(tuned + SyncHz, bias); p.count >= MinNoisePieces) {
        std::vector<double> deviations;
        for (const std::vector<double> &run : p.runs)
            for (double v : run)
                deviations.push_back(std::abs(v - p.mean));
        std::nth_element(deviations.begin(), deviations.begin() + qsizetype(deviations.size() / 2),
                         deviations.end());
        in.clickSigma = 1.4826 * deviations[deviations.size() / 2];
        const size_t width = p.runs.front().size();
        std::vector<std::vector<float>> grid;
        int previous = -2;
        for (size_t r = 0; r < p.runs.size(); ++r) {
            if (p.runs[r].size() != width)
                continue;
            if (spans[r].k != previous + 1)
                grid.emplace_back(); // a gap: no neighbour above
            grid.emplace_back(p.runs[r].begin(), p.runs[r].end());
            previous = spans[r].k;
        }
        Plane plane;
        plane.width = int(width);
        for (std::vector<float> &row : grid)
            plane.rows.push_back(row.empty() ? nullptr : row.data());
        clampClicks(plane, ClickLimit * in.clickSigma);
        const size_t lags = std::min<size_t>(NoiseLags, width - 1);
        std::vector<double> cov(lags + 1, 0.0), count(lags + 1, 0.0);
        for (const std::vector<float> &row : grid)
            for (size_t i = 0; i < row.size(); ++i)
                for (size_t l = 0; l <= lags && i + l < row.size(); ++l) {
                    cov[l] += (row[i] - p.mean) * (row[i + l] - p.mean);
                    count[l] += 1.0;
                }
        for (size_t l = 0; l <= lags; ++l)
            cov[l] = count[l] > 0.0 ? cov[l] / count[l] : 0.0;
        in.lineNoise = std::move(cov);
    }
    const int channels = in.mode.scan->channels();
    for (int k = 0; k < in.scans; ++k) {
        std::vector<float> &levels = in.levels[size_t(k)];
        if (!in.hasData[size_t(k)] || levels.size() != size_t(channels * PictureWidth))
            continue;
        const double syncEnd = in.line.at(k);
        for (int c = 0; c < channels; ++c) {
            const double channelStart =
                syncEnd + scale * double(in.mode.channelOffsetTicks(c)) * tm.unit;
            for (int x = 0; x < PictureWidth; ++x) {
                const double a = channelStart + x * pixel;
                const double hz = narrow.pixelHz(a, a + pixel, bias) + PictureMiddleHz - CenterHz;
                levels[size_t(c * PictureWidth + x)] =
                    float((hz - BlackHz) * 255.0 / (WhiteHz - BlackHz));
            }
        }
    }
}

} // namespace sstv
