// The command line as a function: arguments in, exit status and the text for stdout and stderr
// out. It runs on the toolkit's core alone (no QGuiApplication here), as the program runs it
// without a display, and what it writes is compared with what the windows' operations write.

#include "CoreSupport.h"

#include "core/cli/CommandLine.h"
#include "core/cli/SystemArguments.h"
#include "core/movie/FrameFiles.h"
#include "core/movie/RxProcess.h"
#include "core/pictures/PictureFile.h"
#include "core/sstv/SoundFile.h"
#include "core/sstv/SstvSignal.h"
#include "core/transmit/TxPicture.h"
#include "core/transmit/ZoomEffects.h"

#include <QBuffer>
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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

// Drives cli::run the way the program would and checks the exit status, the stdout and stderr
// text, the FailureKind, and what the working folder holds afterwards. Each argument list has
// "{w}" replaced by the path of a Work folder that holds prepared pictures, frame runs and WAV
// files. Most outputs are compared byte for byte or pixel by pixel with what the same core
// operations write when called directly, such as processPictureFile, TxAssembler, runZoomEffect,
// or a fresh split of a decoded picture. Sound inputs are built here from rendered PD120 signals
// that are cut, padded, mixed with seeded noise or given edited WAV headers. Refusal and failure
// rows snapshot the folder before the run and require it unchanged after.
Q_DECLARE_METATYPE(platform::FailureKind)

namespace {

// Name of frame n inside a frame folder, as movie::frameFileName gives it; the data rows spell
// these like "007.bmp".
QString frame(int n)
{
    return movie::frameFileName(n);
}

// Frame names 1 through count in order: the listing that a folder holding a complete run of count
// frames, and nothing else, must give. A count of 0 or less gives an empty list.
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
    // System is included so FIFOs and links are listed too. Without FollowSymlinks a linked folder
    // is listed but not walked into, so a link leading out of the folder cannot pull outside files
    // into the snapshot.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(dir).relativeFilePath(it.next());
    // Sorted so that two snapshots, taken before and after a command, compare equal whatever order
    // the iterator visits entries in.
    found.sort();
    return found;
}

// Only the top level of dir, hidden and special entries included, sorted by name. Unlike
// everything() it does not descend, so a frame folder shows up as a single name.
QStringList namesIn(const QString &dir)
{
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// True only for text with exactly one newline, at its end: "a\n" passes, while "", "a" and
// "a\nb\n" fail. It holds error messages to a single line.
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
    // Little-endian writers that append to bytes in call order, so the sequence of calls below is
    // the file layout itself.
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
    // Data size in bytes, two per 16-bit sample across all channels: 16000 samples give 32000.
    const auto data = quint32(samples.size() * 2);
    bytes += "RIFF";
    // The RIFF size counts everything after its own 8 bytes: the 36 bytes from "WAVE" through the
    // data chunk's header, plus the data. 32000 data bytes give 32036.
    put32(36 + data);
    bytes += "WAVEfmt ";
    put32(16);
    put16(1); // PCM
    put16(quint16(channels));
    put32(quint32(rate));
    // Byte rate is rate × channels × 2. Mono at 8000 Hz gives 16000; wide.wav's 1024 channels at
    // 192000 Hz give 393216000 bytes a second.
    put32(quint32(rate * channels * 2));
    // Block align: the bytes in one sample frame across all channels, 2 for mono and 2048 for 1024
    // channels.
    put16(quint16(channels * 2));
    put16(16);
    bytes += "data";
    put32(data);
    // Samples are written as given, so the caller interleaves multi-channel sound first. The
    // result is a 44-byte header followed directly by the samples.
    for (qint16 v : samples)
        put16(quint16(v));
    return bytes;
}

// PD120 at 8000 Hz: the shortest sound of a movie picture.
platform::Result<sstv::Transmission> transmissionOf(const QImage &mosaic, int rate = 8000)
{
    sstv::SignalOptions options;
    options.sampleRate = rate;
    // The mode is looked up by name and dereferenced at once, so every transmission made here is
    // PD120; rate changes only the sample rate of the rendered sound.
    return sstv::Transmission::create(mosaic, *sstv::modeNamed(QStringLiteral("pd120")), options);
}

std::vector<qint16> signalOf(const QImage &mosaic)
{
    platform::Result<sstv::Transmission> t = transmissionOf(mosaic);
    // Ends the whole test run, since no later check means anything without a signal.
    if (!t)
        qFatal("cannot make a transmission: %s", qPrintable(t.error()));
    // The complete sound, from the VIS to the last line, at 8000 Hz.
    return t->renderAll();
}

// The first part of a PD120 picture's sound (at 8000 Hz unless told): its VIS and the upper
// lines, enough for the receiver to hand over a picture when the sound ends.
std::vector<qint16> signalStart(const QImage &mosaic, double part, int rate = 8000)
{
    platform::Result<sstv::Transmission> t = transmissionOf(mosaic, rate);
    if (!t)
        qFatal("cannot make a transmission: %s", qPrintable(t.error()));
    // The buffer is sized to a fraction of the whole: part 0.1 of a transmission of N samples asks
    // for N/10 samples.
    std::vector<qint16> sound(size_t(double(t->totalSamples()) * part));
    // render returns how many samples it wrote, and the vector is shrunk to that count. Callers
    // therefore see only real signal, with no trailing zeros.
    sound.resize(size_t(t->render(sound.data(), qint64(sound.size()))));
    return sound;
}

// White noise, the same every run, at an RMS level in dBFS.
std::vector<qint16> noiseOf(size_t count, double dbfs, unsigned seed)
{
    // A seeded generator, so a given seed yields the same noise on every run and a failing row
    // repeats exactly.
    std::mt19937 random(seed);
    // Standard deviation from the dBFS level relative to 32767: -16 dBFS gives 32767 × 10^-0.8,
    // about 5190.
    std::normal_distribution<double> normal(0.0, 32767.0 * std::pow(10.0, dbfs / 20.0));
    std::vector<qint16> noise(count);
    // Gaussian tails can run past the 16-bit range; clamping keeps the cast to qint16 inside it.
    for (qint16 &v : noise)
        v = qint16(std::clamp(normal(random), -32768.0, 32767.0));
    return noise;
}

