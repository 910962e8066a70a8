#pragma once

// The bytes of a recording as libsndfile reads them: from a file or from memory, with a WAV
// header's length mended where it falls short of the data.

#include "core/io/FileIo.h"

#include <QByteArray>

#include <sndfile.h>

#include <array>
#include <optional>
#include <vector>

namespace sstv::recording {

// Four bytes laid over the file's own, where its header names a length that falls short of the
// data that follows it.
struct Patch
{
    qint64 at = 0;
    std::array<char, 4> bytes{};
};

// The bytes libsndfile reads: a file's, read at an offset (never past the size it had when it was
// opened), or memory's; with the header's patches laid over them.
struct Source
{
    // Up to count bytes from offset from, the patches laid over them; fewer at the end or when
    // the file cannot be read on (error then says why).
    qint64 readAt(qint64 from, char *to, qint64 count);

    std::optional<platform::ReadableFile> file; // none for memory
    QByteArray memory;
    qint64 size = 0;
    qint64 at = 0;
    qint64 furthest = 0; // the end of the furthest read, for the progress of a file of no length
    int error = 0;       // the system's reason when a read of the file failed
    std::vector<Patch> patches;
};

// Closes a libsndfile sound (for a unique_ptr).
struct CloseSound
{
    void operator()(SNDFILE *sound) const { sf_close(sound); }
};

// Where a RIFF WAVE file's data lies and the length its header names for it.
struct WavData
{
    qint64 at = 0;       // the data's first byte
    qint64 lengthAt = 0; // the data chunk's length field
    quint32 named = 0;   // the length it names
    // The format's block align, when a frame of sound is a block (PCM, float, A-law, µ-law): 0
    // when no such format came before the data.
    int bytesPerFrame = 0;
};

// Four bytes that may be a RIFF chunk's id: printable ASCII.
bool isChunkId(const char *id);

// The data chunk of a RIFF WAVE file; none when the source is no such file.
std::optional<WavData> wavData(Source &source);

// A little-endian 32-bit value laid over the bytes at at.
Patch littleEndianPatch(qint64 at, quint32 value);

// Enough of the header's length for a file of unknown length: the sound read so far, stretched by
// the part of the file still unread.
double estimatedSeconds(double secondsDone, const Source &source);

// libsndfile's reading through a Source (its user data).
SF_VIRTUAL_IO virtualIo();

} // namespace sstv::recording
