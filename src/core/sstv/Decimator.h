#pragma once

#include <QtGlobal>

#include <vector>

namespace sstv {

// Lowers a sound's rate by a whole factor: a low-pass filter (a Blackman-windowed sinc, flat to
// 40% of the new rate, its symmetric taps delaying nothing but their half length) keeps what lies
// above the new rate's half from folding into the signal, then one sample in factor is kept.
class Decimator
{
public:
    // The smallest whole factor that divides rate evenly and brings it to highest or below
    // without going under lowest (192000 Hz to 48000 by 4, 88200 Hz to 44100 by 2); 1 when none.
    static int factorFor(int rate, int highest, int lowest);

    explicit Decimator(int factor);

    // The samples in, the samples kept written over their start; returns how many were kept.
    qint64 run(float *samples, qint64 count);

private:
    int m_factor;
    std::vector<float> m_taps;
    std::vector<float> m_history; // the last taps samples, oldest at m_at
    qint64 m_at = 0;
    int m_phase = 0;
};

} // namespace sstv
