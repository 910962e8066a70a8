#pragma once

#include "core/io/Result.h"
#include "core/sstv/RecordingReader.h"
#include "core/sstv/SstvReceiver.h"
#include "core/sstv/SstvSignal.h"

#include <QString>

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

// Every picture of a recording (see RecordingReader), oldest first, and how its sound ended.
struct DecodedRecording
{
    std::vector<ReceivedPicture> pictures;
    RecordingRead read;
};

// Opens and decodes a recording with RecordingReader, keeping its pictures (an hour of sound
// holds some thirty). No picture found is a success with an empty list; a recording cut short
// gives the pictures found in what is there, and its read's note says so. range: the PD sender's
// colour range as the ham set it (none: recognised from each picture).
platform::Result<DecodedRecording> decodeRecording(const QString &path, std::optional<Mode> forced,
                                                   const DecodeProgress &progress = {},
                                                   const DecodeWatch &watch = {},
                                                   std::optional<ColourRange> range = {});

} // namespace sstv
