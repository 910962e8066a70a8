#include "core/sstv/SyncPulses.h"

#include "core/sstv/SstvMode.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sstv {

namespace {

// A 5 ms window holds a whole Pasokon 3 sync (5.2 ms) and tells 1200 Hz from the 1100 and 1300 Hz
// of the VIS bits (40% of a pure tone's share) and the 1500 Hz of black (5%).
constexpr double HopSeconds = 0.0005;
constexpr double PulseShare = 0.6;
// A PD sync lasts 20 ms; the VIS's 30 ms start and stop bits are longer than a sync.
constexpr double LongestPulseSeconds = 0.025;
// A scan period measured between two pulses: the sound card's clock may be off by a few parts
// in a thousand, and the pulse's centre lies within a hop.
constexpr double PeriodSlackSeconds = 0.002;
constexpr double PeriodSlackShare = 0.004;
constexpr int MostPeriodsBetween = 3;
// Hum and rumble below this do not count in the channel's power.
constexpr double HighPassHz = 300.0;

bool isScanPeriodApart(double seconds)
{
    for (const Mode &mode : modes) {
        const double period = double(mode.scanTicks()) / double(mode.tickRate);
        for (int k = 1; k <= MostPeriodsBetween; ++k) {
            if (std::abs(seconds - k * period) <=
                PeriodSlackSeconds + PeriodSlackShare * k * period)
                return true;
        }
    }
    return false;
}

} // namespace

SyncPulses::SyncPulses(int sampleRate)
    : m_rate(std::max(1, sampleRate)),
      m_hopSamples(std::max(1, int(std::lround(HopSeconds * m_rate)))),
      m_step(std::polar(1.0, -2.0 * std::numbers::pi * SyncHz / m_rate)),
      m_highPassGain(1.0 / (1.0 + 2.0 * std::numbers::pi * HighPassHz / m_rate))
{
}

void SyncPulses::push(const float *samples, qint64 count, int stride)
{
    for (qint64 i = 0; i < count; ++i) {
        double in = double(samples[i * stride]);
        if (!std::isfinite(in))
            in = 0.0;
        in = std::clamp(in, -16.0, 16.0);
        const double out = m_highPassGain * (m_lastOut + in - m_lastIn);
        m_lastIn = in;
        m_lastOut = out;
        m_tone += out * m_phase;
        m_power += out * out;
        m_phase *= m_step;
        if (++m_inHop == m_hopSamples)
            endHop();
    }
}

void SyncPulses::endHop()
{
    const int slot = int(m_hop % HopsPerWindow);
    m_toneSums[size_t(slot)] = m_tone;
    m_powerSums[size_t(slot)] = m_power;
    m_tone = {};
    m_power = 0.0;
    m_inHop = 0;
    m_phase /= std::abs(m_phase); // keeps the oscillator on the unit circle
    ++m_hop;
    if (m_hop < HopsPerWindow)
        return;
    std::complex<double> tone{};
    double power = 0.0;
    for (int k = 0; k < HopsPerWindow; ++k) {
        tone += m_toneSums[size_t(k)];
        power += m_powerSums[size_t(k)];
    }
    // A pure 1200 Hz tone filling the window has a share of 1.
    const double samples = double(HopsPerWindow) * m_hopSamples;
    const double share = power > 1e-12 ? 2.0 * std::norm(tone) / (samples * power) : 0.0;
    const bool sync = share > PulseShare;
    if (sync && m_pulseStart < 0) {
        m_pulseStart = m_hop;
    } else if (!sync && m_pulseStart >= 0) {
        const double seconds = double(m_hop - m_pulseStart) * m_hopSamples / m_rate;
        // The window ends at the hop: its centre lies half a window earlier.
        const double centre =
            (double(m_hop + m_pulseStart) / 2.0 - HopsPerWindow / 2.0) * m_hopSamples / m_rate;
        m_pulseStart = -1;
        if (seconds <= LongestPulseSeconds) {
            if (m_lastPulse >= 0.0 && isScanPeriodApart(centre - m_lastPulse))
                ++m_count;
            m_lastPulse = centre;
        }
    }
}

int signalChannel(const std::vector<int> &pulses, const std::vector<double> &change)
{
    if (!pulses.empty()) {
        const auto most = std::max_element(pulses.begin(), pulses.end());
        if (*most > 0)
            return int(most - pulses.begin());
    }
    if (change.empty())
        return 0;
    return int(std::max_element(change.begin(), change.end()) - change.begin());
}

} // namespace sstv