// The channels interleaved, sample by sample.
std::vector<qint16> interleaved(const std::vector<std::vector<qint16>> &channels)
{
    std::vector<qint16> frames;
    // Needs at least one channel, each at least as long as the first. at() throws if a channel is
    // shorter, and samples past the first channel's length are dropped.
    frames.reserve(channels.size() * channels.front().size());
    for (size_t i = 0; i < channels.front().size(); ++i) {
        // Frame i holds channel 0's sample i, then channel 1's, and so on: [a0, a1] and [b0, b1]
        // give a0, b0, a1, b1.
        for (const std::vector<qint16> &channel : channels)
            frames.push_back(channel.at(i));
    }
    return frames;
}

// The picture's upper rows differ from the mosaic sent by little: they were received.
bool upperRowsReceived(const QImage &received, const QImage &sent, int rows)
{
    // Only the band 640 pixels wide and rows high from the top is compared, since the lower lines
    // of a cut-short recording are not expected to match.
    const QRect upper(0, 0, 640, rows);
    // A mean difference under 12 allows for what decoding through sound loses, while still telling
    // the sent picture apart from a different one.
    return !received.isNull() &&
           testsupport::meanDifference(received.copy(upper), sent.copy(upper)) < 12.0;
}

// A folder of pictures and frame runs the commands are run on. "{w}" in an argument stands for
// its path.
struct Work
{
    Work()
    {
        // The inputs for the commands: a valid mosaic, an 800 × 600 picture of the wrong size, a
        // still for zoom, and a .png name whose content is no image.
        QVERIFY(makeMosaic(3).save(path("mosaic.png")));
        QVERIFY(makePicture(800, 600).save(path("large.png")));
        QVERIFY(codedStill().save(path("still.png")));
        writeBytes(path("garbage.png"), "no picture in here");
        // frames holds a complete run, gappy lacks frame 7, broken gets a frame 3 that is no
        // picture, and out starts empty as the usual target.
        for (const char *folder : {"frames", "gappy", "broken", "out"})
            QVERIFY(QDir(dir.path()).mkdir(QString::fromLatin1(folder)));
        for (int n = 1; n <= 16; ++n) {
            // Frame n is cut with columns left to right and rows from the bottom up: frame 1 sits
            // at (0, 372), frame 5 at (0, 248) and frame 16 at (480, 0). assemble must put this
            // layout back together into makeMosaic(3).
            const QImage cell =
                makeMosaic(3).copy(QRect(160 * ((n - 1) % 4), 372 - 124 * ((n - 1) / 4), 160, 124));
            QVERIFY(platform::savePicture(cell, movie::frameFilePath(path("frames"), n)));
            if (n != 7)
                QVERIFY(platform::savePicture(cell, movie::frameFilePath(path("gappy"), n)));
            QVERIFY(platform::savePicture(cell, movie::frameFilePath(path("broken"), n)));
        }
        // Replaces the real frame 3 that the loop saved in broken with bytes that are no picture.
        writeBytes(movie::frameFilePath(path("broken"), 3), "not a frame");
        // Two seconds of silence, and a second of it at a rate no SSTV is read at.
        writeBytes(path("silent.wav"), wavBytes(std::vector<qint16>(16000, 0), 1, 8000));
        writeBytes(path("slow.wav"), wavBytes(std::vector<qint16>(4000, 0), 1, 4000));
        // 1024 × 100 samples make only 100 sample frames of 1024 channels at 192000 Hz: a small
        // file whose header claims about 393 MB of data a second.
        writeBytes(path("wide.wav"), wavBytes(std::vector<qint16>(1024 * 100, 0), 1024, 192000));
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    QStringList expand(const QStringList &arguments) const
    {
        QStringList expanded;
        // The argument is taken by value because replace changes it in place. Each "{w}" becomes
        // the folder's path, so "{w}/out" turns into that path plus "/out".
        for (QString argument : arguments)
            expanded << argument.replace(QStringLiteral("{w}"), dir.path());
        return expanded;
    }

    // Removed with all its contents when the Work goes out of scope, so each test row starts from
    // a fresh folder.
    QTemporaryDir dir;
};

} // namespace

// Each private slot is a QtTest test. A slot with a _data twin runs once for each row the twin
// adds, and reads that row's columns with QFETCH.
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
    void decodeInTheRangeGiven();
    void decodeSaysWhatArrived_data();
    void decodeSaysWhatArrived();
    void decodeTakesTheChannelWithTheSignal_data();
    void decodeTakesTheChannelWithTheSignal();
    void decodeReadsWhatIsThere_data();
    void decodeReadsWhatIsThere();
    void decodeWritesOverNothing_data();
    void decodeWritesOverNothing();
    void targetNotReplaced_data();
    void targetNotReplaced();
    void commandHelp_data();
    void commandHelp();
    void fileNamedLikeAnOption();
    void encodeSaysWhatItWrote();
    void toolkitWarningsKeptOffStderr();
    void namesInAnotherEncoding();
};

void TestCli::commandLineOrWindow_data()
{
    // Rows decide between the command-line path and the window. Toolkit options such as -platform
    // and -style, with one dash or two, keep the window; a command word, a help or version switch,
    // or any other leading word chooses the command line.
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
    // Only the decision is tested and nothing runs, so the paths in the rows need not exist.
    QCOMPARE(cli::wantsCommandLine(arguments), commandLine);
}

void TestCli::notUnderstood_data()
{
    // Every row is an argument list to be rejected before anything is done: wrong argument counts,
    // unknown commands, effects, options and modes, gif speeds 0 and 21 where 1 and 20 are
    // accepted, and callsigns of 33 and 131000 characters.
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
    QTest::newRow("decode, unknown range")
        << QStringList{"decode", "{w}/silent.wav", "--range", "pc"};
    QTest::newRow("encode, no mode") << QStringList{"encode", "{w}/mosaic.png", "{w}/out/a.wav"};
    QTest::newRow("encode, unknown mode")
        << QStringList{"encode", "{w}/mosaic.png", "{w}/out/a.wav", "--mode", "martin1"};
    QTest::newRow("encode, level above full scale")
        << QStringList{"encode", "{w}/mosaic.png", "{w}/out/a.wav", "--mode", "p3", "--level", "3"};
    QTest::newRow("encode, rate 12345") << QStringList{
        "encode", "{w}/mosaic.png", "{w}/out/a.wav", "--mode", "pd120", "--rate", "12345"};
    QTest::newRow("encode, a callsign of 33 characters")
        << QStringList{"encode",
                       "{w}/mosaic.png",
                       "{w}/out/a.wav",
                       "--mode",
                       "pd120",
                       "--cw",
                       QString(33, QLatin1Char('A'))};
    QTest::newRow("encode, a callsign of 131000 characters")
        << QStringList{"encode",
                       "{w}/mosaic.png",
                       "{w}/out/a.wav",
                       "--mode",
                       "pd120",
                       "--cw",
                       QString(131000, QLatin1Char('E'))};
}

