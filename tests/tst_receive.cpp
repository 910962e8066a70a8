// The receive road: RX processing of the clipboard picture, then playback of the frame run.
#include "CoreSupport.h"

#include "core/movie/FrameFiles.h"
#include "core/movie/Mosaic.h"
#include "core/movie/Playback.h"
#include "core/movie/RxProcess.h"
#include "core/pictures/PictureFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace testsupport;

namespace {

QImage frame(const SessionFixture &f, int n)
{
    return testsupport::picture(f.path(movie::frameFileName(n)));
}

// Writes a run of frames 1..count, frame n in its own colour.
void writeRun(const SessionFixture &f, int count)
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
    void processRefusesNonPictures_data();
    void processRefusesNonPictures();
    void processRefusesWrongSize();
    void processSplitsMosaic();
    void processPictureFile_data();
    void processPictureFile();
    void pauseTable_data();
    void pauseTable();
    void playAfterProcess();
    void playWithoutSpeedHasNoPause();
    void playRunsMultiPartLength();
    void playWithoutRunIsSilent();
    void playStopsAtUnreadableFrame();
    void playerReturnsToTheEventLoopEachFrame();
    void playerStopsWithinAPause();
    void playShowsEachFrameDuringItsPause();
    void arrivedPictureGoneIsNoMessage();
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
    SessionFixture f;
    if (text)
        f.clipboard.setText(QStringLiteral("CQ CQ de DL0XX"));
    QVERIFY(!movie::processRx(*f.session));
    QCOMPARE(f.dialogs.messages, QStringList{"NO PICTURE ON CLIPBOARD"});
    QVERIFY(!QFile::exists(f.path(QStringLiteral("0001.bmp"))));
    QVERIFY(!QFile::exists(f.path(QStringLiteral("001.bmp"))));
    QCOMPARE(f.session->speed(), 0);
}

void TestReceive::processRefusesWrongSize()
{
    SessionFixture f;
    writeRun(f, 16);
    const QByteArray oldFrame = readBytes(f.path(QStringLiteral("016.bmp")));
    const QImage small = makePicture(320, 256, Qt::yellow);
    f.clipboard.setImage(small);
    QVERIFY(!movie::processRx(*f.session));
    QCOMPARE(f.dialogs.messages, QStringList{"WRONG SIZE PICTURE 320 X 256 SHOULD BE 640 X 496"});
    QCOMPARE(readBytes(f.path(QStringLiteral("016.bmp"))), oldFrame);
    QVERIFY(samePixels(testsupport::picture(f.path(QStringLiteral("0001.bmp"))), small,
                       QStringLiteral("probe-file")));
    // Speed "9" is selected all the same.
    QCOMPARE(f.session->speed(), 9);
}

void TestReceive::processSplitsMosaic()
{
    SessionFixture f;
    const QImage mosaic = makeMosaic();
    f.clipboard.setImage(mosaic);
    const int setsBefore = f.clipboard.setCount();
    QVERIFY(movie::processRx(*f.session));
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
    for (int k = 1; k <= 16; ++k)
        QVERIFY(samePixels(frame(f, k), mosaic.copy(movie::mosaicCell(k)),
                           QStringLiteral("rx%1").arg(k)));
    QCOMPARE(f.session->speed(), 9);
    // The play box shows frame 16, the full-size box holds the mosaic, and the clipboard is
    // as it was.
    QVERIFY(samePixels(f.session->shownFrame(), mosaic.copy(movie::mosaicCell(16)),
                       QStringLiteral("rx-playbox")));
    QVERIFY(samePixels(f.session->fullPicture(), mosaic, QStringLiteral("rx-full")));
    QCOMPARE(f.clipboard.setCount(), setsBefore);
    QCOMPARE(f.clipboard.image(), mosaic);
}

void TestReceive::processPictureFile_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("message");
    QTest::newRow("a movie picture") << QSize(640, 496) << QString();
    QTest::newRow("640x480") << QSize(640, 480)
                             << "WRONG SIZE PICTURE 640 X 480 SHOULD BE 640 X 496";
}

