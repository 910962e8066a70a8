#pragma once

#include "core/io/Result.h"
#include "core/sstv/SstvReceiver.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace sstv {

// What a recording may be: any sample rate the receiver takes, at most 16 channels, at most an
// hour of sound, and a file no larger than an hour of 96 kHz stereo in 32-bit samples.
inline constexpr int MinRecordingRate = 8000;
inline constexpr int MaxRecordingRate = 192000;
inline constexpr int MaxRecordingChannels = 16;
inline constexpr double MaxRecordingSeconds = 3600.0;
inline constexpr qint64 MaxRecordingBytes = qint64(96000) * 3600 * 2 * 4 + 1024 * 1024;
// The most samples (all channels) one read of a recording takes into memory: 1 MB of floats.
inline constexpr qint64 MaxReadSamples = qint64(1) << 18;

// How far the reading of a recording has come: the seconds of sound fed to the receiver, of
// the recording's whole length (estimated from the bytes read when the file names none).
// Returning false stops the reading.
using DecodeProgress = std::function<bool(double secondsDone, double secondsTotal)>;

// Shown the receiver at work after every block it has been fed: block holds that block's samples
// of the channel read (count of them at the receiver's rate, full scale 1.0), the receiver what it
// made of them so far.
// Called on the reading's own thread.
using DecodeWatch = std::function<void(const Receiver &receiver, const float *block, qint64 count)>;

// Where each picture goes as soon as the receiver hands it over. A failure stops the reading and
// is the reading's failure.
using PictureSink = std::function<platform::Status(const ReceivedPicture &picture)>;

// How the sound of a recording ended.
enum class SoundEnd
{
    Whole,       // all the sound the file names was read
    CutShort,    // the file ends before the length its header names
    Unreadable,  // the sound could not be read on (a stream cut or damaged): what came before was
    NoLength,    // the file names no length (an Ogg stream without its end): read to the end
    HeaderShort, // the sound runs on past the length its header names: all of it was read
    LimitReached // the most a recording may give was read; the rest was left
};

// What reading a recording came to, besides its pictures.
struct RecordingRead
{
    SoundEnd end = SoundEnd::Whole;
    double secondsRead = 0.0;
    std::optional<double> secondsNamed; // the length the file's header names, when it names one
    int channel = 0;                    // the channel read, 0 the first
    int pictures = 0;                   // handed to the sink
    // What the operator is told about an end that is not whole ("recording /x/night.flac was cut
    // short: ..."); empty when the end is whole.
    QString note;
};

// A recording open for reading: WAV, FLAC, Ogg, or anything else libsndfile reads, any channel
// count up to 16, 8000 to 192000 Hz, at most an hour. Opening reads its header and checks it, so
// a recording that opens can be decoded; nothing is decoded until decode.
//
// The file is read as it was when opened (its size then), through the one file layer's
// ReadableFile. A WAV whose data runs on past the length its header names (a recorder stopped
// before it wrote its header's sizes) is read to its end; one cut short is read as far as it goes
// and said to be cut.
class RecordingReader
{
public:
    // Fails (naming the file) when it cannot be read (NotFound, Io, Failed for a directory or a
    // FIFO), is too large, too long or has too many channels (TooLarge), holds no sound (NotSound)
    // or has a sample rate out of range (Refused).
    static platform::Result<RecordingReader> open(const QString &path);
    // The same for a recording in memory; name is how messages name it.
    static platform::Result<RecordingReader> fromBytes(const QByteArray &bytes,
                                                       const QString &name);

    RecordingReader(RecordingReader &&other) noexcept;
    RecordingReader &operator=(RecordingReader &&other) noexcept;
    ~RecordingReader();

    int sampleRate() const;
    int channels() const;
    // "recording /home/op/night.wav"
    const QString &shownAs() const;

    // Reads the recording once, from its start: the channel that carries the signal (the most
    // SSTV sync pulses; see SyncPulses) is fed to a Receiver a block at a time (at 48000 Hz or
    // below: a higher rate is filtered and divided down by a whole factor), in the mode given
    // or in the mode each picture's VIS or sync pulses show, and each picture goes to sink as it
    // ends. At most maxSeconds of sound are decoded. progress, when given, is told after every
    // block; when it returns false the reading stops (kind Refused); watch, when given, is shown
    // every block first. A sound that cannot be read on ends the reading, not the pictures found
    // before: the end and its note say so.
    // The colour range the PD sender used, when the ham knows it (none, the default: recognised
    // from each picture); for the decode that follows.
    void setColourRange(std::optional<ColourRange> range);

    platform::Result<RecordingRead> decode(std::optional<Mode> forced, const PictureSink &sink,
                                           const DecodeProgress &progress = {},
                                           const DecodeWatch &watch = {},
                                           double maxSeconds = MaxRecordingSeconds);

private:
    struct Impl;
    explicit RecordingReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace sstv
