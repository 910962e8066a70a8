#include "core/sstv/receiver/ReceiverImpl.h"

#include "core/sstv/receiver/Quality.h"

#include <algorithm>
#include <cmath>

// A weak picture read through a narrower band: the track filtered again about the picture's
// middle (1900 Hz, with the tuning), so that the discriminator's noise, which grows with the
// square of the distance from the middle, is cut where the picture's own tones do not reach.

namespace sstv {

using namespace rx;

namespace {
constexpr double PictureMiddleHz = (BlackHz + WhiteHz) / 2.0;
}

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
    Track narrow;
    narrow.rate = track.rate;
    narrow.base = track.base;
    narrow.rho1 = next / same;
    // The track turned by the tuning first, so that the band lies about the signal's own middle:
    // the narrow track's frequencies are the sender's.
    const auto count = qint64(track.z.size());
    std::vector<Complex> turned(track.z.size());
    {
        const double w = -2 * Pi * (tuningHz + PictureMiddleHz - CenterHz) / track.rate;
        for (qint64 m = 0; m < count; ++m) {
            const double angle = std::fmod(w * double(track.base + m), 2 * Pi);
            const double c = std::cos(angle), s = std::sin(angle);
            const Complex &v = track.z[size_t(m)];
            turned[size_t(m)] = {float(v.re * c - v.im * s), float(v.re * s + v.im * c)};
        }
    }
    narrow.z.resize(track.z.size());
    for (qint64 m = 0; m < count; ++m) {
        float sr = 0.0f, si = 0.0f;
        const qint64 lo = std::max<qint64>(0, m - half), hi = std::min<qint64>(count - 1, m + half);
        for (qint64 j = lo; j <= hi; ++j) {
            const float t = taps[size_t(j - m + half)];
            sr += t * turned[size_t(j)].re;
            si += t * turned[size_t(j)].im;
        }
        narrow.z[size_t(m)] = {sr, si};
    }
    // The noise's share of a product on the narrow track: the noise the sync pulses show on the
    // track (white within its +-2000 Hz) through the narrow filter.
    const Timing &tm = in.timing;
    const double scale = in.line.b / tm.scan;
    double bias = 0.0;
    if (in.syncCount >= 200) {
        const double noise = noisePower(in.syncM2 / in.syncCount, in.syncM4 / in.syncCount);
        bias = noise * same * track.rate / NoiseBandwidthHz * narrow.rho1;
    }
    const double pixel = tm.pixel * scale;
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
