/*
 * Picks a whole decimation factor, then filters and thins float samples in place. The constructor
 * builds normalized low-pass taps once. run keeps its ring of recent samples and its phase between
 * calls, so a sound can be fed in pieces of any size.
 */
#include "core/sstv/Decimator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sstv {

int Decimator::factorFor(int rate, int highest, int lowest)
{
    // Factors are tried upward while rate / factor stays at or above lowest. For 96000 with
    // highest 48000, factor 1 fails and 2 gives 48000. A lowest of 0 or below skips the loop.
    for (int factor = 1; lowest > 0 && factor <= rate / lowest; ++factor) {
        if (rate % factor == 0 && rate / factor <= highest)
            return factor;
    }
    return 1;
}

Decimator::Decimator(int factor) : m_factor(std::max(1, factor))
{
    if (m_factor == 1)
        return;
    // For example, factor 4 gives 65 taps and a cutoff of 0.1 of the input rate.
    const int taps = 16 * m_factor + 1;
    const double cutoff = 0.4 / m_factor; // of the input rate
    const double middle = (taps - 1) / 2.0;
    double sum = 0.0;
    for (int k = 0; k < taps; ++k) {
        const double x = k - middle;
        const double sinc =
            x == 0.0 ? 2.0 * cutoff
                     : std::sin(2.0 * std::numbers::pi * cutoff * x) / (std::numbers::pi * x);
        const double window = 0.42 - 0.5 * std::cos(2.0 * std::numbers::pi * k / (taps - 1)) +
                              0.08 * std::cos(4.0 * std::numbers::pi * k / (taps - 1));
        m_taps.push_back(float(sinc * window));
        sum += sinc * window;
    }
    for (float &tap : m_taps)
        tap = float(tap / sum); // a gain of 1 for what passes
    m_history.assign(m_taps.size(), 0.0f);
}

qint64 Decimator::run(float *samples, qint64 count)
{
    if (m_factor == 1)
        return count;
    qint64 kept = 0;
    const auto taps = qint64(m_taps.size());
    for (qint64 i = 0; i < count; ++i) {
        m_history[size_t(m_at)] = samples[i];
        m_at = (m_at + 1) % taps;
        // Only every factor-th input yields an output, summed over the whole history from the
        // oldest sample.
        if (++m_phase < m_factor)
            continue;
        m_phase = 0;
        double out = 0.0;
        for (qint64 k = 0; k < taps; ++k)
            out += double(m_taps[size_t(k)]) * m_history[size_t((m_at + k) % taps)];
        samples[kept++] = float(out);
    }
    return kept;
}

} // namespace sstv
