// The command line as a function: arguments in, exit status and the text for stdout and stderr
// out. It runs on the toolkit's core alone (no QGuiApplication here), as the program runs it
// without a display, and what it writes is compared with what the windows' operations write.

#include "CoreSupport.h"

#include "core/cli/CommandLine.h"
#include "core/movie/FrameFiles.h"
#include "core/movie/RxProcess.h"
#include "core/pictures/PictureFile.h"
#include "core/sstv/SoundFile.h"
#include "core/sstv/SstvSignal.h"
#include "core/transmit/TxPicture.h"
#include "core/transmit/ZoomEffects.h"

#include <QDir>
#include <QDirIterator>
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <QtEndian>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <random>
#include <vector>

using namespace testsupport;

Q_DECLARE_METATYPE(platform::FailureKind)

namespace {

QString frame(int n)
{
    return movie::frameFileName(n);
}

QStringList frameNames(int count)
{
    QStringList names;
    for (int n = 1; n <= count; ++n)
        names << frame(n);
    return names;
}

// Every file and folder under dir, hidden ones included, as paths relative to it.
QStringList everything(const QString &dir)
{
    QStringList found;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(dir).relativeFilePath(it.next());
    found.sort();
    return found;
}

QStringList namesIn(const QString &dir)
{
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool oneLine(const QString &text)
{
    return text.endsWith(QLatin1Char('\n')) && text.count(QLatin1Char('\n')) == 1;
}

// A 320 x 256 still in which every pixel differs from its neighbours, so a frame cut from the
// wrong place shows.
QImage codedStill()
{
    QImage still(320, 256, QImage::Format_RGB32);
    for (int y = 0; y < still.height(); ++y)
        for (int x = 0; x < still.width(); ++x)
            still.setPixel(x, y, qRgb(x % 256, y, 90 * (x / 256) + 40));
    return still;
}

// A 16-bit PCM WAV file of interleaved samples, written as a recorder writes one.
QByteArray wavBytes(const std::vector<qint16> &samples, int channels, int rate)
{
    QByteArray bytes;
    auto put32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        bytes.append(b, 4);
    };
    auto put16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        bytes.append(b, 2);
    };
    const auto data = quint32(samples.size() * 2);
    bytes += "RIFF";
    put32(36 + data);
    bytes += "WAVEfmt ";
    put32(16);
    put16(1); // PCM
    put16(quint16(channels));
    put32(quint32(rate));
    put32(quint32(rate * channels * 2));
    put16(quint16(channels * 2));
    put16(16);
    bytes += "data";
    put32(data);
    for (qint16 v : samples)
        put16(quint16(v));
    return bytes;
}

// PD120 at 8000 Hz: the shortest sound of a movie picture.
platform::Result<sstv::Transmission> transmissionOf(const QImage &mosaic, int rate = 8000)
{
    sstv::SignalOptions options;
    options.sampleRate = rate;
    return sstv::Transmission::create(mosaic, *sstv::modeNamed(QStringLiteral("pd120")), options);
}

std::vector<qint16> signalOf(const QImage &mosaic)
{
    platform::Result<sstv::Transmission> t = transmissionOf(mosaic);
    if (!t)
        qFatal("cannot make a transmission: %s", qPrintable(t.error()));
    return t->renderAll();
}

// The first part of a PD120 picture's sound (at 8000 Hz unless told): its VIS and the upper
// lines, enough for the receiver to hand over a picture when the sound ends.
std::vector<qint16> signalStart(const QImage &mosaic, double part, int rate = 8000)
{
    platform::Result<sstv::Transmission> t = transmissionOf(mosaic, rate);
    if (!t)
        qFatal("cannot make a transmission: %s", qPrintable(t.error()));
    std::vector<qint16> sound(size_t(double(t->totalSamples()) * part));
    sound.resize(size_t(t->render(sound.data(), qint64(sound.size()))));
    return sound;
}

// White noise, the same every run, at an RMS level in dBFS.
std::vector<qint16> noiseOf(size_t count, double dbfs, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> normal(0.0, 32767.0 * std::pow(10.0, dbfs / 20.0));
    std::vector<qint16> noise(count);
    for (qint16 &v : noise)
        v = qint16(std::clamp(normal(random), -32768.0, 32767.0));
    return noise;
}

// The channels interleaved, sample by sample.
std::vector<qint16> interleaved(const std::vector<std::vector<qint16>> &channels)
{
    std::vector<qint16> frames;
    frames.reserve(channels.size() * channels.front().size());
    for (size_t i = 0; i < channels.front().size(); ++i) {
        for (const std::vector<qint16> &channel : channels)
            frames.push_back(channel.at(i));
    }
    return frames;
}

// The picture's upper rows differ from the mosaic sent by little: they were received.
bool upperRowsReceived(const QImage &received, const QImage &sent, int rows)
{
    const QRect upper(0, 0, 640, rows);
    return !received.isNull() &&
           testsupport::meanDifference(received.copy(upper), sent.copy(upper)) < 12.0;
}

