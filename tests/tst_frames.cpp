// Frame files, the size probe and mosaic splitting.
#include "TestSupport.h"

#include "core/movie/FrameFiles.h"
#include "core/movie/Mosaic.h"
#include "ui/widgets/PictureBox.h"
#include "core/pictures/PictureFile.h"

#include <QFile>
#include <QPainter>
#include <QTest>

using namespace testsupport;

// Each test checks frame files, the picture size probe or how a 640 x 496 mosaic is cut into
// sixteen frames on disk.
class TestFrames : public QObject
{
    Q_OBJECT
private slots:
    void frameNames_data();
    void frameNames();
    void runTest();
    void probe_data();
    void probe();
    void splitPutsCellsInFrameOrder();
    void frameSizeFollowsWorkBox_data();
    void frameSizeFollowsWorkBox();
    void splitThenAssembleRoundTrip();
    void splitRefusesSmallPicture();
    void splitRunsOnFromFirst();
};

// Frame numbers become three-digit, zero-padded names with a .bmp ending, from 001 up to 999.
void TestFrames::frameNames_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("name");
    QTest::newRow("1") << 1 << "001.bmp";
    QTest::newRow("9") << 9 << "009.bmp";
    QTest::newRow("10") << 10 << "010.bmp";
    QTest::newRow("99") << 99 << "099.bmp";
    QTest::newRow("100") << 100 << "100.bmp";
    QTest::newRow("320") << 320 << "320.bmp";
    QTest::newRow("999") << 999 << "999.bmp";
}

void TestFrames::frameNames()
{
    QFETCH(int, n);
    QFETCH(QString, name);
    QCOMPARE(movie::frameFileName(n), name);
}

// The first frame counts as present only when 001.bmp holds at least one byte; asking about a
// missing one creates an empty file that still counts as absent.
void TestFrames::runTest()
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("001.bmp"));
    // Missing: absent, and an empty 001.bmp is left behind; asked again, still absent.
    QVERIFY(!movie::frameRunPresent(dir.path()));
    QVERIFY(QFile::exists(first));
    QCOMPARE(QFileInfo(first).size(), 0);
    QVERIFY(!movie::frameRunPresent(dir.path()));
    // One byte is enough.
    writeBytes(first, "x");
    QVERIFY(movie::frameRunPresent(dir.path()));
    // The presence check must not touch a frame that is already there: the single byte survives
    // unchanged.
    QCOMPARE(readBytes(first), QByteArray("x"));
}

void TestFrames::probe_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("rxMessage");
    QTest::addColumn<QString>("saveMessage");
    QTest::newRow("640x496") << QSize(640, 496) << QString() << QString();
    QTest::newRow("640x480") << QSize(640, 480)
                             << "WRONG SIZE PICTURE 640 X 480 SHOULD BE 640 X 496"
                             << "WRONG SIZE PICTURE 0N CLIPBOARD 640 X 480 SHOULD BE 640 X 496";
    QTest::newRow("320x256") << QSize(320, 256)
                             << "WRONG SIZE PICTURE 320 X 256 SHOULD BE 640 X 496"
                             << "WRONG SIZE PICTURE 0N CLIPBOARD 320 X 256 SHOULD BE 640 X 496";
}

// The probe writes the picture to 0001.bmp (four digits, not a frame name) and reads its size
// back.
void TestFrames::probe()
{
    QFETCH(QSize, size);
    QFETCH(QString, rxMessage);
    QFETCH(QString, saveMessage);
    QTemporaryDir dir;
    const QImage picture = makePicture(size.width(), size.height(), Qt::cyan);
    const platform::Result<QSize> probed = movie::probePictureSize(dir.path(), picture);
    QVERIFY(probed);
    QCOMPARE(*probed, size);
    // The probe file holds the picture probed.
    QVERIFY(samePixels(testsupport::picture(dir.filePath(QStringLiteral("0001.bmp"))), picture,
                       QStringLiteral("probe")));
    // Only a size other than the expected 640 x 496 has a message; the receive check and the save
    // check word it differently for the same size.
    if (*probed != movie::rxSizeCheck().expected) {
        QCOMPARE(movie::wrongSizeMessage(movie::rxSizeCheck(), *probed), rxMessage);
        QCOMPARE(movie::wrongSizeMessage(movie::saveSizeCheck(), *probed), saveMessage);
    }
}

