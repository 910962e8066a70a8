#include "core/sstv/receiver/FirstStage.h"

#include "core/sstv/receiver/LowPass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace sstv::rx {

namespace {

constexpr int LowestOutputRate = 14000;
constexpr double TransitionHz = 2000.0; // from flat to stopped, about the new rate's half

} // namespace

int FirstStage::factorFor(int rate)
{
    for (int factor = rate / LowestOutputRate; factor > 1; --factor) {
        if (rate % factor == 0)
            return factor;
    }
    return 1;
}

FirstStage::FirstStage(int rate) : m_rate(std::max(1, rate)), m_factor(factorFor(m_rate))
{
    if (m_factor == 1)
        return;
    m_half = lowPassHalf(m_rate, TransitionHz);
    m_taps = lowPassTaps(m_half, 0.5 * outputRate() / m_rate); // the cutoff, half the new rate
    // The first outputs see zeros before the sound.
    m_bufStart = -m_half;
    m_in.assign(size_t(m_half) + DotSlack, 0.0f); // DotSlack samples after the last, always
}

void FirstStage::push(const float *x, qint64 n, std::vector<float> &out)
{
    if (m_factor == 1) {
        out.insert(out.end(), x, x + n);
        return;
    }
    n = std::max<qint64>(n, 0);
    const size_t at = m_in.size() - DotSlack; // the new samples over the slack, and slack after
    m_in.resize(at + size_t(n) + DotSlack);
    std::copy(x, x + n, m_in.begin() + qsizetype(at));
    m_inputs += n;
    produce(out);
}

void FirstStage::flush(std::vector<float> &out)
{
    if (m_factor == 1)
        return;
    const qint64 end = m_inputs;
    m_in.insert(m_in.end(), size_t(m_half), 0.0f); // the slack is zeros: silence after the sound
    m_inputs += m_half;
    produce(out, end);
}

ZIMVEL_RECEIVER_SIMD void FirstStage::produce(std::vector<float> &out, qint64 limit)
{
    const int n = 2 * m_half + 1;
    const qint64 d = m_factor;
    while (m_next * d + m_half < m_inputs && (limit < 0 || m_next * d < limit)) {
        const qint64 first = m_next * d - m_half - m_bufStart;
        out.push_back(dot(m_taps.data(), m_in.data() + first, n));
        ++m_next;
    }
    const qint64 keep = m_next * d - m_half; // the first input still needed
    if (keep - m_bufStart > 65536) {
        m_in.erase(m_in.begin(), m_in.begin() + qsizetype(keep - m_bufStart));
        m_bufStart = keep;
    }
}

} // namespace sstv::rx