// A folder of pictures and frame runs the commands are run on. "{w}" in an argument stands for
// its path.
struct Work
{
    Work()
    {
        QVERIFY(makeMosaic(3).save(path("mosaic.png")));
        QVERIFY(makePicture(800, 600).save(path("large.png")));
        QVERIFY(codedStill().save(path("still.png")));
        writeBytes(path("garbage.png"), "no picture in here");
        for (const char *folder : {"frames", "gappy", "broken", "out"})
            QVERIFY(QDir(dir.path()).mkdir(QString::fromLatin1(folder)));
        for (int n = 1; n <= 16; ++n) {
            const QImage cell =
                makeMosaic(3).copy(QRect(160 * ((n - 1) % 4), 372 - 124 * ((n - 1) / 4), 160, 124));
            QVERIFY(platform::savePicture(cell, movie::frameFilePath(path("frames"), n)));
            if (n != 7)
                QVERIFY(platform::savePicture(cell, movie::frameFilePath(path("gappy"), n)));
            QVERIFY(platform::savePicture(cell, movie::frameFilePath(path("broken"), n)));
        }
        writeBytes(movie::frameFilePath(path("broken"), 3), "not a frame");
        // Two seconds of silence, and a second of it at a rate no SSTV is read at.
        writeBytes(path("silent.wav"), wavBytes(std::vector<qint16>(16000, 0), 1, 8000));
        writeBytes(path("slow.wav"), wavBytes(std::vector<qint16>(4000, 0), 1, 4000));
        writeBytes(path("wide.wav"), wavBytes(std::vector<qint16>(1024 * 100, 0), 1024, 192000));
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    QStringList expand(const QStringList &arguments) const
    {
        QStringList expanded;
        for (QString argument : arguments)
            expanded << argument.replace(QStringLiteral("{w}"), dir.path());
        return expanded;
    }

    QTemporaryDir dir;
};

} // namespace

class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void commandLineOrWindow_data();
    void commandLineOrWindow();
    void notUnderstood_data();
    void notUnderstood();
    void helpVersionAndEffects();
    void splitWritesTheFramesOfProcessRx();
    void assembleWritesTheTxPicture_data();
    void assembleWritesTheTxPicture();
    void zoomWritesTheWindowsFrames_data();
    void zoomWritesTheWindowsFrames();
    void gifOfTheFrameRun_data();
    void gifOfTheFrameRun();
    void failures_data();
    void failures();
    void decodeFindsEveryPicture();
    void decodeSaysWhatArrived_data();
    void decodeSaysWhatArrived();
    void decodeTakesTheChannelWithTheSignal_data();
    void decodeTakesTheChannelWithTheSignal();
    void decodeReadsWhatIsThere_data();
    void decodeReadsWhatIsThere();
    void decodeWritesOverNothing_data();
    void decodeWritesOverNothing();
};

void TestCli::commandLineOrWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("commandLine");
    QTest::newRow("no arguments") << QStringList() << false;
    QTest::newRow("toolkit platform") << QStringList{"-platform", "xcb"} << false;
    QTest::newRow("toolkit style") << QStringList{"-style", "fusion"} << false;
    QTest::newRow("toolkit option, two dashes") << QStringList{"--platform", "offscreen"} << false;
    QTest::newRow("split") << QStringList{"split", "a.png", "out"} << true;
    QTest::newRow("gif") << QStringList{"gif", "out", "m.gif", "--speed", "3"} << true;
    QTest::newRow("--help") << QStringList{"--help"} << true;
    QTest::newRow("-h") << QStringList{"-h"} << true;
    QTest::newRow("--version") << QStringList{"--version"} << true;
    // A mistyped command gets a usage hint, not a window that ignores it.
    QTest::newRow("unknown word") << QStringList{"spilt", "a.png", "out"} << true;
}

void TestCli::commandLineOrWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, commandLine);
    QCOMPARE(cli::wantsCommandLine(arguments), commandLine);
}

void TestCli::notUnderstood_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no command") << QStringList();
    QTest::newRow("unknown command") << QStringList{"spilt", "{w}/mosaic.png", "{w}/out"};
    QTest::newRow("split, one argument") << QStringList{"split", "{w}/mosaic.png"};
    QTest::newRow("split, three arguments")
        << QStringList{"split", "{w}/mosaic.png", "{w}/out", "{w}/out"};
    QTest::newRow("split, unknown option")
        << QStringList{"split", "--fast", "{w}/mosaic.png", "{w}/out"};
    QTest::newRow("assemble, no arguments") << QStringList{"assemble"};
    QTest::newRow("zoom, two arguments") << QStringList{"zoom", "{w}/still.png", "out"};
    QTest::newRow("zoom, unknown effect")
        << QStringList{"zoom", "{w}/still.png", "sideways", "{w}/out"};
    QTest::newRow("zoom, caption for a name")
        << QStringList{"zoom", "{w}/still.png", "zoom out from center", "{w}/out"};
    QTest::newRow("zoom --list with more") << QStringList{"zoom", "--list", "{w}/out"};
    QTest::newRow("gif, speed 0") << QStringList{"gif", "{w}/frames", "{w}/out/m.gif", "--speed",
                                                 "0"};
    QTest::newRow("gif, speed 21")
        << QStringList{"gif", "{w}/frames", "{w}/out/m.gif", "--speed=21"};
    QTest::newRow("gif, speed in words")
        << QStringList{"gif", "{w}/frames", "{w}/out/m.gif", "--speed", "fast"};
    QTest::newRow("gif, speed without a value")
        << QStringList{"gif", "{w}/frames", "{w}/out/m.gif", "--speed"};
    QTest::newRow("gif, speed on split")
        << QStringList{"split", "{w}/mosaic.png", "{w}/out", "--speed", "3"};
    QTest::newRow("--help with arguments") << QStringList{"--help", "split"};
    QTest::newRow("decode, no recording") << QStringList{"decode", "--out", "{w}/out"};
    QTest::newRow("decode, unknown mode")
        << QStringList{"decode", "{w}/silent.wav", "--mode", "pd90"};
    QTest::newRow("decode, --out without a folder")
        << QStringList{"decode", "{w}/silent.wav", "--out"};
    QTest::newRow("decode, unknown option") << QStringList{"decode", "{w}/silent.wav", "--frame"};
    QTest::newRow("encode, no mode") << QStringList{"encode", "{w}/mosaic.png", "{w}/out/a.wav"};
    QTest::newRow("encode, unknown mode")
        << QStringList{"encode", "{w}/mosaic.png", "{w}/out/a.wav", "--mode", "martin1"};
    QTest::newRow("encode, level above full scale")
        << QStringList{"encode", "{w}/mosaic.png", "{w}/out/a.wav", "--mode", "p3", "--level", "3"};
    QTest::newRow("encode, rate 12345") << QStringList{
        "encode", "{w}/mosaic.png", "{w}/out/a.wav", "--mode", "pd120", "--rate", "12345"};
}

