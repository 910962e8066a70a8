/*
 * Splits the mean second and fourth moments of complex samples into signal and noise power, and
 * turns summed moments into an SNR clamped to -20..60 dB.
 */
#include "core/sstv/receiver/Quality.h"

#include "core/sstv/receiver/Demodulator.h"

#include <algorithm>
#include <cmath>

namespace sstv::rx {

MomentsSplit splitMoments(double m2, double m4)
{
    // This is S squared: S=1, N=0.5 gives m2=1.5, m4=3.5, d=1.0.
    const double d = 2.0 * m2 * m2 - m4;
    // Written as !(d > 0) so NaN also counts as no signal.
    if (!(d > 0.0))
        return {0.0, std::max(0.0, m2)};
    const double signal = std::sqrt(d);
    return {signal, std::max(0.0, m2 - signal)};
}

double noisePower(double m2, double m4)
{
    return splitMoments(m2, m4).noise;
}

double momentsSnrDb(double m2, double m4, double count)
{
    if (count < 8 || !(m2 > 0.0))
        return -20.0;
    const MomentsSplit p = splitMoments(m2 / count, m4 / count);
    if (p.signal <= 0.0)
        return -20.0;
    if (p.noise <= p.signal * 1e-6)
        return 60.0;
    // Rescales the ratio from NoiseBandwidthHz to a 3 kHz bandwidth.
    return std::clamp(10.0 * std::log10(p.signal / p.noise * NoiseBandwidthHz / 3000.0), -20.0,
                      60.0);
}

} // namespace sstv::rx
