#pragma once

#include "core/io/Result.h"
#include "core/sstv/ReceiverSnapshot.h"
#include "core/sstv/ReceiverWorker.h"
#include "core/sstv/SoundInput.h"
#include "core/sstv/SstvReceiver.h"
#include "core/sstv/StationServices.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QThread;

namespace sstv {

// Listens for SSTV: a sound input (from the station's services) feeds a Receiver as its samples
// arrive; each picture the receiver hands over is reported once, and the listening goes on.
//
// The receiver works on a thread of its own (a ReceiverWorker), so that the end of a picture
// or a noisy signal never holds the window's thread: the input is read on the listener's thread
// as its samples arrive (read never waits) and the samples are queued to the worker a tenth of a
// second at a time; every command (endPicture, startNow, forceMode, setColourRange, setSending)
// is queued the same way, so it takes effect exactly between the samples it came between.
// Pictures come back as pictureReceived, where the receiving stands as a snapshot a few times a
// second (status, pictureSoFar and recentSamples read the last one; changed tells it came).
//
// For tests, a listener can be fed instead (startFed, feed): no device, the samples pushed in
// directly, as a rendered transmission; caughtUp tells when everything sent to the worker has
// been taken and its pictures reported.
class Listener : public QObject
{
    Q_OBJECT
public:
    // How often changed() tells the receive window where the receiving stands, at most (besides
    // once after every command).
    static constexpr int StatusIntervalMs = 250;

    explicit Listener(StationServices &services, QObject *parent = nullptr);
    // Ends the worker's thread: the jobs still waiting are dropped, the one at work finished.
    ~Listener() override;

    // How often a lost input is tried again.
    static constexpr int RetryIntervalMs = 2000;

    // Opens the input deviceId (empty: the system's default) and listens to it, after stopping
    // any earlier listening. A failure has left nothing running. An input that fails later (the
    // sound server killed, the card unplugged) is lost, not given up: the picture coming in ends
    // with the lines it has, lost() tells why, and the input is opened again every
    // RetryIntervalMs until it is back.
    [[nodiscard]] platform::Status start(const QString &deviceId);
    // Listens to samples pushed through feed, at sampleRate.
    void startFed(int sampleRate);
    void feed(const qint16 *samples, qint64 count);
    // Stops listening; a picture being received is lost (it never ended), and so is what was
    // sent to the worker and not taken yet. The worker's thread ends without being waited for.
    void stop();
    bool isListening() const { return m_worker != nullptr; }
    // Tests try a lost input again sooner.
    void setRetryIntervalMs(int ms) { m_retry.setInterval(ms); }
    // Why the input is lost now, while it is tried again; empty while it delivers.
    const QString &lost() const { return m_lost; }

    // The station is sending: what the input hears is its own transmission, so it is ignored
    // from the moment the transmitter is keyed until the last sample has been played. A picture
    // coming in when the sending starts ends with the lines it has.
    void setSending(bool sending);
    bool isSending() const { return m_sending; }

    // Ends the picture being received now, with the lines it has; listening goes on.
    void endPicture();
    // Locks on the next sync pulses without waiting for a VIS: in mode, or (none) in the mode
    // their period shows.
    void startNow(std::optional<Mode> mode);
    // Every picture is received in mode (none: the mode its VIS or its sync pulses show);
    // kept across starts.
    void forceMode(std::optional<Mode> mode);
    std::optional<Mode> forcedMode() const { return m_forcedMode; }
    // The sender's colour range, where the picture cannot tell it (none: recognised from the
    // picture); kept across starts.
    void setColourRange(std::optional<ColourRange> range);
    std::optional<ColourRange> colourRange() const { return m_colourRange; }

    // Where the receiving stood at the last snapshot.
    ReceiverStatus status() const;
    QImage pictureSoFar() const;
    // The last samples fed to the receiver (at most a fifth of a second), oldest first: the
    // receive window's spectrum. Empty when not listening.
    std::vector<qint16> recentSamples() const;
    // The last snapshot whole; empty when not listening.
    const ReceiverSnapshot &snapshot() const { return m_snapshot; }
    // The input's device name ("fed" in the fed mode); empty when not listening.
    QString deviceName() const { return m_deviceName; }
    int sampleRate() const { return isListening() ? m_sampleRate : 0; }

    // Everything sent to the worker has been taken, its pictures reported and the snapshot
    // after it is the one shown.
    bool isCaughtUp() const { return m_taken == m_sent; }

signals:
    // Where the receiving stands changed (a few times a second at most, and after a command).
    void changed();
    void pictureReceived(const sstv::ReceivedPicture &picture);
    // Everything sent to the worker has been taken (see isCaughtUp).
    void caughtUp();

private:
    void begin(int sampleRate, QString deviceName);
    [[nodiscard]] platform::Status open(const QString &deviceId);
    void inputLost(const QString &message);
    void retry();
    void takeArrived();
    void send(const qint16 *samples, qint64 count);
    void command(std::function<void(ReceiverWorker &)> work);
    void post(std::function<void(ReceiverWorker &)> work, ReceiverWorker::Kind kind);
    void endWorker();
    void snapshotArrived(const ReceiverSnapshot &snapshot, quint64 taken);

    StationServices &m_services;
    std::unique_ptr<SoundInput> m_input;
    std::vector<qint16> m_buffer;
    QString m_deviceName;
    QString m_deviceId; // what start asked for, opened again after a loss
    QString m_lost;
    int m_sampleRate = 0;
    bool m_sending = false;
    std::optional<Mode> m_forcedMode;
    std::optional<ColourRange> m_colourRange;
    QTimer m_retry;

    // The worker of the listening now and its thread; null when not listening.
    ReceiverWorker *m_worker = nullptr;
    QThread *m_thread = nullptr;
    // Threads of workers stopped, ending; waited for by the destructor.
    std::vector<QThread *> m_ending;
    quint64 m_sent = 0;  // jobs sent to the worker
    quint64 m_begun = 0; // jobs sent before the worker of the listening now
    quint64 m_taken = 0; // jobs the last snapshot came after
    ReceiverSnapshot m_snapshot;
};

} // namespace sstv