void TestCli::notUnderstood()
{
    QFETCH(QStringList, arguments);
    Work work;
    const QStringList before = everything(work.dir.path());
    const cli::Outcome outcome = cli::run(work.expand(arguments));
    QCOMPARE(outcome.status, cli::Exit::NotUnderstood);
    QVERIFY(outcome.out.isEmpty());
    QVERIFY2(oneLine(outcome.err), qPrintable(outcome.err));
    QVERIFY(outcome.err.startsWith(QLatin1String("zimvel: ")));
    QVERIFY(!outcome.failure);
    QCOMPARE(everything(work.dir.path()), before);
}

void TestCli::helpVersionAndEffects()
{
    for (const char *help : {"--help", "-h"}) {
        const cli::Outcome outcome = cli::run({QString::fromLatin1(help)});
        QCOMPARE(outcome.status, cli::Exit::Done);
        QVERIFY(outcome.err.isEmpty());
        for (const char *command :
             {"split", "assemble", "zoom", "gif", "encode", "decode", "--help", "--version"})
            QVERIFY2(outcome.out.contains(QStringLiteral("zimvel %1").arg(QLatin1String(command))),
                     command);
        for (const txcompose::ZoomEffect &effect : txcompose::zoomEffects)
            QVERIFY2(outcome.out.contains(QLatin1String(effect.shortName)), effect.shortName);
    }

    const cli::Outcome version = cli::run({QStringLiteral("--version")});
    QCOMPARE(version.status, cli::Exit::Done);
    QVERIFY(version.err.isEmpty());
    QVERIFY2(QRegularExpression(QStringLiteral("^zimvel \\d+(\\.\\d+)+\\n$"))
                 .match(version.out)
                 .hasMatch(),
             qPrintable(version.out));

    // One line an effect: its short name, then the caption of its button.
    const cli::Outcome list = cli::run({QStringLiteral("zoom"), QStringLiteral("--list")});
    QCOMPARE(list.status, cli::Exit::Done);
    const QStringList lines = list.out.trimmed().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), qsizetype(txcompose::zoomEffects.size()));
    for (size_t i = 0; i < txcompose::zoomEffects.size(); ++i) {
        const QStringList words = lines.at(qsizetype(i)).simplified().split(QLatin1Char(' '));
        QCOMPARE(words.first(), QLatin1String(txcompose::zoomEffects[i].shortName));
        QCOMPARE(words.mid(1).join(QLatin1Char(' ')),
                 QLatin1String(txcompose::zoomEffects[i].caption));
    }
}

void TestCli::splitWritesTheFramesOfProcessRx()
{
    Work work;
    const cli::Outcome outcome = cli::run(work.expand({"split", "{w}/mosaic.png", "{w}/out"}));
    QCOMPARE(outcome.status, cli::Exit::Done);
    QVERIFY2(outcome.err.isEmpty(), qPrintable(outcome.err));
    QVERIFY(outcome.out.isEmpty());
    // Sixteen frames and nothing else: no probe file, no temporary file.
    QCOMPARE(namesIn(work.path("out")), frameNames(16));

    // The same picture file opened in the window and cut by "PROCESS RX PIC.".
    SessionFixture f;
    QVERIFY(movie::processPictureFile(*f.session, work.path("mosaic.png")));
    for (int n = 1; n <= 16; ++n)
        QVERIFY2(readBytes(movie::frameFilePath(work.path("out"), n)) ==
                     readBytes(movie::frameFilePath(f.home(), n)),
                 qPrintable(frame(n)));
}

void TestCli::assembleWritesTheTxPicture_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("BMP") << "tx.bmp" << QByteArray("bmp");
    QTest::newRow("no extension") << "tx" << QByteArray("bmp");
    QTest::newRow("PNG") << "tx.png" << QByteArray("png");
    QTest::newRow("PNG, upper case") << "TX.PNG" << QByteArray("png");
}

void TestCli::assembleWritesTheTxPicture()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, format);
    Work work;
    const QString path = work.path(target);
    writeBytes(path, "an older file of that name");
    const cli::Outcome outcome = cli::run({QStringLiteral("assemble"), work.path("frames"), path});
    QCOMPARE(outcome.status, cli::Exit::Done);
    QVERIFY2(outcome.err.isEmpty(), qPrintable(outcome.err));
    // The frames' folder is only read: no 006x.bmp is left there.
    QCOMPARE(namesIn(work.path("frames")), frameNames(16));

    QImageReader reader(path);
    QCOMPARE(reader.format(), format);
    QVERIFY(samePixels(picture(path), makeMosaic(3), QStringLiteral("assemble-%1").arg(target)));
    if (format == "bmp") {
        // Byte for byte the 006x.bmp that "start" writes from the same frames.
        SessionFixture f;
        for (int n = 1; n <= 16; ++n)
            QVERIFY(QFile::copy(movie::frameFilePath(work.path("frames"), n),
                                movie::frameFilePath(f.home(), n)));
        txcompose::TxAssembler assembler;
        QVERIFY(assembler.makeTxPicture(f.home(), f.clipboard));
        QCOMPARE(readBytes(path), readBytes(f.path(txcompose::txPictureFileName())));
    }
}

