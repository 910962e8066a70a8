// The SSTV receiver measured on simulated sound: the transmitter's exact signal of a test
// picture sent through a channel (noise, a fast or slow sound card, a mistuned receiver, a
// drop-out, another sample rate) and fed to the receiver as a sound card or a file would. Each
// picture received is compared with the one sent (PSNR, where its grid lines lie) and with what
// the receiver says about it (mode, lines arrived, tuning, clock, colour range, where it began).
//
// The bars (PSNR in dB, the frames' SNR) are a column of each table. The tables run at 11025 Hz
// unless a row is about the rate: the receiver's work grows with the rate and the conditions
// do not depend on it; every mode is also received clean at 48000 Hz.
//
// ZIMVEL_PSNR_TABLE=<file.md> makes psnrTable write the PSNR of every mode under every condition
// as a markdown table for the documentation (ninety pictures, most at 48 kHz, many minutes;
// skipped otherwise); ZIMVEL_PSNR_PICTURE, ZIMVEL_PSNR_MODES and ZIMVEL_PSNR_ROWS take another
// picture or a part of the table.
#include "ChannelSim.h"
#include "CoreSupport.h"

#include "core/io/TextFile.h"
#include "core/movie/Mosaic.h"
#include "core/sstv/SstvMode.h"
#include "core/sstv/SstvReceiver.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <vector>

using namespace testsupport;

Q_DECLARE_METATYPE(testsupport::Channel)

// How a picture without its VIS is looked for.
enum class Search
{
    Listening,      // the receiver as it starts
    StartNow,       // startNow without a mode: the mode from the sync period
    StartNowInMode, // startNow in the picture's mode
};
Q_DECLARE_METATYPE(Search)