void TestCli::notUnderstood()
{
    QFETCH(QStringList, arguments);
    Work work;
    // Snapshot taken before the run, so the final comparison proves a rejected command wrote
    // nothing, not even a temporary file.
    const QStringList before = everything(work.dir.path());
    const cli::Outcome outcome = cli::run(work.expand(arguments));
    QCOMPARE(outcome.status, cli::Exit::NotUnderstood);
    QVERIFY(outcome.out.isEmpty());
    QVERIFY2(oneLine(outcome.err), qPrintable(outcome.err));
    QVERIFY(outcome.err.startsWith(QLatin1String("zimvel: ")));
    // Matters most for the 131000-character callsign row: the message must not echo the whole
    // argument back.
    QVERIFY2(outcome.err.size() < 300, qPrintable(outcome.err.left(300))); // a line, not a flood
    // A usage error carries no FailureKind; that is kept for commands that understood their
    // arguments and then failed.
    QVERIFY(!outcome.failure);
    QCOMPARE(everything(work.dir.path()), before);
}

void TestCli::helpVersionAndEffects()
{
    // Both help spellings must list every command's usage line and every zoom effect's short name.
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
    // Version output is exactly "zimvel", a space, a number of at least two dotted parts, and one
    // newline, for example "zimvel 1.4\n".
    QVERIFY2(QRegularExpression(QStringLiteral("^zimvel \\d+(\\.\\d+)+\\n$"))
                 .match(version.out)
                 .hasMatch(),
             qPrintable(version.out));

    // One line an effect: its short name, then the caption of its button.
    const cli::Outcome list = cli::run({QStringLiteral("zoom"), QStringLiteral("--list")});
    QCOMPARE(list.status, cli::Exit::Done);
    // trimmed drops the final newline, so the split gives exactly one entry per effect line.
    const QStringList lines = list.out.trimmed().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), qsizetype(txcompose::zoomEffects.size()));
    for (size_t i = 0; i < txcompose::zoomEffects.size(); ++i) {
        // simplified collapses the column padding. The first word is then the short name, and the
        // remaining words, rejoined with single spaces, must equal the caption.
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
    // The fixture's home receives the frames as the window's processing writes them; these bytes
    // are the reference for the 16 comparisons below.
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
    // A file of the target's name exists beforehand, so the command must replace a plain regular
    // file it is allowed to write.
    writeBytes(path, "an older file of that name");
    const cli::Outcome outcome = cli::run({QStringLiteral("assemble"), work.path("frames"), path});
    QCOMPARE(outcome.status, cli::Exit::Done);
    QVERIFY2(outcome.err.isEmpty(), qPrintable(outcome.err));
    // The frames' folder is only read: no 006x.bmp is left there.
    QCOMPARE(namesIn(work.path("frames")), frameNames(16));

    QImageReader reader(path);
    // The reader must recognise the written format: a target without extension still gets a BMP,
    // and TX.PNG gets a PNG.
    QCOMPARE(reader.format(), format);
    QVERIFY(samePixels(picture(path), makeMosaic(3), QStringLiteral("assemble-%1").arg(target)));
    if (format == "bmp") {
        // Byte for byte the 006x.bmp that "start" writes from the same frames.
        SessionFixture f;
        // The frames are copied into the fixture's home because the assembler reads them there and
        // writes its picture beside them.
        for (int n = 1; n <= 16; ++n)
            QVERIFY(QFile::copy(movie::frameFilePath(work.path("frames"), n),
                                movie::frameFilePath(f.home(), n)));
        txcompose::TxAssembler assembler;
        QVERIFY(assembler.makeTxPicture(f.home(), f.clipboard));
        // Byte equality is required only for the BMP rows; the PNG rows are checked by their
        // pixels alone.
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

    // The row's button name finds the effect that window button runs, independently of the short
    // name the command was given.
    const auto effect = std::find_if(
        txcompose::zoomEffects.begin(), txcompose::zoomEffects.end(),
        [&](const txcompose::ZoomEffect &e) { return button == QLatin1String(e.name); });
    QVERIFY(effect != txcompose::zoomEffects.end());
    QTemporaryDir home;
    // The reference run writes into a fresh temporary folder from the same still, so any
    // difference among the 16 frames comes from the command.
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
    // Base arguments with no speed option; the rows append or prepend --speed in both its separate
    // and its joined forms.
    const QStringList gif{"gif", "{w}/out", "{w}/movie.gif"};
    // Delays read back for each speed: 9, the default, gives 80 ms, 1 gives 650 ms, and 20 gives
    // 20 ms.
    QTest::newRow("speed 9 when not given") << 16 << 0 << gif << 80;
    QTest::newRow("speed 1") << 16 << 0 << gif + QStringList{"--speed", "1"} << 650;
    QTest::newRow("speed 20, one word") << 16 << 0 << gif + QStringList{"--speed=20"} << 20;
    QTest::newRow("speed before the folders")
        << 16 << 0 << QStringList{"gif", "--speed", "1", "{w}/out", "{w}/movie.gif"} << 650;
    // 32 frames form a run longer than 16, and all of them must end up in the GIF.
    QTest::newRow("a multi-part run") << 32 << 0 << gif << 80;
    // With 16 frames and a stray frame 18, frame 17 is the gap, so only frames 1 to 16 are read.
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
    // Each frame gets one of 16 colours, cycling every 16 frames, so consecutive frames differ.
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
    // The count checks the run: fewer means frames were lost, more means frames past a gap were
    // taken.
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
    // The still is 320 × 256, not the mosaic's size, so split reports a wrong size for it just as
    // for the 800 × 600 picture.
    QTest::newRow("split, a still")
        << QStringList{"split", "{w}/still.png", "{w}/out"} << K::WrongSize << "{w}/still.png";
    QTest::newRow("split into no folder")
        << QStringList{"split", "{w}/mosaic.png", "{w}/nowhere"} << K::NotFound << "{w}/nowhere";
    // An existing file where a folder is expected is Refused, not NotFound.
    QTest::newRow("split into a file")
        << QStringList{"split", "{w}/mosaic.png", "{w}/still.png"} << K::Refused << "{w}/still.png";
    // The message names 007.bmp, the first frame missing, and nothing is written to the target.
    QTest::newRow("assemble, frame 7 missing")
        << QStringList{"assemble", "{w}/gappy", "{w}/out/tx.bmp"} << K::NotFound
        << "{w}/gappy/007.bmp";
    // out starts empty, so the very first frame, 001.bmp, is the one named.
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
    // A folder given as a recording gives the general Failed kind, not NotFound or NotSound.
    QTest::newRow("decode, a folder")
        << QStringList{"decode", "{w}/frames", "--out", "{w}/out"} << K::Failed << "{w}/frames";
    QTest::newRow("decode, a rate below 8000 Hz")
        << QStringList{"decode", "{w}/slow.wav", "--out", "{w}/out"} << K::Refused
        << "{w}/slow.wav";
    // Two seconds of silence hold no picture, which is reported as NotFound on the recording.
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

// A studio-range PD recording (as the mode defines it) decoded as the picture shows it, as
// studio range said, and as full range said: the first two alike and right, the third not.
void TestCli::decodeInTheRangeGiven()
{
    Work work;
    writeBytes(work.path("studio.wav"), wavBytes(signalOf(makeMosaic(4)), 1, 8000));
    std::map<QString, QImage> decoded;
    // An empty entry leaves the option out; its result is the reference the other three ranges are
    // compared with.
    for (const char *range : {"", "auto", "studio", "full"}) {
        const QString out = work.path(QStringLiteral("out-") + QLatin1String(range));
        QVERIFY(QDir().mkpath(out));
        QStringList arguments{"decode", work.path("studio.wav"), "--out", out};
        if (*range)
            arguments << "--range" << QLatin1String(range);
        const cli::Outcome outcome = cli::run(arguments);
        QVERIFY2(outcome.status == cli::Exit::Done, qPrintable(outcome.err));
        // Each run writes into its own folder, so the four results can all be named studio.png
        // without numbering each other on.
        decoded[QLatin1String(range)] = picture(QDir(out).filePath("studio.png"));
    }
    // With no option, the result must be close to the mosaic sent.
    QVERIFY(testsupport::meanDifference(decoded[""], makeMosaic(4)) < 12.0);
    QVERIFY(samePixels(decoded["auto"], decoded[""], QStringLiteral("range-auto")));
    QVERIFY(samePixels(decoded["studio"], decoded[""], QStringLiteral("range-studio")));
    // Reading studio levels as full range must shift the picture visibly, by a mean difference
    // above 4.
    QVERIFY(testsupport::meanDifference(decoded["full"], decoded[""]) > 4.0);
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
    // One second of zeros at 8000 Hz separates the two pictures on the signal channel.
    right.insert(right.end(), 8000, 0);
    right.insert(right.end(), second.begin(), second.end());
    std::vector<qint16> stereo;
    stereo.reserve(right.size() * 2);
    for (size_t i = 0; i < right.size(); ++i) {
        // The left channel carries a 50 Hz hum at amplitude 300, about -41 dBFS, through the
        // pictures and the gap alike.
        stereo.push_back(qint16(300 * std::sin(2 * M_PI * 50 * double(i) / 8000)));
        stereo.push_back(right[i]);
    }
    writeBytes(work.path("night.wav"), wavBytes(stereo, 2, 8000));
    QVERIFY(QDir(work.dir.path()).mkdir(QStringLiteral("later")));
    platform::Result<sstv::Transmission> third = transmissionOf(makeMosaic(3));
    QVERIFY(third);
    // Written in a second folder so that both recordings share the stem night.
    QVERIFY(sstv::writeSoundFile(*third, work.path("later/night.flac")));

    QStringList progress;
    // The callback collects the progress lines the run reports while it works; the last one must
    // end in 100%.
    const cli::Outcome outcome =
        cli::run(work.expand({"decode", "{w}/night.wav", "{w}/later/night.flac", "--out", "{w}/out",
                              "--frames"}),
                 [&](const QString &line) { progress << line; });
    QVERIFY2(outcome.status == cli::Exit::Done, qPrintable(outcome.err));
    QVERIFY2(outcome.err.isEmpty(), qPrintable(outcome.err));
    QVERIFY(!progress.isEmpty());
    QVERIFY(progress.last().endsWith(QLatin1String("100%")));

    // Names number on across recordings in the order given: night, then night-2 and night-3 for
    // the second and third pictures.
    const QStringList names{"night", "night-2", "night-3"};
    QStringList expectedFiles;
    // With --frames each picture also gets a folder of its own name, so the listing holds name,
    // name.png and name.txt.
    for (const QString &name : names)
        expectedFiles << name << name + ".png" << name + ".txt";
    expectedFiles.sort();
    QCOMPARE(namesIn(work.path("out")), expectedFiles);
    // One stdout line a picture: the file written, the mode, complete.
    const QStringList lines = outcome.out.trimmed().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        const QString png = work.path(QStringLiteral("out/%1.png").arg(names.at(i)));
        // Paths are printed with native separators, so the expected line uses the same conversion.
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
        // Splitting the decoded PNG gives the reference frames, so the --frames output must equal
        // a split of its own picture.
        QCOMPARE(cli::run({"split", png, split.path()}).status, cli::Exit::Done);
        for (int n = 1; n <= 16; ++n)
            QVERIFY2(readBytes(movie::frameFilePath(frames, n)) ==
                         readBytes(movie::frameFilePath(split.path(), n)),
                     qPrintable(names.at(i) + "/" + frame(n)));
    }

    // A second run writes over nothing: its pictures take the next free names.
    std::map<QString, QByteArray> firstRun;
    // Only files are recorded; the frame folders are left out of the byte comparison.
    for (const QString &name : expectedFiles) {
        if (name.endsWith(QLatin1String(".png")) || name.endsWith(QLatin1String(".txt")))
            firstRun[name] = readBytes(work.path(QStringLiteral("out/") + name));
    }
    const cli::Outcome again =
        cli::run(work.expand({"decode", "{w}/night.wav", "--out", "{w}/out"}));
    QCOMPARE(again.status, cli::Exit::Done);
    QStringList grown = expectedFiles;
    // The second run has no --frames, and night.wav holds two pictures, so it adds night-4 and
    // night-5 as a PNG and a note each.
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
    // Forced, night.wav's two pictures take night and night-2 again, with one stdout line each,
    // and the listing does not grow.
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
    // The named path gets the same {w} expansion and native separators as the message, so the two
    // compare as text.
    QVERIFY2(outcome.err.contains(QDir::toNativeSeparators(work.expand({named}).first())),
             qPrintable(outcome.err));
    // The kind is checked as well, so a failure reported for the wrong reason fails the row.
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
    // 8 samples a millisecond at 8000 Hz; skipping VisMilliseconds drops the VIS header from the
    // front.
    sound.erase(sound.begin(), sound.begin() + qsizetype(skipMs) * 8);
    sound.resize(size_t(double(sound.size()) * keep));
    writeBytes(work.path("cut.wav"), wavBytes(sound, 1, 8000));
    const cli::Outcome outcome =
        cli::run(work.expand(QStringList{"decode", "{w}/cut.wav", "--out", "{w}/out"} + more));
    QVERIFY2(outcome.status == cli::Exit::Done, qPrintable(outcome.err));
    const QString png = QDir::toNativeSeparators(work.path("out/cut.png"));
    // The path is escaped because it may hold regex characters. The row's pattern follows the
    // literal ": " and must fill the line up to its only newline.
    QVERIFY2(
        QRegularExpression(QStringLiteral("^%1: %2\n$").arg(QRegularExpression::escape(png), line))
            .match(outcome.out)
            .hasMatch(),
        qPrintable(outcome.out));
    const QStringList note =
        QString::fromUtf8(readBytes(work.path("out/cut.txt"))).split(QLatin1Char('\n'));
    // The note is split into lines, and one line must equal the row's text exactly.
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
    // At part 0.15 the sound holds the VIS and about int(496 × 0.15) = 74 lines; the check uses 74
    // - 40 = 34 rows to leave a margin.
    const int rate = 44100;
    const QImage sent = makeMosaic(4);
    const std::vector<qint16> start = signalStart(sent, part, rate);
    std::vector<std::vector<qint16>> sound;
    // Each noise channel is seeded with its own index, so no two noise channels are alike and
    // every run gets the same ones.
    for (int c = 0; c < channels; ++c)
        sound.push_back(c == signal ? start : noiseOf(start.size(), -16.0, unsigned(c)));
    writeBytes(work.path("air.wav"), wavBytes(interleaved(sound), channels, rate));
    const cli::Outcome outcome =
        cli::run(work.expand({"decode", "{w}/air.wav", "--out", "{w}/out"}));
    QVERIFY2(outcome.status == cli::Exit::Done, qPrintable(outcome.err));
    // Exactly one picture and its note: the noise channels must not yield pictures of their own.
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
        // Truncating the encoded bytes cuts mid-stream, as a stopped copy would, rather than at a
        // sample boundary.
        bytes.truncate(qsizetype(double(bytes.size()) * there));
        writeBytes(path, bytes);
    } else {
        const std::vector<qint16> start = signalStart(sent, there);
        QByteArray bytes = wavBytes(start, 1, 8000);
        const qsizetype lengthAt = 40; // the data chunk's length, after the 36 bytes before it
        // cut.wav's header claims the whole transmission's samples, while only the first 45%
        // follow.
        if (file == QLatin1String("cut.wav")) {
            // The header names the whole picture's sound.
            qToLittleEndian(quint32(transmissionOf(sent)->totalSamples() * 2),
                            bytes.data() + lengthAt);
        } else if (file == QLatin1String("zero.wav")) {
            qToLittleEndian(quint32(0), bytes.data() + lengthAt);
        } else if (file == QLatin1String("less.wav")) {
            // less.wav names a third of its samples; the rest, past the stated length, must still
            // be read.
            qToLittleEndian(quint32(start.size() / 3 * 2), bytes.data() + lengthAt);
        } else {
            // A LIST chunk after the sound, counted in the RIFF length.
            bytes += QByteArray("LIST\x04\x00\x00\x00INFO", 12);
            // The 12 bytes appended are LIST, a length of 4 and INFO, given with an explicit size
            // so the zero bytes are kept. The RIFF length is then raised to cover them, so the
            // chunk lies inside the file as declared.
            qToLittleEndian(quint32(bytes.size() - 8), bytes.data() + 4);
        }
        writeBytes(path, bytes);
    }
    const cli::Outcome outcome = cli::run({"decode", path, "--out", work.path("out")});
    QVERIFY2(outcome.status == cli::Exit::Done, qPrintable(outcome.err));
    // completeBaseName strips only the last suffix, so cut.flac gives cut.
    const QString stem = QFileInfo(file).completeBaseName();
    QCOMPARE(namesIn(work.path("out")), (QStringList{stem + ".png", stem + ".txt"}));
    QVERIFY(upperRowsReceived(picture(work.path("out/" + stem + ".png")), sent, rows));
    // One picture is reported whatever the damage.
    QCOMPARE(outcome.out.count(QLatin1Char('\n')), 1);
    // A damaged file is still decoded but draws one stderr line naming it; the tagged WAV is well
    // formed and draws none.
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
    // Prefixes each name with the folder and a slash, the form everything() uses for entries
    // inside a frame folder.
    auto in = [](const QString &folder, const QStringList &names) {
        QStringList paths;
        for (const QString &name : names)
            paths << folder + "/" + name;
        return paths;
    };
    // Existing files block their names unless --force is given, and the picture then takes the
    // next free number.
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
    // Forced over a link, a FIFO, or a link where the frame folder would go, the run refuses and
    // writes nothing; an empty written marks these rows.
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
        // The marker is dropped to get the real name: night.png@ becomes a link at night.png.
        const QString path = out + "/" + (isSpecial(name) ? name.chopped(1) : name);
        if (name.endsWith('/')) {
            QVERIFY(QDir().mkdir(path));
        } else if (name.endsWith('@')) {
            QVERIFY(QFile::link(work.path("elsewhere.png"), path));
        } else if (name.endsWith('|')) {
            // Qt has no call that makes a FIFO, so mkfifo is used directly; 0600 gives the owner
            // read and write.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            writeBytes(path, name.toUtf8());
            // Read-only for the owner: an unforced run must leave these alone, and a forced one
            // must still replace them.
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadUser));
        }
    }
    // A tenth of a picture's sound, enough for a picture to be handed over when the sound ends.
    writeBytes(work.path(recording), wavBytes(signalStart(makeMosaic(2), 0.1), 1, 8000));
    // Listing of the Work folder after setup, so the later check proves nothing was made beside
    // out.
    const QStringList outside = namesIn(work.dir.path());
    const cli::Outcome outcome =
        cli::run(QStringList{"decode", work.path(recording), "--out", out} + more);

    after.sort();
    QCOMPARE(everything(out), after);
    QCOMPARE(namesIn(work.dir.path()), outside);
    // The link's target outside out keeps its bytes, so nothing was written through a link.
    QCOMPARE(readBytes(work.path("elsewhere.png")), QByteArray("the user's"));
    const bool forced = more.contains("--force");
    // Special entries have no content to compare, and under --force the entries under the written
    // name were replaced, so both are skipped.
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
    // 496 / 10 - 40 = 9 rows are compared: what part 0.1 delivers, less a margin.
    QVERIFY(upperRowsReceived(picture(png), makeMosaic(2), 496 / 10 - 40));
    QVERIFY(readBytes(out + "/" + written + ".txt").startsWith("mode: PD120\n"));
}