void TestCli::zoomWritesTheWindowsFrames_data()
{
    // The short names are the command line's contract: each names the effect of one button.
    QTest::addColumn<QString>("shortName");
    QTest::addColumn<QString>("button");
    QTest::newRow("lower-right") << "lower-right"
                                 << "Command1";
    QTest::newRow("lower-left") << "lower-left"
                                << "Command2";
    QTest::newRow("upper-right") << "upper-right"
                                 << "Command3";
    QTest::newRow("upper-left") << "upper-left"
                                << "Command4";
    QTest::newRow("left-center") << "left-center"
                                 << "Command5";
    QTest::newRow("right-center") << "right-center"
                                  << "Command6";
    QTest::newRow("pan-right") << "pan-right"
                               << "Command7";
    QTest::newRow("pan-left") << "pan-left"
                              << "Command8";
    QTest::newRow("top-center") << "top-center"
                                << "Command9";
    QTest::newRow("out") << "out"
                         << "Command10";
    QTest::newRow("bottom-center") << "bottom-center"
                                   << "Command11";
    QTest::newRow("in") << "in"
                        << "Command12";
}

void TestCli::zoomWritesTheWindowsFrames()
{
    QFETCH(QString, shortName);
    QFETCH(QString, button);
    Work work;
    const cli::Outcome outcome =
        cli::run({QStringLiteral("zoom"), work.path("still.png"), shortName, work.path("out")});
    QCOMPARE(outcome.status, cli::Exit::Done);
    QVERIFY2(outcome.err.isEmpty(), qPrintable(outcome.err));
    QCOMPARE(namesIn(work.path("out")), frameNames(16)); // no probe file 0001.bmp

    const auto effect = std::find_if(
        txcompose::zoomEffects.begin(), txcompose::zoomEffects.end(),
        [&](const txcompose::ZoomEffect &e) { return button == QLatin1String(e.name); });
    QVERIFY(effect != txcompose::zoomEffects.end());
    QTemporaryDir home;
    QVERIFY(txcompose::runZoomEffect(home.path(), picture(work.path("still.png")), *effect));
    for (int n = 1; n <= 16; ++n)
        QVERIFY2(readBytes(movie::frameFilePath(work.path("out"), n)) ==
                     readBytes(movie::frameFilePath(home.path(), n)),
                 qPrintable(frame(n)));
}

void TestCli::gifOfTheFrameRun_data()
{
    QTest::addColumn<int>("frames"); // frames 001.bmp .. this in {w}/out
    QTest::addColumn<int>("stray");  // one more frame past a gap, 0 for none
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("delayMs"); // each frame's delay read back
    const QStringList gif{"gif", "{w}/out", "{w}/movie.gif"};
    QTest::newRow("speed 9 when not given") << 16 << 0 << gif << 80;
    QTest::newRow("speed 1") << 16 << 0 << gif + QStringList{"--speed", "1"} << 650;
    QTest::newRow("speed 20, one word") << 16 << 0 << gif + QStringList{"--speed=20"} << 20;
    QTest::newRow("speed before the folders")
        << 16 << 0 << QStringList{"gif", "--speed", "1", "{w}/out", "{w}/movie.gif"} << 650;
    QTest::newRow("a multi-part run") << 32 << 0 << gif << 80;
    QTest::newRow("the run ends at a gap") << 16 << 18 << gif << 80;
}

void TestCli::gifOfTheFrameRun()
{
    QFETCH(int, frames);
    QFETCH(int, stray);
    QFETCH(QStringList, arguments);
    QFETCH(int, delayMs);
    Work work;
    const QString run = work.path("out");
    for (int n = 1; n <= frames; ++n)
        QVERIFY(platform::savePicture(makePicture(160, 124, cellColour((n - 1) % 16 + 1)),
                                      movie::frameFilePath(run, n)));
    if (stray > 0)
        QVERIFY(platform::savePicture(makePicture(160, 124), movie::frameFilePath(run, stray)));
    const cli::Outcome outcome = cli::run(work.expand(arguments));
    QCOMPARE(outcome.status, cli::Exit::Done);
    QVERIFY2(outcome.err.isEmpty(), qPrintable(outcome.err));

    QImageReader reader(work.path("movie.gif"));
    QCOMPARE(reader.format(), QByteArray("gif"));
    int read = 0;
    while (reader.canRead()) {
        const QImage image = reader.read();
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), QSize(160, 124));
        QCOMPARE(reader.nextImageDelay(), delayMs);
        ++read;
    }
    QCOMPARE(read, frames);
}

