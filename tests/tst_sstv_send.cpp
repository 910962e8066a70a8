// Sending a picture on the air: the push-to-talk keyed before the first tone and released after
// the last one, on stop, on a failing device and when the sender goes; a refusing device or rig
// keys nothing. The sound device is a fake that takes the samples as fast as they come; the rig
// is hamlib's own dummy. The station settings kept across starts.
#include "CoreSupport.h"

#include "core/sstv/GuardedKeyer.h"
#include "core/sstv/PulseClient.h"
#include "core/sstv/PushToTalk.h"
#include "core/sstv/Sender.h"
#include "core/sstv/StationSettings.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace testsupport;

Q_DECLARE_METATYPE(platform::FailureKind)

namespace {

using platform::FailureKind;

// Keys by the book, and remembers what happened when.
class FakePtt : public sstv::PushToTalk
{
public:
    explicit FakePtt(QStringList &log, bool refuse = false) : m_log(log), m_refuse(refuse) {}
    bool refuseRelease = false; // the rig stops answering: the release is not confirmed
    ~FakePtt() override { m_log << QStringLiteral("ptt gone"); }
    platform::Status key() override
    {
        if (m_refuse)
            return platform::fail(FailureKind::Io, QStringLiteral("cannot key the rig: no answer"));
        m_keyed = true;
        m_log << QStringLiteral("key");
        return {};
    }
    platform::Status release() override
    {
        if (!m_keyed)
            return {};
        m_log << QStringLiteral("release");
        m_keyed = false;
        if (refuseRelease)
            return platform::fail(FailureKind::Io, QStringLiteral("the rig does not answer"));
        return {};
    }
    bool isKeyed() const override { return m_keyed; }

private:
    QStringList &m_log;
    bool m_refuse;
    bool m_keyed = false;
};

// A sound device that takes the samples in large bites from the event loop; it can refuse the
// format, or fail after a number of samples as an unplugged device does.
class FakeOutput : public sstv::SoundOutput
{
public:
    FakeOutput(QStringList &log, const sstv::PushToTalk *const &ptt) : m_log(log), m_ptt(ptt)
    {
        m_pump.setInterval(0);
        connect(&m_pump, &QTimer::timeout, this, [this] { pump(); });
    }
    platform::Status check(int) const override
    {
        if (refuseFormat)
            return platform::fail(FailureKind::Refused, QStringLiteral("cannot play 16-bit mono"));
        return {};
    }
    platform::Status start(sstv::SampleSource *source, int) override
    {
        m_source = source;
        m_log << QStringLiteral("device start");
        m_pump.start();
        return {};
    }
    void stop() override
    {
        if (m_pump.isActive() || m_source)
            m_log << QStringLiteral("device stop");
        m_pump.stop();
        m_source = nullptr;
    }
    // What it has played: every sample taken, as soon as it is taken, unless playing is held.
    qint64 playedSamples() const override { return played; }
    int underruns() const override { return dry; }

    // The device plays the last samples it holds: drained follows.
    void finishPlaying()
    {
        played = samples;
        emit drained();
    }

    bool refuseFormat = false;
    qint64 failAfterSamples = -1;
    // The device still plays this many samples after the source has ended (a real device's
    // buffer): drained waits for finishPlaying.
    bool holdLast = false;
    qint64 samples = 0;
    qint64 played = 0;
    int dry = 0;
    bool keyedAtFirstSample = false;
    bool keyedAtLastSample = false;

private:
    void pump()
    {
        if (!m_source)
            return;
        std::vector<qint16> bite(1 << 17);
        const qint64 got = m_source->take(bite.data(), qint64(bite.size()));
        if (got > 0) {
            if (samples == 0)
                keyedAtFirstSample = m_ptt && m_ptt->isKeyed();
            keyedAtLastSample = m_ptt && m_ptt->isKeyed();
            samples += got;
            played = samples;
        }
        if (failAfterSamples >= 0 && samples >= failAfterSamples) {
            m_pump.stop();
            played = failAfterSamples;
            emit failed(QStringLiteral("the sound device test stopped: it stopped taking sound"));
        } else if (got < qint64(bite.size())) {
            m_pump.stop();
            if (holdLast)
                played = std::max<qint64>(0, samples - 8000);
            else
                emit drained();
        }
    }