namespace {

// What lies at a path, as a test compares it before and after a command: its type, inode and
// bytes (a link's own target for a link).
struct Entry
{
    mode_t type = 0;
    ino_t inode = 0;
    QByteArray content;
    // The defaulted equality compares all three fields, so a file replaced by a new one shows up
    // as a changed inode even when its bytes are the same.
    bool operator==(const Entry &) const = default;
};

Entry entryAt(const QString &path)
{
    Entry entry;
    struct stat info;
    // lstat does not follow links, so a link is described by itself. A missing path returns the
    // default Entry.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return entry;
    // Only the file type bits of st_mode are kept, so a permission change alone does not count as
    // a change.
    entry.type = info.st_mode & S_IFMT;
    entry.inode = info.st_ino;
    if (S_ISREG(info.st_mode))
        entry.content = readBytes(path);
    else if (S_ISLNK(info.st_mode))
        entry.content = QFile::encodeName(QFile::symLinkTarget(path));
    return entry;
}

} // namespace

void TestCli::targetNotReplaced_data()
{
    // The target, made by the test in {w} as "how" says, and the command's arguments.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("arguments");
    // TARGET is swapped for the row's target path. The mode and rate are given so encode's
    // arguments are complete and only the target is in question.
    const QStringList encode{"encode", "{w}/mosaic.png", "TARGET", "--mode",
                             "pd120",  "--rate",         "8000"};
    const QStringList assemble{"assemble", "{w}/frames", "TARGET"};
    const QStringList gif{"gif", "{w}/frames", "TARGET"};
    QTest::newRow("encode over a link") << "link"
                                        << "{w}/out/a.wav" << encode;
    QTest::newRow("encode into a FIFO") << "fifo"
                                        << "{w}/out/a.wav" << encode;
    QTest::newRow("encode over a folder") << "folder"
                                          << "{w}/out/a.wav" << encode;
    QTest::newRow("encode over a read-only file") << "read-only"
                                                  << "{w}/out/a.wav" << encode;
    // A hard link shares the input's inode, so writing to it would change mosaic.png itself.
    QTest::newRow("encode over its picture, by another name") << "hard link to mosaic.png"
                                                              << "{w}/out/a.wav" << encode;
    QTest::newRow("encode as a PNG") << ""
                                     << "{w}/out/a.png" << encode;
    QTest::newRow("encode as MP3") << ""
                                   << "{w}/out/a.mp3" << encode;
    QTest::newRow("encode over its picture") << ""
                                             << "{w}/mosaic.png" << encode;
    QTest::newRow("assemble over a link") << "link"
                                          << "{w}/out/tx.png" << assemble;
    QTest::newRow("assemble into a FIFO") << "fifo"
                                          << "{w}/out/tx.bmp" << assemble;
    QTest::newRow("assemble over a read-only file") << "read-only"
                                                    << "{w}/out/tx.bmp" << assemble;
    QTest::newRow("assemble over a frame it reads") << ""
                                                    << "{w}/frames/016.bmp" << assemble;
    QTest::newRow("assemble over a frame, by another name") << "hard link to frames/001.bmp"
                                                            << "{w}/out/tx.bmp" << assemble;
    QTest::newRow("gif over a link") << "link"
                                     << "{w}/out/m.gif" << gif;
    QTest::newRow("gif into a FIFO") << "fifo"
                                     << "{w}/out/m.gif" << gif;
    QTest::newRow("gif over a folder") << "folder"
                                       << "{w}/out/m.gif" << gif;
    QTest::newRow("gif over a read-only file") << "read-only"
                                               << "{w}/out/m.gif" << gif;
    QTest::newRow("gif over a frame it reads") << ""
                                               << "{w}/frames/003.bmp" << gif;
    // The input picture is copied to where frame 5 would go, so splitting it would overwrite the
    // very file being read.
    QTest::newRow("split over its own picture")
        << "copy of mosaic.png"
        << "{w}/out/005.bmp" << QStringList{"split", "TARGET", "{w}/out"};
    // The same for zoom: the still sits where frame 12 would be written.
    QTest::newRow("zoom over its own still")
        << "copy of still.png"
        << "{w}/out/012.bmp" << QStringList{"zoom", "TARGET", "in", "{w}/out"};
    QTest::newRow("split into a FIFO frame")
        << "fifo"
        << "{w}/out/001.bmp" << QStringList{"split", "{w}/mosaic.png", "{w}/out"};
}

