#pragma once

#include "core/io/Result.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QIODevice;

namespace sstv {

// A sound device the program can send to.
struct OutputDevice
{
    QString id;   // stable across starts; what the settings keep
    QString name; // what the operator sees
};

// A sound output: plays 16-bit mono samples pulled from a source until the source ends, then
// reports drained. A device that fails or goes away while playing reports failed with a message
// and plays no more. start checks the device before anything is played.
class SoundOutput : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Whether the device can play 16-bit mono at the rate; asked before anything is keyed.
    [[nodiscard]] virtual platform::Status check(int sampleRate) const = 0;
    [[nodiscard]] virtual platform::Status start(QIODevice *source, int sampleRate) = 0;
    virtual void stop() = 0;

signals:
    void drained();
    void failed(const QString &message);
};

// The system's sound devices (Qt Multimedia), the default first.
std::vector<OutputDevice> outputDevices();

// The output of the device with this id; an empty id, or one no longer present, is refused with
// a message ("the sound device X is not present"), except that the empty id takes the system's
// default device when there is one ("no sound device" when there is none).
platform::Result<std::unique_ptr<SoundOutput>> openSoundOutput(const QString &deviceId);

} // namespace sstv
