#pragma once

#include <QtGlobal>

#include <vector>

namespace sstv::rx {

// The sound's rate lowered by a whole factor before the front ends, when it is high: 48 kHz to
// 16 kHz, 44.1 kHz to 14.7 kHz. SSTV and what a clean picture's edges spread lie below 7 kHz,
// and both front ends then filter a third of the samples. A low-pass (a Blackman-windowed sinc,
// symmetric, so it delays nothing) flat to 7 kHz (6.35 kHz at 14.7 kHz) keeps what would fold
// into that band out of it, then one sample in factor is kept: sample m out is the instant
// m * factor / rate. What it makes does not depend on how the sound is cut into pushes.
class FirstStage
{
public:
    // The largest factor that divides rate and leaves at least 14000 Hz (1: nothing to lower).
    static int factorFor(int rate);

    explicit FirstStage(int rate);

    int factor() const { return m_factor; }
    int outputRate() const { return m_rate / m_factor; }

    // Sound in (finite, full scale 1.0), the samples kept appended to out.
    void push(const float *x, qint64 n, std::vector<float> &out);
    // The end of the sound: the last samples, made with silence after it.
    void flush(std::vector<float> &out);

private:
    void produce(std::vector<float> &out, qint64 limit = -1);

    int m_rate;
    int m_factor;
    int m_half = 0;
    std::vector<float> m_taps;
    std::vector<float> m_in; // input index i at m_in[i - m_bufStart]
    qint64 m_bufStart = 0;
    qint64 m_inputs = 0;
    qint64 m_next = 0;
};

} // namespace sstv::rx