namespace {

using Sound = std::vector<float>;

// The rate of the tables' rows that are not about the rate.
constexpr int ConditionRate = 11025;

// How close the receiver's own measures must come.
constexpr double TuningSlackHz = 5.0;
// In noise of 10 dB and worse the Pasokon modes' short sync pulses (5 ms in P3) give the tuning
// to within 10 Hz (3 levels of 255).
constexpr double NoisyTuningSlackHz = 10.0;
constexpr double ClockSlackPpm = 10.0;
constexpr double StartSlackSeconds = 0.003; // a sixth of a PD sync pulse
constexpr int EdgeSlackPixels = 1;

constexpr double VisSeconds = sstv::VisMilliseconds / 1000.0;

const sstv::Mode &modeOf(const QString &key)
{
    for (const sstv::Mode &mode : sstv::modes)
        if (key == QLatin1String(mode.key))
            return mode;
    qFatal("no mode %s", qPrintable(key));
}

double scanSeconds(const sstv::Mode &mode)
{
    return double(mode.scanTicks()) / double(mode.tickRate);
}

Channel channelAt(int rate)
{
    Channel channel;
    channel.sampleRate = rate;
    return channel;
}

// Where the first scan of a picture sent at the start of the channel's signal begins, in
// seconds of the sound as heard.
double firstScanAt(const Channel &channel)
{
    return channel.leadSeconds + VisSeconds * (1.0 + channel.clockPpm * 1e-6);
}

// 0-based line of the picture whose scan is on the air at `at` seconds of the signal (from the
// first scan's start, at the sender's clock).
int lineSentAt(const sstv::Mode &mode, double at)
{
    return int(std::floor(at / scanSeconds(mode))) * mode.linesPerScan();
}

// How the receiver is driven besides the sound, which it is given in one push.
struct Drive
{
    std::optional<sstv::Mode> force;
    // startNow before the sound: with the mode given, or none (the mode from the sync period).
    std::optional<std::optional<sstv::Mode>> startNow;
    // Samples a push; none: the whole sound in one.
    std::optional<qint64> block;
};

std::vector<sstv::ReceivedPicture> receive(const Sound &sound, int rate, const Drive &drive = {})
{
    sstv::Receiver receiver(rate);
    receiver.forceMode(drive.force);
    if (drive.startNow)
        receiver.startNow(*drive.startNow);
    std::vector<sstv::ReceivedPicture> pictures;
    const qint64 block = drive.block.value_or(qint64(sound.size()));
    for (qint64 at = 0; at < qint64(sound.size()); at += block) {
        receiver.push(sound.data() + at, std::min(block, qint64(sound.size()) - at));
        for (sstv::ReceivedPicture &p : receiver.takePictures())
            pictures.push_back(std::move(p));
    }
    receiver.finish();
    for (sstv::ReceivedPicture &p : receiver.takePictures())
        pictures.push_back(std::move(p));
    return pictures;
}

// Keeps a received picture beside the test's output, to be looked at after a failure.
void keep(const QImage &picture, const QString &what)
{
    QString name = QString::fromLatin1(QTest::currentTestFunction());
    if (const char *tag = QTest::currentDataTag(); tag && *tag)
        name += QLatin1Char('-') + QString::fromLatin1(tag);
    name += QLatin1Char('-') + what;
    for (QChar &c : name)
        if (!c.isLetterOrNumber() && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    if (!picture.isNull())
        picture.save(name + QStringLiteral(".png"));
}

QString dB(double value)
{
    return QString::number(value, 'f', 1) + QStringLiteral(" dB");
}

void checkPsnr(const QImage &received, const QImage &sent, double bar, QRect area = {})
{
    const double psnr = psnrDb(sent, received, area);
    if (psnr < bar)
        keep(received, QStringLiteral("received"));
    QVERIFY2(psnr >= bar, qPrintable(dB(psnr) + QStringLiteral(" under ") + dB(bar)));
}

// Every grid line of the quality picture where it was sent: the vertical ones in the top and the
// bottom row of cells (a wrong clock slants them apart), the horizontal ones in the left and the
// right column (a lost or doubled line moves them). Only the lines below fromY are looked at.
void checkGrid(const QImage &received, int fromY = 0)
{
    QVERIFY(!received.isNull());
    for (const int top : {std::max(fromY, 0) + 10, 386}) {
        for (const int x : GridColumns) {
            const int found = edgeColumn(received, x, top, top + 100);
            QVERIFY2(std::abs(found - x) <= EdgeSlackPixels,
                     qPrintable(QStringLiteral("edge x = %1 found at %2 in rows %3..%4")
                                    .arg(x)
                                    .arg(found)
                                    .arg(top)
                                    .arg(top + 100)));
        }
    }
    for (const int y : GridRows) {
        if (y - 16 < fromY)
            continue;
        for (const int left : {10, 490}) {
            const int found = edgeRow(received, y, left, left + 140);
            QVERIFY2(std::abs(found - y) <= EdgeSlackPixels,
                     qPrintable(QStringLiteral("edge y = %1 found at %2 in columns %3..%4")
                                    .arg(y)
                                    .arg(found)
                                    .arg(left)
                                    .arg(left + 140)));
        }
    }
}

// The sync's frequency against 1200 Hz as the receiver hears it: moved by the tuning, and
// lowered by a fast sound card's clock (1.2 Hz at +1000 ppm).
double heardTuningHz(const Channel &channel)
{
    return sstv::SyncHz / (1.0 + channel.clockPpm * 1e-6) - sstv::SyncHz + channel.tuningHz;
}

// What the receiver says about a picture sent through channel at the start of its signal.
void checkMeasures(const sstv::ReceivedPicture &got, const sstv::Mode &mode, const Channel &channel,
                   double startAt)
{
    QCOMPARE(QString::fromLatin1(got.mode.name), QString::fromLatin1(mode.name));
    const double tuningSlack =
        channel.snrDb && *channel.snrDb <= 10.0 ? NoisyTuningSlackHz : TuningSlackHz;
    QVERIFY2(std::abs(got.tuningHz - heardTuningHz(channel)) <= tuningSlack,
             qPrintable(QString::number(got.tuningHz)));
    QVERIFY2(std::abs(got.clockPpm - channel.clockPpm) <= ClockSlackPpm,
             qPrintable(QString::number(got.clockPpm)));
    QVERIFY2(std::abs(got.startSeconds - startAt) <= StartSlackSeconds,
             qPrintable(QStringLiteral("began at %1 s, sent at %2 s")
                            .arg(got.startSeconds, 0, 'f', 4)
                            .arg(startAt, 0, 'f', 4)));
    // Pasokon is always full-range RGB; a PD sender's range is recognised.
    if (mode.family == sstv::Family::PD)
        QCOMPARE(got.range, channel.range);
}

// A whole picture, clean enough, found by its VIS: the common checks of the tables.
void checkWholePicture(const std::vector<sstv::ReceivedPicture> &pictures, const QImage &sent,
                       const sstv::Mode &mode, const Channel &channel, double bar, double frameBar)
{
    QCOMPARE(int(pictures.size()), 1);
    const sstv::ReceivedPicture &got = pictures.front();
    checkMeasures(got, mode, channel, firstScanAt(channel));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(got.visHeard);
    QVERIFY2(got.complete(), qPrintable(got.missingText()));
    checkPsnr(got.picture, sent, bar);
    if (QTest::currentTestFailed())
        return;
    checkGrid(got.picture);
    for (int k = 1; k <= 16; ++k)
        QVERIFY2(
            got.frameSnrDb[size_t(k - 1)] >= frameBar,
            qPrintable(QStringLiteral("frame %1: ").arg(k) + dB(got.frameSnrDb[size_t(k - 1)])));
}

double meanFrameSnr(const sstv::ReceivedPicture &picture)
{
    return std::accumulate(picture.frameSnrDb.begin(), picture.frameSnrDb.end(), 0.0) / 16.0;
}

// The frames (1 to 16, 1 the bottom-left cell) that hold a line from `first` (1-based) down.
std::vector<int> framesFrom(int first)
{
    std::vector<int> frames;
    for (int k = 1; k <= 16; ++k)
        if (movie::mosaicCell(k).bottom() + 1 >= first)
            frames.push_back(k);
    return frames;
}

bool blackRows(const QImage &picture, int fromY, int toY)
{
    for (int y = fromY; y <= toY; ++y)
        for (int x = 0; x < picture.width(); ++x)
            if ((picture.pixel(x, y) & 0xffffff) != 0)
                return false;
    return true;
}

} // namespace

class TestSstvReceive : public QObject
{
    Q_OBJECT

private slots:
    void everyModeClean_data();
    void everyModeClean();
    void conditions_data();
    void conditions();
    void fullRangeSender_data();
    void fullRangeSender();
    void fadeInTheMiddle_data();
    void fadeInTheMiddle();
    void soundCutShort_data();
    void soundCutShort();
    void twoPicturesInARow();
    void withoutVis_data();
    void withoutVis();
    void damagedVis_data();
    void damagedVis();
    void visNamesAnotherMode_data();
    void visNamesAnotherMode();
    void samplesNotNumbers_data();
    void samplesNotNumbers();
    void forcedMode_data();
    void forcedMode();
    void streaming();
    void frameSnrFollowsTheNoise();
    void noiseAlone_data();
    void noiseAlone();
    void psnrTable();
};

void TestSstvReceive::everyModeClean_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("bar");      // PSNR, dB
    QTest::addColumn<double>("frameBar"); // every frame's SNR, dB
    // Every pixel is read by least squares over the known grid: the sharp edges of the quality
    // picture come back nearly exact (44.5, 48.8, 52.1, 46.3, 48.1 and 55.2 dB).
    const double bars[] = {43.0, 47.5, 50.5, 45.0, 46.5, 53.5};
    for (size_t i = 0; i < sstv::modes.size(); ++i)
        QTest::addRow("%s", sstv::modes[i].name)
            << QString::fromLatin1(sstv::modes[i].key) << bars[i] << 25.0;
}

// Every mode at 48000 Hz, nothing in the way: one picture, found by its VIS, whole, clean.
void TestSstvReceive::everyModeClean()
{
    QFETCH(QString, key);
    QFETCH(double, bar);
    QFETCH(double, frameBar);
    const sstv::Mode &mode = modeOf(key);
    const QImage sent = makeQualityPicture();
    const Channel channel = channelAt(48000);
    checkWholePicture(receive(simulateChannel(sent, mode, channel), channel.sampleRate), sent, mode,
                      channel, bar, frameBar);
}

