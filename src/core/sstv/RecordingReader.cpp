#include "core/sstv/RecordingReader.h"

#include "core/io/FileIo.h"
#include "core/sstv/Decimator.h"
#include "core/sstv/SyncPulses.h"

#include <QtEndian>

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include <unistd.h>

namespace sstv {

namespace {

using platform::fail;
using platform::FailureKind;

// Enough sync pulses, each a scan period after the one before, to be sure which channel carries a
// picture: six seconds of PD120. A channel without them is measured to the end of the recording.
constexpr int SurePulses = 12;
// A WAV file holds few chunks before its data; a walk through more is not one.
constexpr int MostWavChunks = 4096;
// A sample of a float recording beyond this is damage, not sound (full scale is 1).
constexpr float LoudestSample = 16.0f;

// The highest rate the receiver is fed at: SSTV lies below 3 kHz, and the receiver keeps the
// sound of the picture in hand, so a 192 kHz recording is fed at 48 kHz, a quarter of the memory.
constexpr int HighestFeedRate = 48000;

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
    std::optional<platform::ReadableFile> file; // none for memory
    QByteArray memory;
    qint64 size = 0;
    qint64 at = 0;
    qint64 furthest = 0; // the end of the furthest read, for the progress of a file of no length
    int error = 0;       // the system's reason when a read of the file failed
    std::vector<Patch> patches;

