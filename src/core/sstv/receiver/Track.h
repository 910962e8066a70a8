#pragma once

#include "core/sstv/receiver/Angle.h"
#include "core/sstv/receiver/Demodulator.h"
#include "core/sstv/receiver/Quality.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace sstv::rx {

// The demodulated sound kept: the complex track, its neighbouring samples' products summed, and
// the noise's share of a product as it was measured along the way, from base on.
//
// Noise pulls a frequency measured this way towards the middle of the band: the products of
// neighbouring samples hold, besides the signal's, the noise's own correlation (its power times
// rho1). That part is taken off every sum before its angle is read, with the noise power
// measured from the track itself: a constant-envelope signal in noise shows both in the second
// and fourth moments of its samples.
struct Track
{
    double rate = 8000.0;
    int smooth = 3;            // the smoothed frequency's half window, in track samples
    double rho1 = 0.0;         // the noise's correlation between neighbouring samples
    double m2 = 0.0, m4 = 0.0; // the moments' running means
    double bias = 0.0;         // the noise's share of a product now: its power times rho1
    qint64 base = 0;           // the track index of z[0]
    std::vector<Complex> z;
    // The running noise share as it was at track index base + i, for every sample whose smoothing
    // window (smooth samples either side) has arrived.
    std::vector<float> biasAt;
    // The products summed: sumRe[i], sumIm[i] over the products of base + 1 .. base + i, which
    // span the track's time [base, base + i).
    std::vector<double> sumRe{0.0}, sumIm{0.0};

    qint64 end() const { return base + qint64(z.size()); }
    // The end of the samples whose smoothed frequency can be read.
    qint64 hzEnd() const { return base + qint64(biasAt.size()); }

    const Complex &at(qint64 m) const { return z[size_t(m - base)]; }

    static Complex product(const Complex &a, const Complex &b) // a * conj(b)
    {
        return {a.re * b.re + a.im * b.im, a.im * b.re - a.re * b.im};
    }

    double hzOf(double re, double im) const { return CenterHz + angleOf(re, im) * rate / (2 * Pi); }

    // Room for samples more than the track holds now, so that it does not grow piece by piece
    // through a picture.
    void reserveFor(qint64 samples)
    {
        const auto size = size_t(end() - base + std::max<qint64>(0, samples));
        z.reserve(size);
        biasAt.reserve(size);
        sumRe.reserve(size + 1);
        sumIm.reserve(size + 1);
    }

    // The products summed and the noise measured for every track sample that has arrived.
    void extend()
    {
        for (qint64 j = base + qint64(sumRe.size()); j < end(); ++j) {
            const Complex p = product(at(j), at(j - 1));
            sumRe.push_back(sumRe.back() + p.re);
            sumIm.push_back(sumIm.back() + p.im);
        }
        const qint64 first = std::max(hzEnd(), base + smooth);
        const double alpha = 1.0 / (0.2 * rate);
        for (qint64 m = first; m + smooth < end(); ++m) {
            const Complex &v = at(m + smooth);
            const double power = double(v.re) * v.re + double(v.im) * v.im;
            m2 += alpha * (power - m2);
            m4 += alpha * (power * power - m4);
            if ((m & 31) == 0)
                bias = noisePower(m2, m4) * rho1;
            // The first samples have no full window: they take the first full one's measure.
            if (biasAt.size() < size_t(m - base))
                biasAt.resize(size_t(m - base), float(bias));
            biasAt.push_back(float(bias));
        }
    }

    // The frequency over the 2 * smooth samples around m (the first full window's for the first
    // samples), with the noise's share as it was measured there.
    double smoothHz(qint64 m) const
    {
        m = std::max(m, base + smooth);
        return meanHz(double(m - smooth), double(m + smooth), biasNear(double(m)));
    }

    // The products summed over the track's time [base, x), fractions of a sample included.
    std::pair<double, double> productSum(double x) const
    {
        const double rel = std::clamp(x - double(base), 0.0, double(sumRe.size() - 1));
        const auto i = size_t(rel);
        double re = sumRe[i], im = sumIm[i];
        if (i + 1 < sumRe.size()) {
            const double f = rel - double(i);
            re += f * (sumRe[i + 1] - sumRe[i]);
            im += f * (sumIm[i + 1] - sumIm[i]);
        }
        return {re, im};
    }
    // The mean frequency over [a, b): the angle of the products summed over it, the noise's
    // share (as measured now) taken off. Averaging products rather than angles keeps a weak
    // signal's mean where it is.
    double meanHz(double a, double b, double noiseBias) const
    {
        const auto [ra, ia] = productSum(a);
        const auto [rb, ib] = productSum(b);
        return hzOf(rb - ra - (b - a) * noiseBias, ib - ia);
    }
    // The noise's share as the running measure had it at x.
    double biasNear(double x) const
    {
        if (biasAt.empty())
            return bias;
        return biasAt[size_t(std::clamp(x - double(base), 0.0, double(biasAt.size() - 1)))];
    }
    // With the noise as it was measured there.
    double meanHz(double a, double b) const { return meanHz(a, b, biasNear((a + b) / 2.0)); }

    // The mean frequency over [a, b) from the track itself: the angle of the products summed,
    // each weighted by its share of the span.
    double pixelHz(double a, double b, double noiseBias) const
    {
        a = std::max(a, double(base + 1) - 1.0);
        b = std::min(b, double(end() - 1));
        if (b <= a)
            return CenterHz;
        double re = -noiseBias * (b - a), im = 0.0;
        // Product j spans [j - 1, j).
        const auto first = qint64(std::floor(a)) + 1;
        const auto last = qint64(std::ceil(b));
        for (qint64 j = std::max(first, base + 1); j <= last && j < end(); ++j) {
            const double lo = std::max(a, double(j - 1));
            const double hi = std::min(b, double(j));
            const double w = hi - lo;
            if (w <= 0.0)
                continue;
            const Complex p = product(at(j), at(j - 1));
            re += w * p.re;
            im += w * p.im;
        }
        return hzOf(re, im);
    }

    // Drops everything before m.
    void trimBefore(qint64 m)
    {
        m = std::min(m, hzEnd());
        if (m <= base)
            return;
        const auto drop = size_t(m - base);
        z.erase(z.begin(), z.begin() + qsizetype(drop));
        biasAt.erase(biasAt.begin(), biasAt.begin() + qsizetype(drop));
        for (std::vector<double> *sums : {&sumRe, &sumIm}) {
            const double offset = (*sums)[drop];
            sums->erase(sums->begin(), sums->begin() + qsizetype(drop));
            for (double &v : *sums)
                v -= offset;
        }
        base = m;
    }
};

} // namespace sstv::rx