// A command writes only a regular file it may replace: anything else at the name it is given
// is refused before anything is written, and stays as it was.
void TestCli::targetNotReplaced()
{
    QFETCH(QString, how);
    QFETCH(QString, target);
    QFETCH(QStringList, arguments);
    Work work;
    // Expanded first, so the setup below and the argument list refer to the same path.
    target = work.expand({target}).first();
    const QByteArray name = QFile::encodeName(target);
    if (how == QLatin1String("link")) {
        writeBytes(work.path("elsewhere"), "the file the link leads to");
        QVERIFY(QFile::link(work.path("elsewhere"), target));
    } else if (how == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    } else if (how == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(target));
    } else if (how == QLatin1String("read-only")) {
        writeBytes(target, "kept");
        // chmod 0444 takes write permission from group and others as well as the owner.
        QCOMPARE(::chmod(name.constData(), 0444), 0);
    } else if (how.startsWith(QLatin1String("copy of "))) {
        QVERIFY(QFile::copy(work.path(how.mid(8)), target));
    } else if (how.startsWith(QLatin1String("hard link to "))) {
        const QString input = work.path(how.mid(13));
        // link(2) gives the input's inode a second name at the target.
        QCOMPARE(::link(QFile::encodeName(input).constData(), name.constData()), 0);
    }
    // Recorded after setup, so the comparison covers the type, inode and bytes of what the row
    // built.
    const Entry before = entryAt(target);
    const QStringList listed = everything(work.dir.path());
    // TARGET becomes the path as it is; every other argument gets {w} expanded.
    for (QString &argument : arguments)
        argument = argument == QLatin1String("TARGET") ? target : work.expand({argument}).first();

    const cli::Outcome outcome = cli::run(arguments);
    QCOMPARE(outcome.status, cli::Exit::Failed);
    QCOMPARE(outcome.failure, std::optional<platform::FailureKind>(platform::FailureKind::Refused));
    QVERIFY2(oneLine(outcome.err), qPrintable(outcome.err));
    QVERIFY2(outcome.err.contains(QDir::toNativeSeparators(target)), qPrintable(outcome.err));
    QVERIFY(outcome.out.isEmpty());
    // Same type, inode and bytes: neither a replacement nor a write through the entry is allowed.
    QVERIFY(entryAt(target) == before);
    QCOMPARE(everything(work.dir.path()), listed);
}