void TestSstvReceive::conditions_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<Channel>("channel");
    QTest::addColumn<double>("bar");      // PSNR, dB
    QTest::addColumn<double>("frameBar"); // every frame's SNR, dB; 0: not looked at

    // Under noise: the noise of a frequency discriminator grows with the square of the
    // frequency, so that over a pixel's bandwidth (about 2.6 kHz in PD120) a signal 20 dB above
    // the noise in 3 kHz leaves each pixel some 140 Hz off (about 45 of the 255 levels, near
    // 15 dB of PSNR). The receiver reads a weak picture (under 15 dB) through a narrower band and
    // takes its noise out edge-preserving, which the flat cells of the quality picture show at
    // its best. A clean one is read exactly (least squares over the known grid). The bars stand
    // a dB or so under what it gives (PD120 40.8, 30.6 and 24.3 dB at 11025 Hz clean, 20 and
    // 10 dB; P3 42.8, 37.0 and 28.8).
    struct Row
    {
        const char *name;
        Channel channel;
        double pdBar;      // PSNR, dB, of PD120
        double pasokonBar; // of P3
        double frameBar;   // every frame's SNR, dB; 0: not looked at
    };
    auto with = [](auto change) {
        Channel channel = channelAt(ConditionRate);
        change(channel);
        return channel;
    };
    const std::vector<Row> rows{
        {"11025 Hz", with([](Channel &) {}), 39.5, 41.5, 25},
        {"8000 Hz", with([](Channel &c) { c.sampleRate = 8000; }), 34.5, 37, 25},
        {"44100 Hz", with([](Channel &c) { c.sampleRate = 44100; }), 43, 45, 25},
        {"20 dB", with([](Channel &c) { c.snrDb = 20; }), 29, 35.5, 0},
        {"10 dB", with([](Channel &c) { c.snrDb = 10; }), 23, 27.5, 0},
        {"+500 ppm", with([](Channel &c) { c.clockPpm = 500; }), 38.5, 40.5, 25},
        {"-500 ppm", with([](Channel &c) { c.clockPpm = -500; }), 38.5, 40.5, 25},
        {"+1000 ppm", with([](Channel &c) { c.clockPpm = 1000; }), 38.5, 40.5, 25},
        {"-1000 ppm", with([](Channel &c) { c.clockPpm = -1000; }), 38.5, 40.5, 25},
        {"+100 Hz", with([](Channel &c) { c.tuningHz = 100; }), 39, 41, 25},
        {"-100 Hz", with([](Channel &c) { c.tuningHz = -100; }), 39, 41, 25},
        {"+200 Hz", with([](Channel &c) { c.tuningHz = 200; }), 38.5, 41, 25},
        {"-200 Hz", with([](Channel &c) { c.tuningHz = -200; }), 38.5, 41, 25},
        {"8 s of silence first", with([](Channel &c) { c.leadSeconds = 8; }), 39.5, 41.5, 25},
        {"8 s of noise first, 20 dB", with([](Channel &c) {
             c.leadSeconds = 8;
             c.snrDb = 20;
         }),
         29, 35.5, 0},
        {"Morse after the picture", with([](Channel &c) { c.cwCall = QStringLiteral("ZZ9ZZ/P"); }),
         39.5, 41.5, 25},
        {"+1000 ppm, -200 Hz, 10 dB, 8000 Hz", with([](Channel &c) {
             c.sampleRate = 8000;
             c.clockPpm = 1000;
             c.tuningHz = -200;
             c.snrDb = 10;
         }),
         23.5, 27.5, 0},
    };
    for (const char *key : {"pd120", "p3"})
        for (const Row &row : rows)
            QTest::addRow("%s, %s", key, row.name)
                << QString::fromLatin1(key) << row.channel
                << (modeOf(QString::fromLatin1(key)).family == sstv::Family::PD ? row.pdBar
                                                                                : row.pasokonBar)
                << row.frameBar;
}

// One picture through a channel: whole, clean enough, on the grid (no slant), with the tuning,
// the clock and its start measured right.
void TestSstvReceive::conditions()
{
    QFETCH(QString, key);
    QFETCH(Channel, channel);
    QFETCH(double, bar);
    QFETCH(double, frameBar);
    const sstv::Mode &mode = modeOf(key);
    const QImage sent = makeQualityPicture();
    checkWholePicture(receive(simulateChannel(sent, mode, channel), channel.sampleRate), sent, mode,
                      channel, bar, frameBar);
}

void TestSstvReceive::fullRangeSender_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("rate");
    QTest::addColumn<double>("bar");
    QTest::addColumn<bool>("black"); // false: the picture's darkest is a middle grey
    QTest::newRow("PD120 at 48000 Hz") << QStringLiteral("pd120") << 48000 << 43.0 << true;
    QTest::newRow("PD180 at 11025 Hz") << QStringLiteral("pd180") << 11025 << 43.5 << true;
    QTest::newRow("PD120 at 11025 Hz, nothing dark")
        << QStringLiteral("pd120") << 11025 << 41.0 << false;
}

// A sender laying the PD colour over the full range (black at 1500 Hz, as some programs send) is
// recognised by its black, or by its whites and strong colours where there is no black, and
// received at least as well as a studio-range one.
void TestSstvReceive::fullRangeSender()
{
    QFETCH(QString, key);
    QFETCH(int, rate);
    QFETCH(double, bar);
    QFETCH(bool, black);
    const sstv::Mode &mode = modeOf(key);
    QImage sent = makeQualityPicture();
    if (!black) {
        // Every colour lifted towards white: the darkest level is 96.
        for (int y = 0; y < sent.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(sent.scanLine(y));
            for (int x = 0; x < sent.width(); ++x)
                line[x] = qRgb(96 + qRed(line[x]) * 159 / 255, 96 + qGreen(line[x]) * 159 / 255,
                               96 + qBlue(line[x]) * 159 / 255);
        }
    }
    double psnr[2] = {};
    for (const sstv::ColourRange range : {sstv::ColourRange::Studio, sstv::ColourRange::Full}) {
        Channel channel = channelAt(rate);
        channel.range = range;
        const std::vector<sstv::ReceivedPicture> pictures =
            receive(simulateChannel(sent, mode, channel), rate);
        checkWholePicture(pictures, sent, mode, channel, bar, 25);
        if (QTest::currentTestFailed())
            return;
        psnr[range == sstv::ColourRange::Full] = psnrDb(sent, pictures.front().picture);
    }
    // Full range spreads the same colours over more of the band: never worse, within the
    // rounding of the two conversions.
    QVERIFY2(psnr[1] >= psnr[0] - 0.2,
             qPrintable(dB(psnr[1]) + QStringLiteral(" against ") + dB(psnr[0])));
}

