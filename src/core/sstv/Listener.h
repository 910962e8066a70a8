#pragma once

#include "core/io/Result.h"
#include "core/sstv/SoundInput.h"
#include "core/sstv/SstvReceiver.h"
#include "core/sstv/StationServices.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

namespace sstv {

// Listens for SSTV: a sound input (from the station's services) feeds a Receiver as its samples
// arrive, from the event loop; each picture the receiver hands over is reported once, and the
// listening goes on. Nothing here waits: the input delivers what has arrived and the receiver
// takes it at once.
//
// For tests, a listener can be fed instead (startFed, feed): no device, the samples pushed in
// directly, as a rendered transmission.
class Listener : public QObject
{
    Q_OBJECT
public:
    // How often changed() tells the receive window where the receiving stands.
    static constexpr int StatusIntervalMs = 250;

    explicit Listener(StationServices &services, QObject *parent = nullptr);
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
    // Stops listening; a picture being received is lost (it never ended).
    void stop();
    bool isListening() const { return m_receiver != nullptr; }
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

    ReceiverStatus status() const;
    QImage pictureSoFar() const;
    // The input's device name ("fed" in the fed mode); empty when not listening.
    QString deviceName() const { return m_deviceName; }
    int sampleRate() const;

signals:
    // Where the receiving stands changed (a few times a second at most).
    void changed();
    void pictureReceived(const sstv::ReceivedPicture &picture);

private:
    void begin(int sampleRate, QString deviceName);
    [[nodiscard]] platform::Status open(const QString &deviceId);
    void inputLost(const QString &message);
    void retry();
    void takeArrived();
    void push(const qint16 *samples, qint64 count);

    StationServices &m_services;
    std::unique_ptr<SoundInput> m_input;
    std::unique_ptr<Receiver> m_receiver;
    std::vector<qint16> m_buffer;
    std::vector<qint16> m_silence;
    QString m_deviceName;
    QString m_deviceId; // what start asked for, opened again after a loss
    QString m_lost;
    bool m_sending = false;
    QTimer m_status;
    QTimer m_retry;
    bool m_moved = false; // samples arrived since the last changed()

public:
    // The last samples fed to the receiver (at most a fifth of a second), oldest first: the
    // receive window's spectrum. Empty when not listening.
    std::vector<qint16> recentSamples() const;

private:
    void keepRecent(const qint16 *samples, qint64 count);
    std::vector<qint16> m_recent;
};

} // namespace sstv
