#pragma once

namespace sstv::rx {

// A constant-envelope signal in white noise shows both in the second and fourth moments (the
// means of |z|^2 and |z|^4) of its complex samples: m2 = S + N and m4 = S^2 + 4SN + 2N^2, so
// S = sqrt(2 m2^2 - m4). Every SNR and noise measure of the receiver is read this one way.
struct MomentsSplit
{
    double signal = 0.0; // the signal's power
    double noise = 0.0;  // the noise's power
};
// The powers from the moments' means; noise alone when the moments show no signal.
MomentsSplit splitMoments(double m2, double m4);

// The noise's power from the moments of a constant-envelope signal in noise: the whole power
// when the moments show noise alone.
double noisePower(double m2, double m4);

// The SNR of a constant-envelope signal in white noise from the second and fourth moments of
// its complex samples, in dB in a 3 kHz bandwidth; very low when nothing but noise is there.
double momentsSnrDb(double m2, double m4, double count);

} // namespace sstv::rx
