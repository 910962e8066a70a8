// The SSTV transmitter's sound, measured in the signal itself: the VIS code read back from its
// tones, the instant of every sync pulse's edges against the mode's nominal line period, the
// whole length, and the tones of flat colours. The sound files and the command line on top.
#include "CoreSupport.h"

#include "core/cli/CommandLine.h"
#include "core/sstv/SoundFile.h"
#include "core/sstv/SstvMode.h"
#include "core/sstv/SstvSignal.h"

#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

using namespace testsupport;

Q_DECLARE_METATYPE(sstv::ColourRange)

namespace {

using Samples = std::vector<qint16>;

// The frequency of a steady tone over [from, to), from its zero crossings (each placed between
// its two samples by straight-line interpolation).
double toneHz(const Samples &s, int rate, qint64 from, qint64 to)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (qint64 n = from + 1; n < to; ++n) {
        const double a = s[size_t(n - 1)], b = s[size_t(n)];
        if ((a < 0 && b >= 0) || (a >= 0 && b < 0)) {
            const double at = double(n - 1) + a / (a - b);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 3)
        return 0;
    return (crossings - 1) / 2.0 / ((last - first) / rate);
}

// The phase (radians, at sample 0) of a tone of hz fitted to the samples [from, to) by least
// squares.
double phaseOf(const Samples &s, int rate, double hz, qint64 from, qint64 to)
{
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
    const double w = 2 * std::numbers::pi * hz / rate;
    for (qint64 n = from; n < to; ++n) {
        const double sn = std::sin(w * double(n)), cn = std::cos(w * double(n));
        ss += sn * sn;
        sc += sn * cn;
        cc += cn * cn;
        xs += s[size_t(n)] * sn;
        xc += s[size_t(n)] * cn;
    }
    // x = a sin(wn) + b cos(wn) = A sin(wn + phase)
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det;
    const double b = (xc * ss - xs * sc) / det;
    return std::atan2(b, a);
}

// The instant (in samples) where a tone of hzBefore turns into one of hzAfter without a jump of
// phase, near the sample expected: found from the phases of the two tones fitted on each side.
double edgeAt(const Samples &s, int rate, double hzBefore, double hzAfter, double expected,
              qint64 before, qint64 after)
{
    const qint64 e = qint64(std::llround(expected));
    const double p1 = phaseOf(s, rate, hzBefore, e - before, e - 2);
    const double p2 = phaseOf(s, rate, hzAfter, e + 2, e + after);
    // w1 t + p1 = w2 t + p2 (mod 2 pi): one solution every rate / (hzAfter - hzBefore) samples.
    const double w1 = 2 * std::numbers::pi * hzBefore / rate;
    const double w2 = 2 * std::numbers::pi * hzAfter / rate;
    const double period = 2 * std::numbers::pi / std::abs(w2 - w1);
    double t = (p1 - p2) / (w2 - w1);
    t += std::round((expected - t) / period) * period;
    return t;
}

double levelHz(double level)
{
    return 1500.0 + level * 800.0 / 255.0;
}

sstv::SignalOptions options(int rate = sstv::DefaultSampleRate, double peakDbfs = -1.0,
                            const char *cwCall = "", double cwToneHz = 800)
{
    sstv::SignalOptions o;
    o.sampleRate = rate;
    o.peakDbfs = peakDbfs;
    o.cwCall = QString::fromLatin1(cwCall);
    o.cwToneHz = cwToneHz;
    return o;
}

const sstv::Mode &modeKeyed(const char *key)
{
    for (const sstv::Mode &mode : sstv::modes)
        if (qstrcmp(mode.key, key) == 0)
            return mode;
    qFatal("no mode %s", key);
}

} // namespace

class TestSstvEncode : public QObject
{
    Q_OBJECT
private slots:
    void modeTable();
    void signalMeasured_data();
    void signalMeasured();
    void flatColourTones_data();
    void flatColourTones();
    void refusals();
    void morseAfterThePicture();
    void soundFiles();
    void commandLine();
    void commandLineRange_data();
    void commandLineRange();
};

