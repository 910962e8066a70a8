// The transmit road: the TX picture, the zoom movies, the frame resize; and the help text.
#include "TestSupport.h"

#include "core/movie/FrameFiles.h"
#include "core/movie/Mosaic.h"
#include "ui/widgets/PictureBox.h"
#include "core/pictures/PictureFile.h"
#include "core/transmit/FrameResize.h"
#include "core/transmit/TxPicture.h"
#include "ui/windows/TxPictureWindow.h"
#include "core/transmit/ZoomEffects.h"
#include "ui/windows/ZoomMovieWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace testsupport;

namespace {

// Frame n of a test movie: every pixel tells the frame and its own position, so a frame drawn
// into the wrong cell, shifted or mirrored shows at once.
QImage codedFrame(int n, QSize size = {160, 124})
{
    // Red is x mod 256, green y mod 256 and blue 15 per frame number. For example, pixel (10, 20)
    // of frame 3 is rgb(10, 20, 45). In a 160 x 124 frame neither red nor green wraps, so each
    // pixel's place and frame can be read back.
    QImage frame(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            frame.setPixel(x, y, qRgb(x % 256, y % 256, n * 15));
    return frame;
}

// A 320 x 256 still whose every pixel tells its position.
QImage codedStill(QSize size = {320, 256})
{
    // Red and green wrap at 256, and the blue term adds 100 once x reaches 256 and 50 once y does.
    // In a 320 x 256 still y never reaches 256, so pixel (300, 10) is rgb(44, 10, 100).
    QImage still(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            still.setPixel(x, y, qRgb(x % 256, y % 256, 100 * (x / 256) + 50 * (y / 256)));
    return still;
}

// A failed QVERIFY returns from this helper only; the failure is recorded, but the calling test
// goes on.
void writeFrames(const QString &home, int count, const std::function<QImage(int)> &frame)
{
    for (int n = 1; n <= count; ++n)
        QVERIFY(platform::savePicture(frame(n), movie::frameFilePath(home, n)));
}

// Where frame n sits in the TX picture, written out as the operator sees it: the bottom row
// holds frames 1 to 4, the top row 13 to 16.
QPoint cellCorner(int n)
{
    // The table lists the rows top to bottom, with cells 160 wide and 124 tall. Frame 6 is row 2,
    // column 1, giving (160, 248); frame 1 gives (0, 372). A number not in the table gives (0, 0).
    static const int rows[4][4] = {{13, 14, 15, 16}, {9, 10, 11, 12}, {5, 6, 7, 8}, {1, 2, 3, 4}};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            if (rows[row][column] == n)
                return {160 * column, 124 * row};
    return {};
}

QByteArray frameBytes(const QString &home)
{
    // Joins the bytes of 001.bmp to 017.bmp, each followed by '|', so any changed, moved or
    // missing frame file changes the result. Tests use it to prove that a refused action wrote
    // nothing.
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
    void txWindow();
    void txWindowCloseBoxDiscardsIt();
    void txPictureSavedAsPng();

    void effectRectangles_data();
    void effectRectangles();
    void effectFramesAreExactCrops_data();
    void effectFramesAreExactCrops();
    void effectRefusals_data();
    void effectRefusals();
    void zoomWindow();

    void resizeSqueezesAndCuts();
    void resizeRefusesAGarbageFrame();

    void helpText();
    void helpTextMissing();
};

void TestTxCompose::assemblyPutsEachFrameInItsCell()
{
    QTemporaryDir dir;
    writeFrames(dir.path(), 16, [](int n) { return codedFrame(n); });
    txcompose::TxAssembler assembler;
    const platform::Result<QImage> tx = assembler.assemble(dir.path());
    QVERIFY2(tx, qPrintable(tx.error()));
    // 640 x 496 is four cells of 160 x 124 in each direction.
    QCOMPARE(tx->size(), QSize(640, 496));
    // Frames already 160 x 124 are drawn pixel for pixel.
    for (int n = 1; n <= 16; ++n)
        QVERIFY(samePixels(tx->copy(QRect(cellCorner(n), QSize(160, 124))), codedFrame(n),
                           QStringLiteral("cell%1").arg(n)));
    // lastFrame gives frame 4, the picture in the bottom-right cell, not frame 16.
    QVERIFY(samePixels(assembler.lastFrame(), codedFrame(4), QStringLiteral("last")));
}

void TestTxCompose::assembledPictureSplitsBackToTheFrames()
{
    WindowFixture f;
    writeFrames(f.home(), 16, [](int n) { return codedFrame(n); });
    txcompose::TxAssembler assembler;
    // makeTxPicture writes 006x.bmp in the home and puts the same picture on the fixture's
    // clipboard.
    const platform::Result<QImage> tx = assembler.makeTxPicture(f.home(), f.clipboard);
    QVERIFY2(tx, qPrintable(tx.error()));
    // The saved 006x.bmp, cut by the receive road, gives back frame n as frame n.
    const QImage saved = picture(f.path(QStringLiteral("006x.bmp")));
    QCOMPARE(saved.size(), QSize(640, 496));
    QVERIFY(samePixels(f.clipboard.image(), saved, QStringLiteral("clipboard")));
    // The frames are deleted first, so every frame compared below must have been written by
    // splitMosaic. Equal pixels show that assembly and split use the same cell layout.
    for (int n = 1; n <= 16; ++n)
        QFile::remove(movie::frameFilePath(f.home(), n));
    QVERIFY(movie::splitMosaic(f.home(), f.window->state().workBox, 1, saved));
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
    // Columns: the frame number to break, what replaces it (empty means the file is deleted), and
    // text the single message must contain.
    QTest::addColumn<int>("broken");
    QTest::addColumn<QByteArray>("content"); // empty: the file is missing
    QTest::addColumn<QString>("message");
    // A missing 001.bmp gives the clipboard message. A missing or unreadable frame elsewhere, or a
    // bad 001.bmp, gives a message naming that file.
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
    WindowFixture f;
    writeFrames(f.home(), 16, [](int n) { return codedFrame(n); });
    const QString brokenPath = movie::frameFilePath(f.home(), broken);
    QFile::remove(brokenPath);
    if (!content.isEmpty())
        writeBytes(brokenPath, content);
    writeBytes(f.path(QStringLiteral("006x.bmp")), "the last TX picture");
    const QImage onClipboard = makePicture(20, 20, Qt::red);
    f.clipboard.setImage(onClipboard);

    // "assemble" only opens the TX window; its "strat" button runs the assembly.
    f.click("assemble");
    auto *window = f.window->txPictureWindow();
    QVERIFY(window);
    QTest::mouseClick(window->findChild<QAbstractButton *>(QStringLiteral("strat")),
                      Qt::LeftButton);
    // Exactly one message is shown. 006x.bmp keeps its old bytes and the clipboard keeps the red
    // picture, so a refused assembly changes neither.
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY2(f.dialogs.messages.first().contains(message), qPrintable(f.dialogs.messages.first()));
    QCOMPARE(readBytes(f.path(QStringLiteral("006x.bmp"))), QByteArray("the last TX picture"));
    QCOMPARE(f.clipboard.image(), onClipboard);
    // When 001.bmp was deleted, an empty 001.bmp exists afterwards.
    if (broken == 1 && content.isEmpty()) // an absent run leaves an empty 001.bmp
        QCOMPARE(QFileInfo(brokenPath).size(), 0);
}

void TestTxCompose::assemblyTwiceGivesTheSameFile()
{
    WindowFixture f;
    // Single-colour 320 x 256 frames, assembled twice, must give byte-identical files.
    writeFrames(f.home(), 16, [](int n) { return makePicture(320, 256, cellColour(n)); });
    txcompose::TxAssembler assembler;
    QVERIFY(assembler.makeTxPicture(f.home(), f.clipboard));
    const QByteArray first = readBytes(f.path(QStringLiteral("006x.bmp")));
    QFile::remove(f.path(QStringLiteral("006x.bmp")));
    QVERIFY(assembler.makeTxPicture(f.home(), f.clipboard));
    QCOMPARE(readBytes(f.path(QStringLiteral("006x.bmp"))), first);
    // 54 + 640 * 496 * 3 = 952374 bytes: a 24-bit uncompressed BMP with a 54-byte header and no
    // row padding, since 1920 bytes a row is a multiple of four.
    QCOMPARE(first.size(), 54 + 640 * 496 * 3);
}

void TestTxCompose::txWindow()
{
    WindowFixture f;
    writeFrames(f.home(), 16, [](int n) { return codedFrame(n); });
    // Set beforehand so the test can show that opening the TX window clears it.
    f.window->state().replacePending = true;
    f.click("assemble");
    auto *window = f.window->txPictureWindow();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("ZIMVEL TX PICTURE"));
    // The picture box is 607 x 462 before "strat" and 644 x 500 once the picture is shown.
    QCOMPARE(window->size(), QSize(650, 506));
    QVERIFY(window->isVisible());
    QVERIFY(!f.window->state().replacePending);
    platform::PictureBox &box = window->pictureBox();
    QCOMPARE(box.outerSize(), QSize(607, 462));

    QTest::mouseClick(window->findChild<QAbstractButton *>(QStringLiteral("strat")),
                      Qt::LeftButton);
    QVERIFY(f.dialogs.messages.isEmpty());
    QCOMPARE(box.outerSize(), QSize(644, 500));
    QVERIFY(box.isVisible());
    QVERIFY(samePixels(box.picture(), f.clipboard.image(), QStringLiteral("shown")));

    // A click on the picture: the clipboard message, then the window closes.
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(300, 200));
    // A click on the picture shows this message and hides the TX window; the main window stays.
    QCOMPARE(f.dialogs.messages,
             QStringList{"the tx picture is now on the clipboard,make sure that u are in the "
                         "large screen mode   (640 x 496) before u paste it into ur sstv program"});
    QVERIFY(!window->isVisible());
    QVERIFY(f.window->isVisible());
    // Reopened by its button it is the same window; the picture stays hidden until a "start".
    f.click("assemble");
    // Reopening returns the same object, and its picture box stays hidden until "strat" is pressed
    // again.
    QCOMPARE(f.window->txPictureWindow(), window);
    QVERIFY(!box.isVisible());
}

void TestTxCompose::txWindowCloseBoxDiscardsIt()
{
    WindowFixture f;
    f.click("assemble");
    // The QPointer becomes null once the window is deleted. The close box leaves a deferred
    // delete, which sendPostedEvents runs; the next "assemble" then builds a new, visible window.
    QPointer<txcompose::TxPictureWindow> first = f.window->txPictureWindow();
    QVERIFY(first);
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);
    f.click("assemble");
    QVERIFY(f.window->txPictureWindow());
    QVERIFY(f.window->txPictureWindow()->isVisible());
    // The main window's "exit" ends the program whatever windows are open.
    QSignalSpy exits(f.window.get(), &MainWindow::exitRequested);
    // exitRequested is emitted once even with the TX window open.
    f.click("exit");
    QCOMPARE(exits.size(), 1);
}

