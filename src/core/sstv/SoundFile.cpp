/*
 * Turns file names into sound formats, writes the rest of a transmission as a sound file, and
 * decodes a recording into its pictures. Writing encodes through libsndfile's virtual I/O into a
 * MemoryFile, whose five callbacks give libsndfile the seeking it needs. Only after sf_close has
 * filled in the header are the bytes handed to a temporary file and committed, so a failure while
 * encoding leaves nothing on disk. decodeRecording runs a RecordingReader and gathers each picture
 * its callback receives.
 */
#include "core/sstv/SoundFile.h"

#include "core/io/FileIo.h"

#include <QByteArray>
#include <QDir>

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace sstv {

namespace {

using platform::fail;
using platform::FailureKind;

// The encoded file in memory: libsndfile writes a header it fills in afterwards, so it needs
// to seek; the bytes then go to disk through the one file layer.
struct MemoryFile
{
    QByteArray bytes;
    // The read/write position; seek may put it past the end of bytes, where read yields nothing
    // and write grows the array up to it.
    sf_count_t at = 0;
};

sf_count_t length(void *user)
{
    return static_cast<MemoryFile *>(user)->bytes.size();
}

sf_count_t seek(sf_count_t offset, int whence, void *user)
{
    auto *file = static_cast<MemoryFile *>(user);
    // SEEK_END counts from the current size: with 100 bytes held, offset -44 puts the position at
    // 56.
    const sf_count_t base = whence == SEEK_SET   ? 0
                            : whence == SEEK_CUR ? file->at
                                                 : file->bytes.size();
    // A position before the start is refused with -1 and the position stays where it was.
    if (base + offset < 0)
        return -1;
    file->at = base + offset;
    return file->at;
}

sf_count_t read(void *to, sf_count_t count, void *user)
{
    auto *file = static_cast<MemoryFile *>(user);
    // Clamped to what lies past the position: 100 bytes, at 90, count 32 gives 10; at 120 the
    // difference is negative and the max makes it 0.
    const sf_count_t n =
        std::max<sf_count_t>(0, std::min<sf_count_t>(count, file->bytes.size() - file->at));
    if (n > 0)
        std::memcpy(to, file->bytes.constData() + file->at, size_t(n));
    file->at += n;
    return n;
}

sf_count_t write(const void *from, sf_count_t count, void *user)
{
    auto *file = static_cast<MemoryFile *>(user);
    // Rewriting the header at the start overwrites in place; the array grows only when a write
    // runs past its end.
    const sf_count_t end = file->at + count;
    if (end > file->bytes.size())
        file->bytes.resize(qsizetype(end));
    std::memcpy(file->bytes.data() + file->at, from, size_t(count));
    file->at = end;
    return count;
}

sf_count_t tell(void *user)
{
    return static_cast<MemoryFile *>(user)->at;
}

// Deleter for unique_ptr, so every early return below still closes the SNDFILE.
struct CloseSound
{
    void operator()(SNDFILE *sound) const { sf_close(sound); }
};

} // namespace

std::optional<SoundFormat> soundFormatFor(const QString &path)
{
    // Case-insensitive, so "OUT.WAV" is WAV as well.
    auto endsIn = [&](const char *ending) {
        return path.endsWith(QLatin1String(ending), Qt::CaseInsensitive);
    };
    if (endsIn(".wav") || endsIn(".wave"))
        return SoundFormat::Wav;
    if (endsIn(".flac"))
        return SoundFormat::Flac;
    if (endsIn(".ogg") || endsIn(".oga"))
        return SoundFormat::Ogg;
    return std::nullopt;
}

QString soundFileEndings()
{
    // Must list the same endings soundFormatFor tests.
    return QStringLiteral(".wav, .wave, .flac, .ogg and .oga");
}

platform::Status writeSoundFile(Transmission &transmission, const QString &path)
{
    const QString shown = QDir::toNativeSeparators(path);
    const std::optional<SoundFormat> format = soundFormatFor(path);
    if (!format)
        return fail(FailureKind::Refused,
                    QStringLiteral("cannot write %1: a sound file's name ends in %2")
                        .arg(shown, soundFileEndings()));
    // Zeroed first; libsndfile needs only rate, channels and format to write.
    SF_INFO info{};
    info.samplerate = transmission.sampleRate();
    info.channels = 1;
    switch (*format) {
    case SoundFormat::Wav:
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        break;
    case SoundFormat::Flac:
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        break;
    case SoundFormat::Ogg:
        info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        break;
    }
    MemoryFile memory;
    // Two bytes for each remaining 16-bit sample plus room for a header: 48000 samples reserve
    // 97024 bytes.
    memory.bytes.reserve(qsizetype(transmission.totalSamples() - transmission.position()) * 2 +
                         1024);
    SF_VIRTUAL_IO io{length, seek, read, write, tell};
    // On failure there is no handle, so sf_strerror(nullptr) gives the error of this open.
    std::unique_ptr<SNDFILE, CloseSound> sound(sf_open_virtual(&io, SFM_WRITE, &info, &memory));
    if (!sound)
        return fail(FailureKind::Failed, QStringLiteral("cannot write %1: %2")
                                             .arg(shown, QString::fromUtf8(sf_strerror(nullptr))));
    if (info.format & SF_FORMAT_VORBIS) {
        double quality = 0.6; // clean tones; the default's artefacts are audible in a decoder
        sf_command(sound.get(), SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    }
    // 65536 samples per round; the loop ends when render gives 0.
    std::vector<qint16> buffer(1 << 16);
    while (const qint64 made = transmission.render(buffer.data(), qint64(buffer.size()))) {
        // Mono, so the item count passed equals the frames written.
        if (sf_write_short(sound.get(), buffer.data(), made) != made)
            return fail(FailureKind::Failed,
                        QStringLiteral("cannot write %1: %2")
                            .arg(shown, QString::fromUtf8(sf_strerror(sound.get()))));
    }
    sound.reset(); // sf_close writes the header's sizes
    // The temporary file is made only once encoding is finished and closed.
    platform::Result<platform::TempFile> file = platform::TempFile::create(path);
    if (!file)
        return file.failure();
    if (platform::Status written = file->write(memory.bytes); !written)
        return written;
    return file->commitDurably();
}

platform::Result<DecodedRecording> decodeRecording(const QString &path, std::optional<Mode> forced,
                                                   const DecodeProgress &progress,
                                                   const DecodeWatch &watch,
                                                   std::optional<ColourRange> range)
{
    platform::Result<RecordingReader> reader = RecordingReader::open(path);
    if (!reader)
        return reader.failure();
    // Set before decode so every picture uses the same range.
    reader->setColourRange(range);
    DecodedRecording decoded;
    platform::Result<RecordingRead> read = reader->decode(
        forced,
        [&](const ReceivedPicture &picture) -> platform::Status {
            decoded.pictures.push_back(picture);
            return {};
        },
        progress, watch);
    if (!read)
        return read.failure();
    decoded.read = *read;
    return decoded;
}

} // namespace sstv