void TestCli::failures_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<platform::FailureKind>("kind");
    QTest::addColumn<QString>("named"); // the path the message names
    using K = platform::FailureKind;
    QTest::newRow("split, no picture file")
        << QStringList{"split", "{w}/none.png", "{w}/out"} << K::NotFound << "{w}/none.png";
    QTest::newRow("split, not a picture")
        << QStringList{"split", "{w}/garbage.png", "{w}/out"} << K::NotPicture << "{w}/garbage.png";
    QTest::newRow("split, wrong size")
        << QStringList{"split", "{w}/large.png", "{w}/out"} << K::WrongSize << "{w}/large.png";
    QTest::newRow("split, a still")
        << QStringList{"split", "{w}/still.png", "{w}/out"} << K::WrongSize << "{w}/still.png";
    QTest::newRow("split into no folder")
        << QStringList{"split", "{w}/mosaic.png", "{w}/nowhere"} << K::NotFound << "{w}/nowhere";
    QTest::newRow("split into a file")
        << QStringList{"split", "{w}/mosaic.png", "{w}/still.png"} << K::Refused << "{w}/still.png";
    QTest::newRow("assemble, frame 7 missing")
        << QStringList{"assemble", "{w}/gappy", "{w}/out/tx.bmp"} << K::NotFound
        << "{w}/gappy/007.bmp";
    QTest::newRow("assemble, no frames at all")
        << QStringList{"assemble", "{w}/out", "{w}/tx.bmp"} << K::NotFound << "{w}/out/001.bmp";
    QTest::newRow("assemble from no folder")
        << QStringList{"assemble", "{w}/nowhere", "{w}/out/tx.bmp"} << K::NotFound << "{w}/nowhere";
    QTest::newRow("assemble into no folder")
        << QStringList{"assemble", "{w}/frames", "{w}/nowhere/tx.png"} << K::NotFound
        << "{w}/nowhere";
    QTest::newRow("zoom, no picture file")
        << QStringList{"zoom", "{w}/none.png", "out", "{w}/out"} << K::NotFound << "{w}/none.png";
    QTest::newRow("zoom, a mosaic") << QStringList{"zoom", "{w}/mosaic.png", "in", "{w}/out"}
                                    << K::WrongSize << "{w}/mosaic.png";
    QTest::newRow("zoom into no folder")
        << QStringList{"zoom", "{w}/still.png", "in", "{w}/nowhere"} << K::NotFound
        << "{w}/nowhere";
    QTest::newRow("gif, no frames")
        << QStringList{"gif", "{w}/out", "{w}/m.gif"} << K::NotFound << "{w}/out/001.bmp";
    QTest::newRow("gif, frame 3 not a picture")
        << QStringList{"gif", "{w}/broken", "{w}/m.gif"} << K::NotPicture << "{w}/broken/003.bmp";
    QTest::newRow("gif from no folder")
        << QStringList{"gif", "{w}/nowhere", "{w}/m.gif"} << K::NotFound << "{w}/nowhere";
    QTest::newRow("encode, no picture file")
        << QStringList{"encode", "{w}/none.png", "{w}/a.wav", "--mode", "p3"} << K::NotFound
        << "{w}/none.png";
    QTest::newRow("encode, wrong size")
        << QStringList{"encode", "{w}/still.png", "{w}/a.wav", "--mode", "pd120"} << K::WrongSize
        << "{w}/still.png";
    QTest::newRow("encode, a callsign with a blank")
        << QStringList{"encode", "{w}/mosaic.png", "{w}/a.wav", "--mode", "pd120", "--cw", "DL 1"}
        << K::Refused << "{w}/mosaic.png";
    QTest::newRow("encode into no folder")
        << QStringList{"encode", "{w}/mosaic.png", "{w}/nowhere/a.wav", "--mode", "pd240"}
        << K::NotFound << "{w}/nowhere";
    QTest::newRow("gif into no folder")
        << QStringList{"gif", "{w}/frames", "{w}/nowhere/m.gif"} << K::NotFound << "{w}/nowhere";
    QTest::newRow("decode, no recording file")
        << QStringList{"decode", "{w}/none.wav", "--out", "{w}/out"} << K::NotFound
        << "{w}/none.wav";
    QTest::newRow("decode, not sound")
        << QStringList{"decode", "{w}/garbage.png", "--out", "{w}/out"} << K::NotSound
        << "{w}/garbage.png";
    QTest::newRow("decode, a folder")
        << QStringList{"decode", "{w}/frames", "--out", "{w}/out"} << K::Failed << "{w}/frames";
    QTest::newRow("decode, a rate below 8000 Hz")
        << QStringList{"decode", "{w}/slow.wav", "--out", "{w}/out"} << K::Refused
        << "{w}/slow.wav";
    QTest::newRow("decode, silence") << QStringList{"decode", "{w}/silent.wav", "--out", "{w}/out"}
                                     << K::NotFound << "{w}/silent.wav";
    // Every recording is read before anything is written.
    QTest::newRow("decode, the second recording missing")
        << QStringList{"decode", "{w}/silent.wav", "{w}/none.wav", "--out", "{w}/out"}
        << K::NotFound << "{w}/none.wav";
    QTest::newRow("decode into no folder")
        << QStringList{"decode", "{w}/silent.wav", "--out", "{w}/nowhere"} << K::NotFound
        << "{w}/nowhere";
    // A header that would have a second of sound take hundreds of megabytes: refused before
    // anything is read.
    QTest::newRow("decode, 1024 channels")
        << QStringList{"decode", "{w}/wide.wav", "--out", "{w}/out"} << K::TooLarge
        << "{w}/wide.wav";
}