void TestTxCompose::txPictureSavedAsPng()
{
    WindowFixture f;
    writeFrames(f.home(), 16, [](int n) { return codedFrame(n); });
    f.click("assemble");
    auto *window = f.window->txPictureWindow();
    // Save As is enabled only after "strat", and it is then also among the picture box's actions.
    QVERIFY(!window->saveAsAction()->isEnabled()); // nothing to save before "start"
    QTest::mouseClick(window->findChild<QAbstractButton *>(QStringLiteral("strat")),
                      Qt::LeftButton);
    QVERIFY(window->saveAsAction()->isEnabled());
    QVERIFY(window->pictureBox().actions().contains(window->saveAsAction()));

    const QString target = f.path(QStringLiteral("sent/tx.png"));
    QVERIFY(QDir().mkpath(f.path(QStringLiteral("sent"))));
    // The queued answer is the path the file dialog returns. The name offered is recorded in
    // questions and must end zimvel_tx_, eight digits, an underscore, six digits and .png.
    f.dialogs.fileAnswers = {target};
    window->saveAsAction()->trigger();
    // The name offered: zimvel_tx_<date>_<time>.png.
    QCOMPARE(f.dialogs.questions.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("zimvel_tx_\\d{8}_\\d{6}\\.png$"))
                 .match(f.dialogs.questions.first())
                 .hasMatch(),
             qPrintable(f.dialogs.questions.first()));
    // The file is read as PNG whatever its name says, and must match 006x.bmp pixel for pixel.
    QImageReader reader(target);
    QCOMPARE(reader.format(), QByteArray("png"));
    QVERIFY(samePixels(reader.read(), picture(f.path(QStringLiteral("006x.bmp"))),
                       QStringLiteral("png")));
    // Cancelled: nothing written, nothing said.
    QFile::remove(target);
    // Here the dialog gives no file: the target must not reappear and no message is shown.
    window->saveAsAction()->trigger();
    QVERIFY(!QFile::exists(target));
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestTxCompose::effectRectangles_data()
{
    // For each zoom effect: how many crop rectangles it makes, the first and last, and whether
    // frame 16 is the whole still instead of a crop.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("count");
    QTest::addColumn<QRect>("first");
    QTest::addColumn<QRect>("last");
    QTest::addColumn<bool>("wholeLast");
    // Command2, Command7 and Command8 make only 15 rectangles, so their frame 16 must be the whole
    // still. Command12 makes 16 and keeps its last crop, 169 x 135, as frame 16.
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
    // Looks the effect up by name in zoomEffects; a name not in the list fails at the next check.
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
    // Either there are sixteen rectangles or the whole still fills frame 16, so sixteen frames are
    // always written.
    QVERIFY(count == 16 || wholeLast);
    // The two pans, frame by frame.
    if (name == QLatin1String("Command7") || name == QLatin1String("Command8")) {
        const bool seven = name == QLatin1String("Command7");
        // Command7 pans right 20 pixels a frame, x from 0 to 140. Command8 pans left, x from 160
        // to 20. Both stay at y 64 for eight frames and then grow. Command7's ninth frame is 20
        // wider and 8 taller, at (140, 56).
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
    // One row per effect, named after it, holding its index in zoomEffects.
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
    // A longer movie's 017.bmp is planted first; runZoomEffect must write frames 1 to 16 only and
    // leave it alone.
    writeBytes(movie::frameFilePath(dir.path(), 17), "an older, longer movie");
    QImage lastPreview;
    const platform::Status made =
        txcompose::runZoomEffect(dir.path(), still, e, [&](const QImage &f) { lastPreview = f; });
    QVERIFY2(made, qPrintable(made.error()));
    const std::vector<QRect> rectangles = txcompose::effectRectangles(e);
    for (int k = 1; k <= 16; ++k) {
        const QImage frame = picture(movie::frameFilePath(dir.path(), k));
        // Frame k is the still cut to rectangle k - 1. When frame 16 is the whole still, the
        // rectangle index is never used, so a 15-rectangle effect never reads past the end.
        const bool whole = k == 16 && e.last == txcompose::LastFrame::WholePicture;
        const QImage expected = whole ? still : still.copy(rectangles[size_t(k - 1)]);
        QVERIFY(samePixels(frame, expected, QStringLiteral("%1-%2").arg(e.name).arg(k)));
    }
    // The preview ends on the last rectangle cut, not on the replaced frame 16.
    QCOMPARE(lastPreview.size(), rectangles.back().size());
    // The planted 017.bmp is unchanged.
    QCOMPARE(readBytes(movie::frameFilePath(dir.path(), 17)), QByteArray("an older, longer movie"));
}

void TestTxCompose::effectRefusals_data()
{
    // Any clipboard size other than 320 x 256 is refused with its actual size in the message. Text
    // on the clipboard gives the no-picture message.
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
    WindowFixture f;
    writeFrames(f.home(), 16, [](int n) { return codedFrame(n); });
    // Snapshot of frames 1 to 17, so the refused effect can be shown to change no frame file.
    const QByteArray before = frameBytes(f.home());
    if (size.isValid())
        f.clipboard.setImage(makePicture(size.width(), size.height()));
    else
        f.clipboard.setText(QStringLiteral("just text"));
    f.click("cmd_mkmovie");
    auto *window = f.window->zoomMovieWindow();
    QVERIFY(window);
    QTest::mouseClick(window->findChild<QAbstractButton *>(QStringLiteral("Command10")),
                      Qt::LeftButton);
    QCOMPARE(f.dialogs.messages, QStringList{message});
    QCOMPARE(frameBytes(f.home()), before);
    QVERIFY(window->isVisible()); // open for another try
}

void TestTxCompose::zoomWindow()
{
    WindowFixture f;
    f.click("cmd_mkmovie");
    auto *window = f.window->zoomMovieWindow();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("ZIMVEL ZOOM MOVIE"));
    QCOMPARE(window->size(), QSize(628, 278));
    // A tool window without a close button; close() must leave it visible.
    QVERIFY(window->windowFlags() & Qt::Tool); // no taskbar button
    QVERIFY(!(window->windowFlags() & Qt::WindowCloseButtonHint));
    // Every effect has its button, caption and place.
    for (const txcompose::ZoomEffect &e : txcompose::zoomEffects) {
        auto *button = window->findChild<QAbstractButton *>(QString::fromLatin1(e.name));
        QVERIFY(button);
        // Each effect's button sits at e.button, is 73 x 41, and shows e.caption.
        QCOMPARE(button->geometry(), QRect(e.button, QSize(73, 41)));
        QCOMPARE(button->text(), QString::fromLatin1(e.caption));
    }
    // A close request from a window manager is refused.
    window->close();
    QVERIFY(window->isVisible());

    // Command12's frame 16 is its last crop, so both the preview and frame 16 are 169 x 135.
    f.clipboard.setImage(codedStill());
    QTest::mouseClick(window->findChild<QAbstractButton *>(QStringLiteral("Command12")),
                      Qt::LeftButton);
    QVERIFY(f.dialogs.messages.isEmpty());
    QCOMPARE(window->preview().outerSize(), QSize(169, 135));
    QCOMPARE(picture(movie::frameFilePath(f.home(), 16)).size(), QSize(169, 135));
    // A click on the preview closes the window; it keeps its preview size.
    QTest::mouseClick(&window->preview(), Qt::LeftButton, {}, QPoint(20, 20));
    // A click on the preview hides the window and clears the preview. The preview keeps 169 x 135,
    // and reopening gives the same window.
    QVERIFY(!window->isVisible());
    QVERIFY(!window->preview().hasPicture());
    f.click("cmd_mkmovie");
    QCOMPARE(f.window->zoomMovieWindow(), window);
    QCOMPARE(window->preview().outerSize(), QSize(169, 135));
}

