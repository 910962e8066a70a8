#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace sstv::rx {

// A sample as the receiver takes it: what is not a number (NaN, infinity) is silence, and what
// lies far beyond full scale is clipped there, so that nothing the filters and the sums make from
// it can overflow.
constexpr double SampleLimit = 1.0e6;

template <class Sample> inline double sampleValue(Sample s, float scale)
{
    const double v = double(s) * double(scale);
    if (!std::isfinite(v))
        return 0.0;
    return std::clamp(v, -SampleLimit, SampleLimit);
}

// How far either side of its centre a low-pass reaches, in samples, to go from passing to
// stopping within transitionHz (a Blackman window's 5.5 / length).
inline int lowPassHalf(int rate, double transitionHz)
{
    return int(std::ceil(5.5 * rate / transitionHz / 2.0));
}

// A Blackman-windowed sinc of 2 * half + 1 taps, symmetric (it delays nothing), cutting at
// cutoff (a fraction of the rate: 0.5 is the Nyquist frequency) and summing to 1.
inline std::vector<float> lowPassTaps(int half, double cutoff)
{
    constexpr double Pi = std::numbers::pi;
    const int n = 2 * half + 1;
    const double wc = 2.0 * cutoff;
    std::vector<double> taps(static_cast<size_t>(n));
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double x = i - half;
        const double sinc = x == 0 ? wc : std::sin(Pi * wc * x) / (Pi * x);
        const double w = n == 1 ? 1.0
                                : 0.42 + 0.5 * std::cos(2 * Pi * x / (n - 1)) +
                                      0.08 * std::cos(4 * Pi * x / (n - 1));
        taps[size_t(i)] = sinc * w;
        sum += sinc * w;
    }
    std::vector<float> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        out[size_t(i)] = float(float(taps[size_t(i)]) / sum);
    return out;
}

// Eight sums side by side, as two vectors of four: the additions of one tap after another do
// not wait on each other, and the compiler lays them over the processor's vector registers.
using Four = float __attribute__((vector_size(16)));

inline Four loadFour(const float *p)
{
    Four v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline float sumFour(Four s)
{
    return (s[0] + s[1]) + (s[2] + s[3]);
}

inline float dot(const float *taps, const float *x, int n)
{
    Four a{}, b{};
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        a += loadFour(taps + i) * loadFour(x + i);
        b += loadFour(taps + i + 4) * loadFour(x + i + 4);
    }
    float rest = 0.0f;
    for (; i < n; ++i)
        rest += taps[i] * x[i];
    return rest + sumFour(a + b);
}

// The same taps over two rows at once (a complex track's real and imaginary parts).
inline void dot(const float *taps, const float *re, const float *im, int n, float &outRe,
                float &outIm)
{
    Four r0{}, r1{}, i0{}, i1{};
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const Four t0 = loadFour(taps + i), t1 = loadFour(taps + i + 4);
        r0 += t0 * loadFour(re + i);
        r1 += t1 * loadFour(re + i + 4);
        i0 += t0 * loadFour(im + i);
        i1 += t1 * loadFour(im + i + 4);
    }
    float r = 0.0f, m = 0.0f;
    for (; i < n; ++i) {
        r += taps[i] * re[i];
        m += taps[i] * im[i];
    }
    outRe = r + sumFour(r0 + r1);
    outIm = m + sumFour(i0 + i1);
}

} // namespace sstv::rx
