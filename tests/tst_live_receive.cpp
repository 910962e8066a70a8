// The live receiver seen from the window's thread: a noisy picture fed as a sound card delivers
// it, a tenth of a second at a time, while the receive window follows it. How long the window's
// thread was held at most is printed (a figure for the benchmark notes, not a timed check).
#include "ChannelSim.h"
#include "TestSupport.h"

#include "core/sstv/Listener.h"
#include "ui/windows/ReceiveWindow.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace testsupport;

namespace {

// Float sound, full scale 1.0, as 16-bit samples.
std::vector<qint16> asSamples(const std::vector<float> &sound)
{
    std::vector<qint16> out(sound.size());
    std::transform(sound.begin(), sound.end(), out.begin(), [](float v) {
        return qint16(std::lround(std::clamp(double(v), -1.0, 1.0) * 32767.0));
    });
    return out;
}

// The longest time between two ticks of a 1 ms timer on the window's thread, from start() on.
class TickGaps : public QObject
{
public:
    TickGaps()
    {
        m_timer.setInterval(1);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this,
                [this] { m_longest = std::max(m_longest, m_clock.restart()); });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_timer.start();
    }
    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

} // namespace

class TestLiveReceive : public QObject
{
    Q_OBJECT
private slots:
    void windowThreadHeldBriefly_data();
    void windowThreadHeldBriefly();
};

// PD120 at 8000 Hz through 10 dB of noise: the whole picture, which ends with its last line, or
// its first 40 s and silence, ended by "stop". The sound is fed a tenth of a second a tick, as
// fast as the window's thread takes it, with the receive window showing the receiving.
void TestLiveReceive::windowThreadHeldBriefly_data()
{
    QTest::addColumn<double>("cutAt"); // seconds; 0: the whole picture
    QTest::newRow("whole picture") << 0.0;
    QTest::newRow("cut after 40 s, then silence") << 40.0;
}

void TestLiveReceive::windowThreadHeldBriefly()
{
    QFETCH(double, cutAt);
    const int rate = 8000;
    Channel channel;
    channel.sampleRate = rate;
    channel.snrDb = 10.0;
    channel.leadSeconds = 1.0;
    channel.tailSeconds = 2.0;
    const std::vector<float> simulated =
        simulateChannel(makeQualityPicture(), *sstv::modeNamed(QStringLiteral("pd120")), channel);
    std::vector<qint16> sound = asSamples(simulated);
    if (cutAt > 0) {
        sound.resize(size_t(cutAt * rate));
        sound.insert(sound.end(), size_t(10 * rate), 0);
    }

    sstv::StationServices services;
    sstv::Listener listener(services);
    station::ReceiveWindow window(
        listener, {}, QString(), [](const QString &) {}, nullptr);
    window.show();
    std::vector<sstv::ReceivedPicture> heard;
    connect(&listener, &sstv::Listener::pictureReceived, &window,
            [&](const sstv::ReceivedPicture &picture) {
                heard.push_back(picture);
                window.showReceived(picture);
            });
    listener.startFed(rate);

    TickGaps gaps;
    QTimer feeder;
    size_t at = 0;
    const size_t block = size_t(rate / 10);
    connect(&feeder, &QTimer::timeout, this, [&] {
        const size_t n = std::min(block, sound.size() - at);
        listener.feed(sound.data() + at, qint64(n));
        at += n;
        if (at < sound.size())
            return;
        feeder.stop();
        if (cutAt > 0)
            listener.endPicture(); // "stop": the picture ends with the lines it has
    });
    // Waited for in an event loop of its own: QTRY_ and qWait sleep between their looks, which
    // would hold the thread themselves. The window's thread is watched on for a fifth of a
    // second after the picture, while the window shows it.
    QEventLoop loop;
    connect(&listener, &sstv::Listener::pictureReceived, &loop,
            [&] { QTimer::singleShot(200, &loop, &QEventLoop::quit); });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    QElapsedTimer took;
    took.start();
    gaps.start();
    feeder.start(0);
    loop.exec();
    const qint64 longest = gaps.longestMs();
    QCOMPARE(heard.size(), size_t(1));
    QCOMPARE(at, sound.size());
    qInfo("PD120 at 8000 Hz, 10 dB, %s: the window's thread held at most %lld ms (the picture "
          "received after %lld ms)",
          QTest::currentDataTag(), longest, took.elapsed());
    QCOMPARE(QLatin1String(heard.front().mode.name), QLatin1String("PD120"));
    QCOMPARE(heard.front().complete(), cutAt == 0);
}

QTEST_MAIN(TestLiveReceive)
#include "tst_live_receive.moc"
