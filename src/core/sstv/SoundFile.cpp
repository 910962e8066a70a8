#include "core/sstv/SoundFile.h"

#include "core/io/FileIo.h"

#include <QByteArray>
#include <QDir>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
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
    sf_count_t at = 0;
};

sf_count_t length(void *user)
{
    return static_cast<MemoryFile *>(user)->bytes.size();
}

sf_count_t seek(sf_count_t offset, int whence, void *user)
{
    auto *file = static_cast<MemoryFile *>(user);
    const sf_count_t base = whence == SEEK_SET   ? 0
                            : whence == SEEK_CUR ? file->at
                                                 : file->bytes.size();
    if (base + offset < 0)
        return -1;
    file->at = base + offset;
    return file->at;
}

sf_count_t read(void *to, sf_count_t count, void *user)
{
    auto *file = static_cast<MemoryFile *>(user);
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

struct CloseSound
{
    void operator()(SNDFILE *sound) const { sf_close(sound); }
};

} // namespace

std::optional<SoundFormat> soundFormatFor(const QString &path)
{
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
    memory.bytes.reserve(qsizetype(transmission.totalSamples() - transmission.position()) * 2 +
                         1024);
    SF_VIRTUAL_IO io{length, seek, read, write, tell};
    std::unique_ptr<SNDFILE, CloseSound> sound(sf_open_virtual(&io, SFM_WRITE, &info, &memory));
    if (!sound)
        return fail(FailureKind::Failed, QStringLiteral("cannot write %1: %2")
                                             .arg(shown, QString::fromUtf8(sf_strerror(nullptr))));
    if (info.format & SF_FORMAT_VORBIS) {
        double quality = 0.6; // clean tones; the default's artefacts are audible in a decoder
        sf_command(sound.get(), SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    }
    std::vector<qint16> buffer(1 << 16);
    while (const qint64 made = transmission.render(buffer.data(), qint64(buffer.size()))) {
        if (sf_write_short(sound.get(), buffer.data(), made) != made)
            return fail(FailureKind::Failed,
                        QStringLiteral("cannot write %1: %2")
                            .arg(shown, QString::fromUtf8(sf_strerror(sound.get()))));
    }
    sound.reset(); // sf_close writes the header's sizes
    platform::Result<platform::TempFile> file = platform::TempFile::create(path);
    if (!file)
        return file.failure();
    if (platform::Status written = file->write(memory.bytes); !written)
        return written;
    return file->commitDurably();
}

int busiestChannel(const std::vector<double> &changePerChannel)
{
    if (changePerChannel.empty())
        return 0;
    return int(std::max_element(changePerChannel.begin(), changePerChannel.end()) -
               changePerChannel.begin());
}

namespace {

// The seconds of sound measured to choose the channel.
constexpr double ChannelProbeSeconds = 60.0;

// Reads up to frames frames of all channels into block (interleaved); returns the frames read,
// -1 when the library reports an error.
sf_count_t readFrames(SNDFILE *sound, std::vector<float> &block, int channels, sf_count_t frames)
{
    block.resize(size_t(frames) * size_t(channels));
    const sf_count_t got = sf_readf_float(sound, block.data(), frames);
    if (got < 0 || sf_error(sound) != SF_ERR_NO_ERROR)
        return -1;
    return got;
}

} // namespace

platform::Result<std::vector<ReceivedPicture>>
decodeRecording(const QString &path, std::optional<Mode> forced, const DecodeProgress &progress)
{
    platform::Result<platform::ReadableFile> file =
        platform::ReadableFile::open(path, MaxRecordingBytes, QStringLiteral("recording"));
    if (!file)
        return file.failure();
    const QString &what = file->shownAs();
    SF_INFO info{};
    std::unique_ptr<SNDFILE, CloseSound> sound(sf_open_fd(file->fd(), SFM_READ, &info, 0));
    if (!sound)
        return fail(FailureKind::NotSound,
                    QStringLiteral("cannot read %1: it holds no sound this program reads (%2)")
                        .arg(what, QString::fromUtf8(sf_strerror(nullptr))));
    if (info.channels < 1 || info.frames < 0)
        return fail(FailureKind::NotSound,
                    QStringLiteral("cannot read %1: it holds no sound").arg(what));
    if (info.samplerate < MinRecordingRate || info.samplerate > MaxRecordingRate)
        return fail(FailureKind::Refused,
                    QStringLiteral("cannot read %1: its sample rate is %2 Hz; SSTV is read at "
                                   "%3 to %4 Hz")
                        .arg(what)
                        .arg(info.samplerate)
                        .arg(MinRecordingRate)
                        .arg(MaxRecordingRate));
    const double totalSeconds = double(info.frames) / info.samplerate;
    if (totalSeconds > MaxRecordingSeconds)
        return fail(FailureKind::TooLarge,
                    QStringLiteral("cannot read %1: it is %2 minutes long; at most %3 minutes "
                                   "are read")
                        .arg(what)
                        .arg(std::ceil(totalSeconds / 60.0), 0, 'f', 0)
                        .arg(int(MaxRecordingSeconds / 60)));
    const int channels = info.channels;
    const sf_count_t blockFrames = info.samplerate; // a second
    std::vector<float> block;
    auto readFailure = [&]() -> platform::Failure {
        return fail(FailureKind::Io, QStringLiteral("cannot read %1: %2")
                                         .arg(what, QString::fromUtf8(sf_strerror(sound.get()))));
    };

    // The channel that carries the signal: measured over the first minute, then read again
    // from the start.
    int channel = 0;
    if (channels > 1) {
        std::vector<double> change(size_t(channels), 0.0);
        std::vector<float> last(size_t(channels), 0.0f);
        sf_count_t measured = 0;
        const auto probeFrames = sf_count_t(ChannelProbeSeconds * info.samplerate);
        while (measured < probeFrames) {
            const sf_count_t got = readFrames(sound.get(), block, channels,
                                              std::min(blockFrames, probeFrames - measured));
            if (got < 0)
                return readFailure();
            if (got == 0)
                break;
            for (sf_count_t i = 0; i < got; ++i) {
                for (int c = 0; c < channels; ++c) {
                    const float v = block[size_t(i) * size_t(channels) + size_t(c)];
                    change[size_t(c)] += std::abs(double(v) - double(last[size_t(c)]));
                    last[size_t(c)] = v;
                }
            }
            measured += got;
        }
        channel = busiestChannel(change);
        if (sf_seek(sound.get(), 0, SEEK_SET) != 0)
            return readFailure();
    }

    Receiver receiver(info.samplerate);
    receiver.forceMode(forced);
    std::vector<float> mono(static_cast<size_t>(blockFrames));
    std::vector<ReceivedPicture> pictures;
    sf_count_t done = 0;
    for (;;) {
        const sf_count_t got = readFrames(sound.get(), block, channels, blockFrames);
        if (got < 0)
            return readFailure();
        if (got == 0)
            break;
        for (sf_count_t i = 0; i < got; ++i)
            mono[size_t(i)] = block[size_t(i) * size_t(channels) + size_t(channel)];
        receiver.push(mono.data(), got);
        done += got;
        // Pictures are taken as they end: the receiver keeps only the one in hand.
        for (ReceivedPicture &picture : receiver.takePictures())
            pictures.push_back(std::move(picture));
        if (progress && !progress(double(done) / info.samplerate, totalSeconds))
            return fail(FailureKind::Refused,
                        QStringLiteral("the reading of %1 was stopped").arg(what));
        if (double(done) / info.samplerate > MaxRecordingSeconds)
            break; // a header that understated the length: an hour is read, no more
    }
    receiver.finish();
    for (ReceivedPicture &picture : receiver.takePictures())
        pictures.push_back(std::move(picture));
    return pictures;
}

} // namespace sstv