void TestCli::commandHelp_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("command");
    QTest::newRow("split --help") << QStringList{"split", "--help"} << "split";
    QTest::newRow("assemble -h") << QStringList{"assemble", "-h"} << "assemble";
    QTest::newRow("zoom, after its arguments")
        << QStringList{"zoom", "{w}/still.png", "in", "{w}/out", "--help"} << "zoom";
    QTest::newRow("gif --help") << QStringList{"gif", "--help"} << "gif";
    QTest::newRow("encode --help") << QStringList{"encode", "--help"} << "encode";
    QTest::newRow("decode --help") << QStringList{"decode", "--help"} << "decode";
}

// "zimvel encode --help": that command's help on stdout, status 0, nothing done.
void TestCli::commandHelp()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, command);
    Work work;
    const QStringList before = everything(work.dir.path());
    const cli::Outcome outcome = cli::run(work.expand(arguments));
    QCOMPARE(outcome.status, cli::Exit::Done);
    QVERIFY2(outcome.err.isEmpty(), qPrintable(outcome.err));
    // Matching "zimvel NAME " with its trailing space keeps a mention without arguments from
    // counting as this command's usage line.
    QVERIFY2(outcome.out.contains(QStringLiteral("zimvel %1 ").arg(command)),
             qPrintable(outcome.out));
    // One command's help holds no other command's usage line.
    for (const char *other : {"split", "assemble", "zoom", "gif", "encode", "decode"}) {
        if (command != QLatin1String(other))
            QVERIFY2(!outcome.out.contains(QStringLiteral("zimvel %1 ").arg(QLatin1String(other))),
                     other);
    }
    QCOMPARE(everything(work.dir.path()), before);
}

