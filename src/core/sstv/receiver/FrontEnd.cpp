#include "core/sstv/receiver/FrontEnd.h"

#include "core/sstv/receiver/LowPass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace sstv::rx {

namespace {

constexpr double Pi = std::numbers::pi;

} // namespace

FrontEnd::Band FrontEnd::standard(int rate)
{
    return {1700.0, 2000.0, 900.0, std::max(1, int(std::lround(rate / 8000.0)))};
}

FrontEnd::Band FrontEnd::wide(int rate)
{
    constexpr double Low = 200.0;
    constexpr double Transition = 1300.0; // the image of 1100 Hz lies 1100 + Low below the band
    const int decimation = std::max(1, int(std::lround(rate / 15000.0)));
    const double track = double(rate) / decimation;
    const double half = std::min({3400.0, (track - Transition) / 2.0, (rate / 2.0 - Low) / 2.0});
    return {Low + half, half, Transition, decimation};
}

FrontEnd::FrontEnd(int rate, Band band) : m_rate(std::max(1, rate)), m_band(band)
{
    m_band.decimation = std::max(1, m_band.decimation);
    m_half = lowPassHalf(m_rate, m_band.transitionHz);
    m_taps = lowPassTaps(m_half, m_band.halfWidthHz / m_rate);
    // Input index i sits at m_re[i - m_bufStart]; the first outputs see zeros before the sound.
    m_bufStart = -m_half;
    // DotSlack samples after the last, always: zeros at first.
    m_re.assign(size_t(m_half) + DotSlack, 0.0f);
    m_im.assign(size_t(m_half) + DotSlack, 0.0f);
}

double FrontEnd::lagCorrelation() const
{
    double same = 0.0, next = 0.0;
    const auto step = size_t(m_band.decimation);
    for (size_t i = 0; i < m_taps.size(); ++i) {
        same += double(m_taps[i]) * m_taps[i];
        if (i + step < m_taps.size())
            next += double(m_taps[i]) * m_taps[i + step];
    }
    return next / same;
}

template <class Sample> void FrontEnd::take(const Sample *x, qint64 n, float scale)
{
    if (n <= 0)
        return;
    const size_t at = m_re.size() - DotSlack; // the new samples over the slack, and slack after
    m_re.resize(at + size_t(n) + DotSlack);
    m_im.resize(at + size_t(n) + DotSlack);
    float *outRe = m_re.data() + at;
    float *outIm = m_im.data() + at;
    // The oscillator in locals through the block, so that it stays in registers.
    double oscRe = m_oscRe, oscIm = m_oscIm, stepRe = m_stepRe, stepIm = m_stepIm;
    qint64 inputs = m_inputs;
    for (qint64 i = 0; i < n; ++i) {
        if ((inputs & 4095) == 0) {
            // The oscillator set anew from the exact phase now and then, so that rounding does
            // not pile up.
            const double cycles = std::fmod(double(inputs) * m_band.centreHz / m_rate, 1.0);
            oscRe = std::cos(-2 * Pi * cycles);
            oscIm = std::sin(-2 * Pi * cycles);
            stepRe = std::cos(-2 * Pi * m_band.centreHz / m_rate);
            stepIm = std::sin(-2 * Pi * m_band.centreHz / m_rate);
        }
        const double v = sampleValue(x[i], scale);
        outRe[i] = float(v * oscRe);
        outIm[i] = float(v * oscIm);
        const double re = oscRe * stepRe - oscIm * stepIm;
        oscIm = oscRe * stepIm + oscIm * stepRe;
        oscRe = re;
        ++inputs;
    }
    m_oscRe = oscRe;
    m_oscIm = oscIm;
    m_stepRe = stepRe;
    m_stepIm = stepIm;
    m_inputs = inputs;
}

void FrontEnd::push(const qint16 *x, qint64 n, float scale, std::vector<TrackSample> &out)
{
    take(x, n, scale);
    produce(out);
}

void FrontEnd::push(const float *x, qint64 n, float scale, std::vector<TrackSample> &out)
{
    take(x, n, scale);
    produce(out);
}

void FrontEnd::flush(std::vector<TrackSample> &out)
{
    const qint64 end = m_inputs;
    // Silence after the sound: the slack is zeros, the same zeros follow it.
    m_re.insert(m_re.end(), size_t(m_half), 0.0f);
    m_im.insert(m_im.end(), size_t(m_half), 0.0f);
    m_inputs += m_half;
    produce(out, end);
}

ZIMVEL_RECEIVER_SIMD void FrontEnd::produce(std::vector<TrackSample> &out, qint64 limit)
{
    const int n = 2 * m_half + 1;
    const qint64 d = m_band.decimation;
    while (m_next * d + m_half < m_inputs && (limit < 0 || m_next * d < limit)) {
        const qint64 first = m_next * d - m_half - m_bufStart;
        TrackSample s;
        dot(m_taps.data(), m_re.data() + first, m_im.data() + first, n, s.re, s.im);
        out.push_back(s);
        ++m_next;
    }
    const qint64 keep = m_next * d - m_half; // the first input still needed
    if (keep - m_bufStart > 65536) {
        const auto drop = size_t(keep - m_bufStart);
        m_re.erase(m_re.begin(), m_re.begin() + qsizetype(drop));
        m_im.erase(m_im.begin(), m_im.begin() + qsizetype(drop));
        m_bufStart = keep;
    }
}

} // namespace sstv::rx
