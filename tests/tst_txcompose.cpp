// The transmit road: the TX picture, the zoom movies, the frame resize.
#include "CoreSupport.h"

#include "core/movie/FrameFiles.h"
#include "core/movie/Mosaic.h"
#include "core/movie/RxProcess.h"
#include "core/pictures/PictureFile.h"
#include "core/transmit/FrameResize.h"
#include "core/transmit/TxPicture.h"
#include "core/transmit/ZoomEffects.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace testsupport;

namespace {

// Frame n of a test movie: every pixel tells the frame and its own position, so a frame drawn
// into the wrong cell, shifted or mirrored shows at once.
QImage codedFrame(int n, QSize size = {160, 124})
{
    QImage frame(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            frame.setPixel(x, y, qRgb(x % 256, y % 256, n * 15));
    return frame;
}

// A 320 x 256 still whose every pixel tells its position.
QImage codedStill(QSize size = {320, 256})
{
    QImage still(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            still.setPixel(x, y, qRgb(x % 256, y % 256, 100 * (x / 256) + 50 * (y / 256)));
    return still;
}

void writeFrames(const QString &home, int count, const std::function<QImage(int)> &frame)
{
    for (int n = 1; n <= count; ++n)
        QVERIFY(platform::savePicture(frame(n), movie::frameFilePath(home, n)));
}

// Where frame n sits in the TX picture, written out as the operator sees it: the bottom row
// holds frames 1 to 4, the top row 13 to 16.
QPoint cellCorner(int n)
{
    static const int rows[4][4] = {{13, 14, 15, 16}, {9, 10, 11, 12}, {5, 6, 7, 8}, {1, 2, 3, 4}};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            if (rows[row][column] == n)
                return {160 * column, 124 * row};
    return {};
}

QByteArray frameBytes(const QString &home)
{
    QByteArray all;
    for (int n = 1; n <= 17; ++n)
        all += readBytes(movie::frameFilePath(home, n)) + '|';
    return all;
}

} // namespace

class TestTxCompose : public QObject
{
    Q_OBJECT
private slots:
    void assemblyPutsEachFrameInItsCell();
    void assembledPictureSplitsBackToTheFrames();
    void otherSizesAreScaledIntoTheirCells();
    void assemblyRefusals_data();
    void assemblyRefusals();
    void assemblyTwiceGivesTheSameFile();

    void effectRectangles_data();
    void effectRectangles();
    void effectFramesAreExactCrops_data();
    void effectFramesAreExactCrops();
    void effectRefusals_data();
    void effectRefusals();

    void resizeSqueezesAndCuts();
    void resizeRefusesAGarbageFrame();
};

void TestTxCompose::assemblyPutsEachFrameInItsCell()
{
    QTemporaryDir dir;
    writeFrames(dir.path(), 16, [](int n) { return codedFrame(n); });
    txcompose::TxAssembler assembler;
    const platform::Result<QImage> tx = assembler.assemble(dir.path());
    QVERIFY2(tx, qPrintable(tx.error()));
    QCOMPARE(tx->size(), QSize(640, 496));
    // Frames already 160 x 124 are drawn pixel for pixel.
    for (int n = 1; n <= 16; ++n)
        QVERIFY(samePixels(tx->copy(QRect(cellCorner(n), QSize(160, 124))), codedFrame(n),
                           QStringLiteral("cell%1").arg(n)));
    QVERIFY(samePixels(assembler.lastFrame(), codedFrame(4), QStringLiteral("last")));
}

void TestTxCompose::assembledPictureSplitsBackToTheFrames()
{
    SessionFixture f;
    writeFrames(f.home(), 16, [](int n) { return codedFrame(n); });
    txcompose::TxAssembler assembler;
    const platform::Result<QImage> tx = assembler.makeTxPicture(f.home(), f.clipboard);
    QVERIFY2(tx, qPrintable(tx.error()));
    // The saved 006x.bmp, cut by the receive road, gives back frame n as frame n.
    const QImage saved = picture(f.path(QStringLiteral("006x.bmp")));
    QCOMPARE(saved.size(), QSize(640, 496));
    QVERIFY(samePixels(f.clipboard.image(), saved, QStringLiteral("clipboard")));
    for (int n = 1; n <= 16; ++n)
        QFile::remove(movie::frameFilePath(f.home(), n));
    QVERIFY(movie::splitMosaic(f.home(), f.state().workBox, 1, saved));
    for (int n = 1; n <= 16; ++n)
        QVERIFY(samePixels(picture(movie::frameFilePath(f.home(), n)), codedFrame(n),
                           QStringLiteral("roundtrip%1").arg(n)));
}

void TestTxCompose::otherSizesAreScaledIntoTheirCells()
{
    QTemporaryDir dir;
    // A zoom movie's sizes, each frame in one colour, and a 017.bmp that must be left out.
    writeFrames(dir.path(), 16,
                [](int n) { return makePicture(160 + 10 * n, 128 + 8 * n, cellColour(n)); });
    writeBytes(movie::frameFilePath(dir.path(), 17), "not a picture");
    txcompose::TxAssembler assembler;
    const platform::Result<QImage> tx = assembler.assemble(dir.path());
    QVERIFY2(tx, qPrintable(tx.error()));
    for (int n = 1; n <= 16; ++n) {
        const QPoint corner = cellCorner(n);
        for (const QPoint &at : {QPoint(0, 0), QPoint(80, 62), QPoint(159, 123)})
            QCOMPARE(tx->pixel(corner + at), cellColour(n).rgb());
    }
}

void TestTxCompose::assemblyRefusals_data()
{
    QTest::addColumn<int>("broken");
    QTest::addColumn<QByteArray>("content"); // empty: the file is missing
    QTest::addColumn<QString>("message");
    QTest::newRow("no 001.bmp") << 1 << QByteArray() << "THERE IS NO PICTURE ON CLIPBOARD";
    QTest::newRow("005.bmp missing") << 5 << QByteArray() << "005.bmp";
    QTest::newRow("005.bmp garbage") << 5 << QByteArray("garbage") << "005.bmp";
    QTest::newRow("016.bmp truncated") << 16 << QByteArray("BM\x36\x00") << "016.bmp";
    QTest::newRow("001.bmp garbage") << 1 << QByteArray("x") << "001.bmp";
}

void TestTxCompose::assemblyRefusals()
{
    QFETCH(int, broken);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    SessionFixture f;
    writeFrames(f.home(), 16, [](int n) { return codedFrame(n); });
    const QString brokenPath = movie::frameFilePath(f.home(), broken);
    QFile::remove(brokenPath);
    if (!content.isEmpty())
        writeBytes(brokenPath, content);
    writeBytes(f.path(QStringLiteral("006x.bmp")), "the last TX picture");
    const QImage onClipboard = makePicture(20, 20, Qt::red);
    f.clipboard.setImage(onClipboard);

    txcompose::TxAssembler assembler;
    const platform::Result<QImage> tx = assembler.makeTxPicture(f.home(), f.clipboard);
    QVERIFY(!tx);
    QVERIFY2(tx.error().contains(message), qPrintable(tx.error()));
    QCOMPARE(readBytes(f.path(QStringLiteral("006x.bmp"))), QByteArray("the last TX picture"));
    QCOMPARE(f.clipboard.image(), onClipboard);
    if (broken == 1 && content.isEmpty()) // an absent run leaves an empty 001.bmp
        QCOMPARE(QFileInfo(brokenPath).size(), 0);
}

void TestTxCompose::assemblyTwiceGivesTheSameFile()
{
    SessionFixture f;
    writeFrames(f.home(), 16, [](int n) { return makePicture(320, 256, cellColour(n)); });
    txcompose::TxAssembler assembler;
    QVERIFY(assembler.makeTxPicture(f.home(), f.clipboard));
    const QByteArray first = readBytes(f.path(QStringLiteral("006x.bmp")));
    QFile::remove(f.path(QStringLiteral("006x.bmp")));
    QVERIFY(assembler.makeTxPicture(f.home(), f.clipboard));
    QCOMPARE(readBytes(f.path(QStringLiteral("006x.bmp"))), first);
    QCOMPARE(first.size(), 54 + 640 * 496 * 3);
}

void TestTxCompose::effectRectangles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("count");
    QTest::addColumn<QRect>("first");
    QTest::addColumn<QRect>("last");
    QTest::addColumn<bool>("wholeLast");
    QTest::newRow("Command1") << "Command1" << 16 << QRect(0, 0, 160, 128) << QRect(0, 0, 310, 248)
                              << true;
    QTest::newRow("Command2") << "Command2" << 15 << QRect(160, 0, 160, 128)
                              << QRect(20, 0, 300, 240) << true;
    QTest::newRow("Command3") << "Command3" << 16 << QRect(0, 128, 160, 128)
                              << QRect(0, 8, 310, 248) << true;
    QTest::newRow("Command4") << "Command4" << 16 << QRect(160, 128, 160, 128)
                              << QRect(10, 8, 310, 248) << true;
    QTest::newRow("Command5") << "Command5" << 16 << QRect(0, 64, 160, 128) << QRect(0, 4, 310, 248)
                              << true;
    QTest::newRow("Command6") << "Command6" << 16 << QRect(160, 64, 160, 128)
                              << QRect(10, 4, 310, 248) << true;
    QTest::newRow("Command7") << "Command7" << 15 << QRect(0, 64, 160, 128)
                              << QRect(20, 8, 300, 232) << true;
    QTest::newRow("Command8") << "Command8" << 15 << QRect(160, 64, 160, 128)
                              << QRect(0, 16, 280, 224) << true;
    QTest::newRow("Command9") << "Command9" << 16 << QRect(80, 0, 160, 128) << QRect(5, 0, 310, 248)
                              << true;
    QTest::newRow("Command10") << "Command10" << 16 << QRect(80, 64, 160, 128)
                               << QRect(5, 4, 310, 248) << true;
    QTest::newRow("Command11") << "Command11" << 16 << QRect(80, 128, 160, 128)
                               << QRect(5, 8, 310, 248) << true;
    QTest::newRow("Command12") << "Command12" << 16 << QRect(0, 0, 319, 255)
                               << QRect(75, 60, 169, 135) << false;
}

void TestTxCompose::effectRectangles()
{
    QFETCH(QString, name);
    QFETCH(int, count);
    QFETCH(QRect, first);
    QFETCH(QRect, last);
    QFETCH(bool, wholeLast);
    const auto effect = std::find_if(txcompose::zoomEffects.begin(), txcompose::zoomEffects.end(),
                                     [&](const auto &e) { return name == QLatin1String(e.name); });
    QVERIFY(effect != txcompose::zoomEffects.end());
    const std::vector<QRect> rectangles = txcompose::effectRectangles(*effect);
    QCOMPARE(int(rectangles.size()), count);
    QCOMPARE(rectangles.front(), first);
    QCOMPARE(rectangles.back(), last);
    QCOMPARE(effect->last == txcompose::LastFrame::WholePicture, wholeLast);
    // Every rectangle lies wholly inside the still, and the sixteen frames are always there.
    for (const QRect &r : rectangles)
        QVERIFY2(QRect(0, 0, 320, 256).contains(r), qPrintable(name));
    QVERIFY(count == 16 || wholeLast);
    // The two pans, frame by frame.
    if (name == QLatin1String("Command7") || name == QLatin1String("Command8")) {
        const bool seven = name == QLatin1String("Command7");
        for (int i = 0; i < 8; ++i)
            QCOMPARE(rectangles[size_t(i)], QRect(seven ? 20 * i : 160 - 20 * i, 64, 160, 128));
        const QRect ninth = seven ? QRect(140, 56, 180, 136) : QRect(0, 64, 160, 128);
        const QRect tenth = seven ? QRect(120, 48, 200, 152) : QRect(0, 56, 180, 144);
        QCOMPARE(rectangles[8], ninth);
        QCOMPARE(rectangles[9], tenth);
    }
}

void TestTxCompose::effectFramesAreExactCrops_data()
{
    QTest::addColumn<int>("effect");
    for (int i = 0; i < int(txcompose::zoomEffects.size()); ++i)
        QTest::newRow(txcompose::zoomEffects[size_t(i)].name) << i;
}

void TestTxCompose::effectFramesAreExactCrops()
{
    QFETCH(int, effect);
    const txcompose::ZoomEffect &e = txcompose::zoomEffects[size_t(effect)];
    QTemporaryDir dir;
    const QImage still = codedStill();
    writeBytes(movie::frameFilePath(dir.path(), 17), "an older, longer movie");
    QImage lastPreview;
    const platform::Status made =
        txcompose::runZoomEffect(dir.path(), still, e, [&](const QImage &f) { lastPreview = f; });
    QVERIFY2(made, qPrintable(made.error()));
    const std::vector<QRect> rectangles = txcompose::effectRectangles(e);
    for (int k = 1; k <= 16; ++k) {
        const QImage frame = picture(movie::frameFilePath(dir.path(), k));
        const bool whole = k == 16 && e.last == txcompose::LastFrame::WholePicture;
        const QImage expected = whole ? still : still.copy(rectangles[size_t(k - 1)]);
        QVERIFY(samePixels(frame, expected, QStringLiteral("%1-%2").arg(e.name).arg(k)));
    }
    // The preview ends on the last rectangle cut, not on the replaced frame 16.
    QCOMPARE(lastPreview.size(), rectangles.back().size());
    QCOMPARE(readBytes(movie::frameFilePath(dir.path(), 17)), QByteArray("an older, longer movie"));
}

void TestTxCompose::effectRefusals_data()
{
    QTest::addColumn<QSize>("size"); // empty: nothing on the clipboard
    QTest::addColumn<QString>("message");
    QTest::newRow("640x496") << QSize(640, 496)
                             << "WRONG SIZE PICTURE 640 X 496 SHOULD BE 320 X 256";
    QTest::newRow("320x255") << QSize(320, 255)
                             << "WRONG SIZE PICTURE 320 X 255 SHOULD BE 320 X 256";
    QTest::newRow("321x256") << QSize(321, 256)
                             << "WRONG SIZE PICTURE 321 X 256 SHOULD BE 320 X 256";
    QTest::newRow("no picture") << QSize() << "no picture on clipboard";
}

void TestTxCompose::effectRefusals()
{
    QFETCH(QSize, size);
    QFETCH(QString, message);
    SessionFixture f;
    writeFrames(f.home(), 16, [](int n) { return codedFrame(n); });
    const QByteArray before = frameBytes(f.home());
    if (size.isValid())
        f.clipboard.setImage(makePicture(size.width(), size.height()));
    else
        f.clipboard.setText(QStringLiteral("just text"));
    const auto effect =
        std::find_if(txcompose::zoomEffects.begin(), txcompose::zoomEffects.end(),
                     [](const auto &e) { return QLatin1String(e.name) == "Command10"; });
    QVERIFY(effect != txcompose::zoomEffects.end());
    // The still is what the clipboard offers, null when it holds no picture.
    const platform::Result<QImage> still = f.clipboard.readPicture();
    QVERIFY(still);
    bool previewed = false;
    const platform::Status made = txcompose::runZoomEffect(
        f.home(), *still, *effect, [&](const QImage &) { previewed = true; });
    QVERIFY(!made);
    QCOMPARE(made.error(), message);
    QCOMPARE(frameBytes(f.home()), before);
    QVERIFY(!previewed);
}

void TestTxCompose::resizeSqueezesAndCuts()
{
    SessionFixture f;
    // Frames 1 to 15 are 320 x 240, frame 16 already 160 x 124.
    writeFrames(f.home(), 16,
                [](int n) { return n == 16 ? codedFrame(n) : codedFrame(n, QSize(320, 240)); });
    writeBytes(movie::frameFilePath(f.home(), 17), "left alone");
    const platform::Status resized = txcompose::resizeFrames(f.home(), f.state().workBox);
    QVERIFY2(resized, qPrintable(resized.error()));
    for (int n = 1; n <= 16; ++n) {
        const QImage original = n == 16 ? codedFrame(n) : codedFrame(n, QSize(320, 240));
        const QImage expected =
            original.scaled(164, 128, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .copy(0, 0, 160, 124);
        const QImage frame = picture(movie::frameFilePath(f.home(), n));
        QCOMPARE(frame.size(), QSize(160, 124));
        QVERIFY(samePixels(frame, expected, QStringLiteral("resized%1").arg(n)));
    }
    // A frame of the right size is enlarged and cut too, not copied unchanged.
    QVERIFY(picture(movie::frameFilePath(f.home(), 16)) != codedFrame(16));
    QCOMPARE(readBytes(movie::frameFilePath(f.home(), 17)), QByteArray("left alone"));
    // The work box keeps 164 x 128: the next split cuts frames of that size.
    QCOMPARE(f.state().workBox.outer, QSize(164, 128));
    f.clipboard.setImage(makeMosaic());
    QVERIFY(movie::processRx(*f.session));
    QCOMPARE(picture(movie::frameFilePath(f.home(), 1)).size(), QSize(164, 128));
}

void TestTxCompose::resizeRefusesAGarbageFrame()
{
    QTemporaryDir dir;
    writeFrames(dir.path(), 16, [](int n) { return codedFrame(n, QSize(320, 240)); });
    writeBytes(movie::frameFilePath(dir.path(), 9), "garbage");
    const QByteArray before = frameBytes(dir.path());
    WorkBox work;
    const platform::Status resized = txcompose::resizeFrames(dir.path(), work);
    QVERIFY(!resized);
    QVERIFY2(resized.error().contains(QStringLiteral("009.bmp")), qPrintable(resized.error()));
    QCOMPARE(frameBytes(dir.path()), before);
    QCOMPARE(work.outer, WorkBox::StartSize);
}

QTEST_MAIN(TestTxCompose)
#include "tst_txcompose.moc"
