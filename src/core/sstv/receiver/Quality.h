#pragma once

namespace sstv::rx {

// The noise's power from the moments of a constant-envelope signal in noise: the whole power
// when the moments show noise alone.
double noisePower(double m2, double m4);

// The SNR of a constant-envelope signal in white noise from the second and fourth moments of
// its complex samples, in dB in a 3 kHz bandwidth; very low when nothing but noise is there.
double momentsSnrDb(double m2, double m4, double count);

} // namespace sstv::rx