void TestCli::decodeFindsEveryPicture()
{
    Work work;
    // night.wav: a stereo recording with the signal on the right channel (the left one hums
    // softly), two pictures a second apart. later/night.flac: a third picture, mono, as
    // "encode" writes it. Both are named "night": the run numbers them on.
    const std::vector<qint16> first = signalOf(makeMosaic(1));
    const std::vector<qint16> second = signalOf(makeMosaic(2));
    std::vector<qint16> right = first;
    right.insert(right.end(), 8000, 0);
    right.insert(right.end(), second.begin(), second.end());
    std::vector<qint16> stereo;
    stereo.reserve(right.size() * 2);
    for (size_t i = 0; i < right.size(); ++i) {
        stereo.push_back(qint16(300 * std::sin(2 * M_PI * 50 * double(i) / 8000)));
        stereo.push_back(right[i]);
    }
    writeBytes(work.path("night.wav"), wavBytes(stereo, 2, 8000));
    QVERIFY(QDir(work.dir.path()).mkdir(QStringLiteral("later")));
    platform::Result<sstv::Transmission> third = transmissionOf(makeMosaic(3));
    QVERIFY(third);
    QVERIFY(sstv::writeSoundFile(*third, work.path("later/night.flac")));

    QStringList progress;
    const cli::Outcome outcome =
        cli::run(work.expand({"decode", "{w}/night.wav", "{w}/later/night.flac", "--out", "{w}/out",
                              "--frames"}),
                 [&](const QString &line) { progress << line; });
    QVERIFY2(outcome.status == cli::Exit::Done, qPrintable(outcome.err));
    QVERIFY2(outcome.err.isEmpty(), qPrintable(outcome.err));
    QVERIFY(!progress.isEmpty());
    QVERIFY(progress.last().endsWith(QLatin1String("100%")));

    const QStringList names{"night", "night-2", "night-3"};
    QStringList expectedFiles;
    for (const QString &name : names)
        expectedFiles << name << name + ".png" << name + ".txt";
    expectedFiles.sort();
    QCOMPARE(namesIn(work.path("out")), expectedFiles);
    // One stdout line a picture: the file written, the mode, complete.
    const QStringList lines = outcome.out.trimmed().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        const QString png = work.path(QStringLiteral("out/%1.png").arg(names.at(i)));
        QCOMPARE(lines.at(i),
                 QStringLiteral("%1: PD120, complete").arg(QDir::toNativeSeparators(png)));
        const QImage received = picture(png);
        QVERIFY2(testsupport::meanDifference(received, makeMosaic(i + 1)) < 12.0,
                 qPrintable(names.at(i)));
        const QString note =
            QString::fromUtf8(readBytes(work.path(QStringLiteral("out/%1.txt").arg(names.at(i)))));
        QVERIFY2(note.startsWith(QLatin1String("mode: PD120\n")), qPrintable(note));
        // The frames are the picture's cells, cut exactly as "split" cuts the PNG.
        const QString frames = work.path(QStringLiteral("out/") + names.at(i));
        QCOMPARE(namesIn(frames), frameNames(16));
        QTemporaryDir split;
        QCOMPARE(cli::run({"split", png, split.path()}).status, cli::Exit::Done);
        for (int n = 1; n <= 16; ++n)
            QVERIFY2(readBytes(movie::frameFilePath(frames, n)) ==
                         readBytes(movie::frameFilePath(split.path(), n)),
                     qPrintable(names.at(i) + "/" + frame(n)));
    }

    // A second run writes over nothing: its pictures take the next free names.
    std::map<QString, QByteArray> firstRun;
    for (const QString &name : expectedFiles) {
        if (name.endsWith(QLatin1String(".png")) || name.endsWith(QLatin1String(".txt")))
            firstRun[name] = readBytes(work.path(QStringLiteral("out/") + name));
    }
    const cli::Outcome again =
        cli::run(work.expand({"decode", "{w}/night.wav", "--out", "{w}/out"}));
    QCOMPARE(again.status, cli::Exit::Done);
    QStringList grown = expectedFiles;
    grown << "night-4.png"
          << "night-4.txt"
          << "night-5.png"
          << "night-5.txt";
    grown.sort();
    QCOMPARE(namesIn(work.path("out")), grown);
    for (const auto &[name, bytes] : firstRun)
        QVERIFY2(readBytes(work.path(QStringLiteral("out/") + name)) == bytes, qPrintable(name));
    // With --force a run replaces the files of its names, and leaves nothing else.
    const cli::Outcome forced =
        cli::run(work.expand({"decode", "{w}/night.wav", "--out", "{w}/out", "--force"}));
    QCOMPARE(forced.status, cli::Exit::Done);
    QCOMPARE(namesIn(work.path("out")), grown);
    QCOMPARE(forced.out.count(QLatin1Char('\n')), 2);
    QVERIFY(forced.out.startsWith(QDir::toNativeSeparators(work.path("out/night.png"))));
}

void TestCli::failures()
{
    QFETCH(QStringList, arguments);
    QFETCH(platform::FailureKind, kind);
    QFETCH(QString, named);
    Work work;
    const QStringList before = everything(work.dir.path());
    const cli::Outcome outcome = cli::run(work.expand(arguments));
    QCOMPARE(outcome.status, cli::Exit::Failed);
    QVERIFY(outcome.out.isEmpty());
    QVERIFY2(oneLine(outcome.err), qPrintable(outcome.err));
    QVERIFY(outcome.err.startsWith(QLatin1String("zimvel: ")));
    QVERIFY2(outcome.err.contains(QDir::toNativeSeparators(work.expand({named}).first())),
             qPrintable(outcome.err));
    QCOMPARE(outcome.failure, std::optional<platform::FailureKind>(kind));
    // Checked before the first write: nothing is left behind, not even a temporary file.
    QCOMPARE(everything(work.dir.path()), before);
}

void TestCli::decodeSaysWhatArrived_data()
{
    QTest::addColumn<int>("skipMs");       // sound left out at the start
    QTest::addColumn<double>("keep");      // the part of the rest that was recorded
    QTest::addColumn<QStringList>("more"); // further arguments
    QTest::addColumn<QString>("line");     // the stdout line after "FILE: ", a pattern
    QTest::addColumn<QString>("noted");    // a line of the note
    // The recording ends in the middle of the picture: the lower lines are missing.
    QTest::newRow("cut short") << 0 << 0.6 << QStringList()
                               << "PD120, incomplete: lines \\d+\u2013496 missing"
                               << "frames incomplete: 1\u20138";
    // The VIS header was not recorded: the mode given decodes the picture all the same.
    QTest::newRow("no VIS, mode given")
        << sstv::VisMilliseconds << 1.0 << QStringList{"--mode", "PD120"} << "PD120, complete"
        << "VIS: not heard";
}

void TestCli::decodeSaysWhatArrived()
{
    QFETCH(int, skipMs);
    QFETCH(double, keep);
    QFETCH(QStringList, more);
    QFETCH(QString, line);
    QFETCH(QString, noted);
    Work work;
    std::vector<qint16> sound = signalOf(makeMosaic(5));
    sound.erase(sound.begin(), sound.begin() + qsizetype(skipMs) * 8);
    sound.resize(size_t(double(sound.size()) * keep));
    writeBytes(work.path("cut.wav"), wavBytes(sound, 1, 8000));
    const cli::Outcome outcome =
        cli::run(work.expand(QStringList{"decode", "{w}/cut.wav", "--out", "{w}/out"} + more));
    QVERIFY2(outcome.status == cli::Exit::Done, qPrintable(outcome.err));
    const QString png = QDir::toNativeSeparators(work.path("out/cut.png"));
    QVERIFY2(
        QRegularExpression(QStringLiteral("^%1: %2\n$").arg(QRegularExpression::escape(png), line))
            .match(outcome.out)
            .hasMatch(),
        qPrintable(outcome.out));
    const QStringList note =
        QString::fromUtf8(readBytes(work.path("out/cut.txt"))).split(QLatin1Char('\n'));
    QVERIFY2(note.contains(noted), qPrintable(note.join(QLatin1Char('|'))));
}