void TestSstvReceive::fadeInTheMiddle_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("seconds"); // of the drop-out
    QTest::addColumn<bool>("noise");     // at 30 dB, also heard in the drop-out; else silence
    // PSNR above and below the drop-out (the scan the signal left in the middle of is among them)
    QTest::addColumn<double>("bar");
    QTest::newRow("PD120, 1 s") << QStringLiteral("pd120") << 1.0 << true << 22.0;
    QTest::newRow("P3, 1 s") << QStringLiteral("p3") << 1.0 << true << 25.0;
    // Longer than the few scans that end a picture whose signal is gone for good.
    QTest::newRow("PD120, 3.5 s of silence") << QStringLiteral("pd120") << 3.5 << false << 22.0;
    QTest::newRow("P3, 4.5 s of silence") << QStringLiteral("p3") << 4.5 << false << 25.0;
    QTest::newRow("PD120, 5 s") << QStringLiteral("pd120") << 5.0 << true << 22.0;
}

// The signal gone for a while in the middle of the picture, only the noise heard: one
// picture, whole but for a few lines named missing where the signal was gone, and the lines
// after the drop-out where they belong.
void TestSstvReceive::fadeInTheMiddle()
{
    QFETCH(QString, key);
    QFETCH(double, seconds);
    QFETCH(bool, noise);
    QFETCH(double, bar);
    const sstv::Mode &mode = modeOf(key);
    const QImage sent = makeQualityPicture();
    Channel channel = channelAt(ConditionRate);
    if (noise)
        channel.snrDb = 30;
    const double fadeIntoPicture = mode.pictureSeconds() / 2 + 0.3; // not on a scan's start
    channel.fadeAt = VisSeconds + fadeIntoPicture;
    channel.fadeSeconds = seconds;
    // A second at a time, as a recording is read: the signal's loss is seen as it happens.
    Drive drive;
    drive.block = channel.sampleRate;
    const std::vector<sstv::ReceivedPicture> pictures =
        receive(simulateChannel(sent, mode, channel), channel.sampleRate, drive);
    QCOMPARE(int(pictures.size()), 1);
    const sstv::ReceivedPicture &got = pictures.front();
    checkMeasures(got, mode, channel, firstScanAt(channel));
    QVERIFY(got.visHeard);

    // Missing: the lines of the scans the drop-out touched, give or take a scan either side.
    const std::vector<int> missing = got.missingLines();
    QVERIFY2(!missing.empty(), "the drop-out went unnoticed");
    const int firstHit = lineSentAt(mode, fadeIntoPicture) + 1; // 1-based
    const int lastHit = lineSentAt(mode, fadeIntoPicture + seconds) + mode.linesPerScan();
    const int slack = mode.linesPerScan();
    QVERIFY2(
        missing.front() >= firstHit - slack && missing.back() <= lastHit + slack,
        qPrintable(
            got.missingText() +
            QStringLiteral("; the signal was gone in lines %1 to %2").arg(firstHit).arg(lastHit)));
    QVERIFY(blackRows(got.picture, missing.front() - 1, missing.front() - 1));

    // Above and below the drop-out, the picture as sent: nothing shifted.
    checkPsnr(got.picture, sent, bar, QRect(0, 0, 640, missing.front() - 1));
    checkPsnr(got.picture, sent, bar, QRect(0, missing.back(), 640, 496 - missing.back()));
    checkGrid(got.picture, missing.back());
}

void TestSstvReceive::soundCutShort_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("bar");
    QTest::newRow("PD120") << QStringLiteral("pd120") << 30.0;
    QTest::newRow("P3") << QStringLiteral("p3") << 30.0;
}

// The sound ends 30 s into the signal: one picture, handed over at the end of the sound,
// incomplete, every line after the cut missing (and black), the frames holding them named.
void TestSstvReceive::soundCutShort()
{
    QFETCH(QString, key);
    QFETCH(double, bar);
    const sstv::Mode &mode = modeOf(key);
    const QImage sent = makeQualityPicture();
    const Channel channel = channelAt(ConditionRate);
    Sound sound = simulateChannel(sent, mode, channel);
    const double cut = 30.0;
    sound.resize(size_t(cut * channel.sampleRate));
    const std::vector<sstv::ReceivedPicture> pictures = receive(sound, channel.sampleRate);
    QCOMPARE(int(pictures.size()), 1);
    const sstv::ReceivedPicture &got = pictures.front();
    checkMeasures(got, mode, channel, firstScanAt(channel));
    QVERIFY(!got.complete());

    // The scan on the air at the cut is lost or kept whole; nothing after it arrived.
    const int firstCut = lineSentAt(mode, cut - VisSeconds) + 1; // 1-based
    const std::vector<int> missing = got.missingLines();
    QVERIFY(!missing.empty());
    const int first = missing.front();
    QVERIFY2(
        first >= firstCut - mode.linesPerScan() && first <= firstCut + mode.linesPerScan(),
        qPrintable(got.missingText() + QStringLiteral("; the cut came in line %1").arg(firstCut)));
    std::vector<int> after(size_t(sstv::PictureHeight - first + 1));
    std::iota(after.begin(), after.end(), first);
    QCOMPARE(missing, after);
    QCOMPARE(got.incompleteFrames(), framesFrom(first));
    QVERIFY(blackRows(got.picture, first - 1, sstv::PictureHeight - 1));
    checkPsnr(got.picture, sent, bar, QRect(0, 0, 640, first - 1));
}

// Two pictures sent one right after the other, in two modes: both found by their VIS, each
// whole and each the picture sent.
void TestSstvReceive::twoPicturesInARow()
{
    const QImage first = makeQualityPicture();
    const QImage second = makeQualityPicture().mirrored(true, false);
    const Channel channel = channelAt(ConditionRate);
    const sstv::Mode &pd120 = modeOf(QStringLiteral("pd120"));
    const sstv::Mode &p3 = modeOf(QStringLiteral("p3"));
    Sound sound = simulateChannel(first, pd120, channel);
    const double secondAt = double(sound.size()) / channel.sampleRate;
    const Sound more = simulateChannel(second, p3, channel);
    sound.insert(sound.end(), more.begin(), more.end());

    const std::vector<sstv::ReceivedPicture> pictures = receive(sound, channel.sampleRate);
    QCOMPARE(int(pictures.size()), 2);
    checkMeasures(pictures[0], pd120, channel, firstScanAt(channel));
    checkMeasures(pictures[1], p3, channel, secondAt + firstScanAt(channel));
    for (const sstv::ReceivedPicture &got : pictures) {
        QVERIFY(got.visHeard);
        QVERIFY2(got.complete(), qPrintable(got.missingText()));
    }
    checkPsnr(pictures[0].picture, first, 30);
    checkPsnr(pictures[1].picture, second, 30);
}

