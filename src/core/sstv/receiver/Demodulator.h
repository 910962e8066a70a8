#pragma once

#include "core/sstv/receiver/FrontEnd.h"
#include "core/sstv/receiver/LowPass.h"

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

using Complex = TrackSample;

// The receiver's standard track (see FrontEnd::standard).
class Demodulator : public FrontEnd
{
public:
    explicit Demodulator(int rate) : FrontEnd(rate, FrontEnd::standard(rate)) {}
};

} // namespace sstv::rx
