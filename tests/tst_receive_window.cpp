// The receive road in the main window: "PROCESS RX PIC.", Ctrl+V, the speed list and "play"
// reach their operations, and the play box, the full-size box and the speed list show what the
// operations did.
#include "TestSupport.h"

#include "core/movie/FrameFiles.h"
#include "core/movie/Mosaic.h"
#include "core/pictures/PictureFile.h"
#include "ui/widgets/PictureBox.h"
#include "ui/widgets/StretchImageView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

using namespace testsupport;

namespace {

// Writes a run of frames 1..count, frame n in its own colour.
void writeRun(const WindowFixture &f, int count)
{
    for (int n = 1; n <= count; ++n)
        QVERIFY(platform::savePicture(makePicture(160, 124, cellColour((n - 1) % 16 + 1)),
                                      f.path(movie::frameFileName(n))));
}

} // namespace

class TestReceiveWindow : public QObject
{
    Q_OBJECT
private slots:
    void processShowsTheSplit();
    void ctrlVProcessesTheClipboard();
    void speedPickedInTheListSetsThePause();
    void playBoxShowsEachFrameDuringItsPause();
    void clickDuringAMovieWaitsForItsEnd();
    void exitActsWithinAFramesPause();
};

void TestReceiveWindow::processShowsTheSplit()
{
    WindowFixture f;
    // Refused: no speed is selected yet.
    f.click("process");
    QCOMPARE(f.dialogs.messages, QStringList{"NO PICTURE ON CLIPBOARD"});
    QCOMPARE(selectedSpeedRow(f), -1);
    f.dialogs.messages.clear();

    const QImage mosaic = makeMosaic();
    f.clipboard.setImage(mosaic);
    f.click("process");
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
    QVERIFY(samePixels(picture(f.path(movie::frameFileName(16))),
                       mosaic.copy(movie::mosaicCell(16)), QStringLiteral("rx16")));
    // The play box shows frame 16, the full-size box holds the mosaic, speed "9" is selected.
    QVERIFY(samePixels(f.child<platform::StretchImageView>("Image2")->picture(),
                       mosaic.copy(movie::mosaicCell(16)), QStringLiteral("rx-playbox")));
    QVERIFY(samePixels(f.child<platform::PictureBox>("Picture6")->picture(), mosaic,
                       QStringLiteral("rx-full")));
    QCOMPARE(selectedSpeedRow(f), 8);
    QCOMPARE(f.child<QListWidget>("List1")->selectedItems().first()->text(), QStringLiteral("9"));
}

void TestReceiveWindow::ctrlVProcessesTheClipboard()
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

void TestReceiveWindow::speedPickedInTheListSetsThePause()
{
    WindowFixture f;
    const QImage mosaic = makeMosaic();
    f.clipboard.setImage(mosaic);
    f.click("process");
    f.child<QListWidget>("List1")->setCurrentRow(2, QItemSelectionModel::ClearAndSelect);
    QCOMPARE(f.window->session().speed(), 3);
    f.click("replay");
    // Speed "3": sixteen frames, each followed by its pause looked up by the item's index.
    QCOMPARE(f.pauses, QList<qint64>(16, 4500000));
    QVERIFY(samePixels(f.child<platform::StretchImageView>("Image2")->picture(),
                       mosaic.copy(movie::mosaicCell(16)), QStringLiteral("play-box")));
}

void TestReceiveWindow::playBoxShowsEachFrameDuringItsPause()
{
    // During playback each frame is in the play box, painted, while its pause runs.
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

// With the real pauses, a click made while the movie plays (here "large") is handled once the
// movie has ended, not in the middle of it.
void TestReceiveWindow::clickDuringAMovieWaitsForItsEnd()
{
    WindowFixture f;
    f.window->setPauseFunction({});
    writeRun(f, 16);
    f.window->session().selectSpeed(10); // 50 ms a frame
    auto *playBox = f.child<platform::StretchImageView>("Image2");
    f.click("replay");
    QVERIFY(f.window->moviePlaying()); // the click returned with the movie running
    f.click("large");
    QCOMPARE(playBox->size(), QSize(160, 124));
    QTRY_VERIFY_WITH_TIMEOUT(!f.window->moviePlaying(), 10000);
    QCOMPARE(playBox->size(), QSize(240, 180));
    QVERIFY(samePixels(playBox->picture(), picture(f.path(movie::frameFileName(16))),
                       QStringLiteral("held-click")));
}

// "exit" during a movie at speed "1" (0.65 s a frame): the program is told to end at once and
// the movie stops; no click made meanwhile runs after it.
void TestReceiveWindow::exitActsWithinAFramesPause()
{
    WindowFixture f;
    f.window->setPauseFunction({});
    writeRun(f, 16);
    f.window->session().selectSpeed(1);
    QSignalSpy exit(f.window.get(), &MainWindow::exitRequested);
    f.click("replay");
    QTest::qWait(100);
    f.click("large"); // held back by the movie
    QElapsedTimer clock;
    clock.start();
    f.click("exit");
    QCOMPARE(exit.size(), 1);
    QVERIFY(clock.elapsed() < 1000);
    QVERIFY(!f.window->moviePlaying());
    QTest::qWait(800);
    QCOMPARE(f.child<QWidget>("Image2")->size(), QSize(160, 124));
}

QTEST_MAIN(TestReceiveWindow)
#include "tst_receive_window.moc"