// After "--" an argument is a file name, even one that begins with "-".
void TestCli::fileNamedLikeAnOption()
{
    Work work;
    QVERIFY(QFile::copy(work.path("mosaic.png"), work.path("-x.png")));
    QVERIFY(QDir(work.dir.path()).mkdir(QStringLiteral("-frames")));
    // The names beginning with "-" are relative, so the current directory is switched to the Work
    // folder for the two runs.
    const QString was = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.dir.path()));
    const cli::Outcome split = cli::run({"split", "--", "-x.png", "-frames"});
    // The second "--" is the output name: assemble writes the mosaic to a file called "--" in the
    // Work folder.
    const cli::Outcome assemble = cli::run({"assemble", "--", "-frames", "--"});
    // Restored before any check, so a failing check cannot leave the process in a folder that is
    // removed when the test ends.
    QVERIFY(QDir::setCurrent(was));
    QVERIFY2(split.status == cli::Exit::Done, qPrintable(split.err));
    QCOMPARE(namesIn(work.path("-frames")), frameNames(16));
    // "--" once more after the first is a name too.
    QVERIFY2(assemble.status == cli::Exit::Done, qPrintable(assemble.err));
    QVERIFY(samePixels(picture(work.path("--")), makeMosaic(3), QStringLiteral("dashes")));
}

// One line on stdout: the file written, the mode, the sound's length and rate.
void TestCli::encodeSaysWhatItWrote()
{
    Work work;
    const cli::Outcome outcome = cli::run(work.expand(
        {"encode", "{w}/mosaic.png", "{w}/out/pd120.wav", "--mode", "pd120", "--rate", "8000"}));
    QVERIFY2(outcome.status == cli::Exit::Done, qPrintable(outcome.err));
    QVERIFY(outcome.err.isEmpty());
    platform::Result<sstv::Transmission> made = transmissionOf(makeMosaic(3));
    QVERIFY(made);
    const QString wav = work.path("out/pd120.wav");
    // The size is the 44-byte WAV header plus two bytes per mono 16-bit sample.
    QCOMPARE(QFileInfo(wav).size(), 44 + 2 * made->totalSamples());
    // The length is printed in seconds with one decimal: 1000000 samples at 8000 Hz would read
    // "125.0".
    QCOMPARE(outcome.out, QStringLiteral("%1: PD120, %2 s at 8000 Hz\n")
                              .arg(QDir::toNativeSeparators(wav))
                              .arg(double(made->totalSamples()) / 8000.0, 0, 'f', 1));
}

namespace {

// What the toolkit says while a command runs (its messages reach stderr otherwise).
QStringList *g_heard = nullptr;

// Installed as Qt's message handler while a command runs. It collects every message into g_heard,
// and drops them when g_heard is null.
void hear(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (g_heard)
        *g_heard << message;
}

} // namespace

// A picture the toolkit's readers read around damage in: the command reads it and nothing of
// what the readers say of it reaches stderr (libpng's warning comes as a note of the toolkit's).
void TestCli::toolkitWarningsKeptOffStderr()
{
    Work work;
    // A PNG whose text chunk fails its checksum: it reads, and libpng warns.
    QByteArray png;
    {
        // Saved to memory so the PNG bytes can be altered before they reach a file.
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QImage mosaic = makeMosaic(3);
        // The text entry makes the writer emit a tEXt chunk, which is then damaged.
        mosaic.setText(QStringLiteral("Comment"), QStringLiteral("received"));
        QVERIFY(mosaic.save(&buffer, "png"));
    }
    // Position of the chunk type tag; the chunk data starts 4 bytes after it.
    const qsizetype text = png.indexOf("tEXt");
    QVERIFY(text > 0);
    // text + 6 is the third byte of the keyword "Comment". Flipping bit 0x20 turns it into 'M', so
    // the stored CRC no longer fits.
    png[text + 6] = char(png[text + 6] ^ 0x20); // inside the chunk: its CRC no longer matches
    writeBytes(work.path("damaged.png"), png);
    QStringList heard;
    g_heard = &heard;
    // The previous handler is kept and put back right after the run, so the test framework's own
    // logging returns before the checks.
    const QtMessageHandler testHandler = qInstallMessageHandler(hear);
    const cli::Outcome outcome = cli::run(work.expand({"split", "{w}/damaged.png", "{w}/out"}));
    qInstallMessageHandler(testHandler);
    // Cleared so that a later call to the handler does not append to a list that no longer exists.
    g_heard = nullptr;
    QVERIFY2(outcome.status == cli::Exit::Done, qPrintable(outcome.err));
    QVERIFY2(heard.isEmpty(), qPrintable(heard.join(QLatin1Char('|'))));
}

