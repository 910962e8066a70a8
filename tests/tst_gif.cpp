// Export of a frame run as an animated GIF, read back with the toolkit's GIF reader.
#include "CoreSupport.h"

#include "core/movie/FrameFiles.h"
#include "core/movie/GifExport.h"
#include "core/movie/PaletteRemap.h"
#include "core/movie/Playback.h"
#include "core/movie/RxProcess.h"
#include "core/pictures/PictureFile.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <random>

using namespace testsupport;

namespace {

// Frame k of a test movie: the colour of mosaic cell k (colours repeat every 16 frames) with
// a white mark that moves from frame to frame, so frames differ in colour and in place.
QImage plainFrame(int k, QSize size = QSize(160, 124))
{
    QImage frame = makePicture(size.width(), size.height(), cellColour((k - 1) % 16 + 1));
    QPainter painter(&frame);
    painter.fillRect(QRect((k * 7) % (size.width() - 8), (k * 5) % (size.height() - 8), 8, 8),
                     Qt::white);
    return frame;
}

// A frame with many colours: a diagonal gradient that shifts with k (and, past frame 16, runs
// into full red), as a received photograph has.
QImage gradientFrame(int k)
{
    QImage frame(160, 124, QImage::Format_RGB32);
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x)
            frame.setPixel(x, y,
                           qRgb(std::min(x + 6 * k, 255), 2 * y, std::min((x + y) / 2 + 4 * k, 255)));
    }
    return frame;
}

// A received photograph: a gradient that drifts from frame to frame with receiver noise on
// every pixel, some ten thousand colours a frame.
QImage noisyFrame(int k)
{
    QImage frame(160, 124, QImage::Format_RGB32);
    std::mt19937 noise{quint32(k)};
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const int n = int(noise() % 17) - 8;
            frame.setPixel(x, y,
                           qRgb(qBound(0, x + 3 * k + n, 255), qBound(0, 2 * y + n, 255),
                                qBound(0, 255 - x / 2 - y / 2 + n, 255)));
        }
    }
    return frame;
}

// Peak signal-to-noise ratio of pictures read back against their frames, over all pixels and
// the three colour channels, in dB.
double psnr(const QList<QImage> &actual, const QList<QImage> &expected)
{
    double squares = 0;
    qint64 samples = 0;
    for (qsizetype i = 0; i < actual.size() && i < expected.size(); ++i) {
        const QImage a = actual.at(i).convertToFormat(QImage::Format_RGB32);
        const QImage e = expected.at(i).convertToFormat(QImage::Format_RGB32);
        if (a.size() != e.size())
            return 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y);
                const QRgb q = e.pixel(x, y);
                for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)})
                    squares += double(d) * d;
                samples += 3;
            }
        }
    }
    if (samples == 0)
        return 0;
    return squares == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(samples) / squares);
}

void writeFrames(const QString &home, const QList<QImage> &frames)
{
    for (int n = 1; n <= frames.size(); ++n) {
        const platform::Status saved =
            platform::savePicture(frames.at(n - 1), movie::frameFilePath(home, n));
        if (!saved)
            qFatal("%s", qPrintable(saved.error()));
    }
}

struct ReadBack
{
    QList<QImage> frames;
    QList<int> delays;
    int imageCount = 0;
    int loopCount = 0;
};

ReadBack readGif(const QString &path)
{
    ReadBack back;
    QImageReader reader(path, "gif");
    back.imageCount = reader.imageCount();
    back.loopCount = reader.loopCount();
    for (;;) {
        const QImage frame = reader.read();
        if (frame.isNull())
            break;
        back.frames << frame.convertToFormat(QImage::Format_RGB32);
        back.delays << reader.nextImageDelay();
    }
    return back;
}

// How far a picture read back is from its frame: per pixel, the largest difference of one colour
// channel; over the picture, the largest and the mean of these. Sizes that differ give
// largest -1. Beyond the limits given both pictures are saved beside the test's output.
struct Difference
{
    int largest = -1;
    double mean = 0;
};

