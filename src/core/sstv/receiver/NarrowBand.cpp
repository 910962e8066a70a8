#include "core/sstv/receiver/ReceiverImpl.h"

#include "core/sstv/receiver/Quality.h"

#include <algorithm>
#include <cmath>

// A weak picture read through a narrower band: the track filtered again about 1700 Hz, so that
// the discriminator's noise, which grows with the square of the distance from the middle, is cut
// where the picture's own tones do not reach.

namespace sstv {

using namespace rx;

void Receiver::Impl::decodeNarrow(double halfWidthHz, double tuningHz)
{
    Incoming &in = *incoming;
    // A Blackman-windowed sinc at the track's rate, as wide again for its transition.
    const double transition = std::max(200.0, 0.75 * halfWidthHz);
    const int half = int(std::ceil(5.5 * track.rate / transition / 2.0));
    std::vector<float> taps(size_t(2 * half + 1));
    {
        const double wc = 2.0 * halfWidthHz / track.rate;
        const int n = 2 * half + 1;
        double sum = 0.0;
        for (int i = 0; i < n; ++i) {
            const double x = i - half;
            const double sinc = x == 0 ? wc : std::sin(Pi * wc * x) / (Pi * x);
            const double w =
                0.42 + 0.5 * std::cos(2 * Pi * x / (n - 1)) + 0.08 * std::cos(4 * Pi * x / (n - 1));
            taps[size_t(i)] = float(sinc * w);
            sum += sinc * w;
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
        const double w = -2 * Pi * tuningHz / track.rate;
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
    // The noise's share of a product on the narrow track, from the sync pulses' middles.
    const Timing &tm = in.timing;
    const double scale = in.line.b / tm.scan;
    double m2 = 0.0, m4 = 0.0, n = 0.0;
    for (const Point &p : in.syncs) {
        if (std::abs(p.t - in.line.at(p.k)) > lineTolerance())
            continue;
        const double a = p.t - 0.8 * tm.sync * scale, b = p.t - 0.2 * tm.sync * scale;
        for (auto m = qint64(std::ceil(a)); m < qint64(b) && m < narrow.end(); ++m) {
            if (m < narrow.base)
                continue;
            const Complex &v = narrow.at(m);
            const double power = double(v.re) * v.re + double(v.im) * v.im;
            m2 += power;
            m4 += power * power;
            n += 1.0;
        }
    }
    const double bias = n > 100 ? noisePower(m2 / n, m4 / n) * narrow.rho1 : 0.0;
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
                const double hz = narrow.pixelHz(a, a + pixel, bias);
                levels[size_t(c * PictureWidth + x)] =
                    float((hz - BlackHz) * 255.0 / (WhiteHz - BlackHz));
            }
        }
    }
}

} // namespace sstv
