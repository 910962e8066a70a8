#pragma once

#include "core/io/Result.h"
#include "core/sstv/SstvSignal.h"

#include <QString>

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

} // namespace sstv
