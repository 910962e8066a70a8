#pragma once

#include "core/io/Result.h"

#include <QObject>
#include <QString>

#include <array>
#include <memory>
#include <vector>

namespace sstv {

// A sound device the program can listen to.
struct InputDevice
{
    QString id;   // stable across starts; what the settings keep
    QString name; // what the operator sees
};

// The rates a sound card is asked for, best first: the first the device takes is used.
inline constexpr std::array<int, 5> InputRates{48000, 44100, 22050, 11025, 8000};

// A sound input: 16-bit mono samples from a device, taken as they come. start returns at once;
// arrived tells that samples wait to be read, read takes them without waiting. A device that
// fails or goes away reports failed with a message and delivers no more.
class SoundInput : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    [[nodiscard]] virtual platform::Status start() = 0;
    virtual void stop() = 0;
    // The rate the device delivers at, known once it is opened.
    virtual int sampleRate() const = 0;
    virtual QString deviceName() const = 0;
    // Takes up to max samples that have arrived; 0 when none wait.
    virtual qint64 read(qint16 *out, qint64 max) = 0;

signals:
    void arrived();
    void failed(const QString &message);
};

// The system's sound inputs (Qt Multimedia), the default first.
std::vector<InputDevice> inputDevices();

// The input of the device with this id at the first of InputRates it takes; an empty id takes the
// system's default input. Refused with a message when the device is not present ("the sound
// input X is not present"), there is none, or it takes none of the rates.
platform::Result<std::unique_ptr<SoundInput>> openSoundInput(const QString &deviceId);

} // namespace sstv