    QStringList &m_log;
    const sstv::PushToTalk *const &m_ptt;
    sstv::SampleSource *m_source = nullptr;
    QTimer m_pump;
};

struct Station
{
    explicit Station(bool refuseKey = false)
    {
        auto output = std::make_unique<FakeOutput>(log, pttSeen);
        device = output.get();
        auto keyer = std::make_unique<FakePtt>(log, refuseKey);
        pttSeen = keyer.get();
        ptt = keyer.get();
        sender = std::make_unique<sstv::Sender>(std::move(output), std::move(keyer));
    }
    static sstv::Transmission transmission(const char *key = "p3", int rate = 8000)
    {
        return *sstv::Transmission::create(makeMosaic(), *sstv::modeNamed(QString::fromLatin1(key)),
                                           [rate] {
                                               sstv::SignalOptions o;
                                               o.sampleRate = rate;
                                               return o;
                                           }());
    }

    QStringList log;
    const sstv::PushToTalk *pttSeen = nullptr;
    FakePtt *ptt = nullptr;
    FakeOutput *device = nullptr;
    std::unique_ptr<sstv::Sender> sender;
};

} // namespace

class TestSstvSend : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void wholePicture();
    void stopAndFailure_data();
    void stopAndFailure();
    void refusedBeforeKeying();
    void releasedWhenTheSenderGoes();
    void wholeOnlyOnceTheLastSampleHasPlayed();
    void releaseNotConfirmed();
    void interruptedWhenTheProgramEnds();
    void hamlibDummyRig();
    void keptByAKeeper();
    void hamlibRigList();
    void serialPortRefused_data();
    void serialPortRefused();
    void serialPortWithoutRights();
    void soundServerThatDoesNotAnswer();
    void settingsKept();

private:
    QTemporaryDir m_config;
};

void TestSstvSend::initTestCase()
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
    QCoreApplication::setOrganizationName(QStringLiteral("zimvel"));
    QCoreApplication::setApplicationName(QStringLiteral("zimvel"));
}

void TestSstvSend::wholePicture()
{
    Station s;
    QSignalSpy finished(s.sender.get(), &sstv::Sender::finished);
    QSignalSpy progressed(s.sender.get(), &sstv::Sender::progressed);
    const sstv::Transmission t = Station::transmission();
    const qint64 total = t.totalSamples();
    QVERIFY(s.sender->start(t));
    QVERIFY(s.sender->isSending());
    QVERIFY(finished.isEmpty()); // never from within start
    QVERIFY(finished.wait(20000));
    const auto outcome = finished.first().first().value<sstv::SendOutcome>();
    QVERIFY(outcome.whole());
    QCOMPARE(outcome.linesSent, 496);
    QVERIFY(!outcome.releaseFailed);
    QCOMPARE(s.device->samples, total);
    QVERIFY(s.device->keyedAtFirstSample && s.device->keyedAtLastSample);
    QCOMPARE(s.log, (QStringList{"key", "device start", "device stop", "release"}));
    const auto last = progressed.last().first().value<sstv::SendProgress>();
    QCOMPARE(last.scan, 496);
    QCOMPARE(last.scans, 496);
    QCOMPARE(last.linesSent, 496);
    QCOMPARE(last.secondsLeft, 0.0);
    QVERIFY(!s.sender->isSending());
}

void TestSstvSend::stopAndFailure_data()
{
    QTest::addColumn<bool>("unplug");
    QTest::newRow("stop") << false;
    QTest::newRow("device lost") << true;
}

