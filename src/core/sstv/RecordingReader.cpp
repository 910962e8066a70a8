/*
 * Opens a recording, from a file or from bytes, through libsndfile's virtual I/O, checks its
 * header and size limits, then decodes it into pictures. Impl holds the source, the open sound and
 * the lengths found; open and fromBytes run start, which runs checkHeader, which runs openSound.
 * decode may run only once: it calls chooseChannel, which probes the channels and reopens the
 * sound from the start, then reads to the end or the limit, feeding a Receiver at a lowered rate
 * and handing each picture to the sink as it ends. It ends by saying how the sound ended and
 * writing a note for the user.
 */
#include "core/sstv/RecordingReader.h"

#include "core/io/FileIo.h"
#include "core/sstv/Decimator.h"
#include "core/sstv/SoundBytes.h"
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
using recording::CloseSound;
using recording::estimatedSeconds;
using recording::isChunkId;
using recording::littleEndianPatch;
using recording::Source;
using recording::WavData;
using recording::wavData;

// Enough sync pulses, each a scan period after the one before, to be sure which channel carries a
// picture: six seconds of PD120. A channel without them is measured to the end of the recording.
constexpr int SurePulses = 12;
// A sample of a float recording beyond this is damage, not sound (full scale is 1).
constexpr float LoudestSample = 16.0f;

// The highest rate the receiver is fed at: SSTV lies below 3 kHz, and the receiver keeps the
// sound of the picture in hand, so a 192 kHz recording is fed at 48 kHz, a quarter of the memory.
constexpr int HighestFeedRate = 48000;

// "2 min 6 s", "5.3 s"
QString duration(double seconds)
{
    // The negated test also catches NaN, which every comparison fails.
    if (!(seconds >= 0.0))
        seconds = 0.0;
    if (seconds < 60.0)
        return QStringLiteral("%1 s").arg(seconds, 0, 'f', 1);
    // Rounded to whole seconds first: 125.6 becomes 126, giving "2 min 6 s".
    const auto whole = qint64(std::llround(seconds));
    return QStringLiteral("%1 min %2 s").arg(whole / 60).arg(whole % 60);
}

} // namespace

// Shared state of one reader: the source the virtual I/O reads through, the libsndfile handle and
// what it reported, and the lengths checkHeader found.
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
    // Set only when checkHeader rewrote the WAV length fields; decode then reports HeaderShort.
    bool headerPatched = false;
    // Makes a second decode fail, since the sound has been read past its start.
    bool decoded = false;
    std::optional<ColourRange> range; // none: recognised from each picture

    // Runs the header checks and hands the Impl back only when they pass.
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

// The WAV length is checked and patched before opening, so libsndfile reads the patched header;
// the channel, rate and length limits are then checked on what libsndfile reports.
platform::Status RecordingReader::Impl::checkHeader()
{
    // A WAV header's data length, checked against the data there before libsndfile reads it.
    if (const std::optional<WavData> wav = wavData(source); wav && wav->bytesPerFrame > 0) {
        // there is what the source holds after the data chunk starts; named is what the header
        // claims.
        const qint64 there = source.size - wav->at;
        const qint64 named = wav->named;
        if (named < there) {
            // The data ends where the header says when a chunk follows it; otherwise the writer
            // never came back to write its length (0, or the length of its first block).
            const qint64 next = wav->at + named + (named & 1);
            char header[8];
            bool chunkFollows = false;
            // A chunk counts only when its id reads as one and its whole length fits in the
            // source.
            if (next + 8 <= source.size && source.readAt(next, header, 8) == 8 && isChunkId(header))
                chunkFollows =
                    next + 8 + qint64(qFromLittleEndian<quint32>(header + 4)) <= source.size;
            // The data length becomes what is there, and the RIFF size at offset 4 becomes the
            // source size less 8, at most the 32-bit limit; headerFrames keeps the old claim for
            // the note.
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
    // A sound with no channel or a negative length is refused before the rate and length limits
    // are checked.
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
    // Only a known length is checked here; a sound that names none is held to the limit by
    // decode's own count.
    if (frames) {
        const double seconds = double(*frames) / info.samplerate;
        // The minutes shown round up: 61.2 minutes shows as 62.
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
    // Position and error are reset with the handle, so a reopen reads from the first byte with no
    // old error left.
    sound.reset();
    source.at = 0;
    source.error = 0;
    info = SF_INFO{};
    SF_VIRTUAL_IO io = recording::virtualIo();
    sound.reset(sf_open_virtual(&io, SFM_READ, &info, &source));
    if (!sound)
        return fail(FailureKind::NotSound,
                    QStringLiteral("cannot read %1: it holds no sound this program reads (%2)")
                        .arg(shownAs, QString::fromUtf8(sf_strerror(nullptr))));
    return {};
}

// At least one frame, so a read always moves on.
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
    // A single channel is taken without reading anything.
    const int channels = info.channels;
    if (channels == 1)
        return 0;
    std::vector<SyncPulses> pulses(size_t(channels), SyncPulses(info.samplerate));
    std::vector<double> change(size_t(channels), 0.0);
    std::vector<float> last(size_t(channels), 0.0f);
    const sf_count_t step = framesPerRead();
    // The probe stops at the decode's limit or once any channel has SurePulses pulses.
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
                // change sums each channel's absolute sample-to-sample steps; it goes with the
                // pulse counts to signalChannel.
                change[size_t(c)] += std::abs(double(v) - double(last[size_t(c)]));
                last[size_t(c)] = v;
            }
        }
        // sure is the best count among channels so far, worked out again after every block.
        sure = 0;
        for (int c = 0; c < channels; ++c) {
            pulses[size_t(c)].push(block.data() + c, got, channels);
            sure = std::max(sure, pulses[size_t(c)].count());
        }
        measured += got;
        if (sf_error(sound.get()) != SF_ERR_NO_ERROR)
            break;
        // Progress is told with nothing done: the probe does not count toward the reading.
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
    // Reopened so that decode starts at the first frame; a sound that comes back with another
    // shape is refused.
    if (platform::Status opened = openSound(); !opened)
        return opened.failure();
    if (info.channels != before.channels || info.samplerate != before.samplerate)
        return fail(
            FailureKind::NotSound,
            QStringLiteral("cannot read %1: it reads differently the second time").arg(shownAs));
    return signalChannel(counts, change);
}