void TestSstvReceive::withoutVis_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<Search>("search");
    QTest::addColumn<double>("bar"); // PSNR below the first 32 lines
    for (const char *key : {"pd120", "p3"}) {
        QTest::addRow("%s, listening", key)
            << QString::fromLatin1(key) << Search::Listening << 30.0;
        QTest::addRow("%s, startNow", key) << QString::fromLatin1(key) << Search::StartNow << 30.0;
        QTest::addRow("%s, startNow in the mode", key)
            << QString::fromLatin1(key) << Search::StartNowInMode << 30.0;
    }
    QTest::newRow("pd180, listening") << QStringLiteral("pd180") << Search::Listening << 30.0;
}

// A picture whose VIS was never heard (the sound begins with its first scan): found in the mode
// its sync pulses' period shows, by listening or after startNow, or in the mode startNow names.
void TestSstvReceive::withoutVis()
{
    QFETCH(QString, key);
    QFETCH(Search, search);
    QFETCH(double, bar);
    const sstv::Mode &mode = modeOf(key);
    const QImage sent = makeQualityPicture();
    const Channel channel = channelAt(ConditionRate);
    Sound sound = simulateChannel(sent, mode, channel);
    // The VIS ends exactly VisMilliseconds in; the first sync begins there.
    sound.erase(sound.begin(),
                sound.begin() + qint64(sstv::VisMilliseconds) * channel.sampleRate / 1000);

    Drive drive;
    if (search == Search::StartNow)
        drive.startNow = std::optional<sstv::Mode>();
    else if (search == Search::StartNowInMode)
        drive.startNow = std::optional<sstv::Mode>(mode);
    const std::vector<sstv::ReceivedPicture> pictures = receive(sound, channel.sampleRate, drive);
    QCOMPARE(int(pictures.size()), 1);
    const sstv::ReceivedPicture &got = pictures.front();
    checkMeasures(got, mode, channel, 0.0);
    QVERIFY(!got.visHeard);
    // The period is known after a few scans; from line 33 on, the picture is there.
    for (int y = 32; y < sstv::PictureHeight; ++y)
        QVERIFY2(got.linesArrived[size_t(y)], qPrintable(got.missingText()));
    checkPsnr(got.picture, sent, bar, QRect(0, 32, 640, 496 - 32));
    checkGrid(got.picture, 32);
}

namespace {

// The samples of the VIS header's bit `bit` (0 the start bit, 8 the parity bit, 9 the stop bit).
std::pair<qint64, qint64> visBitSamples(int bit, int rate)
{
    const qint64 from = qint64(610 + 30 * bit) * rate / 1000;
    return {from, from + qint64(30) * rate / 1000};
}

} // namespace

enum class Damage
{
    Parity,      // the parity bit the other way
    UnknownCode, // a code no mode has
};
Q_DECLARE_METATYPE(Damage)

void TestSstvReceive::damagedVis_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<Damage>("damage");
    QTest::newRow("PD120, wrong parity") << QStringLiteral("pd120") << Damage::Parity;
    QTest::newRow("PD120, unknown code") << QStringLiteral("pd120") << Damage::UnknownCode;
    QTest::newRow("P3, unknown code") << QStringLiteral("p3") << Damage::UnknownCode;
    // Four 1100 Hz bits: the lowest tone heard is not the sync's.
    QTest::newRow("P3, wrong parity") << QStringLiteral("p3") << Damage::Parity;
    // The VIS's 10 ms break lies one P5 scan before the first sync and looks like one of its
    // pulses.
    QTest::newRow("P5, wrong parity") << QStringLiteral("p5") << Damage::Parity;
}

// A picture whose VIS header is there but cannot be read: found from its sync pulses, in its
// mode, every line at its own row (the first scan's sync runs on from the VIS's stop bit), whole,
// and tuned as sent (the VIS's 1100 Hz bits are not the sync's tone).
void TestSstvReceive::damagedVis()
{
    QFETCH(QString, key);
    QFETCH(Damage, damage);
    const sstv::Mode &mode = modeOf(key);
    const QImage sent = makeQualityPicture();
    const Channel channel = channelAt(8000);
    Sound sound;
    sstv::Mode other = mode;
    if (damage == Damage::UnknownCode) {
        other.vis = 1;
        QVERIFY(!sstv::modeOfVis(other.vis));
        sound = simulateChannel(sent, other, channel);
    } else {
        // The parity bit of a code one bit away: a whole number of cycles either way, so the
        // spliced sound keeps its phase.
        other.vis = mode.vis ^ 1;
        sound = simulateChannel(sent, mode, channel);
        const Sound wrong = simulateChannel(sent, other, channel);
        const auto [from, to] = visBitSamples(8, channel.sampleRate);
        std::copy(wrong.begin() + from, wrong.begin() + to, sound.begin() + from);
    }
    const std::vector<sstv::ReceivedPicture> pictures = receive(sound, channel.sampleRate);
    QCOMPARE(int(pictures.size()), 1);
    const sstv::ReceivedPicture &got = pictures.front();
    checkMeasures(got, mode, channel, firstScanAt(channel));
    QVERIFY(!got.visHeard);
    QVERIFY2(got.complete(), qPrintable(got.missingText()));
    checkPsnr(got.picture, sent, 27);
    checkGrid(got.picture);
}

void TestSstvReceive::visNamesAnotherMode_data()
{
    QTest::addColumn<QString>("visKey");
    QTest::addColumn<QString>("key");
    QTest::newRow("PD180's VIS, PD120's scans")
        << QStringLiteral("pd180") << QStringLiteral("pd120");
    QTest::newRow("PD120's VIS, P3's scans") << QStringLiteral("pd120") << QStringLiteral("p3");
}