Difference difference(const QImage &actual, const QImage &expected, const QString &label,
                      int largestLimit, double meanLimit)
{
    const QImage a = actual.convertToFormat(QImage::Format_RGB32);
    const QImage e = expected.convertToFormat(QImage::Format_RGB32);
    Difference d;
    if (a.size() != e.size())
        return d;
    d.largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = e.pixel(x, y);
            const int pixel =
                std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q))});
            d.largest = std::max(d.largest, pixel);
            d.mean += pixel;
        }
    }
    d.mean /= double(a.width()) * a.height();
    if (d.largest > largestLimit || d.mean > meanLimit) {
        actual.save(label + QStringLiteral("-actual.png"));
        expected.save(label + QStringLiteral("-expected.png"));
    }
    return d;
}

// Nothing but the listed names in dir: a refused export leaves no GIF and no temporary file.
QStringList gifDirEntries(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class TestGif : public QObject
{
    Q_OBJECT
private slots:
    void delayFromPause_data();
    void delayFromPause();
    void frameSize_data();
    void frameSize();
    void sixteenFramesRoundTrip_data();
    void sixteenFramesRoundTrip();
    void manyColoursStayClose();
    void photographQuality_data();
    void photographQuality();
    void sameBytesEveryRun();
    void nearestColourIsExact_data();
    void nearestColourIsExact();
    void paletteColoursRemapExactly();
    void framesOfDifferentSizesComeOutLargest();
    void multiPartRun();
    void badFrameRefused_data();
    void badFrameRefused();
    void replacesExistingTarget();
    void missingTargetFolderRefused();
    void movieOfTheSession_data();
    void movieOfTheSession();
    void movieAfterProcess();
};

void TestGif::delayFromPause_data()
{
    QTest::addColumn<qint64>("steps");
    QTest::addColumn<int>("centiseconds");
    QTest::newRow("speed 1") << movie::pauseCount(0) << 65;
    QTest::newRow("speed 9") << movie::pauseCount(8) << 8; // 7.5 rounds up
    QTest::newRow("speed 20") << movie::pauseCount(19) << 2;
    QTest::newRow("no speed") << qint64(0) << 2;
    QTest::newRow("1.49 -> 2") << qint64(149'000) << 2;
    QTest::newRow("2.5 -> 3") << qint64(250'000) << 3;
    QTest::newRow("above the GIF limit") << qint64(10'000'000'000) << 65535;
}

void TestGif::delayFromPause()
{
    QFETCH(qint64, steps);
    QFETCH(int, centiseconds);
    QCOMPARE(movie::gifDelayCentiseconds(steps), centiseconds);
}

void TestGif::frameSize_data()
{
    QTest::addColumn<QList<QSize>>("sizes");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("all alike") << QList<QSize>{{160, 124}, {160, 124}} << QSize(160, 124);
    QTest::newRow("zoom") << QList<QSize>{{160, 128}, {240, 192}, {320, 256}, {200, 160}}
                          << QSize(320, 256);
    QTest::newRow("larger than a mosaic")
        << QList<QSize>{{160, 124}, {1280, 992}} << QSize(640, 496);
    QTest::newRow("wide, shape kept") << QList<QSize>{{1280, 248}} << QSize(640, 124);
}

void TestGif::frameSize()
{
    QFETCH(QList<QSize>, sizes);
    QFETCH(QSize, expected);
    QCOMPARE(movie::gifFrameSize(sizes), expected);
}

void TestGif::sixteenFramesRoundTrip_data()
{
    QTest::addColumn<int>("speedIndex");
    QTest::addColumn<int>("delayMs");
    QTest::newRow("speed 1") << 0 << 650;
    QTest::newRow("speed 9") << 8 << 80;
    QTest::newRow("speed 20") << 19 << 20;
}

// Few colours: every pixel of every frame comes back exactly.
void TestGif::sixteenFramesRoundTrip()
{
    QFETCH(int, speedIndex);
    QFETCH(int, delayMs);
    QTemporaryDir home;
    QList<QImage> frames;
    for (int k = 1; k <= 16; ++k)
        frames << plainFrame(k);
    writeFrames(home.path(), frames);
    const QString target = home.filePath(QStringLiteral("movie.gif"));

    const platform::Status done = movie::exportGif(
        home.path(), 16, movie::gifDelayCentiseconds(movie::pauseCount(speedIndex)), target);
    QVERIFY2(done.ok(), qPrintable(done.error()));

    const ReadBack back = readGif(target);
    QCOMPARE(back.imageCount, 16);
    QCOMPARE(back.loopCount, -1); // loops forever
    QCOMPARE(back.frames.size(), 16);
    for (int n = 1; n <= 16; ++n) {
        QCOMPARE(back.delays.at(n - 1), delayMs);
        QVERIFY2(samePixels(back.frames.at(n - 1), frames.at(n - 1),
                            QStringLiteral("gif-frame%1").arg(n)),
                 qPrintable(QStringLiteral("frame %1 differs").arg(n)));
    }
}

// Many colours (smooth gradients, some thousand colours a frame) on one palette of 256,
// dithered: every pixel stays near its frame.
void TestGif::manyColoursStayClose()
{
    QTemporaryDir home;
    QList<QImage> frames;
    for (int k = 1; k <= 16; ++k)
        frames << gradientFrame(k);
    writeFrames(home.path(), frames);
    const QString target = home.filePath(QStringLiteral("movie.gif"));
    const platform::Status done = movie::exportGif(home.path(), 16, 8, target);
    QVERIFY2(done.ok(), qPrintable(done.error()));

    const ReadBack back = readGif(target);
    QCOMPARE(back.frames.size(), 16);
    for (int n = 1; n <= 16; ++n) {
        const QString label = QStringLiteral("gif-gradient%1").arg(n);
        // Dithering spreads each pixel's error over its neighbours: no pixel is far off, and on
        // the whole the frame is close.
        const Difference d = difference(back.frames.at(n - 1), frames.at(n - 1), label, 64, 12);
        QVERIFY2(d.largest >= 0 && d.largest <= 64 && d.mean <= 12,
                 qPrintable(QStringLiteral("frame %1: largest difference %2, mean %3")
                                .arg(n)
                                .arg(d.largest)
                                .arg(d.mean)));
    }
}

void TestGif::photographQuality_data()
{
    QTest::addColumn<bool>("noisy");
    QTest::addColumn<int>("frames");
    QTest::addColumn<double>("leastDb");
    // Each limit is 0.3 dB under what the quantizer's own remap and dithering gave these frames
    // (29.76, 28.56 and 33.53 dB): the export's own remap must be as good.
    QTest::newRow("received photographs") << true << 16 << 29.46;
    QTest::newRow("received photographs, three pictures") << true << 48 << 28.26;
    QTest::newRow("smooth gradients") << false << 16 << 33.23;
    // Here the quantizer's own histogram of the frames gave a palette of 19.0 dB; the binned
    // histogram of the whole movie gives 32.3 dB.
    QTest::newRow("smooth gradients, three pictures") << false << 48 << 29.0;
}

// Photographs put on one palette of 256 and dithered: the movie read back stays within a
// quality bound of its frames, over every frame.
void TestGif::photographQuality()
{
    QFETCH(bool, noisy);
    QFETCH(int, frames);
    QFETCH(double, leastDb);
    QTemporaryDir home;
    QList<QImage> source;
    for (int k = 1; k <= frames; ++k)
        source << (noisy ? noisyFrame(k) : gradientFrame(k));
    writeFrames(home.path(), source);
    const QString target = home.filePath(QStringLiteral("photo.gif"));
    const platform::Status done = movie::exportGif(home.path(), frames, 8, target);
    QVERIFY2(done.ok(), qPrintable(done.error()));

    const ReadBack back = readGif(target);
    QCOMPARE(back.frames.size(), frames);
    const double db = psnr(back.frames, source);
    QVERIFY2(db >= leastDb, qPrintable(QStringLiteral("PSNR %1 dB, less than %2 dB")
                                           .arg(db, 0, 'f', 2)
                                           .arg(leastDb, 0, 'f', 2)));
}

// The frames are put on the palette by several threads at once; the file never depends on
// which thread did which frame. Frames of two sizes make every frame scaled as well.
void TestGif::sameBytesEveryRun()
{
    QTemporaryDir home;
    QList<QImage> source;
    for (int k = 1; k <= 40; ++k)
        source << (k % 5 == 0 ? noisyFrame(k).scaled(200, 150) : noisyFrame(k));
    writeFrames(home.path(), source);
    QByteArray first;
    for (int run = 1; run <= 2; ++run) {
        const QString target = home.filePath(QStringLiteral("run%1.gif").arg(run));
        const platform::Status done = movie::exportGif(home.path(), 40, 8, target);
        QVERIFY2(done.ok(), qPrintable(done.error()));
        const QByteArray bytes = readBytes(target);
        QVERIFY(bytes.size() > 100'000);
        if (run == 1)
            first = bytes;
        else
            QVERIFY2(bytes == first, qPrintable(QStringLiteral("run %1 differs").arg(run)));
    }
    QCOMPARE(readGif(home.filePath(QStringLiteral("run1.gif"))).frames.size(), 40);
}

void TestGif::nearestColourIsExact_data()
{
    QTest::addColumn<QList<QRgb>>("palette");
    std::mt19937 random(7);
    auto randomColour = [&](int spread, int centre) {
        auto channel = [&] { return qBound(0, centre + int(random() % quint32(2 * spread + 1)) - spread, 255); };
        return qRgb(channel(), channel(), channel());
    };
    QList<QRgb> spread, clustered, fewGreys, twins;
    for (int i = 0; i < 256; ++i) {
        spread << randomColour(128, 128);
        clustered << randomColour(12, 60 + 100 * (i % 2)); // two tight clusters: large cells
    }
    for (int v : {0, 85, 170, 255})
        fewGreys << qRgb(v, v, v);
    // Equal colours and colours at equal distances: the lowest index is the answer.
    twins << qRgb(10, 200, 30) << qRgb(10, 200, 30) << qRgb(100, 100, 100) << qRgb(102, 100, 100)
          << qRgb(10, 200, 30);
    QTest::newRow("256 spread over the cube") << spread;
    QTest::newRow("256 in two clusters") << clustered;
    QTest::newRow("4 greys") << fewGreys;
    QTest::newRow("one colour") << QList<QRgb>{qRgb(12, 34, 56)};
    QTest::newRow("equal colours") << twins;
}

// The nearest palette colour of any colour, through the lazily filled cells and bins, is the one
// a comparison with every palette colour finds: least squared distance, lowest index of equals.
void TestGif::nearestColourIsExact()
{
    QFETCH(QList<QRgb>, palette);
    const movie::GifPalette gifPalette(palette);
    movie::NearestCache cache(gifPalette, movie::NearestCache::Lookup::Binned);
    auto bruteForce = [&](QRgb c) {
        int best = INT_MAX;
        int index = 0;
        for (int i = 0; i < palette.size(); ++i) {
            const int dr = qRed(palette.at(i)) - qRed(c), dg = qGreen(palette.at(i)) - qGreen(c),
                      db = qBlue(palette.at(i)) - qBlue(c);
            if (dr * dr + dg * dg + db * db < best) {
                best = dr * dr + dg * dg + db * db;
                index = i;
            }
        }
        return index;
    };
    std::mt19937 random(11);
    QList<QRgb> colours{qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(101, 100, 100),
                        qRgb(10, 200, 30)};
    colours << palette;
    for (int i = 0; i < 40'000; ++i)
        colours << (random() & 0xffffffu);
    for (QRgb c : std::as_const(colours)) {
        const int expected = bruteForce(c);
        QCOMPARE(int(cache.nearest(c)), expected);
        // The remap's lookup: the nearest of the middle of the colour's bin of 4 levels.
        const QRgb middle = qRgb((qRed(c) & ~3) | 2, (qGreen(c) & ~3) | 2, (qBlue(c) & ~3) | 2);
        QCOMPARE(int(cache.nearestOfBin(qRed(c), qGreen(c), qBlue(c))), bruteForce(middle));
    }
}

// A picture made of palette colours only is put on the palette exactly: no error to spread,
// and colours a level apart (in one bin of the photograph's lookup) stay apart.
void TestGif::paletteColoursRemapExactly()
{
    QList<QRgb> palette;
    for (int i = 0; i < 256; ++i)
        palette << qRgb((i * 37) % 256 / 2 * 2 + i % 2, (i * 91) % 256, (i * 13) % 256);
    const movie::GifPalette gifPalette(palette);
    movie::NearestCache cache(gifPalette, movie::NearestCache::Lookup::Exact);
    QImage picture(37, 23, QImage::Format_RGBA8888);
    std::vector<uint8_t> expected;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const int index = (x * 7 + y * 31) % 256;
            picture.setPixel(x, y, palette.at(index));
            expected.push_back(uint8_t(index));
        }
    }
    std::vector<uint8_t> indices(expected.size(), 0);
    movie::remapDithered(picture, cache, indices.data());
    QVERIFY(indices == expected);

    // A drawn movie whose colours differ by one level comes back exactly.
    QTemporaryDir home;
    QList<QImage> frames;
    for (int k = 1; k <= 16; ++k) {
        QImage frame = makePicture(160, 124, QColor(100, 100, 100));
        QPainter painter(&frame);
        painter.fillRect(QRect(k * 5, 10, 60, 60), QColor(101, 100, 100));
        painter.fillRect(QRect(10, k * 4, 40, 30), QColor(100, 101, 101));
        frames << frame;
    }
    writeFrames(home.path(), frames);
    const QString target = home.filePath(QStringLiteral("close.gif"));
    const platform::Status done = movie::exportGif(home.path(), 16, 8, target);
    QVERIFY2(done.ok(), qPrintable(done.error()));
    const ReadBack back = readGif(target);
    QCOMPARE(back.frames.size(), 16);
    for (int n = 1; n <= 16; ++n)
        QVERIFY(samePixels(back.frames.at(n - 1), frames.at(n - 1),
                           QStringLiteral("gif-close%1").arg(n)));
}

// A zoom movie: frames grow from 160 x 128 to 320 x 256; all come out at 320 x 256.
void TestGif::framesOfDifferentSizesComeOutLargest()
{
    QTemporaryDir home;
    QList<QImage> frames;
    for (int k = 1; k <= 16; ++k)
        frames << plainFrame(k, QSize(160 + (k - 1) * 160 / 15, 128 + (k - 1) * 128 / 15));
    QCOMPARE(frames.last().size(), QSize(320, 256));
    writeFrames(home.path(), frames);
    const QString target = home.filePath(QStringLiteral("zoom.gif"));
    const platform::Status done = movie::exportGif(home.path(), 16, 8, target);
    QVERIFY2(done.ok(), qPrintable(done.error()));

    const ReadBack back = readGif(target);
    QCOMPARE(back.frames.size(), 16);
    for (int n = 1; n <= 16; ++n) {
        QCOMPARE(back.frames.at(n - 1).size(), QSize(320, 256));
        // Away from the mark the frame is its plain colour, stretched.
        QCOMPARE(back.frames.at(n - 1).pixel(300, 240), frames.at(n - 1).pixel(2, 2));
    }
    QVERIFY(samePixels(back.frames.last(), frames.last(), QStringLiteral("gif-zoom16")));
}

// A multi-part run of three pictures: 48 frames in one GIF.
void TestGif::multiPartRun()
{
    QTemporaryDir home;
    QList<QImage> frames;
    for (int k = 1; k <= 48; ++k)
        frames << plainFrame(k);
    writeFrames(home.path(), frames);
    const QString target = home.filePath(QStringLiteral("multi.gif"));
    const platform::Status done = movie::exportGif(home.path(), 48, 8, target);
    QVERIFY2(done.ok(), qPrintable(done.error()));

    const ReadBack back = readGif(target);
    QCOMPARE(back.imageCount, 48);
    QCOMPARE(back.frames.size(), 48);
    for (int n : {1, 16, 17, 33, 48})
        QVERIFY(samePixels(back.frames.at(n - 1), frames.at(n - 1),
                           QStringLiteral("gif-multi%1").arg(n)));
}

void TestGif::badFrameRefused_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: the frame file is missing
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("garbage") << QByteArray("this is no picture at all");
    QTest::newRow("truncated") << platform::encodeBmp24(plainFrame(9)).left(3000);
}

// A run with a bad frame 9: a message naming 009.bmp, and nothing written.
void TestGif::badFrameRefused()
{
    QFETCH(QByteArray, content);
    QTemporaryDir home;
    QList<QImage> frames;
    for (int k = 1; k <= 16; ++k)
        frames << plainFrame(k);
    writeFrames(home.path(), frames);
    const QString bad = movie::frameFilePath(home.path(), 9);
    QVERIFY(QFile::remove(bad));
    if (!content.isEmpty())
        writeBytes(bad, content);
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("movie.gif"));

    const platform::Status done = movie::exportGif(home.path(), 16, 8, target);
    QVERIFY(!done.ok());
    QVERIFY2(done.error().contains(QDir::toNativeSeparators(bad)), qPrintable(done.error()));
    QVERIFY(gifDirEntries(out.path()).isEmpty());
}

// An existing file is replaced whole; a refused export leaves it as it was.
void TestGif::replacesExistingTarget()
{
    QTemporaryDir home;
    QList<QImage> frames;
    for (int k = 1; k <= 16; ++k)
        frames << plainFrame(k);
    writeFrames(home.path(), frames);
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("movie.gif"));
    writeBytes(target, "old");

    QVERIFY(!movie::exportGif(home.path(), 17, 8, target).ok()); // there is no frame 17
    QCOMPARE(readBytes(target), QByteArray("old"));

    const platform::Status done = movie::exportGif(home.path(), 16, 8, target);
    QVERIFY2(done.ok(), qPrintable(done.error()));
    QCOMPARE(readGif(target).frames.size(), 16);
    QCOMPARE(gifDirEntries(out.path()), QStringList{QStringLiteral("movie.gif")});
}

void TestGif::missingTargetFolderRefused()
{
    QTemporaryDir home;
    writeFrames(home.path(), {plainFrame(1)});
    const QString target = home.filePath(QStringLiteral("no such folder/movie.gif"));
    const platform::Status done = movie::exportGif(home.path(), 1, 8, target);
    QVERIFY(!done.ok());
    QVERIFY2(done.error().contains(QStringLiteral("no such folder")), qPrintable(done.error()));
}

void TestGif::movieOfTheSession_data()
{
    QTest::addColumn<int>("speed");         // 0: none selected
    QTest::addColumn<int>("multiPictures"); // 0: multi-part play is off
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("delayMs");
    QTest::newRow("speed 9") << 9 << 0 << 16 << 80;
    QTest::newRow("speed 1") << 1 << 0 << 16 << 650;
    QTest::newRow("no speed selected") << 0 << 0 << 16 << 20;
    QTest::newRow("multi-part run of 3") << 20 << 3 << 48 << 20;
}

// "Export movie as GIF…" takes the session's run and speed: 16 frames even with a longer run on
// disk, the whole run while multi-part play is on.
void TestGif::movieOfTheSession()
{
    QFETCH(int, speed);
    QFETCH(int, multiPictures);
    QFETCH(int, frames);
    QFETCH(int, delayMs);
    SessionFixture f;
    QList<QImage> run;
    for (int k = 1; k <= 48; ++k)
        run << plainFrame(k);
    writeFrames(f.home(), run);
    f.session->selectSpeed(speed);
    if (multiPictures > 0)
        f.state().multi = MultiRun{multiPictures, 1, {}};
    const QString target = f.path(QStringLiteral("movie.gif"));

    const platform::Status done = movie::exportMovie(*f.session, target);
    QVERIFY2(done.ok(), qPrintable(done.error()));
    const ReadBack back = readGif(target);
    QCOMPARE(back.imageCount, frames);
    QCOMPARE(back.delays.value(0), delayMs);
    QVERIFY(samePixels(back.frames.last(), run.at(frames - 1), QStringLiteral("gif-session-last")));
}

void TestGif::movieAfterProcess()
{
    SessionFixture f;
    f.clipboard.setImage(makeMosaic(3));
    QVERIFY(movie::processRx(*f.session)); // speed "9" selected: 75 ms a frame
    const QString target = f.path(QStringLiteral("movie.gif"));
    const platform::Status done = movie::exportMovie(*f.session, target);
    QVERIFY2(done.ok(), qPrintable(done.error()));
    QImageReader reader(target);
    QCOMPARE(reader.format(), QByteArray("gif"));
    QCOMPARE(reader.imageCount(), 16);
    const QImage first = reader.read();
    QCOMPARE(reader.nextImageDelay(), 80); // known once a frame is read
    QCOMPARE(first.size(), QSize(160, 124));
    // Frame 1 of mosaic 3 has the colour of cell 4; a movie of few colours comes back exact.
    QCOMPARE(first.pixel(150, 120) & 0xffffff, cellColour(4).rgb() & 0xffffff);

    // A damaged frame: refused naming it, and no file.
    writeBytes(f.path(QStringLiteral("007.bmp")), "damaged");
    const QString second = f.path(QStringLiteral("second.gif"));
    const platform::Status refused = movie::exportMovie(*f.session, second);
    QVERIFY(!refused.ok());
    QVERIFY2(refused.error().contains(QStringLiteral("007.bmp")), qPrintable(refused.error()));
    QVERIFY(!QFile::exists(second));
}

QTEST_MAIN(TestGif)
#include "tst_gif.moc"