// Whole gives no note; CutShort names the header's length, or libsndfile's when the header named
// none.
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
    // The file is opened with the same byte limit fromBytes checks itself, and the source takes
    // ownership of it.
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
    // The same byte limit as a file; the bytes are then read from memory, with no file behind
    // them.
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

void RecordingReader::setColourRange(std::optional<ColourRange> range)
{
    d->range = range;
}

platform::Result<RecordingRead> RecordingReader::decode(std::optional<Mode> forced,
                                                        const PictureSink &sink,
                                                        const DecodeProgress &progress,
                                                        const DecodeWatch &watch, double maxSeconds)
{
    // Set before any reading, so a decode that fails part way cannot be run again either.
    if (d->decoded)
        return fail(FailureKind::Failed,
                    QStringLiteral("%1 was read already").arg(d->shownAs)); // a caller's slip
    d->decoded = true;
    const int rate = d->info.samplerate;
    const int channels = d->info.channels;
    // NaN or a limit of zero or less becomes 0, then the limit is capped at MaxRecordingSeconds;
    // with 0 the loop only probes one frame, so any sound at all ends as LimitReached.
    if (!(maxSeconds > 0.0))
        maxSeconds = 0.0;
    maxSeconds = std::min(maxSeconds, MaxRecordingSeconds);
    const auto most = sf_count_t(maxSeconds * rate);
    // The length shown for progress: the known one, or an estimate from what has been read when
    // libsndfile named none.
    auto total = [&](sf_count_t done) {
        return d->frames ? double(*d->frames) / rate
                         : estimatedSeconds(double(done) / rate, d->source);
    };

    RecordingRead read;
    platform::Result<int> channel = d->chooseChannel(maxSeconds, progress, total(0));
    if (!channel)
        return channel.failure();
    read.channel = *channel;

    // The receiver runs at rate / factor; decimator.run writes into mono and returns how many
    // samples it left there, and only those are pushed.
    const int factor = Decimator::factorFor(rate, HighestFeedRate, MinRecordingRate);
    Decimator decimator(factor);
    Receiver receiver(rate / factor);
    receiver.forceMode(forced);
    receiver.setColourRange(d->range);
    const sf_count_t step = d->framesPerRead();
    std::vector<float> block(size_t(step) * size_t(channels));
    std::vector<float> mono(static_cast<size_t>(step));
    sf_count_t done = 0;
    SoundEnd end = SoundEnd::Whole;
    QString reason;
    // Counts every picture, also when there is no sink; a sink's failure ends the decode with that
    // failure.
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
            // Only the chosen channel is kept; non-finite samples become 0 and others are clamped
            // to ±LoudestSample.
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
        // Checked after what was read has been fed and handed over, so the sound before the damage
        // still counts; the source's own error is named first.
        if (d->source.error != 0 || sf_error(d->sound.get()) != SF_ERR_NO_ERROR) {
            end = SoundEnd::Unreadable;
            reason = d->source.error != 0 ? platform::systemReason(d->source.error)
                                          : QString::fromUtf8(sf_strerror(d->sound.get()));
            break;
        }
        if (got <= 0)
            break;
        // The total shown is never below what has been read, so an estimate that runs low cannot
        // show more than 100%.
        if (progress && !progress(double(done) / rate, std::max(total(done), double(done) / rate)))
            return fail(FailureKind::Refused,
                        QStringLiteral("the reading of %1 was stopped").arg(d->shownAs));
    }
    // Ends the picture still in hand, so a recording that stops mid-picture still hands it over.
    receiver.finish();
    if (platform::Status handed = hand(); !handed)
        return handed.failure();

    read.secondsRead = double(done) / rate;
    // The header's own length comes first: a header naming 10 s with 6 s read gives secondsNamed
    // 10.
    if (d->headerFrames)
        read.secondsNamed = double(*d->headerFrames) / rate;
    else if (d->frames)
        read.secondsNamed = double(*d->frames) / rate;
    // Checked in this order, so a patched header shows as HeaderShort and never as CutShort; with
    // a header naming 10 s and 6 s read, done falls short and the end is CutShort.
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
    // The bar is told it is full at what was read, whatever length was named; its answer no longer
    // matters.
    if (progress)
        (void)progress(read.secondsRead, read.secondsRead); // the end, whatever was named
    return read;
}

} // namespace sstv
