#pragma once

#include "core/io/Result.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace sstv {

// A sound device the program can listen to.
struct InputDevice
{
    QString id;   // stable across starts; what the settings keep
    QString name; // what the operator sees
};

// The rate a sound input is recorded at; the sound server converts from the device's own.
inline constexpr int InputRate = 48000;

// A sound input: 16-bit mono samples from a device, taken as they come. start returns at once;
// arrived tells that samples wait to be read, read takes them without waiting (at most
// MaxWaiting of them wait: a program too busy to read loses the oldest). A device that fails or
// goes away (the sound server killed, a card unplugged) reports failed with a message and
// delivers no more; a new start, once it is back, listens again.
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

    // The most samples kept waiting: ten seconds at the input's rate.
    static constexpr qint64 MaxWaitingSeconds = 10;

signals:
    void arrived();
    void failed(const QString &message);
};

// The sound server's inputs, the default first, then the monitors of its outputs (what another
// program plays: a web SDR, say), named "Monitor of ..." as the desktop names them.
std::vector<InputDevice> inputDevices();

// The input of the device with this id, recorded at InputRate; an empty id takes the server's
// default input. Refused with a message when the device is not present ("the sound input X is
// not present"), there is none, or the server cannot be reached.
platform::Result<std::unique_ptr<SoundInput>> openSoundInput(const QString &deviceId);

} // namespace sstv