void TestSstvEncode::modeTable()
{
    // The nominal times of the modes, and the times the dialog shows.
    struct Row
    {
        const char *key;
        double scanMs;
        double pictureSeconds;
        const char *shown;
    };
    const Row rows[] = {
        {"pd120", 508.48, 126.10304, "PD120 \u2014 2 min 6 s"},
        {"pd180", 754.24, 187.05152, "PD180 \u2014 3 min 7 s"},
        {"pd240", 1000.0, 248.0, "PD240 \u2014 4 min 8 s"},
        {"p3", 1965.0 / 4.8, 1965.0 / 4800 * 496, "P3 \u2014 3 min 23 s"},
        {"p5", 1965.0 / 3.2, 1965.0 / 3200 * 496, "P5 \u2014 5 min 5 s"},
        {"p7", 1965.0 / 2.4, 1965.0 / 2400 * 496, "P7 \u2014 6 min 46 s"},
    };
    for (const Row &row : rows) {
        const sstv::Mode &mode = modeKeyed(row.key);
        QCOMPARE(double(mode.scanTicks()) * 1000.0 / double(mode.tickRate), row.scanMs);
        QVERIFY(std::abs(mode.pictureSeconds() - row.pictureSeconds) < 1e-9);
        QCOMPARE(sstv::modeWithTime(mode), QString::fromUtf8(row.shown));
        QCOMPARE(sstv::modeNamed(QString::fromLatin1(row.key).toUpper())->vis, mode.vis);
        QCOMPARE(sstv::modeOfVis(mode.vis)->key, mode.key);
    }
    QVERIFY(!sstv::modeNamed(QStringLiteral("martin1")));
}

void TestSstvEncode::signalMeasured_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("rate");
    for (const sstv::Mode &mode : sstv::modes)
        for (int rate : {11025, 48000})
            QTest::addRow("%s at %d Hz", mode.name, rate) << QString::fromLatin1(mode.key) << rate;
}

void TestSstvEncode::signalMeasured()
{
    QFETCH(QString, key);
    QFETCH(int, rate);
    const sstv::Mode mode = *sstv::modeNamed(key);
    // Mid grey: the tone before each sync is known (the last Y of PD, the last porch of
    // Pasokon), so both edges of every pulse can be timed.
    const QImage grey = makePicture(640, 496, QColor(128, 128, 128));
    platform::Result<sstv::Transmission> made =
        sstv::Transmission::create(grey, mode, options(rate));
    QVERIFY(made);
    const Samples s = made->renderAll();
    const double visSeconds = 0.91;
    const double scanSeconds = double(mode.scanTicks()) / double(mode.tickRate);
    const double syncSeconds = double(mode.syncTicks) / double(mode.tickRate);

    // The whole length: the header and every scan, to the sample.
    const double total = visSeconds + scanSeconds * mode.scanCount();
    QCOMPARE(qint64(s.size()), qint64(std::ceil(total * rate - 1e-6)));
    QCOMPARE(made->totalSamples(), qint64(s.size()));

    // The VIS: leader, start bit, seven bits least significant first, even parity, stop bit.
    auto hzAt = [&](double fromMs, double toMs) {
        return toneHz(s, rate, qint64(fromMs / 1000 * rate), qint64(toMs / 1000 * rate));
    };
    QVERIFY(std::abs(hzAt(20, 290) - 1900) < 5);
    QVERIFY(std::abs(hzAt(320, 600) - 1900) < 5);
    QVERIFY(std::abs(hzAt(615, 635) - 1200) < 5);
    int code = 0, ones = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const double hz = hzAt(640 + 30 * bit + 4, 640 + 30 * bit + 26);
        QVERIFY2(std::abs(hz - 1100) < 5 || std::abs(hz - 1300) < 5,
                 qPrintable(QString::number(hz)));
        const int value = hz < 1200 ? 1 : 0;
        ones += value;
        if (bit < 7)
            code |= value << bit;
    }
    QCOMPARE(code, mode.vis);
    QCOMPARE(ones % 2, 0);

    // Every sync pulse where the nominal scan period puts it: no edge a sample off, anywhere.
    const double lastHz =
        mode.family == sstv::Family::PD ? levelHz(16 + 219 * 128 / 255.0) : 1500.0;
    const qint64 side = qint64(0.0009 * rate); // fits inside the shortest porch
    double worst = 0;
    for (int k = 0; k < mode.scanCount(); ++k) {
        const double start = (visSeconds + k * scanSeconds) * rate;
        // The first pulse follows the VIS stop bit, of the same tone. A Pasokon pulse follows
        // a short porch, a PD one the long last channel.
        const qint64 before = mode.family == sstv::Family::PD ? qint64(0.004 * rate) : side;
        if (k > 0)
            worst = std::max(worst,
                             std::abs(edgeAt(s, rate, lastHz, 1200, start, before, side) - start));
        const double end = start + syncSeconds * rate;
        worst = std::max(
            worst, std::abs(edgeAt(s, rate, 1200, 1500, end, qint64(0.004 * rate), side) - end));
    }
    QVERIFY2(worst < 1.0, qPrintable(QStringLiteral("an edge %1 samples off").arg(worst)));
    QCOMPARE(made->scansBegun(), mode.scanCount());
}

