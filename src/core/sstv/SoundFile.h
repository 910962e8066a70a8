#pragma once

#include "core/io/Result.h"
#include "core/sstv/SstvReceiver.h"
#include "core/sstv/SstvSignal.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace sstv {

// How a sound file is written, decided by its name's ending: .wav and .wave WAV, .flac FLAC,
// .ogg and .oga Ogg Vorbis; each 16-bit mono (Vorbis has no bit depth of its own). Any other
// name (out.mp3, out.png, no ending) is no sound file this program writes: nothing.
enum class SoundFormat
{
    Wav,
    Flac,
    Ogg,
};
std::optional<SoundFormat> soundFormatFor(const QString &path);

// The endings soundFormatFor takes, for messages: ".wav, .wave, .flac, .ogg and .oga".
QString soundFileEndings();

// Writes the rest of the transmission's sound to path, at its sample rate, through a temporary
// file renamed into place: the target is whole or untouched. A name soundFormatFor gives no
// format is refused (kind Refused) before anything is made.
platform::Status writeSoundFile(Transmission &transmission, const QString &path);

// What a recording may be: any sample rate the receiver takes, at most an hour of sound, and a
// file no larger than an hour of 96 kHz stereo in 32-bit samples.
inline constexpr int MinRecordingRate = 8000;
inline constexpr int MaxRecordingRate = 192000;
inline constexpr double MaxRecordingSeconds = 3600.0;
inline constexpr qint64 MaxRecordingBytes = qint64(96000) * 3600 * 2 * 4 + 1024 * 1024;

// How far the reading of a recording has come: the seconds of sound fed to the receiver, of
// the recording's whole length. Returning false stops the reading.
using DecodeProgress = std::function<bool(double secondsDone, double secondsTotal)>;

// The channel of an interleaved block that carries the signal: the one with the most change
// from sample to sample (a silent or hum-only channel changes little).
int busiestChannel(const std::vector<double> &changePerChannel);

// Reads a recording (WAV, FLAC, Ogg, or anything else libsndfile reads; any channel count, 8000
// to 192000 Hz, at most an hour) and returns every SSTV picture the receiver finds in it, oldest
// first: the channel that carries the signal (the busiest over the first minute) is fed to a
// Receiver a second at a time, in the mode given or in the mode each picture's VIS or sync
// pulses show. progress, when given, is told after every block; when it returns false the
// reading stops (kind Refused, "stopped"). Fails (naming the file) when it
// cannot be read (NotFound, Io, Failed for a directory or a FIFO), is too large or too long
// (TooLarge), holds no sound (NotSound) or has a sample rate out of range (Refused). No picture
// found is a success with an empty list.
platform::Result<std::vector<ReceivedPicture>> decodeRecording(const QString &path,
                                                               std::optional<Mode> forced,
                                                               const DecodeProgress &progress = {});

} // namespace sstv