// Names holding the byte 0xE9 (Latin-1 "é", no UTF-8) reach the file system as the bytes given:
// a picture split into a folder, both so named; a message names the file as given.
void TestCli::namesInAnotherEncoding()
{
    Work work;
    // encodeName gives the folder's file system bytes; the names below are raw bytes appended to
    // it.
    const QByteArray top = QFile::encodeName(work.dir.path());
    const QByteArray picture = top + "/caf\xe9.png";
    const QByteArray folder = top + "/d\xe9j\xe0";
    const QByteArray garbage = top + "/vid\xe9o.png";
    const QByteArray mosaic = readBytes(work.path("mosaic.png"));
    for (const auto &[name, bytes] :
         {std::pair{picture, mosaic}, std::pair{garbage, QByteArray("no picture")}}) {
        // POSIX open takes the bytes unchanged; O_EXCL makes the call fail if the name already
        // exists.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
    }
    QCOMPARE(::mkdir(folder.constData(), 0755), 0);

    // As the program runs a command line: the arguments as bytes, the stand-ins shown as given.
    auto runWith = [](const QList<QByteArray> &words) {
        // argv[0] is the program name. The other pointers point into the byte arrays in words,
        // which outlive the run.
        std::vector<const char *> argv{"zimvel"};
        for (const QByteArray &word : words)
            argv.push_back(word.constData());
        // Takes argc and argv as main receives them.
        const cli::SystemArguments given(int(argv.size()), argv.data());
        cli::Outcome outcome;
        // When the arguments cannot be taken over, the run counts as a refused failure with the
        // problem as its message.
        if (given.problem().isEmpty())
            outcome = cli::run(given.arguments());
        else
            outcome = {cli::Exit::Failed, {}, given.problem(), platform::FailureKind::Refused};
        // Both texts pass through given.shown() before the checks read them.
        outcome.out = given.shown(outcome.out);
        outcome.err = given.shown(outcome.err);
        return outcome;
    };
    const cli::Outcome split = runWith({"split", picture, folder});
    QVERIFY2(split.status == cli::Exit::Done, qPrintable(split.err));
    for (int n = 1; n <= 16; ++n) {
        struct stat info;
        // Frame names are ASCII, so toLatin1 keeps them; joined to the raw folder bytes, they give
        // the paths as the system holds them.
        const QByteArray frameFile = folder + "/" + movie::frameFileName(n).toLatin1();
        QVERIFY2(::stat(frameFile.constData(), &info) == 0 && S_ISREG(info.st_mode),
                 frameFile.constData());
    }
    // The message names the file as given, not the way it was reached.
    const cli::Outcome failed = runWith({"split", garbage, folder});
    QCOMPARE(failed.failure,
             std::optional<platform::FailureKind>(platform::FailureKind::NotPicture));
    // The message holds the garbage file's name decoded as Qt decodes file names, and no /proc/
    // path.
    QVERIFY2(failed.err.contains(QFile::decodeName(garbage)), qPrintable(failed.err));
    QVERIFY2(!failed.err.contains(QLatin1String("/proc/")), qPrintable(failed.err));
    // A file keeps its own name through its stand-in (decode names its pictures after it), and
    // nothing of the stand-ins is left once the run is over.
    QString standIn;
    {
        const char *argv[] = {"zimvel", "decode", picture.constData()};
        const cli::SystemArguments given(3, argv);
        // The recording's path as the decode command would receive it.
        standIn = given.arguments().at(1);
        // It carries the original's decoded file name and the mosaic's bytes.
        QCOMPARE(QFileInfo(standIn).fileName(), QFile::decodeName("caf\xe9.png"));
        QCOMPARE(readBytes(standIn), mosaic);
    }
    // Checked after given is destroyed at the end of the block: neither a file nor a dangling link
    // remains, nor its folder, nor that folder's parent.
    QVERIFY(!QFileInfo(standIn).exists() && !QFileInfo(standIn).isSymLink());
    QVERIFY(!QFileInfo::exists(QFileInfo(standIn).path()));
    QVERIFY(!QFileInfo::exists(QFileInfo(QFileInfo(standIn).path()).path()));
    // A new file in such a folder: made there.
    const cli::Outcome assembled = runWith({"assemble", folder, folder + "/tx.png"});
    QVERIFY2(assembled.status == cli::Exit::Done, qPrintable(assembled.err));
    // One read into a 1 MiB buffer, which the mosaic's PNG must fit into; the buffer is then cut
    // to the bytes read.
    QByteArray written(1 << 20, Qt::Uninitialized);
    const int png = ::open((folder + "/tx.png").constData(), O_RDONLY);
    QVERIFY(png >= 0);
    const ssize_t got = ::read(png, written.data(), size_t(written.size()));
    ::close(png);
    QVERIFY(got > 0);
    written.truncate(got);
    QVERIFY(samePixels(QImage::fromData(written, "png"), makeMosaic(3),
                       QStringLiteral("latin1-folder")));
    // A new file under such a name cannot be made by name: said, and nothing is written.
    const QStringList before = everything(work.dir.path());
    // The target's last component holds the byte 0xE9 and does not exist yet.
    const cli::Outcome refused =
        runWith({"assemble", work.path("frames").toUtf8(), top + "/tx\xe9.bmp"});
    // Only failure is required here, with a message free of line breaks and the folder unchanged.
    QVERIFY(refused.status != cli::Exit::Done);
    QVERIFY2(!refused.err.contains(QLatin1Char('\n')), qPrintable(refused.err));
    QCOMPARE(everything(work.dir.path()), before);
}

// Runs the tests under a QCoreApplication only, as the command line runs without a display.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
