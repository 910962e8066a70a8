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
// cutoff (a fraction of the rate: 0.5 is the Nyquist frequency) and summing to 1; followed by
// zeros to a whole number of eights, so that dot reads its last taps as a whole vector too.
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
    std::vector<float> out(static_cast<size_t>((n + 7) / 8 * 8), 0.0f);
    for (int i = 0; i < n; ++i)
        out[size_t(i)] = float(float(taps[size_t(i)]) / sum);
    return out;
}

// Eight sums side by side, one vector of eight: the additions of one tap after another do not
// wait on each other, and the compiler lays them over the processor's vector registers (two of
// four floats each, or one of eight where the caller is built for AVX2: ZIMVEL_RECEIVER_SIMD).
// The eight sums are added in the same order either way, so both give the same bits.
using Eight = float __attribute__((vector_size(32)));

// A filter's input buffer keeps this many samples readable after its last one (DotSlack), so
// that dot reads whole vectors to the end of the padded taps; what lies there meets the taps'
// zeros.
constexpr size_t DotSlack = 8;

// The sum of taps[i] * x[i] over i < n; taps as lowPassTaps makes them (padded), x readable to
// the padding's end.
inline float dot(const float *taps, const float *x, int n)
{
    Eight s{};
    for (int i = 0; i < n; i += 8) {
        Eight t, v;
        std::memcpy(&t, taps + i, sizeof t);
        std::memcpy(&v, x + i, sizeof v);
        s += t * v;
    }
    return ((s[0] + s[4]) + (s[1] + s[5])) + ((s[2] + s[6]) + (s[3] + s[7]));
}

// The same over two rows at once (a complex track's real and imaginary parts).
inline void dot(const float *taps, const float *re, const float *im, int n, float &outRe,
                float &outIm)
{
    Eight r{}, m{};
    for (int i = 0; i < n; i += 8) {
        Eight t, a, b;
        std::memcpy(&t, taps + i, sizeof t);
        std::memcpy(&a, re + i, sizeof a);
        std::memcpy(&b, im + i, sizeof b);
        r += t * a;
        m += t * b;
    }
    outRe = ((r[0] + r[4]) + (r[1] + r[5])) + ((r[2] + r[6]) + (r[3] + r[7]));
    outIm = ((m[0] + m[4]) + (m[1] + m[5])) + ((m[2] + m[6]) + (m[3] + m[7]));
}

// A function built twice, for processors with AVX2 and for the others, the one to run chosen
// when the program starts: the filters' eight sums in one register. No FMA (a separate
// extension), so both versions round alike.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define ZIMVEL_RECEIVER_SIMD __attribute__((target_clones("avx2", "default")))
#else
#define ZIMVEL_RECEIVER_SIMD
#endif

} // namespace sstv::rx
