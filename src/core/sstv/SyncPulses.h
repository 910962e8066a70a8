#pragma once

#include <QtGlobal>

#include <array>
#include <complex>
#include <vector>

namespace sstv {

// Counts the SSTV sync pulses in one channel of sound, to tell the channel that carries a picture
// from one that carries noise, hum, speech or a steady tone, whatever their power.
//
// A pulse is a short run of 1200 Hz: the tone's share of the channel's power (above 300 Hz, so
// mains hum weighs nothing) measured over 5 ms windows every half millisecond, above 60% for at
// most 25 ms. It counts when its distance from the pulse before is one, two or three scan periods
// of one of the modes (a pulse lost in noise between). A picture gives one a scan, two a second;
// white noise gives about one in a hundred hours, a steady tone none.
class SyncPulses
{
public:
    explicit SyncPulses(int sampleRate);

    // count frames of an interleaved block; the channel's samples lie stride apart.
    void push(const float *samples, qint64 count, int stride = 1);
    // The pulses so far that lie a scan period after the one before.
    int count() const { return m_count; }

private:
    void endHop();

    int m_rate;
    int m_hopSamples; // half a millisecond
    std::complex<double> m_phase{1.0, 0.0};
    std::complex<double> m_step;
    double m_highPassGain;
    double m_lastIn = 0.0;
    double m_lastOut = 0.0;
    // The sums of the hops in the window, oldest overwritten.
    static constexpr int HopsPerWindow = 10;
    std::array<std::complex<double>, HopsPerWindow> m_toneSums{};
    std::array<double, HopsPerWindow> m_powerSums{};
    std::complex<double> m_tone{};
    double m_power = 0.0;
    int m_inHop = 0;
    qint64 m_hop = 0;
    qint64 m_pulseStart = -1;  // the hop a pulse began at, -1 outside one
    double m_lastPulse = -1.0; // the centre of the last pulse, in seconds
    int m_count = 0;
};

// The channel of a recording that carries the SSTV signal: the one with the most sync pulses;
// when no channel shows any, the busiest (the most change from sample to sample: a silent or
// hum-only channel changes little).
int signalChannel(const std::vector<int> &pulses, const std::vector<double> &change);

} // namespace sstv
