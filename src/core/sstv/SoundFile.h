#pragma once

#include "core/io/Result.h"
#include "core/sstv/RecordingReader.h"
#include "core/sstv/SstvReceiver.h"
#include "core/sstv/SstvSignal.h"

#include <QString>

#include <optional>
#include <vector>

namespace sstv {

// How a sound file is written, decided by its name's ending: .flac FLAC, .ogg and .oga Ogg
// Vorbis, anything else WAV; each 16-bit mono (Vorbis has no bit depth of its own).
enum class SoundFormat
{
    Wav,
    Flac,
    Ogg,
};
SoundFormat soundFormatFor(const QString &path);

// Writes the rest of the transmission's sound to path, at its sample rate, through a temporary
// file renamed into place: the target is whole or untouched.
platform::Status writeSoundFile(Transmission &transmission, const QString &path);

// Every picture of a recording (see RecordingReader), oldest first, and how its sound ended.
struct DecodedRecording
{
    std::vector<ReceivedPicture> pictures;
    RecordingRead read;
};

// Opens and decodes a recording with RecordingReader, keeping its pictures (an hour of sound
// holds some thirty). No picture found is a success with an empty list; a recording cut short
// gives the pictures found in what is there, and its read's note says so.
platform::Result<DecodedRecording> decodeRecording(const QString &path, std::optional<Mode> forced,
                                                   const DecodeProgress &progress = {},
                                                   const DecodeWatch &watch = {});

} // namespace sstv
