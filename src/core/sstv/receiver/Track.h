#pragma once

#include "core/sstv/receiver/Angle.h"
#include "core/sstv/receiver/Demodulator.h"
#include "core/sstv/receiver/Prefault.h"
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

    // The running noise share is measured anew at every track index divisible by BiasBlock, so
    // every block of that many samples shares one value: biasBlocks[i] is block
    // base / BiasBlock + i's, for the samples base .. base + measured - 1, those whose smoothing
    // window (smooth samples either side) has arrived.
    static constexpr qint64 BiasBlock = 32;
    std::vector<float> biasBlocks;
    qint64 measured = 0;

    // The products summed: sum i is over the products of base + 1 .. base + i, which span the
    // track's time [base, base + i). Kept as a double every SumBlock sums and each sum's
    // distance from it in floats (what a block of products adds stays small against the sums'
    // own size, which a float could not carry over a picture): half the memory of doubles.
    static constexpr size_t SumBlock = 64;
    struct SumBase
    {
        double re = 0.0, im = 0.0;
    };
    std::vector<SumBase> sumBases{SumBase{}};
    std::vector<Complex> sumOffsets{Complex{}};
    double lastSumRe = 0.0, lastSumIm = 0.0; // the newest sum, exactly

    qint64 end() const { return base + qint64(z.size()); }
    // The end of the samples whose smoothed frequency can be read.
    qint64 hzEnd() const { return base + measured; }

    size_t sumCount() const { return sumOffsets.size(); }
    double sumRe(size_t i) const { return sumBases[i / SumBlock].re + double(sumOffsets[i].re); }
    double sumIm(size_t i) const { return sumBases[i / SumBlock].im + double(sumOffsets[i].im); }
    void appendSum(double re, double im)
    {
        if (sumOffsets.size() % SumBlock == 0)
            sumBases.push_back({re, im});
        const SumBase &b = sumBases.back();
        sumOffsets.push_back({float(re - b.re), float(im - b.im)});
        lastSumRe = re;
        lastSumIm = im;
    }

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
        reserveMade(z, size);
        biasBlocks.reserve(size / size_t(BiasBlock) + 2);
        reserveMade(sumOffsets, size + 1);
        sumBases.reserve((size + 1) / SumBlock + 2);
    }

    // The products summed and the noise measured for every track sample that has arrived.
    void extend()
    {
        for (qint64 j = base + qint64(sumCount()); j < end(); ++j) {
            const Complex p = product(at(j), at(j - 1));
            appendSum(lastSumRe + p.re, lastSumIm + p.im);
        }
        const qint64 first = std::max(hzEnd(), base + smooth);
        const double alpha = 1.0 / (0.2 * rate);
        for (qint64 m = first; m + smooth < end(); ++m) {
            const Complex &v = at(m + smooth);
            const double power = double(v.re) * v.re + double(v.im) * v.im;
            m2 += alpha * (power - m2);
            m4 += alpha * (power * power - m4);
            if (m % BiasBlock == 0)
                bias = noisePower(m2, m4) * rho1;
            // The first samples have no full window: they take the first full one's measure.
            const auto block = size_t(m / BiasBlock - base / BiasBlock);
            if (block >= biasBlocks.size())
                biasBlocks.resize(block + 1, float(bias));
            measured = m - base + 1;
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
        const double rel = std::clamp(x - double(base), 0.0, double(sumCount() - 1));
        const auto i = size_t(rel);
        double re = sumRe(i), im = sumIm(i);
        if (i + 1 < sumCount()) {
            const double f = rel - double(i);
            re += f * (sumRe(i + 1) - re);
            im += f * (sumIm(i + 1) - im);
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
        if (measured <= 0)
            return bias;
        const auto i = qint64(std::clamp(x - double(base), 0.0, double(measured - 1)));
        return biasBlocks[size_t((base + i) / BiasBlock - base / BiasBlock)];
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
        const auto dropBlocks = size_t(m / BiasBlock - base / BiasBlock);
        biasBlocks.erase(biasBlocks.begin(), biasBlocks.begin() + qsizetype(dropBlocks));
        measured -= qint64(drop);
        // The sums from the new base on, laid out in blocks from it again.
        std::vector<std::pair<double, double>> kept;
        kept.reserve(sumCount() - drop);
        const double offsetRe = sumRe(drop), offsetIm = sumIm(drop);
        for (size_t i = drop; i < sumCount(); ++i)
            kept.emplace_back(sumRe(i) - offsetRe, sumIm(i) - offsetIm);
        sumBases.clear();
        sumOffsets.clear();
        for (const auto &[re, im] : kept)
            appendSum(re, im);
        base = m;
    }
};

} // namespace sstv::rx
