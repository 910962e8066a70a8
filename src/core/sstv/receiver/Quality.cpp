#include "core/sstv/receiver/Quality.h"

#include "core/sstv/receiver/Demodulator.h"

#include <algorithm>
#include <cmath>

namespace sstv::rx {

double noisePower(double m2, double m4)
{
    const double d = 2.0 * m2 * m2 - m4;
    if (d <= 0.0)
        return m2;
    return std::max(0.0, m2 - std::sqrt(d));
}

double momentsSnrDb(double m2, double m4, double count)
{
    if (count < 8 || m2 <= 0.0)
        return -20.0;
    m2 /= count;
    m4 /= count;
    const double d = 2.0 * m2 * m2 - m4;
    if (d <= 0.0)
        return -20.0;
    const double s = std::sqrt(d);
    const double n = m2 - s;
    if (n <= s * 1e-6)
        return 60.0;
    return std::clamp(10.0 * std::log10(s / n * NoiseBandwidthHz / 3000.0), -20.0, 60.0);
}

} // namespace sstv::rx
