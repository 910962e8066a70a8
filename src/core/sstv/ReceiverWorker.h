#pragma once

#include "core/sstv/ReceiverSnapshot.h"
#include "core/sstv/SstvReceiver.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace sstv {

// The receiver of a Listener, on a thread of its own: everything it is told comes as a job
// queued to its thread, in the order the listener sent it (samples and commands alike), so a
// command takes effect between the samples it came between. It hands each picture over as it
// ends (pictureReceived) and where it stands as a snapshot: at once after a command, and after
// samples a few times a second at most (StatusIntervalMs). Every snapshot carries the number
// of the last job done, so the listener knows when it has caught up. Made on the listener's
// thread and moved to its own; abandon() (from any thread) makes the jobs still waiting do
// nothing, so the thread ends without working through them.
class ReceiverWorker : public QObject
{
    Q_OBJECT
public:
    static constexpr int StatusIntervalMs = 250;

    // What the receiver is told besides its samples: kept here, so that a receiver made anew
    // (another rate) is told them too.
    struct Settings
    {
        std::optional<Mode> forcedMode;
        std::optional<ColourRange> colourRange; // none: recognised from the picture
    };

    ReceiverWorker();
    ~ReceiverWorker() override;

    // Runs a job on the worker's thread, after every job queued before it. A command's
    // snapshot follows it at once; samples' snapshots wait for the interval.
    enum class Kind
    {
        Samples,
        Command,
    };
    void run(quint64 job, Kind kind, const std::function<void(ReceiverWorker &)> &work);
    void abandon() { m_abandoned.store(true); }

    // The jobs (called only through run, on the worker's thread).
    void begin(int sampleRate, const Settings &settings);
    void take(const std::vector<qint16> &samples);
    void setSending(bool sending);
    void endPicture();
    void startNow(std::optional<Mode> mode);
    void forceMode(std::optional<Mode> mode);
    void setColourRange(std::optional<ColourRange> range);
    void close();

signals:
    void pictureReceived(const sstv::ReceivedPicture &picture);
    // Where the receiver stands after job number taken (and every job before it).
    void snapshot(const sstv::ReceiverSnapshot &snapshot, quint64 taken);

private:
    void handOver();
    void emitSnapshot();
    void keepRecent(const qint16 *samples, qint64 count);

    std::atomic<bool> m_abandoned{false};
    std::unique_ptr<Receiver> m_receiver;
    Settings m_settings;
    bool m_sending = false;
    std::vector<qint16> m_silence;
    std::vector<qint16> m_recent;
    quint64 m_taken = 0;
    bool m_moved = false; // samples taken since the last snapshot
    QElapsedTimer m_sinceSnapshot;
    QTimer m_tick;
};

} // namespace sstv
