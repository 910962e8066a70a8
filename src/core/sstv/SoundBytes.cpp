/*
 * Serves a recording's bytes to libsndfile through virtual-IO callbacks. The callbacks move
 * Source::at and read through readAt, which copies from memory or preads the file and then lays
 * the header patches over what came back. wavData walks the RIFF chunks to find the data chunk's
 * offset and length field, so a short length can be mended with littleEndianPatch. Every read
 * pushes furthest forward, which estimatedSeconds uses to scale a length the file does not name.
 */
#include "core/sstv/SoundBytes.h"

#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <unistd.h>

namespace sstv::recording {

// A WAV file holds few chunks before its data; a walk through more is not one.
constexpr int MostWavChunks = 4096;

qint64 Source::readAt(qint64 from, char *to, qint64 count)
{
    if (from < 0 || count <= 0 || from >= size)
        return 0;
    // Clamped so no read goes past the size taken at opening, even if the file has grown since.
    count = std::min(count, size - from);
    qint64 got = 0;
    if (!file) {
        std::memcpy(to, memory.constData() + from, size_t(count));
        got = count;
    } else {
        // A short pread reads on from where it stopped; EINTR is tried again.
        while (got < count) {
            const ssize_t n = ::pread(file->fd(), to + got, size_t(count - got), from + got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                error = errno;
            if (n <= 0)
                break; // the file shrank, or cannot be read: what came is what there is
            got += n;
        }
    }
    // Patches touch only the bytes actually read: a patch at 40 and a read from 38 that got 4
    // bytes write its first two bytes to to[2] and to[3].
    for (const Patch &patch : patches) {
        for (qint64 i = 0; i < qint64(patch.bytes.size()); ++i) {
            if (patch.at + i >= from && patch.at + i < from + got)
                to[patch.at + i - from] = patch.bytes[size_t(i)];
        }
    }
    furthest = std::max(furthest, from + got);
    return got;
}

namespace {

sf_count_t sourceLength(void *user)
{
    return static_cast<Source *>(user)->size;
}

sf_count_t sourceSeek(sf_count_t offset, int whence, void *user)
{
    auto *source = static_cast<Source *>(user);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? source->at : source->size;
    // Refuses a position that would overflow sf_count_t or fall before the start.
    if (offset > 0 && base > std::numeric_limits<sf_count_t>::max() - offset)
        return -1;
    if (base + offset < 0)
        return -1;
    source->at = base + offset;
    return source->at;
}

sf_count_t sourceRead(void *to, sf_count_t count, void *user)
{
    auto *source = static_cast<Source *>(user);
    const qint64 got = source->readAt(source->at, static_cast<char *>(to), count);
    // Moves on by what was read, so a short read leaves at at the true end.
    source->at += got;
    return got;
}

sf_count_t sourceWrite(const void *, sf_count_t, void *)
{
    return 0; // read only
}

sf_count_t sourceTell(void *user)
{
    return static_cast<Source *>(user)->at;
}

// The WAV formats whose block is one frame: PCM, IEEE float, A-law, µ-law and the extensible
// format (whose subformat is one of those for any sound this program reads).
bool isFrameFormat(quint16 tag)
{
    return tag == 1 || tag == 3 || tag == 6 || tag == 7 || tag == 0xfffe;
}

} // namespace

bool isChunkId(const char *id)
{
    return std::all_of(id, id + 4, [](char c) { return c >= 0x20 && c <= 0x7e; });
}

std::optional<WavData> wavData(Source &source)
{
    char head[12];
    if (source.readAt(0, head, 12) != 12 || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        return std::nullopt;
    qint64 at = 12;
    int bytesPerFrame = 0;
    // Stops at MostWavChunks or when fewer than 8 header bytes remain.
    for (int chunk = 0; chunk < MostWavChunks && at + 8 <= source.size; ++chunk) {
        char header[8];
        if (source.readAt(at, header, 8) != 8)
            return std::nullopt;
        const quint32 length = qFromLittleEndian<quint32>(header + 4);
        // A later fmt chunk overrides an earlier one; the block align is read at offset 12.
        if (std::memcmp(header, "fmt ", 4) == 0 && length >= 16) {
            char format[16];
            if (source.readAt(at + 8, format, 16) == 16)
                bytesPerFrame = isFrameFormat(qFromLittleEndian<quint16>(format))
                                    ? qFromLittleEndian<quint16>(format + 12)
                                    : 0;
        }
        if (std::memcmp(header, "data", 4) == 0)
            return WavData{at + 8, at + 4, length, bytesPerFrame};
        // Odd lengths have a pad byte: length 7 at 12 puts the next chunk at 28.
        at += 8 + qint64(length) + (length & 1); // chunks start on even bytes
    }
    return std::nullopt;
}

Patch littleEndianPatch(qint64 at, quint32 value)
{
    Patch patch{at, {}};
    qToLittleEndian(value, patch.bytes.data());
    return patch;
}

double estimatedSeconds(double secondsDone, const Source &source)
{
    if (source.furthest <= 0)
        return secondsDone;
    // 10 s decoded after 1 MB of a 4 MB file gives 40 s.
    return secondsDone * double(source.size) / double(source.furthest);
}

SF_VIRTUAL_IO virtualIo()
{
    return {sourceLength, sourceSeek, sourceRead, sourceWrite, sourceTell};
}

} // namespace sstv::recording
