#include "core/sstv/receiver/FirstStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace sstv::rx {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr int LowestOutputRate = 14000;
constexpr double TransitionHz = 2000.0; // from flat to stopped, about the new rate's half

using Four = float __attribute__((vector_size(16)));

inline Four load(const float *p)
{
    Four v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Sums side by side, so that the additions do not wait on each other.
inline float dot(const float *taps, const float *x, int n)
{
    Four a{}, b{};
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        a += load(taps + i) * load(x + i);
        b += load(taps + i + 4) * load(x + i + 4);
    }
    float rest = 0.0f;
    for (; i < n; ++i)
        rest += taps[i] * x[i];
    const Four s = a + b;
    return rest + ((s[0] + s[1]) + (s[2] + s[3]));
}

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
    m_half = int(std::ceil(5.5 * m_rate / TransitionHz / 2.0));
    const int n = 2 * m_half + 1;
    const double wc = double(outputRate()) / m_rate; // the cutoff, half the new rate
    double sum = 0.0;
    m_taps.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        const double x = i - m_half;
        const double sinc = x == 0 ? wc : std::sin(Pi * wc * x) / (Pi * x);
        const double w =
            0.42 + 0.5 * std::cos(2 * Pi * x / (n - 1)) + 0.08 * std::cos(4 * Pi * x / (n - 1));
        m_taps[size_t(i)] = float(sinc * w);
        sum += sinc * w;
    }
    for (float &t : m_taps)
        t = float(t / sum);
    // The first outputs see zeros before the sound.
    m_bufStart = -m_half;
    m_in.assign(size_t(m_half), 0.0f);
}

void FirstStage::push(const float *x, qint64 n, std::vector<float> &out)
{
    if (m_factor == 1) {
        out.insert(out.end(), x, x + n);
        return;
    }
    m_in.insert(m_in.end(), x, x + n);
    m_inputs += n;
    produce(out);
}

void FirstStage::flush(std::vector<float> &out)
{
    if (m_factor == 1)
        return;
    const qint64 end = m_inputs;
    m_in.insert(m_in.end(), size_t(m_half), 0.0f);
    m_inputs += m_half;
    produce(out, end);
}

void FirstStage::produce(std::vector<float> &out, qint64 limit)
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