void TestSstvEncode::flatColourTones_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("rate");
    QTest::addColumn<sstv::ColourRange>("range");
    QTest::addColumn<QColor>("colour");
    const QColor orange(200, 100, 50);
    for (const char *key : {"pd120", "pd240", "p3", "p7"})
        for (int rate : {8000, 48000})
            QTest::addRow("%s at %d Hz", key, rate)
                << QString::fromLatin1(key) << rate << sstv::ColourRange::Studio << orange;
    // Full range: black and white at the ends of 1500..2300 Hz, as the Linux SSTV program
    // decodes them; the Pasokon modes are full-range RGB whatever the setting.
    for (const char *key : {"pd120", "p3"}) {
        QTest::addRow("%s full range, orange", key)
            << QString::fromLatin1(key) << 8000 << sstv::ColourRange::Full << orange;
        QTest::addRow("%s full range, black", key)
            << QString::fromLatin1(key) << 8000 << sstv::ColourRange::Full << QColor(Qt::black);
        QTest::addRow("%s full range, white", key)
            << QString::fromLatin1(key) << 8000 << sstv::ColourRange::Full << QColor(Qt::white);
    }
    QTest::addRow("pd120 studio range, black")
        << QStringLiteral("pd120") << 8000 << sstv::ColourRange::Studio << QColor(Qt::black);
    QTest::addRow("pd120 studio range, white")
        << QStringLiteral("pd120") << 8000 << sstv::ColourRange::Studio << QColor(Qt::white);
}

void TestSstvEncode::flatColourTones()
{
    QFETCH(QString, key);
    QFETCH(int, rate);
    QFETCH(sstv::ColourRange, range);
    QFETCH(QColor, colour);
    const sstv::Mode mode = *sstv::modeNamed(key);
    const int r = colour.red(), g = colour.green(), b = colour.blue();
    sstv::SignalOptions o = options(rate);
    o.range = range;
    platform::Result<sstv::Transmission> made =
        sstv::Transmission::create(makePicture(640, 496, colour), mode, o);
    QVERIFY(made);
    QCOMPARE(made->colourRange(), range);
    const Samples s = made->renderAll();
    // The channels of a scan in the middle of the picture, each measured away from its ends.
    const int k = mode.scanCount() / 2;
    const double tick = 1.0 / double(mode.tickRate);
    const double channel = 640.0 * double(mode.pixelTicks) * tick;
    double at = 0.91 + k * double(mode.scanTicks()) * tick +
                double(mode.syncTicks + mode.porchTicks) * tick;
    QList<double> expected;
    if (mode.family == sstv::Family::PD && range == sstv::ColourRange::Studio) {
        const double y = 16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255;
        expected = {levelHz(y), levelHz(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255),
                    levelHz(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255), levelHz(y)};
    } else if (mode.family == sstv::Family::PD) {
        const double y = 0.299 * r + 0.587 * g + 0.114 * b;
        expected = {levelHz(y), levelHz(128 + 0.5 * r - 0.418688 * g - 0.081312 * b),
                    levelHz(128 - 0.168736 * r - 0.331264 * g + 0.5 * b), levelHz(y)};
        // Luminance 0..255 spans the whole of black..white.
        if (colour == Qt::black)
            QCOMPARE(expected.first(), 1500.0);
        if (colour == Qt::white)
            QCOMPARE(expected.first(), 2300.0);
    } else {
        expected = {levelHz(r), levelHz(g), levelHz(b)};
    }
    for (double hz : expected) {
        const double measured =
            toneHz(s, rate, qint64((at + 0.003) * rate), qint64((at + channel - 0.003) * rate));
        QVERIFY2(std::abs(measured - hz) < 5,
                 qPrintable(QStringLiteral("%1 Hz for %2 Hz").arg(measured).arg(hz)));
        at += channel + (mode.family == sstv::Family::Pasokon ? double(mode.porchTicks) * tick : 0);
    }
}

