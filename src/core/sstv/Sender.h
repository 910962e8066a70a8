#pragma once

#include "core/io/Result.h"
#include "core/sstv/PushToTalk.h"
#include "core/sstv/SoundOutput.h"
#include "core/sstv/SstvSignal.h"

#include <QIODevice>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

namespace sstv {

// The transmission as a stream a sound output pulls its samples from.
class SignalStream : public QIODevice
{
    Q_OBJECT
public:
    explicit SignalStream(Transmission transmission, QObject *parent = nullptr);
    const Transmission &transmission() const { return m_transmission; }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    Transmission m_transmission;
};

// Where a sending stands.
struct SendProgress
{
    int scan = 0;         // scans begun, 0 during the VIS header
    int scans = 0;        // of the mode
    int linesSent = 0;    // picture lines whose scan has begun
    double secondsLeft = 0;
};

// Sends a transmission: the push-to-talk keyed before the first tone (after the sound device
// has taken the stream), released after the last tone, on stop, on a failure of the device and
// when the sender goes. The program stays usable meanwhile: everything runs from the event
// loop. How the sending ended comes in finished once, never from within start.
class Sender : public QObject
{
    Q_OBJECT
public:
    Sender(std::unique_ptr<SoundOutput> output, std::unique_ptr<PushToTalk> ptt,
           QObject *parent = nullptr);
    ~Sender() override;

    // Starts sending; a failure here (the device refuses the format, the rig does not key) has
    // keyed nothing, or released what it keyed.
    [[nodiscard]] platform::Status start(Transmission transmission);
    // Stops at once and releases the push-to-talk; finished reports the stop.
    void stop();
    bool isSending() const { return m_stream != nullptr; }
    SendProgress progress() const;
    const PushToTalk &pushToTalk() const { return *m_ptt; }

signals:
    void progressed(const sstv::SendProgress &progress);
    // Empty status: the whole picture was sent. Otherwise why it stopped ("stopped" for stop).
    void finished(const platform::Status &outcome);

private:
    void end(platform::Status outcome);

    std::unique_ptr<SoundOutput> m_output;
    std::unique_ptr<PushToTalk> m_ptt;
    std::unique_ptr<SignalStream> m_stream;
    QTimer m_tick;
};

} // namespace sstv