void TestCli::decodeTakesTheChannelWithTheSignal_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("signal"); // the channel that carries the picture; noise on the others
    QTest::newRow("the picture on the left, noise on the right") << 2 << 0;
    QTest::newRow("noise on the left, the picture on the right") << 2 << 1;
    QTest::newRow("the picture on the second of three") << 3 << 1;
}

void TestCli::decodeTakesTheChannelWithTheSignal()
{
    QFETCH(int, channels);
    QFETCH(int, signal);
    Work work;
    // The picture's tones peak at -1 dBFS; the noise beside it, at -16 dBFS, changes more from
    // sample to sample than they do at 44100 Hz (at lower rates the tones change more).
    const double part = 0.15;
    const int rate = 44100;
    const QImage sent = makeMosaic(4);
    const std::vector<qint16> start = signalStart(sent, part, rate);
    std::vector<std::vector<qint16>> sound;
    for (int c = 0; c < channels; ++c)
        sound.push_back(c == signal ? start : noiseOf(start.size(), -16.0, unsigned(c)));
    writeBytes(work.path("air.wav"), wavBytes(interleaved(sound), channels, rate));
    const cli::Outcome outcome =
        cli::run(work.expand({"decode", "{w}/air.wav", "--out", "{w}/out"}));
    QVERIFY2(outcome.status == cli::Exit::Done, qPrintable(outcome.err));
    QCOMPARE(namesIn(work.path("out")), (QStringList{"air.png", "air.txt"}));
    QVERIFY(upperRowsReceived(picture(work.path("out/air.png")), sent, int(496 * part) - 40));
}

void TestCli::decodeReadsWhatIsThere_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("there"); // the part of the picture's sound in the file
    QTest::addColumn<bool>("told");    // a line on stderr says the file is not as it should be
    // Cut short by bytes, as a copy or a download that stopped.
    QTest::newRow("FLAC cut short") << "cut.flac" << 0.45 << true;
    QTest::newRow("Ogg cut short") << "cut.ogg" << 0.45 << true;
    QTest::newRow("WAV cut short") << "cut.wav" << 0.45 << true;
    // A recorder stopped before it wrote its header's lengths: all of the data is read.
    QTest::newRow("WAV naming no data") << "zero.wav" << 0.45 << true;
    QTest::newRow("WAV naming less than its data") << "less.wav" << 0.45 << true;
    // Data after the header's length that is a chunk of its own is not sound.
    QTest::newRow("WAV with a chunk after its data") << "tagged.wav" << 0.45 << false;
}

void TestCli::decodeReadsWhatIsThere()
{
    QFETCH(QString, file);
    QFETCH(double, there);
    QFETCH(bool, told);
    Work work;
    const QImage sent = makeMosaic(6);
    const QString path = work.path(file);
    const bool compressed =
        file.endsWith(QLatin1String(".flac")) || file.endsWith(QLatin1String(".ogg"));
    // Cut by bytes, a compressed sound holds about the same part of the picture's lines.
    const int rows = compressed ? int(496 * there * 0.7) : int(496 * there) - 40;
    if (compressed) {
        platform::Result<sstv::Transmission> whole = transmissionOf(sent);
        QVERIFY(whole);
        QVERIFY(sstv::writeSoundFile(*whole, path));
        QByteArray bytes = readBytes(path);
        bytes.truncate(qsizetype(double(bytes.size()) * there));
        writeBytes(path, bytes);
    } else {
        const std::vector<qint16> start = signalStart(sent, there);
        QByteArray bytes = wavBytes(start, 1, 8000);
        const qsizetype lengthAt = 40; // the data chunk's length, after the 36 bytes before it
        if (file == QLatin1String("cut.wav")) {
            // The header names the whole picture's sound.
            qToLittleEndian(quint32(transmissionOf(sent)->totalSamples() * 2),
                            bytes.data() + lengthAt);
        } else if (file == QLatin1String("zero.wav")) {
            qToLittleEndian(quint32(0), bytes.data() + lengthAt);
        } else if (file == QLatin1String("less.wav")) {
            qToLittleEndian(quint32(start.size() / 3 * 2), bytes.data() + lengthAt);
        } else {
            // A LIST chunk after the sound, counted in the RIFF length.
            bytes += QByteArray("LIST\x04\x00\x00\x00INFO", 12);
            qToLittleEndian(quint32(bytes.size() - 8), bytes.data() + 4);
        }
        writeBytes(path, bytes);
    }
    const cli::Outcome outcome = cli::run({"decode", path, "--out", work.path("out")});
    QVERIFY2(outcome.status == cli::Exit::Done, qPrintable(outcome.err));
    const QString stem = QFileInfo(file).completeBaseName();
    QCOMPARE(namesIn(work.path("out")), (QStringList{stem + ".png", stem + ".txt"}));
    QVERIFY(upperRowsReceived(picture(work.path("out/" + stem + ".png")), sent, rows));
    QCOMPARE(outcome.out.count(QLatin1Char('\n')), 1);
    if (told) {
        QVERIFY2(oneLine(outcome.err) && outcome.err.contains(QDir::toNativeSeparators(path)),
                 qPrintable(outcome.err));
    } else {
        QVERIFY2(outcome.err.isEmpty(), qPrintable(outcome.err));
    }
}