// The mosaic is a 4 x 4 grid of 160 x 124 cells. Frames run left to right within a row, and the
// rows run from the bottom up.
void TestFrames::splitPutsCellsInFrameOrder()
{
    WindowFixture f;
    const QImage mosaic = makeMosaic();
    f.clipboard.setImage(mosaic);
    const platform::Status split = movie::splitMosaic(f.home(), f.window->state().workBox, 1, f.clipboard.image());
    QVERIFY2(split, qPrintable(split.error()));
    // Frame 1 is the bottom-left cell, 4 the bottom-right, 13 the top-left, 16 the top-right.
    const QList<QPair<int, QPoint>> corners = {{1, {0, 372}},    {4, {480, 372}}, {5, {0, 248}},
                                               {12, {480, 124}}, {13, {0, 0}},    {16, {480, 0}}};
    // For frame 12: row (12-1)/4 = 2 from the bottom gives y = (3-2)*124 = 124, and column
    // (12-1)%4 = 3 gives x = 3*160 = 480.
    for (const auto &[k, topLeft] : corners)
        QCOMPARE(movie::mosaicCell(k).topLeft(), topLeft);
    for (int k = 1; k <= 16; ++k) {
        const QImage frame = testsupport::picture(f.path(movie::frameFileName(k)));
        QCOMPARE(frame.size(), QSize(160, 124));
        QVERIFY2(
            samePixels(frame, mosaic.copy(movie::mosaicCell(k)), QStringLiteral("frame%1").arg(k)),
            qPrintable(QStringLiteral("frame %1").arg(k)));
        // The pixel at (150, 120) lies near the bottom-right corner of the cell, so a cell that
        // was shifted or flipped shows another cell's colour there.
        QCOMPARE(frame.pixel(150, 120), cellColour(k).rgb());
    }
    // The work box holds the last frame cut; the clipboard still holds the mosaic.
    QVERIFY(samePixels(f.window->state().workBox.picture, mosaic.copy(movie::mosaicCell(16)),
                       QStringLiteral("work")));
    QCOMPARE(f.clipboard.image(), mosaic);
}

void TestFrames::frameSizeFollowsWorkBox_data()
{
    QTest::addColumn<QSize>("outer");
    QTest::newRow("start-up 160x124") << QSize(160, 124);
    QTest::newRow("after a save 164x124") << QSize(164, 124);
    QTest::newRow("after a resize 164x128") << QSize(164, 128);
}

// Each frame is written at the work box's outer size, whatever the 160 x 124 cell size; the cell
// is stretched to fit.
void TestFrames::frameSizeFollowsWorkBox()
{
    QFETCH(QSize, outer);
    WindowFixture f;
    f.window->state().workBox.outer = outer;
    f.clipboard.setImage(makeMosaic());
    QVERIFY(movie::splitMosaic(f.home(), f.window->state().workBox, 1, f.clipboard.image()));
    for (int k : {1, 16}) {
        const QImage frame = testsupport::picture(f.path(movie::frameFileName(k)));
        QCOMPARE(frame.size(), outer);
        // Stretched, the cell keeps its colour in the middle.
        QCOMPARE(frame.pixel(outer.width() - 10, outer.height() / 2), cellColour(k).rgb());
    }
}

// Drawing each frame back into its cell rectangle rebuilds the mosaic pixel for pixel, because at
// the start-up work box size no stretching takes place.
void TestFrames::splitThenAssembleRoundTrip()
{
    WindowFixture f;
    const QImage mosaic = makeMosaic();
    f.clipboard.setImage(mosaic);
    QVERIFY(movie::splitMosaic(f.home(), f.window->state().workBox, 1, f.clipboard.image()));
    QImage assembled(640, 496, QImage::Format_RGB32);
    assembled.fill(Qt::black);
    QPainter painter(&assembled);
    for (int k = 1; k <= 16; ++k)
        painter.drawImage(movie::mosaicCell(k),
                          testsupport::picture(f.path(movie::frameFileName(k))));
    painter.end();
    QVERIFY(samePixels(assembled, mosaic, QStringLiteral("round-trip")));
}

// A picture of the wrong size is refused with its size named in the error, and no frame file is
// written.
void TestFrames::splitRefusesSmallPicture()
{
    WindowFixture f;
    f.clipboard.setImage(makePicture(320, 256));
    const platform::Status small = movie::splitMosaic(f.home(), f.window->state().workBox, 1, f.clipboard.image());
    QVERIFY(!small);
    QVERIFY2(small.error().contains(QStringLiteral("320 x 256")), qPrintable(small.error()));
    QVERIFY(!QFile::exists(f.path(QStringLiteral("001.bmp"))));
    // And a run past frame 999 is refused before writing.
    f.clipboard.setImage(makeMosaic());
    // Starting at 990, the sixteen cells would need frames 990 to 1005, past the three-digit limit
    // of 999. The whole run is refused before the first file is written.
    QVERIFY(!movie::splitMosaic(f.home(), f.window->state().workBox, 990, f.clipboard.image()));
    QVERIFY(!QFile::exists(f.path(QStringLiteral("990.bmp"))));
}

// Starting at 17, cell 1 becomes 017.bmp and cell 16 becomes 032.bmp, so the frames before 017 are
// left untouched.
void TestFrames::splitRunsOnFromFirst()
{
    WindowFixture f;
    const QImage mosaic = makeMosaic();
    f.clipboard.setImage(mosaic);
    QVERIFY(movie::splitMosaic(f.home(), f.window->state().workBox, 17, f.clipboard.image()));
    QVERIFY(!QFile::exists(f.path(QStringLiteral("016.bmp"))));
    QVERIFY(samePixels(testsupport::picture(f.path(QStringLiteral("017.bmp"))),
                       mosaic.copy(movie::mosaicCell(1)), QStringLiteral("frame17")));
    QVERIFY(QFile::exists(f.path(QStringLiteral("032.bmp"))));
}

QTEST_MAIN(TestFrames)
#include "tst_frames.moc"
