#pragma once

// The radio channel between an SSTV sender and the receiver, simulated for the receiver's tests:
// the exact sound of a picture as the transmitter makes it, heard through a sound card whose
// clock runs fast or slow, a receiver tuned off by some hertz, white noise, a drop-out, and the
// quiet before the signal begins. Also the measures the tests read the received picture with.

#include "core/sstv/SstvMode.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace testsupport {

// What happens to the sender's sound on its way into the receiver. Every time is in seconds of
// the sound as the receiver hears it (its own sample count over its nominal rate).
struct Channel
{
    int sampleRate = 48000; // the receiver's nominal rate, 8000..48000 Hz
    // White Gaussian noise over the whole band 0..rate/2, so that its power in a 3 kHz band is
    // the signal's power less this many dB. None: no noise at all.
    std::optional<double> snrDb;
    // The receiver's sound card runs this many parts per million fast (negative: slow): the
    // sender's sound comes out longer by that much, every tone that much lower.
    double clockPpm = 0.0;
    // Every tone arrives this many hertz higher (negative: lower), as with a mistuned receiver.
    double tuningHz = 0.0;
    double leadSeconds = 0.0; // before the signal: noise when there is noise, else silence
    double tailSeconds = 0.0; // after the signal, likewise
    // A drop-out: from fadeAt for fadeSeconds the signal is gone and only the noise is heard.
    std::optional<double> fadeAt;
    double fadeSeconds = 1.0;
    sstv::ColourRange range = sstv::ColourRange::Studio; // the sender's PD colour range
    QString cwCall; // the sender's Morse identification after the picture; empty: none
    std::uint64_t seed = 1; // of the noise: the same channel always makes the same sound
};

// The level of the loudest sample of every simulated sound.
inline constexpr double SimulatedPeakDbfs = -3.0;

// The sound the receiver hears when the sender sends picture (640 x 496) in mode over channel:
// mono float samples, full scale 1.0, scaled as a whole so that the loudest sample (signal and
// noise together) lies at SimulatedPeakDbfs: nothing clips. A picture the transmitter refuses
// ends the test program.
std::vector<float> simulateChannel(const QImage &picture, const sstv::Mode &mode,
                                   const Channel &channel);

// The stages of the channel, on their own for their tests.
//
// Band-limited (windowed-sinc) resampling of a sound heard by a clock ppm fast: out[n] is the
// sound at input instant n / (1 + ppm * 1e-6); the result is longer by that factor.
std::vector<float> resampleClock(const std::vector<float> &sound, double ppm);
// Every frequency moved up by hz (rate the sample rate): the real sound's analytic signal, made
// with a Hilbert filter, turned by hz and its real part taken.
std::vector<float> shiftTuning(const std::vector<float> &sound, int rate, double hz);
// Adds white Gaussian noise whose power in a 3 kHz band is signalPower less snrDb dB.
void addNoise(std::vector<float> &sound, int rate, double signalPower, double snrDb,
              std::uint64_t seed);

// The peak signal-to-noise ratio of b against a over the red, green and blue of every pixel of
// area (the whole picture when empty), in dB. 100 dB for identical pictures; 0 dB when the
// sizes differ or a picture is null, so that a missing picture fails any bar.
double psnrDb(const QImage &a, const QImage &b, QRect area = {});

// The picture the receiver's quality is measured on: 640 x 496, a 4 x 4 grid of flat cells
// (160 x 124) whose edges lie on the grid lines x = 160, 320, 480 and y = 124, 248, 372, sharp
// and high in contrast between every two neighbours; black and white cells (a full-range
// sender is told apart by its black), greys, saturated and dark colours.
QImage makeQualityPicture();

// The grid lines of the quality picture.
inline constexpr int GridColumns[] = {160, 320, 480};
inline constexpr int GridRows[] = {124, 248, 372};

// Where a vertical edge near x = nearX lies in rows fromY..toY: the column x whose step from
// x - 1 is largest, summed over those rows, within reach of nearX.
int edgeColumn(const QImage &picture, int nearX, int fromY, int toY, int reach = 16);
// Where a horizontal edge near y = nearY lies in columns fromX..toX: the row y whose step from
// y - 1 is largest, summed over those columns, within reach of nearY.
int edgeRow(const QImage &picture, int nearY, int fromX, int toX, int reach = 16);

} // namespace testsupport