void TestSstvEncode::refusals()
{
    const sstv::Mode &pd120 = sstv::modes[0];
    const QImage mosaic = makeMosaic();
    using K = platform::FailureKind;
    struct Row
    {
        QImage picture;
        sstv::SignalOptions options;
        K kind;
    };
    const Row rows[] = {
        {makePicture(320, 256), options(), K::WrongSize},
        {mosaic, options(12000), K::Refused},
        {mosaic, options(48000, 0.5), K::Refused},
        {mosaic, options(48000, std::nan("")), K::Refused},
        {mosaic, options(48000, -1, "DL1ABC!"), K::Refused},
        {mosaic, options(48000, -1, "DL1ABC", 50), K::Refused},
    };
    for (const Row &row : rows) {
        const platform::Result<sstv::Transmission> made =
            sstv::Transmission::create(row.picture, pd120, row.options);
        QVERIFY(!made);
        QCOMPARE(made.kind(), row.kind);
    }
    const platform::Result<sstv::Transmission> small =
        sstv::Transmission::create(makePicture(320, 256), pd120);
    QCOMPARE(small.error(), QStringLiteral("WRONG SIZE PICTURE 320 X 256 SHOULD BE 640 X 496"));
}

void TestSstvEncode::morseAfterThePicture()
{
    // "E T" is one dot, a letter gap (three dots of silence) and one dash: 60 ms and 180 ms of
    // tone at 20 words a minute, after half a second of silence, each with a soft start and end,
    // and a dot of silence to end.
    const sstv::Mode &p3 = modeKeyed("p3");
    const int rate = 8000;
    platform::Result<sstv::Transmission> made =
        sstv::Transmission::create(makeMosaic(), p3, options(rate, -1, "et", 700));
    QVERIFY(made);
    const qint64 pictureEnd = made->scanStart(p3.scanCount());
    const Samples s = made->renderAll();
    const qint64 ms = rate / 1000;
    QCOMPARE(qint64(s.size()), pictureEnd + (500 + 60 + 60 + 120 + 180 + 60) * ms);
    auto silent = [&](qint64 from, qint64 to) {
        return std::all_of(s.begin() + from, s.begin() + to, [](qint16 v) { return v == 0; });
    };
    const qint64 dot = pictureEnd + 500 * ms, dash = dot + 240 * ms;
    QVERIFY(silent(pictureEnd, dot));
    QVERIFY(std::abs(toneHz(s, rate, dot + 5 * ms, dot + 55 * ms) - 700) < 5);
    QVERIFY(silent(dot + 60 * ms, dash));
    QVERIFY(std::abs(toneHz(s, rate, dash + 5 * ms, dash + 175 * ms) - 700) < 5);
    QVERIFY(silent(dash + 180 * ms, qint64(s.size())));
    // The soft edges: the first sample of each element is near zero, the middle at full level.
    QVERIFY(std::abs(s[size_t(dot)]) < 200 && std::abs(s[size_t(dash + 180 * ms - 1)]) < 200);
    QVERIFY(*std::max_element(s.begin() + dot, s.begin() + dot + 60 * ms) > 28000);
    // And the picture itself starts softly too.
    QVERIFY(std::abs(s[0]) < 200);
}

void TestSstvEncode::soundFiles()
{
    QTemporaryDir dir;
    const sstv::Mode &p3 = modeKeyed("p3");
    const QImage mosaic = makeMosaic();
    platform::Result<sstv::Transmission> reference =
        sstv::Transmission::create(mosaic, p3, options(11025));
    QVERIFY(reference);
    const Samples samples = reference->renderAll();
    // WAV: 16-bit mono at the rate asked for, the samples exactly as made; at -1 dBFS.
    const QString wav = dir.filePath(QStringLiteral("p3.wav"));
    platform::Result<sstv::Transmission> forFile =
        sstv::Transmission::create(mosaic, p3, options(11025));
    QVERIFY(sstv::writeSoundFile(*forFile, wav));
    const QByteArray bytes = readBytes(wav);
    QVERIFY(bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WAVE");
    const qsizetype fmt = bytes.indexOf("fmt ");
    QVERIFY(fmt > 0);
    QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + fmt + 8), quint16(1));  // PCM
    QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + fmt + 10), quint16(1)); // mono
    QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + fmt + 12), quint32(11025));
    QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + fmt + 22), quint16(16));
    const qsizetype data = bytes.indexOf("data");
    QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + data + 4), quint32(samples.size() * 2));
    QVERIFY(std::memcmp(bytes.constData() + data + 8, samples.data(), samples.size() * 2) == 0);
    const qint16 peak = *std::max_element(samples.begin(), samples.end());
    QVERIFY(peak <= 29204 && peak > 29100); // 32767 at -1 dBFS
    // FLAC and Ogg by the name's ending.
    for (const char *name : {"p3.flac", "p3.ogg"}) {
        platform::Result<sstv::Transmission> again =
            sstv::Transmission::create(mosaic, p3, options(11025));
        QVERIFY(sstv::writeSoundFile(*again, dir.filePath(QString::fromLatin1(name))));
        const QByteArray head = readBytes(dir.filePath(QString::fromLatin1(name))).left(4);
        QCOMPARE(head, QByteArray(qstrcmp(name, "p3.flac") == 0 ? "fLaC" : "OggS"));
    }
    // Into a folder that does not exist: refused, and nothing is left anywhere.
    platform::Result<sstv::Transmission> lost = sstv::Transmission::create(mosaic, p3);
    QVERIFY(!sstv::writeSoundFile(*lost, dir.filePath(QStringLiteral("none/p3.wav"))));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"p3.flac", "p3.ogg", "p3.wav"}));
}

