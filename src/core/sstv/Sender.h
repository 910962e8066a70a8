#pragma once

#include "core/io/Result.h"
#include "core/sstv/PushToTalk.h"
#include "core/sstv/SoundOutput.h"
#include "core/sstv/SstvSignal.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <mutex>
#include <optional>

namespace sstv {

// The transmission as the source a sound output takes its samples from, on the output's thread.
class TransmissionSource : public SampleSource
{
public:
    explicit TransmissionSource(Transmission transmission) : m_transmission(std::move(transmission))
    {
    }
    qint64 take(qint16 *out, qint64 max) override;

private:
    std::mutex m_mutex;
    Transmission m_transmission; // guarded by m_mutex
};

// Where a sending stands, by what the sound device has played (not by what was made ahead).
struct SendProgress
{
    QString mode;      // "PD120"; empty before the first sending
    int scan = 0;      // scans begun, 0 during the VIS header
    int scans = 0;     // of the mode
    int linesSent = 0; // picture lines whose scan has been played to its end
    int lines = PictureHeight;
    double secondsLeft = 0;
    bool keyed = false;  // the push-to-talk is keyed
    QString identifying; // the callsign while its Morse goes out; empty otherwise
    int underruns = 0;   // times the sound device ran dry (the machine was too busy)
    double peakDbfs = 0; // the level of the tones' peaks
};

// How a sending ended.
enum class SendEnd
{
    Whole,       // every sample played to the last one, the Morse identification included
    Stopped,     // stopped by the operator
    Interrupted, // the program was ended (exit, a signal)
    Failed,      // the sound device failed or went away
};

struct SendOutcome
{
    SendEnd end = SendEnd::Whole;
    QString reason;    // why it ended early, when the device failed or the program ended
    QString mode;      // "PD120"
    int linesSent = 0; // lines whose scan was played to its end
    int lines = PictureHeight;
    int underruns = 0;
    // The push-to-talk's release was not confirmed: the transmitter may still be on the air.
    std::optional<platform::Failure> releaseFailed;

    bool whole() const { return end == SendEnd::Whole; }
    // One line for the operator: "sent: the whole picture went out", "stopped at line 157 of
    // 496: the sound device ... stopped: ...".
    QString text() const;
};

// Sends a transmission: the push-to-talk keyed before the first tone (after the sound device
// has taken the stream), released once the device has played the last sample, on stop, on a
// failure of the device and when the sender goes. The program stays usable meanwhile: the sound
// is made on the device's own thread. How the sending ended comes in finished once, never from
// within start.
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
    // Ends at once because the program ends (why: "the program was ended by SIGTERM").
    void interrupt(const QString &why);
    bool isSending() const { return m_source != nullptr; }
    SendProgress progress() const;
    const PushToTalk &pushToTalk() const { return *m_ptt; }

    // Every sender that is sending now is ended as interrupted: the program is going, by a
    // signal or by "exit". Each releases its push-to-talk before this returns.
    static void interruptAll(const QString &why);

signals:
    void progressed(const sstv::SendProgress &progress);
    void finished(const sstv::SendOutcome &outcome);

private:
    void end(SendEnd how, const QString &reason);

    std::unique_ptr<SoundOutput> m_output;
    std::unique_ptr<PushToTalk> m_ptt;
    std::unique_ptr<TransmissionSource> m_source;
    std::optional<Transmission> m_timing; // the sending's timing, for its progress
    QTimer m_tick;
};

} // namespace sstv
