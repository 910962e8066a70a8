// The receive road: RX processing of the clipboard picture, then playback of the frame run.
#include "TestSupport.h"

#include "core/movie/FrameFiles.h"
#include "core/movie/Mosaic.h"
#include "core/movie/Playback.h"
#include "ui/widgets/PictureBox.h"
#include "core/pictures/PictureFile.h"
#include "ui/widgets/StretchImageView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTest>
#include <QTimer>

using namespace testsupport;

namespace {

int selectedSpeed(const WindowFixture &f)
{
    return selectedSpeedRow(f);
}

QImage frame(const WindowFixture &f, int n)
{
    return testsupport::picture(f.path(movie::frameFileName(n)));
}

// Writes a run of frames 1..count, frame n in its own colour.
void writeRun(const WindowFixture &f, int count)
{
    for (int n = 1; n <= count; ++n)
        QVERIFY(platform::savePicture(makePicture(160, 124, cellColour((n - 1) % 16 + 1)),
                                      f.path(movie::frameFileName(n))));
}

} // namespace

class TestReceive : public QObject
{
    Q_OBJECT
private slots:
    void ctrlVProcessesTheClipboard();
    void processRefusesNonPictures_data();
    void processRefusesNonPictures();
    void processRefusesWrongSize();
    void processSplitsMosaic();
    void pauseTable_data();
    void pauseTable();
    void playAfterProcess();
    void playWithoutSpeedHasNoPause();
    void playRunsMultiPartLength();
    void playWithoutRunIsSilent();
    void playStopsAtUnreadableFrame();
    void pauseWaitsAndKeepsRepainting();
};

void TestReceive::processRefusesNonPictures_data()
{
    QTest::addColumn<bool>("text");
    QTest::newRow("empty clipboard") << false;
    QTest::newRow("text on the clipboard") << true;
}

void TestReceive::processRefusesNonPictures()
{
    QFETCH(bool, text);
    WindowFixture f;
    if (text)
        f.clipboard.setText(QStringLiteral("CQ CQ de DL0XX"));
    f.click("process");
    QCOMPARE(f.dialogs.messages, QStringList{"NO PICTURE ON CLIPBOARD"});
    QVERIFY(!QFile::exists(f.path(QStringLiteral("0001.bmp"))));
    QVERIFY(!QFile::exists(f.path(QStringLiteral("001.bmp"))));
    QCOMPARE(selectedSpeed(f), -1);
}

void TestReceive::processRefusesWrongSize()
{
    WindowFixture f;
    writeRun(f, 16);
    const QByteArray oldFrame = readBytes(f.path(QStringLiteral("016.bmp")));
    const QImage small = makePicture(320, 256, Qt::yellow);
    f.clipboard.setImage(small);
    f.click("process");
    QCOMPARE(f.dialogs.messages, QStringList{"WRONG SIZE PICTURE 320 X 256 SHOULD BE 640 X 496"});
    QCOMPARE(readBytes(f.path(QStringLiteral("016.bmp"))), oldFrame);
    QVERIFY(samePixels(testsupport::picture(f.path(QStringLiteral("0001.bmp"))), small,
                       QStringLiteral("probe-file")));
    QCOMPARE(selectedSpeed(f), 8);
    QCOMPARE(f.child<QListWidget>("List1")->selectedItems().first()->text(), QStringLiteral("9"));
}

void TestReceive::processSplitsMosaic()
{
    WindowFixture f;
    const QImage mosaic = makeMosaic();
    f.clipboard.setImage(mosaic);
    const int setsBefore = f.clipboard.setCount();
    f.click("process");
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
    for (int k = 1; k <= 16; ++k)
        QVERIFY(samePixels(frame(f, k), mosaic.copy(movie::mosaicCell(k)),
                           QStringLiteral("rx%1").arg(k)));
    QCOMPARE(selectedSpeed(f), 8);
    // The play box shows frame 16, the full-size box holds the mosaic, and the clipboard is
    // as it was.
    QVERIFY(samePixels(f.child<platform::StretchImageView>("Image2")->picture(),
                       mosaic.copy(movie::mosaicCell(16)), QStringLiteral("rx-playbox")));
    QVERIFY(samePixels(f.child<platform::PictureBox>("Picture6")->picture(), mosaic,
                       QStringLiteral("rx-full")));
    QCOMPARE(f.clipboard.setCount(), setsBefore);
    QCOMPARE(f.clipboard.image(), mosaic);
}

void TestReceive::ctrlVProcessesTheClipboard()
{
    WindowFixture f;
    f.clipboard.setImage(makeMosaic());
    f.window->show();
    QApplication::setActiveWindow(f.window.get());
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    QTest::keyClick(f.window.get(), Qt::Key_V, Qt::ControlModifier);
    QVERIFY(f.dialogs.messages.isEmpty());
    for (int k = 1; k <= 16; ++k)
        QVERIFY(samePixels(picture(f.path(movie::frameFileName(k))),
                           makeMosaic().copy(movie::mosaicCell(k)), QStringLiteral("ctrl-v")));
}