// A VIS that names another mode than the scans after it are sent in: the sync pulses' period
// holds, the picture is whole and straight in the mode sent, and the VIS still marks its start.
void TestSstvReceive::visNamesAnotherMode()
{
    QFETCH(QString, visKey);
    QFETCH(QString, key);
    const sstv::Mode &mode = modeOf(key);
    const QImage sent = makeQualityPicture();
    const Channel channel = channelAt(8000);
    Sound sound = simulateChannel(sent, mode, channel);
    // Every VIS lasts as long, and its bits differ by whole numbers of cycles: the other mode's
    // header spliced in keeps the phase.
    const Sound header = simulateChannel(sent, modeOf(visKey), channel);
    std::copy_n(header.begin(), qint64(sstv::VisMilliseconds) * channel.sampleRate / 1000,
                sound.begin());
    const std::vector<sstv::ReceivedPicture> pictures = receive(sound, channel.sampleRate);
    QCOMPARE(int(pictures.size()), 1);
    const sstv::ReceivedPicture &got = pictures.front();
    checkMeasures(got, mode, channel, firstScanAt(channel));
    QVERIFY(!got.visHeard); // the mode came from the pulses
    QVERIFY2(got.complete(), qPrintable(got.missingText()));
    checkPsnr(got.picture, sent, 27);
    checkGrid(got.picture);
}

void TestSstvReceive::samplesNotNumbers_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<double>("at"); // seconds into the sound
    QTest::addColumn<int>("lost");  // scans that may be lost
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const double inPicture = 2.0 + VisSeconds + 30.0;
    QTest::newRow("NaN while listening") << nan << 1.0 << 0;
    QTest::newRow("NaN in the picture") << nan << inPicture << 0;
    QTest::newRow("infinity while listening") << inf << 1.0 << 0;
    QTest::newRow("minus infinity in the picture") << -inf << inPicture << 0;
    // A click that loud drowns its own scan.
    QTest::newRow("the largest float in the picture")
        << std::numeric_limits<float>::max() << inPicture << 1;
}

// A sample that is not a number in float sound is a moment of silence, a huge one a click: the
// receiver goes on, the picture comes through, the level stays a number.
void TestSstvReceive::samplesNotNumbers()
{
    QFETCH(float, value);
    QFETCH(double, at);
    QFETCH(int, lost);
    const sstv::Mode &mode = modeOf(QStringLiteral("pd120"));
    const QImage sent = makeQualityPicture();
    Channel channel = channelAt(8000);
    channel.leadSeconds = 2.0;
    Sound sound = simulateChannel(sent, mode, channel);
    sound[size_t(at * channel.sampleRate)] = value;

    sstv::Receiver receiver(channel.sampleRate);
    std::vector<sstv::ReceivedPicture> pictures;
    for (qint64 from = 0; from < qint64(sound.size()); from += channel.sampleRate) {
        receiver.push(sound.data() + from,
                      std::min<qint64>(channel.sampleRate, qint64(sound.size()) - from));
        QVERIFY(std::isfinite(receiver.status().levelDbfs));
        for (sstv::ReceivedPicture &p : receiver.takePictures())
            pictures.push_back(std::move(p));
    }
    receiver.finish();
    for (sstv::ReceivedPicture &p : receiver.takePictures())
        pictures.push_back(std::move(p));
    QCOMPARE(int(pictures.size()), 1);
    const sstv::ReceivedPicture &got = pictures.front();
    checkMeasures(got, mode, channel, firstScanAt(channel));
    QVERIFY2(int(got.missingLines().size()) <= lost * mode.linesPerScan(),
             qPrintable(got.missingText()));
    checkPsnr(got.picture, sent, 27);
}

void TestSstvReceive::forcedMode_data()
{
    QTest::addColumn<QString>("sentKey");
    QTest::addColumn<bool>("withVis");
    QTest::addColumn<QString>("forcedKey");
    QTest::addColumn<double>("bar"); // PSNR; 0: another mode's picture, not looked at
    const QString pd120 = QStringLiteral("pd120"), p3 = QStringLiteral("p3");
    QTest::newRow("PD120 forced, its VIS heard") << pd120 << true << pd120 << 30.0;
    QTest::newRow("PD120 forced, no VIS") << pd120 << false << pd120 << 30.0;
    QTest::newRow("P3 sent, PD120 forced") << p3 << true << pd120 << 0.0;
}

// forceMode: every picture decoded in the mode forced, whatever its VIS says; the VIS, when
// heard, still marks the picture's start.
void TestSstvReceive::forcedMode()
{
    QFETCH(QString, sentKey);
    QFETCH(bool, withVis);
    QFETCH(QString, forcedKey);
    QFETCH(double, bar);
    const sstv::Mode &sentMode = modeOf(sentKey);
    const sstv::Mode &forced = modeOf(forcedKey);
    const QImage sent = makeQualityPicture();
    const Channel channel = channelAt(ConditionRate);
    Sound sound = simulateChannel(sent, sentMode, channel);
    if (!withVis)
        sound.erase(sound.begin(),
                    sound.begin() + qint64(sstv::VisMilliseconds) * channel.sampleRate / 1000);
    Drive drive;
    drive.force = forced;
    const std::vector<sstv::ReceivedPicture> pictures = receive(sound, channel.sampleRate, drive);
    QVERIFY(!pictures.empty());
    for (const sstv::ReceivedPicture &got : pictures) {
        QCOMPARE(QString::fromLatin1(got.mode.name), QString::fromLatin1(forced.name));
        QVERIFY(!got.visHeard);
    }
    if (withVis)
        QVERIFY2(std::abs(pictures.front().startSeconds - VisSeconds) <= StartSlackSeconds,
                 qPrintable(QString::number(pictures.front().startSeconds)));
    if (bar > 0) {
        QCOMPARE(int(pictures.size()), 1);
        checkPsnr(pictures.front().picture, sent, bar, QRect(0, 32, 640, 496 - 32));
        checkGrid(pictures.front().picture, 32);
    }
}