    qint64 readAt(qint64 from, char *to, qint64 count)
    {
        if (from < 0 || count <= 0 || from >= size)
            return 0;
        count = std::min(count, size - from);
        qint64 got = 0;
        if (!file) {
            std::memcpy(to, memory.constData() + from, size_t(count));
            got = count;
        } else {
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
        for (const Patch &patch : patches) {
            for (qint64 i = 0; i < qint64(patch.bytes.size()); ++i) {
                if (patch.at + i >= from && patch.at + i < from + got)
                    to[patch.at + i - from] = patch.bytes[size_t(i)];
            }
        }
        furthest = std::max(furthest, from + got);
        return got;
    }
};

sf_count_t sourceLength(void *user)
{
    return static_cast<Source *>(user)->size;
}

sf_count_t sourceSeek(sf_count_t offset, int whence, void *user)
{
    auto *source = static_cast<Source *>(user);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? source->at : source->size;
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

// The WAV formats whose block is one frame: PCM, IEEE float, A-law, µ-law and the extensible
// format (whose subformat is one of those for any sound this program reads).
bool isFrameFormat(quint16 tag)
{
    return tag == 1 || tag == 3 || tag == 6 || tag == 7 || tag == 0xfffe;
}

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
    for (int chunk = 0; chunk < MostWavChunks && at + 8 <= source.size; ++chunk) {
        char header[8];
        if (source.readAt(at, header, 8) != 8)
            return std::nullopt;
        const quint32 length = qFromLittleEndian<quint32>(header + 4);
        if (std::memcmp(header, "fmt ", 4) == 0 && length >= 16) {
            char format[16];
            if (source.readAt(at + 8, format, 16) == 16)
                bytesPerFrame = isFrameFormat(qFromLittleEndian<quint16>(format))
                                    ? qFromLittleEndian<quint16>(format + 12)
                                    : 0;
        }
        if (std::memcmp(header, "data", 4) == 0)
            return WavData{at + 8, at + 4, length, bytesPerFrame};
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

// "2 min 6 s", "5.3 s"
QString duration(double seconds)
{
    if (!(seconds >= 0.0))
        seconds = 0.0;
    if (seconds < 60.0)
        return QStringLiteral("%1 s").arg(seconds, 0, 'f', 1);
    const auto whole = qint64(std::llround(seconds));
    return QStringLiteral("%1 min %2 s").arg(whole / 60).arg(whole % 60);
}

// Enough of the header's length for a file of unknown length: the sound read so far, stretched by
// the part of the file still unread.
double estimatedSeconds(double secondsDone, const Source &source)
{
    if (source.furthest <= 0)
        return secondsDone;
    return secondsDone * double(source.size) / double(source.furthest);
}

} // namespace

struct RecordingReader::Impl
{
    Source source;
    QString shownAs;
    std::unique_ptr<SNDFILE, CloseSound> sound;
    SF_INFO info{};
    // The frames the sound holds, as libsndfile found them; none when the file names no length.
    std::optional<sf_count_t> frames;
    // A WAV header's own length, in frames, when it differs from the data there: longer when the
    // file was cut short, shorter when the data runs on (and the header is patched).
    std::optional<sf_count_t> headerFrames;
    bool headerPatched = false;
    bool decoded = false;

    static platform::Result<std::unique_ptr<Impl>> start(std::unique_ptr<Impl> impl);
    platform::Status checkHeader();
    platform::Status openSound();
    sf_count_t framesPerRead() const;
    platform::Result<int> chooseChannel(double maxSeconds, const DecodeProgress &progress,
                                        double total);
    QString noteFor(SoundEnd end, double secondsRead, const QString &reason) const;
};

platform::Result<std::unique_ptr<RecordingReader::Impl>>
RecordingReader::Impl::start(std::unique_ptr<Impl> impl)
{
    if (platform::Status checked = impl->checkHeader(); !checked)
        return checked.failure();
    return impl;
}

platform::Status RecordingReader::Impl::checkHeader()
{
    // A WAV header's data length, checked against the data there before libsndfile reads it.
    if (const std::optional<WavData> wav = wavData(source); wav && wav->bytesPerFrame > 0) {
        const qint64 there = source.size - wav->at;
        const qint64 named = wav->named;
        if (named < there) {
            // The data ends where the header says when a chunk follows it; otherwise the writer
            // never came back to write its length (0, or the length of its first block).
            const qint64 next = wav->at + named + (named & 1);
            char header[8];
            bool chunkFollows = false;
            if (next + 8 <= source.size && source.readAt(next, header, 8) == 8 && isChunkId(header))
                chunkFollows =
                    next + 8 + qint64(qFromLittleEndian<quint32>(header + 4)) <= source.size;
            if (!chunkFollows) {
                headerFrames = named / wav->bytesPerFrame;
                headerPatched = true;
                source.patches.push_back(littleEndianPatch(wav->lengthAt, quint32(there)));
                source.patches.push_back(
                    littleEndianPatch(4, quint32(std::min<qint64>(source.size - 8, 0xffffffffLL))));
            }
        } else if (named > there && wav->named != 0xffffffffu) {
            // 0xffffffff: a recorder that writes as it goes and names no length.
            headerFrames = named / wav->bytesPerFrame;
        }
    }
    if (platform::Status opened = openSound(); !opened)
        return opened;
    if (info.channels < 1 || info.frames < 0)
        return fail(FailureKind::NotSound,
                    QStringLiteral("cannot read %1: it holds no sound").arg(shownAs));
    if (info.channels > MaxRecordingChannels)
        return fail(FailureKind::TooLarge,
                    QStringLiteral("cannot read %1: it has %2 channels; at most %3 are read")
                        .arg(shownAs)
                        .arg(info.channels)
                        .arg(MaxRecordingChannels));
    if (info.samplerate < MinRecordingRate || info.samplerate > MaxRecordingRate)
        return fail(FailureKind::Refused,
                    QStringLiteral("cannot read %1: its sample rate is %2 Hz; SSTV is read at "
                                   "%3 to %4 Hz")
                        .arg(shownAs)
                        .arg(info.samplerate)
                        .arg(MinRecordingRate)
                        .arg(MaxRecordingRate));
    // libsndfile names no length with its largest count (an Ogg stream cut before its end).
    if (info.frames != SF_COUNT_MAX)
        frames = info.frames;
    if (frames) {
        const double seconds = double(*frames) / info.samplerate;
        if (seconds > MaxRecordingSeconds)
            return fail(FailureKind::TooLarge,
                        QStringLiteral("cannot read %1: it is %2 minutes long; at most %3 minutes "
                                       "are read")
                            .arg(shownAs)
                            .arg(std::ceil(seconds / 60.0), 0, 'f', 0)
                            .arg(int(MaxRecordingSeconds / 60)));
    }
    return {};
}

platform::Status RecordingReader::Impl::openSound()
{
    sound.reset();
    source.at = 0;
    source.error = 0;
    info = SF_INFO{};
    SF_VIRTUAL_IO io{sourceLength, sourceSeek, sourceRead, sourceWrite, sourceTell};
    sound.reset(sf_open_virtual(&io, SFM_READ, &info, &source));
    if (!sound)
        return fail(FailureKind::NotSound,
                    QStringLiteral("cannot read %1: it holds no sound this program reads (%2)")
                        .arg(shownAs, QString::fromUtf8(sf_strerror(nullptr))));
    return {};
}

sf_count_t RecordingReader::Impl::framesPerRead() const
{
    // A second at a time, but never more than MaxReadSamples of all channels.
    return std::max<sf_count_t>(
        1, std::min<sf_count_t>(info.samplerate, MaxReadSamples / std::max(1, info.channels)));
}

platform::Result<int> RecordingReader::Impl::chooseChannel(double maxSeconds,
                                                           const DecodeProgress &progress,
                                                           double total)
{
    const int channels = info.channels;
    if (channels == 1)
        return 0;
    std::vector<SyncPulses> pulses(size_t(channels), SyncPulses(info.samplerate));
    std::vector<double> change(size_t(channels), 0.0);
    std::vector<float> last(size_t(channels), 0.0f);
    const sf_count_t step = framesPerRead();
    const auto most = sf_count_t(maxSeconds * info.samplerate);
    std::vector<float> block(size_t(step) * size_t(channels));
    int sure = 0;
    for (sf_count_t measured = 0; measured < most && sure < SurePulses;) {
        const sf_count_t got =
            sf_readf_float(sound.get(), block.data(), std::min(step, most - measured));
        if (got <= 0)
            break; // the end, or what cannot be read: the reading says which
        for (sf_count_t i = 0; i < got; ++i) {
            for (int c = 0; c < channels; ++c) {
                float &v = block[size_t(i) * size_t(channels) + size_t(c)];
                if (!std::isfinite(v))
                    v = 0.0f;
                change[size_t(c)] += std::abs(double(v) - double(last[size_t(c)]));
                last[size_t(c)] = v;
            }
        }
        sure = 0;
        for (int c = 0; c < channels; ++c) {
            pulses[size_t(c)].push(block.data() + c, got, channels);
            sure = std::max(sure, pulses[size_t(c)].count());
        }
        measured += got;
        if (sf_error(sound.get()) != SF_ERR_NO_ERROR)
            break;
        if (progress && !progress(0.0, total))
            return fail(FailureKind::Refused,
                        QStringLiteral("the reading of %1 was stopped").arg(shownAs));
    }
    std::vector<int> counts;
    counts.reserve(size_t(channels));
    for (const SyncPulses &channel : pulses)
        counts.push_back(channel.count());
    // Read again from the start, as it was opened: whatever the probe met stays behind.
    const SF_INFO before = info;
    if (platform::Status opened = openSound(); !opened)
        return opened.failure();
    if (info.channels != before.channels || info.samplerate != before.samplerate)
        return fail(
            FailureKind::NotSound,
            QStringLiteral("cannot read %1: it reads differently the second time").arg(shownAs));
    return signalChannel(counts, change);
}

QString RecordingReader::Impl::noteFor(SoundEnd end, double secondsRead,
                                       const QString &reason) const
{
    const double rate = info.samplerate;
    switch (end) {
    case SoundEnd::Whole:
        return {};
    case SoundEnd::CutShort:
        return QStringLiteral("%1 was cut short: its header names %2 of sound, only %3 are there; "
                              "what is there was read")
            .arg(shownAs, duration(double(headerFrames.value_or(frames.value_or(0))) / rate),
                 duration(secondsRead));
    case SoundEnd::Unreadable:
        return QStringLiteral("%1 cannot be read past %2 (%3): it was cut short or is damaged; "
                              "what came before was read")
            .arg(shownAs, duration(secondsRead), reason);
    case SoundEnd::NoLength:
        return QStringLiteral("%1 names no length, as a recording cut short does: the %2 there "
                              "were read")
            .arg(shownAs, duration(secondsRead));
    case SoundEnd::HeaderShort:
        return QStringLiteral("the header of %1 names %2 of sound, but %3 follow it (its writer "
                              "stopped before it wrote the length): all of it was read")
            .arg(shownAs, duration(double(headerFrames.value_or(0)) / rate), duration(secondsRead));
    case SoundEnd::LimitReached:
        return QStringLiteral("%1: only its first %2 were read")
            .arg(shownAs, duration(secondsRead));
    }
    return {};
}

platform::Result<RecordingReader> RecordingReader::open(const QString &path)
{
    platform::Result<platform::ReadableFile> file =
        platform::ReadableFile::open(path, MaxRecordingBytes, QStringLiteral("recording"));
    if (!file)
        return file.failure();
    auto impl = std::make_unique<Impl>();
    impl->shownAs = file->shownAs();
    impl->source.size = file->size();
    impl->source.file.emplace(std::move(*file));
    platform::Result<std::unique_ptr<Impl>> started = Impl::start(std::move(impl));
    if (!started)
        return started.failure();
    return RecordingReader(std::move(*started));
}

platform::Result<RecordingReader> RecordingReader::fromBytes(const QByteArray &bytes,
                                                             const QString &name)
{
    if (bytes.size() > MaxRecordingBytes)
        return fail(FailureKind::TooLarge,
                    QStringLiteral("cannot read recording %1: it is %2 bytes, too large to read "
                                   "(at most %3)")
                        .arg(name)
                        .arg(bytes.size())
                        .arg(MaxRecordingBytes));
    auto impl = std::make_unique<Impl>();
    impl->shownAs = QStringLiteral("recording %1").arg(name);
    impl->source.memory = bytes;
    impl->source.size = bytes.size();
    platform::Result<std::unique_ptr<Impl>> started = Impl::start(std::move(impl));
    if (!started)
        return started.failure();
    return RecordingReader(std::move(*started));
}

RecordingReader::RecordingReader(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
RecordingReader::RecordingReader(RecordingReader &&other) noexcept = default;
RecordingReader &RecordingReader::operator=(RecordingReader &&other) noexcept = default;
RecordingReader::~RecordingReader() = default;

int RecordingReader::sampleRate() const
{
    return d->info.samplerate;
}

int RecordingReader::channels() const
{
    return d->info.channels;
}

const QString &RecordingReader::shownAs() const
{
    return d->shownAs;
}

platform::Result<RecordingRead> RecordingReader::decode(std::optional<Mode> forced,
                                                        const PictureSink &sink,
                                                        const DecodeProgress &progress,
                                                        const DecodeWatch &watch, double maxSeconds)
{
    if (d->decoded)
        return fail(FailureKind::Failed,
                    QStringLiteral("%1 was read already").arg(d->shownAs)); // a caller's slip
    d->decoded = true;
    const int rate = d->info.samplerate;
    const int channels = d->info.channels;
    if (!(maxSeconds > 0.0))
        maxSeconds = 0.0;
    maxSeconds = std::min(maxSeconds, MaxRecordingSeconds);
    const auto most = sf_count_t(maxSeconds * rate);
    auto total = [&](sf_count_t done) {
        return d->frames ? double(*d->frames) / rate
                         : estimatedSeconds(double(done) / rate, d->source);
    };

    RecordingRead read;
    platform::Result<int> channel = d->chooseChannel(maxSeconds, progress, total(0));
    if (!channel)
        return channel.failure();
    read.channel = *channel;

    const int factor = Decimator::factorFor(rate, HighestFeedRate, MinRecordingRate);
    Decimator decimator(factor);
    Receiver receiver(rate / factor);
    receiver.forceMode(forced);
    const sf_count_t step = d->framesPerRead();
    std::vector<float> block(size_t(step) * size_t(channels));
    std::vector<float> mono(static_cast<size_t>(step));
    sf_count_t done = 0;
    SoundEnd end = SoundEnd::Whole;
    QString reason;
    auto hand = [&]() -> platform::Status {
        for (const ReceivedPicture &picture : receiver.takePictures()) {
            ++read.pictures;
            if (sink) {
                if (platform::Status taken = sink(picture); !taken)
                    return taken;
            }
        }
        return {};
    };
    for (;;) {
        if (done >= most) {
            // The most a recording may give: the end is reached when nothing is left.
            float probe[MaxRecordingChannels];
            if (sf_readf_float(d->sound.get(), probe, 1) > 0)
                end = SoundEnd::LimitReached;
            break;
        }
        const sf_count_t got =
            sf_readf_float(d->sound.get(), block.data(), std::min(step, most - done));
        for (sf_count_t i = 0; i < got; ++i) {
            const float v = block[size_t(i) * size_t(channels) + size_t(read.channel)];
            mono[size_t(i)] =
                std::isfinite(v) ? std::clamp(v, -LoudestSample, LoudestSample) : 0.0f;
        }
        if (got > 0) {
            const qint64 fed = decimator.run(mono.data(), got);
            receiver.push(mono.data(), fed);
            done += got;
            if (watch)
                watch(receiver, mono.data(), fed);
            // Pictures are handed over as they end: the receiver keeps only the one in hand.
            if (platform::Status handed = hand(); !handed)
                return handed.failure();
        }
        if (d->source.error != 0 || sf_error(d->sound.get()) != SF_ERR_NO_ERROR) {
            end = SoundEnd::Unreadable;
            reason = d->source.error != 0 ? platform::systemReason(d->source.error)
                                          : QString::fromUtf8(sf_strerror(d->sound.get()));
            break;
        }
        if (got <= 0)
            break;
        if (progress && !progress(double(done) / rate, std::max(total(done), double(done) / rate)))
            return fail(FailureKind::Refused,
                        QStringLiteral("the reading of %1 was stopped").arg(d->shownAs));
    }
    receiver.finish();
    if (platform::Status handed = hand(); !handed)
        return handed.failure();

    read.secondsRead = double(done) / rate;
    if (d->headerFrames)
        read.secondsNamed = double(*d->headerFrames) / rate;
    else if (d->frames)
        read.secondsNamed = double(*d->frames) / rate;
    if (end == SoundEnd::Whole) {
        if (d->headerPatched)
            end = SoundEnd::HeaderShort;
        else if (!d->frames)
            end = SoundEnd::NoLength;
        else if (done < d->headerFrames.value_or(*d->frames))
            end = SoundEnd::CutShort;
    }
    read.end = end;
    read.note = d->noteFor(end, read.secondsRead, reason);
    if (progress)
        (void)progress(read.secondsRead, read.secondsRead); // the end, whatever was named
    return read;
}

} // namespace sstv