void TestReceive::pauseTable_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<qint64>("pause");
    const qint64 table[] = {6500000, 5000000, 4500000, 3000000, 2500000, 2000000, 1500000,
                            1000000, 750000,  500000,  300000,  150000,  100000,  75000,
                            50000,   25000,   15000,   10000,   5000,    3000};
    QTest::newRow("none selected") << -1 << qint64(0);
    for (int i = 0; i < 20; ++i)
        QTest::addRow("speed %d", i + 1) << i << table[i];
}

void TestReceive::pauseTable()
{
    QFETCH(int, index);
    QFETCH(qint64, pause);
    QCOMPARE(movie::pauseCount(index), pause);
}

void TestReceive::playAfterProcess()
{
    WindowFixture f;
    const QImage mosaic = makeMosaic();
    f.clipboard.setImage(mosaic);
    f.click("process");
    f.child<QListWidget>("List1")->setCurrentRow(2, QItemSelectionModel::ClearAndSelect);
    f.click("replay");
    // Speed "3": sixteen frames, each followed by its pause looked up by the item's index.
    QCOMPARE(f.pauses, QList<qint64>(16, 4500000));
    // The clipboard now holds the last frame, and so does the play box.
    QVERIFY(samePixels(f.clipboard.image(), mosaic.copy(movie::mosaicCell(16)),
                       QStringLiteral("play-clip")));
    QVERIFY(samePixels(f.child<platform::StretchImageView>("Image2")->picture(),
                       mosaic.copy(movie::mosaicCell(16)), QStringLiteral("play-box")));
}

void TestReceive::playWithoutSpeedHasNoPause()
{
    // Frames left by an earlier run of the program play at once after start-up: no speed chosen.
    WindowFixture f;
    writeRun(f, 16);
    f.click("replay");
    QCOMPARE(f.pauses, QList<qint64>(16, 0));
}

void TestReceive::playRunsMultiPartLength()
{
    WindowFixture f;
    writeRun(f, 48);
    f.window->state().multi = MultiRun{3, 1, {}};
    f.click("replay");
    QCOMPARE(f.pauses.size(), 48);
    QVERIFY(samePixels(f.clipboard.image(), frame(f, 48), QStringLiteral("multi-last")));
    // Back to normal play: 16 frames, even with 48 on disk.
    f.window->state().multi.reset();
    f.pauses.clear();
    f.click("replay");
    QCOMPARE(f.pauses.size(), 16);
}

void TestReceive::playWithoutRunIsSilent()
{
    WindowFixture f;
    f.click("replay");
    QVERIFY(f.dialogs.messages.isEmpty());
    QVERIFY(f.pauses.isEmpty());
    QCOMPARE(QFileInfo(f.path(QStringLiteral("001.bmp"))).size(), 0);
    QVERIFY(f.clipboard.image().isNull());
}

void TestReceive::playStopsAtUnreadableFrame()
{
    WindowFixture f;
    writeRun(f, 16);
    writeBytes(f.path(QStringLiteral("005.bmp")), "garbage");
    f.click("replay");
    QCOMPARE(f.pauses.size(), 4);
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY2(f.dialogs.messages.first().contains(QStringLiteral("005.bmp")),
             qPrintable(f.dialogs.messages.first()));
    // A multi-part run asking for frames that are not there stops at the first missing one.
    writeRun(f, 16);
    f.window->state().multi = MultiRun{2, 1, {}};
    f.dialogs.messages.clear();
    f.pauses.clear();
    f.click("replay");
    QCOMPARE(f.pauses.size(), 16);
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY(f.dialogs.messages.first().contains(QStringLiteral("017.bmp")));
}

void TestReceive::pauseWaitsAndKeepsRepainting()
{
    // The real wait: at least as long as asked, and the event loop keeps running meanwhile, so
    // the window repaints (a timer event stands in for a paint here).
    bool eventHandled = false;
    QTimer::singleShot(0, [&] { eventHandled = true; });
    QElapsedTimer clock;
    clock.start();
    movie::waitPauseSteps(300000); // 30 ms
    QVERIFY(clock.elapsed() >= 29);
    QVERIFY(eventHandled);

    // During playback each frame is in the play box while its pause runs.
    WindowFixture f;
    f.window->show();
    writeRun(f, 16);
    auto *playBox = f.child<platform::StretchImageView>("Image2");
    int n = 0;
    bool shownInTurn = true;
    f.window->setPauseFunction([&](qint64) {
        ++n;
        const QImage shown = playBox->grab().toImage();
        shownInTurn = shownInTurn && shown.pixel(80, 62) == cellColour(n).rgb();
    });
    f.click("replay");
    QCOMPARE(n, 16);
    QVERIFY(shownInTurn);
}

QTEST_MAIN(TestReceive)
#include "tst_receive.moc"