// Sound fed in small blocks of an odd size makes the same picture as the whole sound in one
// push; meanwhile the status and the picture so far follow the picture as it comes in. The
// 16-bit input makes the same picture but for its rounding.
void TestSstvReceive::streaming()
{
    const sstv::Mode &mode = modeOf(QStringLiteral("pd120"));
    const QImage sent = makeQualityPicture();
    const Channel channel = channelAt(ConditionRate);
    const int rate = channel.sampleRate;
    const Sound sound = simulateChannel(sent, mode, channel);

    const std::vector<sstv::ReceivedPicture> whole = receive(sound, rate);
    QCOMPARE(int(whole.size()), 1);

    sstv::Receiver receiver(rate);
    QCOMPARE(receiver.sampleRate(), rate);
    QCOMPARE(receiver.status().state, sstv::ReceiverStatus::State::Listening);
    QVERIFY(receiver.pictureSoFar().isNull());
    std::vector<sstv::ReceivedPicture> pictures;
    const qint64 block = 997;
    int lastLines = 0, looks = 0;
    double lastLeft = 1e9;
    bool midway = false;
    for (qint64 at = 0; at < qint64(sound.size()); at += block) {
        receiver.push(sound.data() + at, std::min<qint64>(block, qint64(sound.size()) - at));
        for (sstv::ReceivedPicture &p : receiver.takePictures())
            pictures.push_back(std::move(p));
        const sstv::ReceiverStatus status = receiver.status();
        // A look every 40 blocks of the picture: 3.6 s, seven PD120 scans.
        if (status.state != sstv::ReceiverStatus::State::Receiving || ++looks % 40 != 0)
            continue;
        QVERIFY(status.mode);
        QCOMPARE(QString::fromLatin1(status.mode->name), QString::fromLatin1(mode.name));
        QVERIFY2(status.lines > lastLines, qPrintable(QString::number(status.lines)));
        QVERIFY(status.secondsLeft <= lastLeft);
        QVERIFY(status.tuningHz && std::abs(*status.tuningHz) <= TuningSlackHz);
        // A sine peaking at -3 dBFS: -3 dBFS as a peak, -6 as a mean square.
        QVERIFY2(status.levelDbfs > -8 && status.levelDbfs < -1,
                 qPrintable(QString::number(status.levelDbfs)));
        lastLines = status.lines;
        lastLeft = status.secondsLeft;
        if (!midway && status.lines >= 200 && status.lines <= 300) {
            midway = true;
            const QImage soFar = receiver.pictureSoFar();
            QCOMPARE(soFar.size(), sent.size());
            // The last scans may still be in the making.
            checkPsnr(soFar, sent, 30, QRect(0, 0, 640, status.lines - 4));
            const double left = mode.pictureSeconds() * (1.0 - status.lines / 496.0);
            QVERIFY2(std::abs(status.secondsLeft - left) < 2 * scanSeconds(mode),
                     qPrintable(QString::number(status.secondsLeft)));
        }
    }
    QVERIFY2(midway, qPrintable(QStringLiteral("%1 lines seen").arg(lastLines)));
    receiver.finish();
    for (sstv::ReceivedPicture &p : receiver.takePictures())
        pictures.push_back(std::move(p));
    QCOMPARE(receiver.status().state, sstv::ReceiverStatus::State::Listening);
    QVERIFY(receiver.pictureSoFar().isNull());
    QCOMPARE(receiver.seconds(), double(sound.size()) / rate);
    QCOMPARE(int(pictures.size()), 1);
    QCOMPARE(pictures.front().linesArrived, whole.front().linesArrived);
    QVERIFY(
        samePixels(pictures.front().picture, whole.front().picture, QStringLiteral("streaming")));

    // 16-bit samples, as a sound card gives them, in blocks of another size.
    std::vector<qint16> samples(sound.size());
    std::transform(sound.begin(), sound.end(), samples.begin(),
                   [](float s) { return qint16(std::lround(s * 32767.0f)); });
    sstv::Receiver sixteen(rate);
    for (qint64 at = 0; at < qint64(samples.size()); at += 4096)
        sixteen.push(samples.data() + at, std::min<qint64>(4096, qint64(samples.size()) - at));
    sixteen.finish();
    const std::vector<sstv::ReceivedPicture> fromSixteen = sixteen.takePictures();
    QCOMPARE(int(fromSixteen.size()), 1);
    QVERIFY2(psnrDb(fromSixteen.front().picture, whole.front().picture) >= 40,
             qPrintable(dB(psnrDb(fromSixteen.front().picture, whole.front().picture))));
}

// The frames' SNR: high on a clean signal, lower the more noise there is, on every frame.
void TestSstvReceive::frameSnrFollowsTheNoise()
{
    const sstv::Mode &mode = modeOf(QStringLiteral("pd120"));
    const QImage sent = makeQualityPicture();
    std::vector<sstv::ReceivedPicture> got;
    for (const std::optional<double> snr :
         {std::optional<double>(), std::optional<double>(20.0), std::optional<double>(10.0),
          std::optional<double>(5.0)}) {
        Channel channel = channelAt(ConditionRate);
        channel.snrDb = snr;
        std::vector<sstv::ReceivedPicture> pictures =
            receive(simulateChannel(sent, mode, channel), channel.sampleRate);
        QVERIFY2(pictures.size() == 1,
                 qPrintable(QStringLiteral("%1 pictures at ").arg(pictures.size()) +
                            (snr ? dB(*snr) : QStringLiteral("clean"))));
        got.push_back(std::move(pictures.front()));
    }
    for (double frame : got.front().frameSnrDb)
        QVERIFY2(frame >= 25, qPrintable(got.front().qualityText()));
    for (size_t i = 1; i < got.size(); ++i) {
        QVERIFY2(meanFrameSnr(got[i]) < meanFrameSnr(got[i - 1]) - 2,
                 qPrintable(got[i].qualityText()));
        // Every frame of the noisier picture below the same frame of the cleaner one.
        for (size_t k = 0; k < 16; ++k)
            QVERIFY2(got[i].frameSnrDb[k] < got[i - 1].frameSnrDb[k],
                     qPrintable(QStringLiteral("frame %1").arg(k + 1)));
    }
}

void TestSstvReceive::noiseAlone_data()
{
    QTest::addColumn<qint64>("block"); // samples a push
    QTest::addColumn<quint64>("seed");
    QTest::newRow("a second a push, as a recording") << qint64(8000) << quint64(11);
    QTest::newRow("a tenth of a second a push, as a sound card") << qint64(800) << quint64(12);
}