void TestSstvSend::stopAndFailure()
{
    QFETCH(bool, unplug);
    Station s;
    QSignalSpy finished(s.sender.get(), &sstv::Sender::finished);
    if (unplug)
        s.device->failAfterSamples = 300000;
    QVERIFY(s.sender->start(Station::transmission("pd120", 11025)));
    if (!unplug) {
        QTRY_VERIFY(s.device->samples > 100000);
        s.sender->stop();
    }
    QTRY_COMPARE(finished.size(), 1);
    const auto outcome = finished.first().first().value<sstv::SendOutcome>();
    QCOMPARE(outcome.end, unplug ? sstv::SendEnd::Failed : sstv::SendEnd::Stopped);
    QVERIFY(!outcome.whole());
    // The line it stopped at is the one the device was playing.
    const sstv::Transmission t = Station::transmission("pd120", 11025);
    const qint64 played = unplug ? 300000 : s.device->played;
    QCOMPARE(outcome.linesSent, std::max(0, t.scansBegunAt(played) - 1) * 2);
    QVERIFY(outcome.linesSent > 0 && outcome.linesSent < 496);
    QCOMPARE(s.log.mid(0, 2), (QStringList{"key", "device start"}));
    QVERIFY(s.log.contains(QStringLiteral("release")));
    QVERIFY(!s.pttSeen->isKeyed());
    QVERIFY(s.device->samples < Station::transmission("pd120", 11025).totalSamples());
    // The station is free for the next picture.
    QVERIFY(s.sender->start(Station::transmission()));
    s.sender->stop();
}

void TestSstvSend::refusedBeforeKeying()
{
    {
        Station s;
        s.device->refuseFormat = true;
        const platform::Status started = s.sender->start(Station::transmission());
        QVERIFY(!started);
        QVERIFY(s.log.isEmpty()); // neither keyed nor started
    }
    {
        Station s(true);
        const platform::Status started = s.sender->start(Station::transmission());
        QVERIFY(!started);
        QCOMPARE(started.kind(), FailureKind::Io);
        QVERIFY(!s.log.contains(QStringLiteral("device start")));
        QVERIFY(!s.sender->isSending());
    }
}

void TestSstvSend::releasedWhenTheSenderGoes()
{
    // The program ends while a picture goes out: the transmitter is released on the way.
    Station s;
    QVERIFY(s.sender->start(Station::transmission()));
    QTRY_VERIFY(s.device->samples > 0);
    s.sender.reset();
    QCOMPARE(s.log, (QStringList{"key", "device start", "device stop", "release", "ptt gone"}));
}

void TestSstvSend::wholeOnlyOnceTheLastSampleHasPlayed()
{
    // The source has given its last sample, but the device still plays what it holds: the
    // transmitter stays keyed and the sending goes on until the device says it has played it.
    Station s;
    s.device->holdLast = true;
    s.device->dry = 2; // it ran dry twice on a busy machine, and went on
    QSignalSpy finished(s.sender.get(), &sstv::Sender::finished);
    const sstv::Transmission t = Station::transmission();
    QVERIFY(s.sender->start(t));
    QTRY_COMPARE(s.device->samples, t.totalSamples());
    QTest::qWait(50);
    QVERIFY(finished.isEmpty());
    QVERIFY(s.sender->isSending());
    QVERIFY(s.pttSeen->isKeyed());
    QVERIFY(s.sender->progress().linesSent < 496);
    QVERIFY(s.sender->progress().secondsLeft > 0);
    s.device->finishPlaying();
    QTRY_COMPARE(finished.size(), 1);
    const auto outcome = finished.first().first().value<sstv::SendOutcome>();
    QVERIFY(outcome.whole());
    QCOMPARE(outcome.linesSent, 496);
    QCOMPARE(outcome.underruns, 2);
    QCOMPARE(s.log, (QStringList{"key", "device start", "device stop", "release"}));
    QVERIFY(!s.pttSeen->isKeyed());
}

void TestSstvSend::releaseNotConfirmed()
{
    // The rig stops answering mid-send (its daemon killed): whatever else happened, the outcome
    // carries the unconfirmed release, and nothing is reported as a plain success.
    for (const bool stopEarly : {false, true}) {
        Station s;
        s.ptt->refuseRelease = true;
        QSignalSpy finished(s.sender.get(), &sstv::Sender::finished);
        QVERIFY(s.sender->start(Station::transmission()));
        if (stopEarly)
            s.sender->stop();
        QTRY_COMPARE(finished.size(), 1);
        const auto outcome = finished.first().first().value<sstv::SendOutcome>();
        QVERIFY(outcome.releaseFailed);
        QCOMPARE(outcome.releaseFailed->kind, FailureKind::Io);
        QCOMPARE(outcome.end, stopEarly ? sstv::SendEnd::Stopped : sstv::SendEnd::Whole);
    }
}