void TestTxCompose::resizeSqueezesAndCuts()
{
    // Each frame is scaled to 164 x 128 without keeping its aspect ratio, then its top-left 160 x
    // 124 is kept: 4 columns and 4 rows are cut from the right and bottom.
    WindowFixture f;
    // Frames 1 to 15 are 320 x 240, frame 16 already 160 x 124.
    writeFrames(f.home(), 16,
                [](int n) { return n == 16 ? codedFrame(n) : codedFrame(n, QSize(320, 240)); });
    // 017.bmp must be untouched; only frames 1 to 16 are resized.
    writeBytes(movie::frameFilePath(f.home(), 17), "left alone");
    f.click("cmd_resize");
    QCOMPARE(f.dialogs.messages, QStringList{"FINISHED"});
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
    QCOMPARE(f.window->state().workBox.outer, QSize(164, 128));
    // With workBox.outer now 164 x 128, the next "process" splits the mosaic into frames of that
    // size.
    f.clipboard.setImage(makeMosaic());
    f.click("process");
    QCOMPARE(picture(movie::frameFilePath(f.home(), 1)).size(), QSize(164, 128));
}

void TestTxCompose::resizeRefusesAGarbageFrame()
{
    QTemporaryDir dir;
    writeFrames(dir.path(), 16, [](int n) { return codedFrame(n, QSize(320, 240)); });
    // A garbage 009.bmp makes resizeFrames fail with a message naming it. The frame bytes stay the
    // same, so frames 001 to 008 are not rewritten either, and the work box keeps
    // WorkBox::StartSize.
    writeBytes(movie::frameFilePath(dir.path(), 9), "garbage");
    const QByteArray before = frameBytes(dir.path());
    WorkBox work;
    const platform::Status resized = txcompose::resizeFrames(dir.path(), work);
    QVERIFY(!resized);
    QVERIFY2(resized.error().contains(QStringLiteral("009.bmp")), qPrintable(resized.error()));
    QCOMPARE(frameBytes(dir.path()), before);
    QCOMPARE(work.outer, WorkBox::StartSize);
}