// White noise alone, at 8000 Hz: no picture at all. A few minutes here; ZIMVEL_NOISE_MINUTES
// runs it longer by hand (an hour for the documentation).
void TestSstvReceive::noiseAlone()
{
    QFETCH(qint64, block);
    QFETCH(quint64, seed);
    bool ok = false;
    int rate = qEnvironmentVariable("ZIMVEL_NOISE_RATE").toInt(&ok);
    if (!ok || rate < 8000 || rate > 48000)
        rate = 8000;
    double minutes = qEnvironmentVariable("ZIMVEL_NOISE_MINUTES").toDouble(&ok);
    if (!ok || minutes <= 0)
        minutes = 4;
    sstv::Receiver receiver(rate);
    std::vector<sstv::ReceivedPicture> pictures;
    // A minute at a time, each with noise of its own.
    for (int minute = 0; minute < int(std::ceil(minutes)); ++minute) {
        Sound sound(size_t(60 * rate), 0.0f);
        addNoise(sound, rate, 0.01, 0.0, seed * 1000 + quint64(minute));
        for (qint64 at = 0; at < qint64(sound.size()); at += block) {
            receiver.push(sound.data() + at, std::min(block, qint64(sound.size()) - at));
            for (sstv::ReceivedPicture &p : receiver.takePictures())
                pictures.push_back(std::move(p));
        }
    }
    receiver.finish();
    for (sstv::ReceivedPicture &p : receiver.takePictures())
        pictures.push_back(std::move(p));
    QStringList found;
    for (const sstv::ReceivedPicture &p : pictures)
        found << QStringLiteral("%1 at %2 s, %3 lines")
                     .arg(QLatin1String(p.mode.name))
                     .arg(p.startSeconds, 0, 'f', 1)
                     .arg(sstv::PictureHeight - int(p.missingLines().size()));
    QVERIFY2(pictures.empty(), qPrintable(found.join(QStringLiteral("; "))));
}

// For the documentation: the PSNR of the quality picture received in every mode under every
// condition, as a markdown table written to the file ZIMVEL_PSNR_TABLE names.
void TestSstvReceive::psnrTable()
{
    const QString path = qEnvironmentVariable("ZIMVEL_PSNR_TABLE");
    if (path.isEmpty())
        QSKIP("ZIMVEL_PSNR_TABLE names no file to write the table to");
    struct Condition
    {
        QString name;
        Channel channel;
    };
    auto with = [](auto change) {
        Channel channel = channelAt(48000);
        change(channel);
        return channel;
    };
    const std::vector<Condition> conditions{
        {QStringLiteral("clean"), with([](Channel &) {})},
        {QStringLiteral("20 dB"), with([](Channel &c) { c.snrDb = 20; })},
        {QStringLiteral("10 dB"), with([](Channel &c) { c.snrDb = 10; })},
        {QStringLiteral("5 dB"), with([](Channel &c) { c.snrDb = 5; })},
        {QStringLiteral("+500 ppm"), with([](Channel &c) { c.clockPpm = 500; })},
        {QStringLiteral("−500 ppm"), with([](Channel &c) { c.clockPpm = -500; })},
        {QStringLiteral("+1000 ppm"), with([](Channel &c) { c.clockPpm = 1000; })},
        {QStringLiteral("−1000 ppm"), with([](Channel &c) { c.clockPpm = -1000; })},
        {QStringLiteral("+100 Hz"), with([](Channel &c) { c.tuningHz = 100; })},
        {QStringLiteral("−100 Hz"), with([](Channel &c) { c.tuningHz = -100; })},
        {QStringLiteral("44.1 kHz"), with([](Channel &c) { c.sampleRate = 44100; })},
        {QStringLiteral("11025 Hz"), with([](Channel &c) { c.sampleRate = 11025; })},
        {QStringLiteral("8000 Hz"), with([](Channel &c) { c.sampleRate = 8000; })},
        {QStringLiteral("10 dB, +500 ppm, +100 Hz, 44.1 kHz"), with([](Channel &c) {
             c.snrDb = 10;
             c.clockPpm = 500;
             c.tuningHz = 100;
             c.sampleRate = 44100;
         })},
        {QStringLiteral("5 dB, −800 ppm, 8000 Hz"), with([](Channel &c) {
             c.snrDb = 5;
             c.clockPpm = -800;
             c.sampleRate = 8000;
         })},
    };
    // ZIMVEL_PSNR_PICTURE: another picture (640 x 496) than the quality mosaic;
    // ZIMVEL_PSNR_MODES ("pd120,p3"), ZIMVEL_PSNR_ROWS ("clean;8000 Hz"): a part of the table.
    QImage sent = makeQualityPicture();
    const QString picturePath = qEnvironmentVariable("ZIMVEL_PSNR_PICTURE");
    if (!picturePath.isEmpty()) {
        QImage other(picturePath);
        if (other.size() != sent.size())
            QSKIP("ZIMVEL_PSNR_PICTURE names no 640 x 496 picture");
        sent = other.convertToFormat(QImage::Format_RGB32);
    }
    const QStringList onlyModes =
        qEnvironmentVariable("ZIMVEL_PSNR_MODES").split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QStringList onlyRows =
        qEnvironmentVariable("ZIMVEL_PSNR_ROWS").split(QLatin1Char(';'), Qt::SkipEmptyParts);
    std::vector<sstv::Mode> tableModes;
    for (const sstv::Mode &mode : sstv::modes)
        if (onlyModes.isEmpty() || onlyModes.contains(QLatin1String(mode.key)))
            tableModes.push_back(mode);
    QStringList lines;
    QString head = QStringLiteral("| condition |"), rule = QStringLiteral("|---|");
    for (const sstv::Mode &mode : tableModes) {
        head += QStringLiteral(" %1 |").arg(QString::fromLatin1(mode.name));
        rule += QStringLiteral("---:|");
    }
    lines << QStringLiteral("PSNR in dB of the 4 x 4 test mosaic received (noise as SNR in "
                            "3 kHz; 48 kHz unless named; * incomplete, – not found)")
          << QString() << head << rule;
    for (const Condition &condition : conditions) {
        if (!onlyRows.isEmpty() && !onlyRows.contains(condition.name))
            continue;
        QString line = QStringLiteral("| %1 |").arg(condition.name);
        for (const sstv::Mode &mode : tableModes) {
            const std::vector<sstv::ReceivedPicture> pictures = receive(
                simulateChannel(sent, mode, condition.channel), condition.channel.sampleRate);
            if (pictures.size() != 1 ||
                QLatin1String(pictures.front().mode.key) != QLatin1String(mode.key)) {
                line += QStringLiteral(" – |");
                continue;
            }
            line += QStringLiteral(" %1%2 |")
                        .arg(psnrDb(sent, pictures.front().picture), 0, 'f', 1)
                        .arg(pictures.front().complete() ? QString() : QStringLiteral("*"));
        }
        lines << line;
        qInfo("%s", qPrintable(line));
    }
    const platform::Status written = platform::writeFileAtomic(
        path, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    QVERIFY2(written, qPrintable(written.error()));
}

QTEST_GUILESS_MAIN(TestSstvReceive)
#include "tst_sstv_receive.moc"