void TestSstvSend::interruptedWhenTheProgramEnds()
{
    // A signal or "exit" ends every sending at once, each transmitter released on the way.
    Station a;
    Station b;
    QSignalSpy endedA(a.sender.get(), &sstv::Sender::finished);
    QSignalSpy endedB(b.sender.get(), &sstv::Sender::finished);
    QVERIFY(a.sender->start(Station::transmission("pd120", 11025)));
    QVERIFY(b.sender->start(Station::transmission("pd120", 11025)));
    sstv::Sender::interruptAll(QStringLiteral("the program was ended"));
    QCOMPARE(endedA.size(), 1);
    QCOMPARE(endedB.size(), 1);
    QCOMPARE(endedA.first().first().value<sstv::SendOutcome>().end, sstv::SendEnd::Interrupted);
    QVERIFY(!a.pttSeen->isKeyed() && !b.pttSeen->isKeyed());
    QVERIFY(!a.sender->isSending() && !b.sender->isSending());
    sstv::Sender::interruptAll(QStringLiteral("again")); // nothing left to end
    QCOMPARE(endedA.size(), 1);
}

void TestSstvSend::keptByAKeeper()
{
    // The rig's keyer in its keeper process answers as the keyer itself would: keyed, released,
    // and a keyer that cannot be made is the same failure, of the same kind.
    sstv::StationSettings settings;
    settings.ptt = sstv::PttMethod::Rig;
    settings.rigModel = 1; // hamlib's dummy rig
    platform::Result<std::unique_ptr<sstv::PushToTalk>> kept =
        sstv::makeGuardedPushToTalk(settings);
    QVERIFY2(kept, qPrintable(kept ? QString() : kept.error()));
    QVERIFY((*kept)->key());
    QVERIFY((*kept)->isKeyed());
    QVERIFY((*kept)->release());
    QVERIFY(!(*kept)->isKeyed());
    QVERIFY((*kept)->key());
    kept->reset(); // released on the way out
    settings.rigModel = 987654;
    const platform::Result<std::unique_ptr<sstv::PushToTalk>> unknown =
        sstv::makeGuardedPushToTalk(settings);
    QVERIFY(!unknown);
    QCOMPARE(unknown.kind(), sstv::makePushToTalk(settings).kind());
}

void TestSstvSend::hamlibDummyRig()
{
    sstv::StationSettings settings;
    settings.ptt = sstv::PttMethod::Rig;
    settings.rigModel = 1; // hamlib's dummy rig
    platform::Result<std::unique_ptr<sstv::PushToTalk>> rig = sstv::makePushToTalk(settings);
    QVERIFY2(rig, qPrintable(rig ? QString() : rig.error()));
    const platform::Status keyed = (*rig)->key();
    QVERIFY2(keyed, qPrintable(keyed ? QString() : keyed.error()));
    QVERIFY((*rig)->isKeyed());
    QVERIFY((*rig)->release());
    QVERIFY(!(*rig)->isKeyed());
    // A rig that is not there is a message before anything is keyed.
    settings.rigModel = 2; // a rig daemon over the network
    settings.rigPort = QStringLiteral("127.0.0.1:1");
    platform::Result<std::unique_ptr<sstv::PushToTalk>> absent = sstv::makePushToTalk(settings);
    QVERIFY(!absent);
    QVERIFY2(absent.error().startsWith(QStringLiteral("cannot open the rig (hamlib model 2, port "
                                                      "127.0.0.1:1): ")),
             qPrintable(absent.error()));
    settings.rigModel = 987654;
    QCOMPARE(sstv::makePushToTalk(settings).kind(), FailureKind::Refused);
    // VOX keys nothing outside the program.
    settings.ptt = sstv::PttMethod::Vox;
    QVERIFY(sstv::makePushToTalk(settings));
}