void TestTxCompose::helpText()
{
    WindowFixture f;
    // The text has CRLF line ends and non-ASCII bytes. It must be shown as its Latin-1 decoding
    // with each CRLF turned into a single newline.
    const QByteArray text = "zimvel help\r\nline two, with a comma\r\n\r\nlast line \xe9t\xe9\r\n";
    writeBytes(f.path(QStringLiteral("readme.txt")), text);
    f.savePictures(2); // Picture2 shows a thumbnail
    auto *help = f.child<QPlainTextEdit>("Text4");
    auto *thumb = f.child<platform::PictureBox>("Picture2");
    const QImage thumbBefore = thumb->picture();
    QVERIFY(help->isHidden());
    // The help box starts hidden and 18 high. "info" shows it at 330 high and hides the buttons
    // and thumbnail listed below.
    QCOMPARE(help->height(), 18);

    f.click("cmd_info");
    QVERIFY(help->isVisibleTo(f.window.get()));
    QCOMPARE(help->height(), 330);
    QCOMPARE(help->toPlainText(),
             QString::fromLatin1(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    for (const char *hidden : {"replace", "cmd_mkmovie", "cmd_delete", "cmd_sstvcopy", "Picture2"})
        QVERIFY2(f.child<QWidget>(hidden)->isHidden(), hidden);

    // What is typed is never written back; "info" again reads the file afresh, once.
    QTest::keyClicks(help, "typed by the operator");
    // The typed text is dropped: readme.txt keeps its bytes, and the box shows the file's text
    // again once, not twice.
    f.click("cmd_info");
    QCOMPARE(readBytes(f.path(QStringLiteral("readme.txt"))), text);
    QCOMPARE(help->toPlainText(),
             QString::fromLatin1(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

    // A double-click puts it away; Picture2 is back with what it showed.
    QTest::mouseDClick(help->viewport(), Qt::LeftButton);
    // A double-click hides the box but leaves it 330 high, and Picture2 returns with the picture
    // it had before.
    QVERIFY(help->isHidden());
    QCOMPARE(help->height(), 330);
    QVERIFY(thumb->isVisibleTo(f.window.get()));
    QCOMPARE(thumb->picture(), thumbBefore);

    // An empty file shows an empty box.
    writeBytes(f.path(QStringLiteral("readme.txt")), QByteArray());
    // An empty readme.txt shows an empty box, with no message.
    f.click("cmd_info");
    QVERIFY(help->isVisibleTo(f.window.get()));
    QCOMPARE(help->toPlainText(), QString());
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestTxCompose::helpTextMissing()
{
    WindowFixture f;
    QFile::remove(f.path(QStringLiteral("readme.txt")));
    // A missing readme.txt gives one message holding its path in the platform's native separators.
    f.click("cmd_info");
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY2(f.dialogs.messages.first().contains(
                 QDir::toNativeSeparators(f.path(QStringLiteral("readme.txt")))),
             qPrintable(f.dialogs.messages.first()));
}

QTEST_MAIN(TestTxCompose)
#include "tst_txcompose.moc"