void TestSstvEncode::commandLine()
{
    QTemporaryDir dir;
    QVERIFY(makeMosaic(2).save(dir.filePath(QStringLiteral("m.png"))));
    const QString wav = dir.filePath(QStringLiteral("m.wav"));
    const cli::Outcome outcome =
        cli::run({QStringLiteral("encode"), dir.filePath(QStringLiteral("m.png")), wav,
                  QStringLiteral("--mode"), QStringLiteral("PD120"), QStringLiteral("--rate"),
                  QStringLiteral("8000"), QStringLiteral("--cw"), QStringLiteral("dl1abc"),
                  QStringLiteral("--level"), QStringLiteral("-6")});
    QCOMPARE(outcome.status, cli::Exit::Done);
    QVERIFY(outcome.err.isEmpty());
    const QByteArray bytes = readBytes(wav);
    QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 24), quint32(8000));
    // The picture, then the Morse: longer than the picture alone.
    const qint64 picture = qint64(std::ceil((0.91 + 126.10304) * 8000));
    QVERIFY(bytes.size() > 44 + picture * 2 + 8000);
    // The peaks at -6 dBFS.
    qint16 peak = 0;
    for (qsizetype at = 44; at + 1 < bytes.size(); at += 2)
        peak = std::max(peak, qFromLittleEndian<qint16>(bytes.constData() + at));
    QVERIFY2(peak > 16300 && peak <= 16423, qPrintable(QString::number(peak)));
}

void TestSstvEncode::commandLineRange_data()
{
    QTest::addColumn<QString>("range");
    QTest::addColumn<int>("exit");
    QTest::addColumn<double>("whiteHz"); // the Y of a white picture; 0: nothing written
    QTest::newRow("not given: studio")
        << QString() << int(cli::Exit::Done) << 2300.0 - 20 * 800.0 / 255;
    QTest::newRow("studio") << QStringLiteral("studio") << int(cli::Exit::Done)
                            << 2300.0 - 20 * 800.0 / 255;
    QTest::newRow("full") << QStringLiteral("full") << int(cli::Exit::Done) << 2300.0;
    QTest::newRow("neither") << QStringLiteral("pc") << int(cli::Exit::NotUnderstood) << 0.0;
}

void TestSstvEncode::commandLineRange()
{
    QFETCH(QString, range);
    QFETCH(int, exit);
    QFETCH(double, whiteHz);
    QTemporaryDir dir;
    QVERIFY(makePicture(640, 496, Qt::white).save(dir.filePath(QStringLiteral("w.png"))));
    const QString wav = dir.filePath(QStringLiteral("w.wav"));
    QStringList arguments{QStringLiteral("encode"),
                          dir.filePath(QStringLiteral("w.png")),
                          wav,
                          QStringLiteral("--mode"),
                          QStringLiteral("pd120"),
                          QStringLiteral("--rate"),
                          QStringLiteral("8000")};
    if (!range.isEmpty())
        arguments << QStringLiteral("--range") << range;
    const cli::Outcome outcome = cli::run(arguments);
    QCOMPARE(int(outcome.status), exit);
    if (whiteHz == 0) {
        QVERIFY(!QFile::exists(wav));
        return;
    }
    const QByteArray bytes = readBytes(wav);
    Samples s(size_t(bytes.size() - 44) / 2);
    std::memcpy(s.data(), bytes.constData() + 44, s.size() * 2);
    // The first Y of the first scan, away from its ends.
    const sstv::Mode &pd120 = modeKeyed("pd120");
    const double from = 0.91 + double(pd120.syncTicks + pd120.porchTicks) / 1e6 + 0.003;
    const double to = from + 640.0 * double(pd120.pixelTicks) / 1e6 - 0.006;
    const double measured = toneHz(s, 8000, qint64(from * 8000), qint64(to * 8000));
    QVERIFY2(std::abs(measured - whiteHz) < 5, qPrintable(QString::number(measured)));
}

QTEST_GUILESS_MAIN(TestSstvEncode)
#include "tst_sstv_encode.moc"