void TestSstvSend::hamlibRigList()
{
    // hamlib's own list, by maker and model: the dummy rig and the network rig among them.
    const std::vector<sstv::RigModel> &rigs = sstv::hamlibRigs();
    QVERIFY(rigs.size() > 100);
    auto named = [&](int model) {
        const auto at = std::find_if(rigs.begin(), rigs.end(),
                                     [model](const sstv::RigModel &r) { return r.model == model; });
        return at == rigs.end() ? QString() : at->maker + QLatin1Char(' ') + at->name;
    };
    QVERIFY2(named(1).contains(QStringLiteral("Dummy")), qPrintable(named(1)));
    QVERIFY2(named(2).contains(QStringLiteral("rigctl")), qPrintable(named(2)));
    QVERIFY(std::is_sorted(rigs.begin(), rigs.end(), [](const auto &a, const auto &b) {
        return QString::compare(a.maker, b.maker, Qt::CaseInsensitive) < 0;
    }));
}

void TestSstvSend::serialPortRefused_data()
{
    // Only a character device with modem lines keys; nothing here may wait (a FIFO without a
    // reader would, if it were opened).
    QTest::addColumn<QString>("port");
    QTest::addColumn<FailureKind>("kind");
    QTest::newRow("none chosen") << QString() << FailureKind::Refused;
    QTest::newRow("not present") << QStringLiteral("{dir}/ttyUSB9") << FailureKind::NotFound;
    QTest::newRow("a regular file") << QStringLiteral("{dir}/file") << FailureKind::Refused;
    QTest::newRow("a folder") << QStringLiteral("{dir}") << FailureKind::Refused;
    QTest::newRow("a FIFO") << QStringLiteral("{dir}/fifo") << FailureKind::Refused;
    QTest::newRow("a device without modem lines")
        << QStringLiteral("/dev/null") << FailureKind::Refused;
    QTest::newRow("a terminal without modem lines")
        << QStringLiteral("{pty}") << FailureKind::Refused;
}

void TestSstvSend::serialPortRefused()
{
    QFETCH(QString, port);
    QFETCH(FailureKind, kind);
    QTemporaryDir dir;
    writeBytes(dir.filePath(QStringLiteral("file")), "x");
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0600),
             0);
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
    port.replace(QStringLiteral("{dir}"), dir.path());
    port.replace(QStringLiteral("{pty}"), QString::fromLocal8Bit(::ptsname(master)));
    for (sstv::PttMethod method : {sstv::PttMethod::SerialRts, sstv::PttMethod::SerialDtr}) {
        sstv::StationSettings settings;
        settings.ptt = method;
        settings.serialPort = port;
        const platform::Result<std::unique_ptr<sstv::PushToTalk>> made =
            sstv::makePushToTalk(settings);
        QVERIFY(!made);
        QCOMPARE(made.kind(), kind);
    }
    ::close(master);
}

void TestSstvSend::serialPortWithoutRights()
{
    // A port this user may not open is refused before anything is opened, for the serial
    // keyer and for a rig on that port alike (hamlib would only say "IO error").
    if (::geteuid() != 0)
        QSKIP("needs root to take the rights of another user");
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
    const QString port = QString::fromLocal8Bit(::ptsname(master)); // root's, crw--w----
    QVERIFY(sstv::checkSerialPort(port));
    ::setfsuid(65534); // the files as nobody sees them
    const platform::Status asNobody = sstv::checkSerialPort(port);
    sstv::StationSettings settings;
    settings.ptt = sstv::PttMethod::SerialRts;
    settings.serialPort = port;
    const FailureKind serialKind = sstv::makePushToTalk(settings).kind();
    settings.ptt = sstv::PttMethod::Rig;
    settings.rigModel = 1;
    settings.rigPort = port;
    const platform::Result<std::unique_ptr<sstv::PushToTalk>> rig = sstv::makePushToTalk(settings);
    ::setfsuid(0);
    ::close(master);
    QVERIFY(!asNobody);
    QCOMPARE(asNobody.kind(), FailureKind::Refused);
    QCOMPARE(serialKind, FailureKind::Refused);
    QVERIFY(!rig);
    QCOMPARE(rig.kind(), FailureKind::Refused);
}

