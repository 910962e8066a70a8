#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <vector>

// The receiver's front end.
//
//
// The sound is mixed down by 1700 Hz (the middle of 1100..2300 Hz), low-passed to +-2000 Hz and
// decimated to a track of complex samples near 8000 a second. The frequency between two track
// samples is the angle of z[m] * conj(z[m - 1]); a pixel's frequency is the angle of the sum of
// those products over exactly the pixel's time, so every pixel is read at its true place,
// fractions of a track sample included. A smoothed frequency (a 0.75 ms window centred on the
// sample) finds the VIS and the sync pulses.
//
// Times on the track are in track samples from the start of the sound: track sample m is the
// instant m / trackRate.

namespace sstv::rx {

constexpr double CenterHz = 1700.0;
constexpr double CutoffHz = 2000.0;
constexpr double TransitionHz = 900.0;
constexpr double Pi = 3.14159265358979323846;

// The low-pass filter's equivalent noise bandwidth against the 3 kHz the SNR is given in.
constexpr double NoiseBandwidthHz = 2.0 * CutoffHz;

// A sample as the receiver takes it: what is not a number (NaN, infinity) is silence, and what
// lies far beyond full scale is clipped there, so that nothing the filter and the sums make from
// it can overflow.
constexpr double SampleLimit = 1.0e6;

template <class Sample> inline double sampleValue(Sample s, float scale)
{
    const double v = double(s) * double(scale);
    if (!std::isfinite(v))
        return 0.0;
    return std::clamp(v, -SampleLimit, SampleLimit);
}

struct Complex
{
    float re = 0.0f, im = 0.0f;
};

class Demodulator
{
public:
    explicit Demodulator(int rate)
        : m_rate(rate), m_decim(std::max(1, int(std::lround(rate / 8000.0))))
    {
        m_half = int(std::ceil(5.5 * rate / TransitionHz / 2.0));
        const int n = 2 * m_half + 1;
        m_taps.resize(size_t(n));
        double sum = 0.0;
        const double wc = 2.0 * CutoffHz / rate;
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
        // Input index i sits at m_re[i - m_bufStart]; the filter's first outputs see zeros before
        // the sound.
        m_bufStart = -m_half;
        m_re.assign(size_t(m_half), 0.0f);
        m_im.assign(size_t(m_half), 0.0f);
    }

    double trackRate() const { return double(m_rate) / m_decim; }
    int rate() const { return m_rate; }
    // The correlation of the filtered noise between neighbouring track samples (real: the
    // filter is symmetric about the mixing frequency).
    double lagCorrelation() const
    {
        double same = 0.0, next = 0.0;
        for (size_t i = 0; i < m_taps.size(); ++i) {
            same += double(m_taps[i]) * m_taps[i];
            if (i + size_t(m_decim) < m_taps.size())
                next += double(m_taps[i]) * m_taps[i + size_t(m_decim)];
        }
        return next / same;
    }

    template <class Sample>
    void push(const Sample *x, qint64 n, float scale, std::vector<Complex> &out)
    {
        for (qint64 i = 0; i < n; ++i) {
            if ((m_inputs & 4095) == 0) {
                // The oscillator is set anew from the exact phase now and then, so that
                // rounding does not pile up.
                const double cycles = std::fmod(double(m_inputs) * CenterHz / m_rate, 1.0);
                m_osc = {std::cos(-2 * Pi * cycles), std::sin(-2 * Pi * cycles)};
                m_step = {std::cos(-2 * Pi * CenterHz / m_rate),
                          std::sin(-2 * Pi * CenterHz / m_rate)};
            }
            const double v = sampleValue(x[i], scale);
            m_re.push_back(float(v * m_osc.re));
            m_im.push_back(float(v * m_osc.im));
            m_osc = {m_osc.re * m_step.re - m_osc.im * m_step.im,
                     m_osc.re * m_step.im + m_osc.im * m_step.re};
            ++m_inputs;
        }
        produce(out);
    }

    // The end of the sound: the last outputs are made with silence after it.
    void flush(std::vector<Complex> &out)
    {
        const qint64 end = m_inputs;
        m_re.insert(m_re.end(), size_t(m_half), 0.0f);
        m_im.insert(m_im.end(), size_t(m_half), 0.0f);
        m_inputs += m_half;
        produce(out, end);
    }

private:
    struct Osc
    {
        double re, im;
    };

    void produce(std::vector<Complex> &out, qint64 limit = -1)
    {
        const int n = 2 * m_half + 1;
        const float *taps = m_taps.data();
        while (m_next * m_decim + m_half < m_inputs && (limit < 0 || m_next * m_decim < limit)) {
            const qint64 first = m_next * m_decim - m_half - m_bufStart;
            const float *re = m_re.data() + first;
            const float *im = m_im.data() + first;
            float sr = 0.0f, si = 0.0f;
            for (int i = 0; i < n; ++i) {
                sr += taps[i] * re[i];
                si += taps[i] * im[i];
            }
            out.push_back({sr, si});
            ++m_next;
        }
        const qint64 keep = m_next * m_decim - m_half; // the first input still needed
        if (keep - m_bufStart > 65536) {
            const auto drop = size_t(keep - m_bufStart);
            m_re.erase(m_re.begin(), m_re.begin() + qsizetype(drop));
            m_im.erase(m_im.begin(), m_im.begin() + qsizetype(drop));
            m_bufStart = keep;
        }
    }

    int m_rate;
    int m_decim;
    int m_half = 0;
    std::vector<float> m_taps;
    std::vector<float> m_re, m_im;
    qint64 m_bufStart = 0;
    qint64 m_inputs = 0;
    qint64 m_next = 0;
    Osc m_osc{1.0, 0.0};
    Osc m_step{1.0, 0.0};
};

} // namespace sstv::rx