void TestCli::decodeWritesOverNothing_data()
{
    QTest::addColumn<QString>("recording");
    QTest::addColumn<QStringList>("before"); // in out: NAME/ a folder, NAME@ a link, NAME| a FIFO
    QTest::addColumn<QStringList>("more");   // further arguments
    QTest::addColumn<QString>("written");    // the name the picture is written under, "" none
    QTest::addColumn<QStringList>("after");  // what out holds then, folders with a slash
    const QStringList frames = frameNames(16);
    auto in = [](const QString &folder, const QStringList &names) {
        QStringList paths;
        for (const QString &name : names)
            paths << folder + "/" + name;
        return paths;
    };
    QTest::newRow("a picture and its read-only note there")
        << "night.wav" << QStringList{"night.png", "night.txt"} << QStringList() << "night-2"
        << QStringList{"night-2.png", "night-2.txt", "night.png", "night.txt"};
    QTest::newRow("a note alone there")
        << "night.wav" << QStringList{"night.txt"} << QStringList() << "night-2"
        << QStringList{"night-2.png", "night-2.txt", "night.txt"};
    QTest::newRow("frames there") << "night.wav" << QStringList{"night/", "night/001.bmp"}
                                  << QStringList{"--frames"} << "night-2"
                                  << QStringList{"night", "night-2", "night-2.png", "night-2.txt",
                                                 "night/001.bmp"} +
                                         in("night-2", frames);
    QTest::newRow("a link and a FIFO there")
        << "night.wav" << QStringList{"night.png@", "night.txt|"} << QStringList() << "night-2"
        << QStringList{"night-2.png", "night-2.txt", "night.png", "night.txt"};
    QTest::newRow("forced over a picture and its read-only note")
        << "night.wav" << QStringList{"night.png", "night.txt"} << QStringList{"--force"} << "night"
        << QStringList{"night.png", "night.txt"};
    QTest::newRow("forced over frames")
        << "night.wav" << QStringList{"night/", "night/001.bmp"}
        << QStringList{"--force", "--frames"} << "night"
        << QStringList{"night", "night.png", "night.txt"} + in("night", frames);
    QTest::newRow("forced, a link in the way")
        << "night.wav" << QStringList{"night.png@"} << QStringList{"--force"} << ""
        << QStringList{"night.png"};
    QTest::newRow("forced, a FIFO in the way")
        << "night.wav" << QStringList{"night.txt|"} << QStringList{"--force"} << ""
        << QStringList{"night.txt"};
    QTest::newRow("forced, a link where the frames go")
        << "night.wav" << QStringList{"night@"} << QStringList{"--force", "--frames"} << ""
        << QStringList{"night"};
    // The frames' folder lies in the output folder, whatever the recording's name.
    QTest::newRow("a name of dots")
        << "...wav" << QStringList() << QStringList{"--frames"} << "picture"
        << QStringList{"picture", "picture.png", "picture.txt"} + in("picture", frames);
    QTest::newRow("no name") << ".wav" << QStringList() << QStringList{"--frames"} << "picture"
                             << QStringList{"picture", "picture.png", "picture.txt"} +
                                    in("picture", frames);
    QTest::newRow("a hidden name") << ".night.wav" << QStringList() << QStringList() << "night"
                                   << QStringList{"night.png", "night.txt"};
}

void TestCli::decodeWritesOverNothing()
{
    QFETCH(QString, recording);
    QFETCH(QStringList, before);
    QFETCH(QStringList, more);
    QFETCH(QString, written);
    QFETCH(QStringList, after);
    Work work;
    const QString out = work.path("out");
    // The user's own files: each holds its name, and a link leads to one outside.
    writeBytes(work.path("elsewhere.png"), "the user's");
    auto isSpecial = [](const QString &name) {
        return name.endsWith('/') || name.endsWith('@') || name.endsWith('|');
    };
    for (const QString &name : before) {
        const QString path = out + "/" + (isSpecial(name) ? name.chopped(1) : name);
        if (name.endsWith('/')) {
            QVERIFY(QDir().mkdir(path));
        } else if (name.endsWith('@')) {
            QVERIFY(QFile::link(work.path("elsewhere.png"), path));
        } else if (name.endsWith('|')) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            writeBytes(path, name.toUtf8());
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadUser));
        }
    }
    writeBytes(work.path(recording), wavBytes(signalStart(makeMosaic(2), 0.1), 1, 8000));
    const QStringList outside = namesIn(work.dir.path());
    const cli::Outcome outcome =
        cli::run(QStringList{"decode", work.path(recording), "--out", out} + more);

    after.sort();
    QCOMPARE(everything(out), after);
    QCOMPARE(namesIn(work.dir.path()), outside);
    QCOMPARE(readBytes(work.path("elsewhere.png")), QByteArray("the user's"));
    const bool forced = more.contains("--force");
    for (const QString &name : before) {
        // What the run did not replace holds what it held.
        if (isSpecial(name) ||
            (forced && (name.startsWith(written + ".") || name.startsWith(written + "/"))))
            continue;
        QCOMPARE(readBytes(out + "/" + name), name.toUtf8());
    }
    if (written.isEmpty()) {
        QCOMPARE(outcome.status, cli::Exit::Failed);
        QCOMPARE(outcome.failure,
                 std::optional<platform::FailureKind>(platform::FailureKind::Refused));
        return;
    }
    QVERIFY2(outcome.status == cli::Exit::Done, qPrintable(outcome.err));
    const QString png = out + "/" + written + ".png";
    QVERIFY(outcome.out.startsWith(QDir::toNativeSeparators(png) + ": "));
    QVERIFY(upperRowsReceived(picture(png), makeMosaic(2), 496 / 10 - 40));
    QVERIFY(readBytes(out + "/" + written + ".txt").startsWith("mode: PD120\n"));
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