// A picture file opened from the play box's menu, dropped on it or arriving in a followed
// receive folder: taken as "load for play" takes one.
void TestReceive::processPictureFile()
{
    QFETCH(QSize, size);
    QFETCH(QString, message);
    SessionFixture f;
    const QImage mosaic = size == QSize(640, 496) ? makeMosaic(2) : makePicture(640, 480);
    const QString file = f.path(QStringLiteral("PD120_20261212_214501.png"));
    QVERIFY(mosaic.save(file, "PNG"));
    QCOMPARE(movie::processPictureFile(*f.session, file), message.isEmpty());
    if (message.isEmpty()) {
        QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
        for (int k = 1; k <= 16; ++k)
            QVERIFY(samePixels(frame(f, k), mosaic.copy(movie::mosaicCell(k)),
                               QStringLiteral("file%1").arg(k)));
        QVERIFY(QFile::exists(file)); // opened, not moved
    } else {
        QCOMPARE(f.dialogs.messages, QStringList{message});
        QVERIFY(!QFile::exists(f.path(QStringLiteral("002.bmp"))));
    }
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
    SessionFixture f;
    const QImage mosaic = makeMosaic();
    f.clipboard.setImage(mosaic);
    QVERIFY(movie::processRx(*f.session));
    f.session->selectSpeed(3);
    movie::play(*f.session);
    // Speed "3": sixteen frames, each followed by its pause looked up by the item's index.
    QCOMPARE(f.pauses, QList<qint64>(16, 4500000));
    // The clipboard now holds the last frame, and so does the play box.
    QVERIFY(samePixels(f.clipboard.image(), mosaic.copy(movie::mosaicCell(16)),
                       QStringLiteral("play-clip")));
    QVERIFY(samePixels(f.session->shownFrame(), mosaic.copy(movie::mosaicCell(16)),
                       QStringLiteral("play-box")));
}

void TestReceive::playWithoutSpeedHasNoPause()
{
    // Frames left by an earlier run of the program play at once after start-up: no speed chosen.
    SessionFixture f;
    writeRun(f, 16);
    movie::play(*f.session);
    QCOMPARE(f.pauses, QList<qint64>(16, 0));
}

void TestReceive::playRunsMultiPartLength()
{
    SessionFixture f;
    writeRun(f, 48);
    f.state().multi = MultiRun{3, 1, {}};
    movie::play(*f.session);
    QCOMPARE(f.pauses.size(), 48);
    QVERIFY(samePixels(f.clipboard.image(), frame(f, 48), QStringLiteral("multi-last")));
    // Back to normal play: 16 frames, even with 48 on disk.
    f.state().multi.reset();
    f.pauses.clear();
    movie::play(*f.session);
    QCOMPARE(f.pauses.size(), 16);
}

void TestReceive::playWithoutRunIsSilent()
{
    SessionFixture f;
    movie::play(*f.session);
    QVERIFY(f.dialogs.messages.isEmpty());
    QVERIFY(f.pauses.isEmpty());
    QCOMPARE(QFileInfo(f.path(QStringLiteral("001.bmp"))).size(), 0);
    QVERIFY(f.clipboard.image().isNull());
}

void TestReceive::playStopsAtUnreadableFrame()
{
    SessionFixture f;
    writeRun(f, 16);
    writeBytes(f.path(QStringLiteral("005.bmp")), "garbage");
    movie::play(*f.session);
    QCOMPARE(f.pauses.size(), 4);
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY2(f.dialogs.messages.first().contains(QStringLiteral("005.bmp")),
             qPrintable(f.dialogs.messages.first()));
    // A multi-part run asking for frames that are not there stops at the first missing one.
    writeRun(f, 16);
    f.state().multi = MultiRun{2, 1, {}};
    f.dialogs.messages.clear();
    f.pauses.clear();
    movie::play(*f.session);
    QCOMPARE(f.pauses.size(), 16);
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY(f.dialogs.messages.first().contains(QStringLiteral("017.bmp")));
}

