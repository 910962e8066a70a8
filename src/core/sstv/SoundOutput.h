#pragma once

#include "core/io/Result.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace sstv {

// A sound device the program can send to.
struct OutputDevice
{
    QString id;   // stable across starts; what the settings keep
    QString name; // what the operator sees
};

// Samples made on demand for a sound output. take is called from the output's own thread, so a
// source guards what it shares with the program's thread.
class SampleSource
{
public:
    virtual ~SampleSource() = default;
    // Makes up to max samples into out and returns how many; fewer only at the end, 0 after it.
    virtual qint64 take(qint16 *out, qint64 max) = 0;
};

// A sound output: plays 16-bit mono samples taken from a source until the source ends, then
// reports drained once the device has played the last of them, never before. It keeps about a
// second of sound ahead of the device, so a busy machine does not starve it; when it does run dry
// (an underrun), it goes on with the next samples and counts it. A device that fails or goes away
// while playing (the sound server killed, a card unplugged) reports failed with a message and
// plays no more. start checks the device before anything is played.
class SoundOutput : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Whether the device can play 16-bit mono at the rate; asked before anything is keyed.
    [[nodiscard]] virtual platform::Status check(int sampleRate) const = 0;
    [[nodiscard]] virtual platform::Status start(SampleSource *source, int sampleRate) = 0;
    virtual void stop() = 0;
    // The samples the device has played since start, by its own clock.
    virtual qint64 playedSamples() const = 0;
    // How often the device ran dry before the source had ended.
    virtual int underruns() const = 0;

signals:
    void drained();
    void failed(const QString &message);
};

// The sound server's outputs, its default first.
std::vector<OutputDevice> outputDevices();

// The output of the device with this id; an empty id, or one no longer present, is refused with
// a message ("the sound device X is not present"), except that the empty id takes the system's
// default device when there is one ("no sound device" when there is none).
platform::Result<std::unique_ptr<SoundOutput>> openSoundOutput(const QString &deviceId);

} // namespace sstv