void TestSstvSend::soundServerThatDoesNotAnswer()
{
    // A sound server whose socket takes the connection and never answers is given up: the
    // window that lists the inputs goes on. One that is not there at all is said at once.
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("native")));
    const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(silent >= 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    QVERIFY(size_t(path.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    QCOMPARE(::bind(silent, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    QCOMPARE(::listen(silent, 8), 0);
    const QByteArray before = qgetenv("PULSE_SERVER");
    const auto restore = qScopeGuard([&] {
        ::close(silent);
        if (before.isNull())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", before);
    });
    qputenv("PULSE_SERVER", "unix:" + path);
    QElapsedTimer clock;
    clock.start();
    const platform::Result<sstv::pulse::DeviceList> asked = sstv::pulse::sources();
    const qint64 waited = clock.elapsed();
    QVERIFY(!asked);
    QCOMPARE(asked.kind(), FailureKind::Io);
    // The limit is under a second; five only tells a hang from a slow machine.
    QVERIFY2(waited < 5000, qPrintable(QString::number(waited)));

    qputenv("PULSE_SERVER", "unix:" + path + "-none");
    const platform::Result<sstv::pulse::DeviceList> none = sstv::pulse::sources();
    QVERIFY(!none);
    QCOMPARE(none.kind(), FailureKind::NotFound);
}

void TestSstvSend::settingsKept()
{
    QCOMPARE(sstv::loadStationSettings(), sstv::StationSettings());
    sstv::StationSettings s;
    s.callsign = QStringLiteral("DL1ABC");
    s.cwId = true;
    s.cwToneHz = 650;
    s.outputDevice = QStringLiteral("alsa_output.usb");
    s.ptt = sstv::PttMethod::Rig;
    s.rigModel = 3073;
    s.rigPort = QStringLiteral("/dev/ttyUSB0");
    s.rigSpeed = 19200;
    s.serialPort = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R-if00-port0");
    s.levelDbfs = -20;
    s.pdRange = sstv::ColourRange::Full;
    s.receiveRange = sstv::ColourRange::Studio;
    s.mode = QStringLiteral("p5");
    s.fileRate = 11025;
    s.inputDevice = QStringLiteral("alsa_input.usb");
    s.receiving = true;
    s.following = true;
    s.followedFolder = QStringLiteral("/home/op/qsstv/rx_sstv");
    sstv::saveStationSettings(s);
    QCOMPARE(sstv::loadStationSettings(), s);
    // Each colour range received, automatic too.
    for (std::optional<sstv::ColourRange> range :
         {std::optional(sstv::ColourRange::Full), std::optional<sstv::ColourRange>()}) {
        s.receiveRange = range;
        sstv::saveStationSettings(s);
        QCOMPARE(sstv::loadStationSettings().receiveRange, range);
    }
    // Each way of keying comes back as it was kept.
    for (sstv::PttMethod method : {sstv::PttMethod::Vox, sstv::PttMethod::SerialRts,
                                   sstv::PttMethod::SerialDtr, sstv::PttMethod::Rig}) {
        s.ptt = method;
        sstv::saveStationSettings(s);
        QCOMPARE(sstv::loadStationSettings().ptt, method);
    }
    // Values a hand-edited file can hold that make no sense keep their defaults.
    QSettings store;
    store.setValue(QStringLiteral("station/mode"), QStringLiteral("martin1"));
    store.setValue(QStringLiteral("station/fileRate"), 12345);
    store.setValue(QStringLiteral("station/cwToneHz"), 5);
    store.setValue(QStringLiteral("station/followedFolder"), QString());
    store.setValue(QStringLiteral("station/levelDbfs"), 6);
    store.setValue(QStringLiteral("station/pdRange"), QStringLiteral("pc"));
    store.setValue(QStringLiteral("station/receiveRange"), QStringLiteral("pc"));
    store.setValue(QStringLiteral("station/ptt"), QStringLiteral("cat"));
    store.sync();
    const sstv::StationSettings read = sstv::loadStationSettings();
    QCOMPARE(read.levelDbfs, sstv::DefaultLevelDbfs);
    QCOMPARE(read.pdRange, sstv::ColourRange::Studio);
    QCOMPARE(read.receiveRange, std::nullopt);
    QCOMPARE(read.ptt, sstv::PttMethod::Vox);
    QCOMPARE(read.mode, QStringLiteral("pd120"));
    QCOMPARE(read.fileRate, 48000);
    QCOMPARE(read.cwToneHz, 800.0);
    QVERIFY(!read.following);
}

QTEST_GUILESS_MAIN(TestSstvSend)
#include "tst_sstv_send.moc"