// The window's player with the real pauses: start() shows frame 1 and returns; each later
// frame comes from the event loop after its pause, so other events (a repaint, the program's
// quit) are handled between frames.
void TestReceive::playerReturnsToTheEventLoopEachFrame()
{
    SessionFixture f;
    f.session->setPause({});
    writeRun(f, 16);
    f.session->selectSpeed(11); // 30 ms a frame
    movie::MoviePlayer player(*f.session);
    QSignalSpy finished(&player, &movie::MoviePlayer::finished);
    int eventsBetweenFrames = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++eventsBetweenFrames; });
    ticker.start(5);
    QElapsedTimer clock;
    clock.start();
    player.start();
    QVERIFY(player.isPlaying());
    QVERIFY(samePixels(f.session->shownFrame(), frame(f, 1), QStringLiteral("player-first")));
    QVERIFY(finished.wait(10000));
    QVERIFY(clock.elapsed() >= 16 * 29); // each of the 16 pauses waited
    QVERIFY(eventsBetweenFrames >= 16);
    QVERIFY(!player.isPlaying());
    QVERIFY(samePixels(f.clipboard.image(), frame(f, 16), QStringLiteral("player-last")));
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestReceive::playerStopsWithinAPause()
{
    SessionFixture f;
    f.session->setPause({});
    writeRun(f, 16);
    f.session->selectSpeed(1); // 0.65 s a frame
    movie::MoviePlayer player(*f.session);
    QSignalSpy finished(&player, &movie::MoviePlayer::finished);
    player.start();
    QTest::qWait(100);
    player.stop();
    QVERIFY(!player.isPlaying());
    QTest::qWait(800); // past the pause: no frame follows
    QVERIFY(samePixels(f.session->shownFrame(), frame(f, 1), QStringLiteral("player-stopped")));
    QCOMPARE(finished.size(), 0);
}

void TestReceive::playShowsEachFrameDuringItsPause()
{
    // Each frame is shown, and on the clipboard, before its pause starts.
    SessionFixture f;
    writeRun(f, 16);
    int n = 0;
    bool shownInTurn = true;
    f.session->setPause([&](qint64) {
        ++n;
        shownInTurn = shownInTurn && f.session->shownFrame().pixel(80, 62) == cellColour(n).rgb() &&
                      f.clipboard.image().pixel(80, 62) == cellColour(n).rgb();
    });
    movie::play(*f.session);
    QCOMPARE(n, 16);
    QVERIFY(shownInTurn);
}

// A picture from a followed folder removed before it is read: no message box, for the
// receiver to count; the same file opened by the operator is a message naming it.
void TestReceive::arrivedPictureGoneIsNoMessage()
{
    SessionFixture f;
    const QString gone = f.path(QStringLiteral("PD120_gone.png"));
    QCOMPARE(movie::processArrivedPicture(*f.session, gone), movie::Arrival::Gone);
    QVERIFY(f.dialogs.messages.isEmpty());
    QVERIFY(!movie::processPictureFile(*f.session, gone));
    QCOMPARE(f.dialogs.messages.size(), 1);

    writeBytes(f.path(QStringLiteral("notes.png")), "73");
    QCOMPARE(movie::processArrivedPicture(*f.session, f.path(QStringLiteral("notes.png"))),
             movie::Arrival::Refused);
    QCOMPARE(f.dialogs.messages.size(), 2);
    QVERIFY(makeMosaic(2).save(f.path(QStringLiteral("mosaic.png")), "PNG"));
    QCOMPARE(movie::processArrivedPicture(*f.session, f.path(QStringLiteral("mosaic.png"))),
             movie::Arrival::Cut);
    QCOMPARE(f.dialogs.messages.size(), 2);
}

QTEST_MAIN(TestReceive)
#include "tst_receive.moc"
