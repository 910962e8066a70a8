#pragma once

#include <QtGlobal>

#include <vector>

namespace sstv::rx {

// One sample of a complex track: the sound mixed down and filtered.
struct TrackSample
{
    float re = 0.0f, im = 0.0f;
};

// The receiver's front end: the sound mixed down by a centre frequency, low-passed to a band
// either side of it (a Blackman-windowed sinc, symmetric, so that it delays nothing) and kept
// one sample in `decimation`: a complex track whose sample m is the instant m * decimation / rate.
// Only the kept samples are filtered, with several sums side by side. What it makes does not
// depend on how the sound is cut into pushes.
class FrontEnd
{
public:
    struct Band
    {
        double centreHz = 1700.0;
        double halfWidthHz = 2000.0; // the low-pass's cutoff, either side of the centre
        double transitionHz = 900.0; // from passing to stopping
        int decimation = 1;
    };

    // The receiver's track, 1100..2300 Hz and what a picture's edges spread: near 8000 samples a
    // second, +-2000 Hz about 1700 Hz.
    static Band standard(int rate);
    // As wide as the rate allows, on the positive frequencies only (from 200 Hz up to 7 kHz or
    // what the rate holds): a clean signal's steps come through almost untouched.
    static Band wide(int rate);

    FrontEnd(int rate, Band band);

    int rate() const { return m_rate; }
    const Band &band() const { return m_band; }
    double trackRate() const { return double(m_rate) / m_band.decimation; }
    // How far the filter reaches either side of a track sample, in samples of the sound.
    int reach() const { return m_half; }
    // The correlation of the filtered noise between neighbouring track samples (real: the
    // filter is symmetric about the centre).
    double lagCorrelation() const;

    // New sound (full scale 1.0 after scale), the new track samples appended to out. A sample
    // that is not a number is silence, one beyond +-10^6 that limit.
    void push(const qint16 *x, qint64 n, float scale, std::vector<TrackSample> &out);
    void push(const float *x, qint64 n, float scale, std::vector<TrackSample> &out);
    // The end of the sound: the last samples, made with silence after it.
    void flush(std::vector<TrackSample> &out);

private:
    template <class Sample> void take(const Sample *x, qint64 n, float scale);
    void produce(std::vector<TrackSample> &out, qint64 limit = -1);

    int m_rate;
    Band m_band;
    int m_half = 0;
    std::vector<float> m_taps;
    std::vector<float> m_re, m_im;
    qint64 m_bufStart = 0;
    qint64 m_inputs = 0;
    qint64 m_next = 0;
    double m_oscRe = 1.0, m_oscIm = 0.0, m_stepRe = 1.0, m_stepIm = 0.0;
};

} // namespace sstv::rx
