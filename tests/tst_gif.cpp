// Export of a frame run as an animated GIF, read back with the toolkit's GIF reader.
#include "CoreSupport.h"

#include "core/movie/FrameFiles.h"
#include "core/movie/GifExport.h"
#include "core/movie/Playback.h"
#include "core/movie/RxProcess.h"
#include "core/pictures/PictureFile.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTest>

#include <cstdlib>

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

// A frame with many colours: a diagonal gradient that shifts with k, as a received photograph
// has.
QImage gradientFrame(int k)
{
    QImage frame(160, 124, QImage::Format_RGB32);
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x)
            frame.setPixel(x, y, qRgb(x + 6 * k, 2 * y, (x + y) / 2 + 4 * k));
    }
    return frame;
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
