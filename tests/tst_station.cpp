// The station features of the main window: the play box's right-click menu (open a picture,
// follow a receive folder, receive SSTV from the sound card, decode a recording, export the movie
// as GIF) and pictures dropped onto the window. The sound input is a fake fed a rendered
// transmission; the station settings live in a folder of the test's own.
#include "TestSupport.h"

#include "core/movie/FrameFiles.h"
#include "core/movie/Mosaic.h"
#include "core/sstv/StationSettings.h"
#include "core/station/DemoMovie.h"
#include "core/station/ReceivedPictures.h"
#include "ui/main/StationMenu.h"
#include "ui/widgets/LevelMeter.h"
#include "ui/widgets/StretchImageView.h"
#include "ui/widgets/WindowPlace.h"
#include "ui/windows/ReceiveWindow.h"
#include "ui/windows/Waterfall.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <cmath>

using namespace testsupport;

namespace {

bool framesAreMosaic(const WindowFixture &f, const QImage &mosaic)
{
    for (int k = 1; k <= 16; ++k) {
        if (picture(f.path(movie::frameFileName(k))) != mosaic.copy(movie::mosaicCell(k)))
            return false;
    }
    return true;
}

// The window's session listens to fake inputs; the last one opened is kept in input.
void useFakeInputs(WindowFixture &f, FakeInput *&input, QStringList &opened)
{
    sstv::StationServices &services = f.window->session().station();
    services.inputs = [] {
        return std::vector<sstv::InputDevice>{{QStringLiteral("card-1"), QStringLiteral("Card 1")},
                                              {QStringLiteral("card-2"), QStringLiteral("Card 2")}};
    };
    services.openInput =
        [&input,
         &opened](const QString &id) -> platform::Result<std::unique_ptr<sstv::SoundInput>> {
        opened << id;
        auto made = std::make_unique<FakeInput>(8000);
        input = made.get();
        return std::unique_ptr<sstv::SoundInput>(std::move(made));
    };
}

QStringList receivedFiles(const WindowFixture &f)
{
    return QDir(station::receivedFolder(f.home()))
        .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A 16-bit mono WAV file of the samples.
QByteArray wavOf(const std::vector<qint16> &samples, int rate)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    const auto data = quint32(samples.size() * 2);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + data);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2)
        << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << data;
    for (qint16 v : samples)
        out << v;
    return bytes;
}

void dropOnto(QWidget *window, QPoint at, QMimeData *data)
{
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
}

} // namespace

class TestStation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
        QCoreApplication::setOrganizationName(QStringLiteral("zimvel"));
        QCoreApplication::setApplicationName(QStringLiteral("zimvel"));
    }
    void init() { QSettings().clear(); }
    void menuOfThePlayBox();
    void menuOpensFromTheKeyboard_data();
    void menuOpensFromTheKeyboard();
    void emptyPlayBoxSaysWhereMoviesComeFrom();
    void openPicture();
    void followReceiveFolder();
    void followingTheProgramFolderRefused();
    void floodAndVanishedPicturesCountedInTheTitle();
    void exportGif();
    void dropFilesOntoThePlayBox();
    void dropPictureData();
    void dropOntoTheStrip();
    void receivingRememberedAcrossStarts();
    void stationRestoredAcrossStarts();
    void receivedPictureStoredAndSplit();
    void receivedPictureCutWhenItCannotBeStored();
    void receiveWindowShowsTheListening();
    void receiveWindowFollowsAPictureAndStopsIt();
    void newPictureMakesTheResultTheLast();
    void receiveWindowShownAgainFromTheMenu();
    void receiveRangeChosenAndKept();
    void receiveWindowBesideTheMainWindow_data();
    void receiveWindowBesideTheMainWindow();
    void waterfallShowsWhereTheToneIs_data();
    void waterfallShowsWhereTheToneIs();
    void levelMeterRedZone_data();
    void levelMeterRedZone();
    void inputLostIsTakenAgain();
    void decodeRecording_data();
    void decodeRecording();
    void titleNamesIncompleteFrames();
    void titleNamesOtherSizesAndUnreceivedFrames();
    void demoMoviePlaysKeptAndDecoded();

private:
    QTemporaryDir m_config;
};

void TestStation::menuOfThePlayBox()
{
    WindowFixture f;
    const QList<QAction *> actions = f.child<QWidget>("Image2")->actions();
    QStringList texts;
    for (const QAction *action : actions)
        texts << action->text();
    QCOMPARE(texts, (QStringList{QStringLiteral("Open picture\u2026"),
                                 QStringLiteral("Follow receive folder\u2026"),
                                 QStringLiteral("Receive SSTV from sound card"),
                                 QStringLiteral("Show receive window"),
                                 QStringLiteral("Decode SSTV recording\u2026"),
                                 QStringLiteral("Export movie as GIF\u2026"),
                                 QStringLiteral("Save received picture to folder"),
                                 QStringLiteral("Try a demo movie")}));
    QVERIFY(f.window->station().receiveAction()->isCheckable());
    QVERIFY(!f.window->station().receiveAction()->isChecked());
    // The box says that it has a menu.
    QVERIFY(f.child<QWidget>("Image2")->toolTip().contains(QLatin1String("right-click")));

    // Items with a shortcut show it in the menu, and the shortcut works in the main window.
    StationMenu &station = f.window->station();
    QCOMPARE(station.openAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    QCOMPARE(station.exportAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    QCOMPARE(station.receiveAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    QCOMPARE(station.decodeAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    for (const QAction *action : {station.openAction(), station.receiveAction(),
                                  station.decodeAction(), station.exportAction()})
        QVERIFY(action->isShortcutVisibleInContextMenu());
    f.window->show();
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    QTest::keyClick(f.window.get(), Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(f.window.get(), Qt::Key_E, Qt::ControlModifier);
    QTest::keyClick(f.window.get(), Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(f.dialogs.questions.size(), 3);
    QVERIFY(f.dialogs.questions[0].startsWith(QLatin1String("Open picture|")));
    QVERIFY(f.dialogs.questions[1].startsWith(QLatin1String("Export movie as GIF|")));
    QVERIFY(f.dialogs.questions[2].startsWith(QLatin1String("Decode SSTV recording|")));
}

void TestStation::menuOpensFromTheKeyboard_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("Shift+F10") << QKeySequence(Qt::SHIFT | Qt::Key_F10);
    QTest::newRow("Menu") << QKeySequence(Qt::Key_Menu);
}

// The play box's menu, found without a mouse: the key opens it over the play box, with the
// play box's own items.
void TestStation::menuOpensFromTheKeyboard()
{
    QFETCH(QKeySequence, keys);
    WindowFixture f;
    f.window->show();
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    QTest::keySequence(f.window.get(), keys);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    auto *playBox = f.child<QWidget>("Image2");
    QCOMPARE(menu->actions(), playBox->actions());
    QVERIFY(menu->geometry().contains(playBox->mapToGlobal(playBox->rect().center())));
    menu->close();
}

void TestStation::emptyPlayBoxSaysWhereMoviesComeFrom()
{
    WindowFixture f;
    auto *playBox = f.child<platform::StretchImageView>("Image2");
    QVERIFY(!playBox->emptyHint().isEmpty());
    // Before the first picture the box is not blank: a frame and the hint are drawn.
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    const QImage empty = playBox->grab().toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < empty.height(); ++y)
        for (int x = 0; x < empty.width(); ++x)
            colours.insert(empty.pixel(x, y));
    QVERIFY(colours.size() > 1);
    // Once a picture is there, the picture is all it shows.
    f.clipboard.setImage(makeMosaic());
    f.click("process");
    QVERIFY(
        samePixels(playBox->grab().toImage().convertToFormat(QImage::Format_RGB32),
                   makeMosaic().copy(movie::mosaicCell(16)).convertToFormat(QImage::Format_RGB32),
                   QStringLiteral("playbox-shown")));
}

void TestStation::openPicture()
{
    WindowFixture f;
    const QImage mosaic = makeMosaic(2);
    const QString file = f.path(QStringLiteral("PD120_20261212_214501.png"));
    QVERIFY(mosaic.save(file, "PNG"));
    f.dialogs.fileAnswers = {file};
    f.window->station().openAction()->trigger();
    QCOMPARE(f.dialogs.questions.size(), 1);
    QVERIFY(f.dialogs.questions.first().startsWith(QStringLiteral("Open picture|")));
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
    QVERIFY(framesAreMosaic(f, mosaic));
    QVERIFY(QFile::exists(file)); // opened, not moved
    // Cancelled: nothing happens.
    writeBytes(f.path(QStringLiteral("001.bmp")), "untouched");
    f.window->station().openAction()->trigger();
    QVERIFY(f.dialogs.messages.isEmpty());
    QCOMPARE(readBytes(f.path(QStringLiteral("001.bmp"))), QByteArray("untouched"));
}

void TestStation::followReceiveFolder()
{
    WindowFixture f;
    StationMenu &station = f.window->station();
    station.watch().setSettleTime(50);
    const QTemporaryDir outside; // the program folder itself may not be followed
    const QString folder = outside.filePath(QStringLiteral("rx_sstv"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(makePicture(640, 496).save(folder + QStringLiteral("/old.png"), "PNG"));

    f.dialogs.fileAnswers = {folder};
    station.followAction()->trigger();
    QVERIFY(station.followAction()->isChecked());
    QCOMPARE(f.window->windowTitle(),
             QStringLiteral("ZIMVEL MOVIE - following ") + QDir::toNativeSeparators(folder));

    // A new movie picture is processed and played by itself; a picture already there is not.
    const QImage mosaic = makeMosaic(5);
    QVERIFY(mosaic.save(folder + QStringLiteral("/PD120_new.png"), "PNG"));
    QTRY_VERIFY_WITH_TIMEOUT(f.pauses.size() == 16, 10000);
    QVERIFY(framesAreMosaic(f, mosaic));
    QVERIFY(f.dialogs.messages.isEmpty());

    // The same item stops it; the title is the plain one again.
    station.followAction()->trigger();
    QVERIFY(!station.followAction()->isChecked());
    QCOMPARE(f.window->windowTitle(), QStringLiteral("ZIMVEL MOVIE"));
    QVERIFY(makeMosaic(6).save(folder + QStringLiteral("/later.png"), "PNG"));
    QTest::qWait(400);
    QCOMPARE(f.pauses.size(), 16);
}

void TestStation::followingTheProgramFolderRefused()
{
    WindowFixture f;
    StationMenu &station = f.window->station();
    // The folder with "/." as a folder chooser may give it; a receive folder inside it likewise.
    QVERIFY(QDir().mkpath(f.path(QStringLiteral("rx_sstv"))));
    f.dialogs.fileAnswers = {f.home() + QStringLiteral("/."), f.path(QStringLiteral("rx_sstv"))};
    station.followAction()->trigger();
    station.followAction()->trigger();
    QCOMPARE(f.dialogs.messages.size(), 2);
    QVERIFY(!station.watch().isFollowing());
    QVERIFY(!station.followAction()->isChecked());
    QCOMPARE(f.window->windowTitle(), QStringLiteral("ZIMVEL MOVIE"));
}

// A flood of 150 pictures lands while a movie plays, and then the files are removed before
// they are taken: no message box, one line in the title counting both.
void TestStation::floodAndVanishedPicturesCountedInTheTitle()
{
    WindowFixture f;
    StationMenu &station = f.window->station();
    station.watch().setSettleTime(50);
    const QTemporaryDir outside;
    const QString folder = outside.filePath(QStringLiteral("rx_sstv"));
    QVERIFY(QDir().mkpath(folder));
    f.dialogs.fileAnswers = {folder};
    station.followAction()->trigger();
    const QString following =
        QStringLiteral("ZIMVEL MOVIE - following ") + QDir::toNativeSeparators(folder);

    station.watch().setHeld(true); // as while a movie plays
    QByteArray png;
    {
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(makeMosaic(4).save(&buffer, "PNG"));
    }
    for (int n = 1; n <= 150; ++n)
        writeBytes(folder + QStringLiteral("/PD120_%1.png").arg(n, 3, 10, QLatin1Char('0')), png);
    QTRY_COMPARE_WITH_TIMEOUT(station.watch().passedOver(), 149, 20000);
    QCOMPARE(f.window->windowTitle(),
             following + QStringLiteral(" - 149 older pictures passed over"));

    QVERIFY(QDir(folder).removeRecursively());
    station.watch().setHeld(false);
    QTRY_COMPARE_WITH_TIMEOUT(station.watch().vanished(), 1, 5000);
    QCOMPARE(f.window->windowTitle(),
             following + QStringLiteral(" - 149 older pictures passed over - 1 "
                                        "picture gone before it was read"));
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
    QVERIFY(f.pauses.isEmpty());
}

void TestStation::exportGif()
{
    WindowFixture f;
    f.clipboard.setImage(makeMosaic(3));
    f.click("process");
    const QString target = f.path(QStringLiteral("movie.gif"));
    f.dialogs.fileAnswers = {target};
    f.window->station().exportAction()->trigger();
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
    QImageReader reader(target);
    QCOMPARE(reader.format(), QByteArray("gif"));
    QCOMPARE(reader.imageCount(), 16);

    // A damaged frame: a message naming it, and no file.
    writeBytes(f.path(QStringLiteral("007.bmp")), "damaged");
    const QString second = f.path(QStringLiteral("second.gif"));
    f.dialogs.fileAnswers = {second};
    f.window->station().exportAction()->trigger();
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY2(f.dialogs.messages.first().contains(QStringLiteral("007.bmp")),
             qPrintable(f.dialogs.messages.first()));
    QVERIFY(!QFile::exists(second));
}

void TestStation::dropFilesOntoThePlayBox()
{
    WindowFixture f;
    const QImage first = makeMosaic(7);
    const QImage second = makeMosaic(8);
    QVERIFY(first.save(f.path(QStringLiteral("a.png")), "PNG"));
    QVERIFY(second.save(f.path(QStringLiteral("b.png")), "PNG"));
    writeBytes(f.path(QStringLiteral("notes.txt")), "73 de zimvel");
    const QPoint playBox = f.child<QWidget>("Image2")->geometry().center();

    // Several files: each in turn, in the order given; the last one's frames stay.
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(f.path(QStringLiteral("a.png"))),
                   QUrl::fromLocalFile(f.path(QStringLiteral("b.png")))});
    dropOnto(f.window.get(), playBox, data);
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
    QVERIFY(framesAreMosaic(f, second));
    delete data;

    // Something that is not a picture: a message naming it, frames as they were.
    data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(f.path(QStringLiteral("notes.txt")))});
    dropOnto(f.window.get(), playBox, data);
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY2(f.dialogs.messages.first().contains(QStringLiteral("notes.txt")),
             qPrintable(f.dialogs.messages.first()));
    QVERIFY(framesAreMosaic(f, second));
    delete data;

    // Dropped beside the play box: nothing happens.
    data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(f.path(QStringLiteral("a.png")))});
    dropOnto(f.window.get(), QPoint(300, 160), data);
    QVERIFY(framesAreMosaic(f, second));
    delete data;
}

void TestStation::dropPictureData()
{
    WindowFixture f;
    const QImage mosaic = makeMosaic(9);
    auto *data = new QMimeData;
    data->setImageData(mosaic);
    dropOnto(f.window.get(), f.child<QWidget>("Image2")->geometry().center(), data);
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
    QVERIFY(framesAreMosaic(f, mosaic));
    delete data;
}

void TestStation::dropOntoTheStrip()
{
    WindowFixture f;
    const QImage first = makeMosaic(3);
    QVERIFY(first.save(f.path(QStringLiteral("a.jpg")), "JPEG", 95));
    QVERIFY(makeMosaic(4).save(f.path(QStringLiteral("b.png")), "PNG"));
    QVERIFY(makePicture(320, 256).save(f.path(QStringLiteral("small.png")), "PNG"));
    const QPoint strip = f.child<QWidget>("Picture2")->geometry().center();

    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(f.path(QStringLiteral("a.jpg"))),
                   QUrl::fromLocalFile(f.path(QStringLiteral("b.png"))),
                   QUrl::fromLocalFile(f.path(QStringLiteral("small.png")))});
    dropOnto(f.window.get(), strip, data);
    delete data;
    // Two pictures stored in the order given, the wrong size refused with its size; the strip
    // shows the new picture.
    QCOMPARE(f.dialogs.messages, QStringList{"WRONG SIZE PICTURE 320 X 256 SHOULD BE 640 X 496"});
    QCOMPARE(f.window->state().index.count(), 2);
    QCOMPARE(picture(f.path(QStringLiteral("folder1/02.jpg"))), makeMosaic(4));
    QVERIFY(f.child<QWidget>("Text2")->property("text").toString() == QStringLiteral("02.bmp"));
}

void TestStation::receivingRememberedAcrossStarts()
{
    WindowFixture f;
    FakeInput *input = nullptr;
    QStringList opened;
    useFakeInputs(f, input, opened);
    StationMenu *station = &f.window->station();
    // Off by default: nothing is listened to at start.
    station->restoreReceiving();
    QVERIFY(opened.isEmpty());
    QVERIFY(!sstv::loadStationSettings().receiving);

    station->receiveAction()->trigger();
    QVERIFY(station->listener().isListening());
    QVERIFY(station->receiveAction()->isChecked());
    QCOMPARE(opened, QStringList{QString()}); // the system's default input
    QVERIFY(station->receiveWindow() && station->receiveWindow()->isVisible());
    QVERIFY(f.window->windowTitle().endsWith(QLatin1String(" - receiving SSTV")));
    // Another device chosen in the receive window: listened to at once, and remembered.
    auto *device = station->receiveWindow()->findChild<QComboBox *>(QStringLiteral("device"));
    QVERIFY(device);
    device->setCurrentIndex(device->findData(QStringLiteral("card-2")));
    emit device->activated(device->currentIndex());
    QCOMPARE(opened.last(), QStringLiteral("card-2"));
    QVERIFY(station->listener().isListening());
    QCOMPARE(sstv::loadStationSettings().inputDevice, QStringLiteral("card-2"));
    QVERIFY(sstv::loadStationSettings().receiving);

    // The next start listens again, on that device.
    f.restart();
    useFakeInputs(f, input, opened);
    station = &f.window->station();
    QVERIFY(!station->listener().isListening());
    station->restoreReceiving();
    QVERIFY(station->listener().isListening());
    QVERIFY(station->receiveAction()->isChecked());
    QCOMPARE(opened.last(), QStringLiteral("card-2"));

    // Turned off, it stays off at the next start.
    station->receiveAction()->trigger();
    QVERIFY(!station->listener().isListening());
    QVERIFY(!station->receiveAction()->isChecked());
    QCOMPARE(f.window->windowTitle(), QStringLiteral("ZIMVEL MOVIE"));
    f.restart();
    useFakeInputs(f, input, opened);
    const qsizetype before = opened.size();
    f.window->station().restoreReceiving();
    QCOMPARE(opened.size(), before);
    QVERIFY(!f.window->station().listener().isListening());
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestStation::stationRestoredAcrossStarts()
{
    // The settings go to the test's own settings file, which outlives each window.
    QVERIFY(QSettings().fileName().startsWith(m_config.path()));
    WindowFixture f;
    FakeInput *input = nullptr;
    QStringList opened;
    useFakeInputs(f, input, opened);
    const QTemporaryDir outside; // the program folder itself may not be followed
    const QString folder = outside.filePath(QStringLiteral("rx_sstv"));
    QVERIFY(QDir().mkpath(folder));
    f.dialogs.fileAnswers = {folder};
    f.window->station().followAction()->trigger();
    f.window->station().receiveAction()->trigger();
    QVERIFY(f.window->station().watch().isFollowing());
    QVERIFY(f.window->station().listener().isListening());
    const QString following =
        QStringLiteral("ZIMVEL MOVIE - following ") + QDir::toNativeSeparators(folder);

    // The next start follows the same folder and listens again, as the program's start does.
    f.restart();
    useFakeInputs(f, input, opened);
    StationMenu *station = &f.window->station();
    station->watch().setSettleTime(50);
    QVERIFY(!station->watch().isFollowing());
    station->restore();
    QVERIFY(station->followAction()->isChecked());
    QCOMPARE(station->watch().folder(), folder);
    QVERIFY(station->listener().isListening());
    QCOMPARE(f.window->windowTitle(), following + QStringLiteral(" - receiving SSTV"));
    QVERIFY(f.dialogs.messages.isEmpty());
    // Followed for real: a picture arriving there plays.
    const QImage mosaic = makeMosaic(7);
    QVERIFY(mosaic.save(folder + QStringLiteral("/PD120_restored.png"), "PNG"));
    QTRY_VERIFY_WITH_TIMEOUT(f.pauses.size() == 16, 10000);
    QVERIFY(framesAreMosaic(f, mosaic));

    // Stopped, it stays stopped; the folder chooser then starts in the folder followed last.
    station->followAction()->trigger();
    station->receiveAction()->trigger();
    f.restart();
    useFakeInputs(f, input, opened);
    station = &f.window->station();
    station->restore();
    QVERIFY(!station->watch().isFollowing());
    QVERIFY(!station->followAction()->isChecked());
    QVERIFY(!station->listener().isListening());
    QCOMPARE(f.window->windowTitle(), QStringLiteral("ZIMVEL MOVIE"));
    f.dialogs.fileAnswers.clear();
    station->followAction()->trigger(); // cancelled
    QCOMPARE(f.dialogs.questions.last(), QStringLiteral("Follow receive folder|") + folder);
    QVERIFY(!station->followAction()->isChecked());

    // A followed folder missing at start (a disk not mounted yet) is said so; it is followed
    // again at a later start once it is back.
    f.dialogs.fileAnswers = {folder};
    station->followAction()->trigger();
    QVERIFY(station->watch().isFollowing());
    f.restart();
    QVERIFY(QDir(folder).removeRecursively());
    f.window->station().restore();
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY(!f.window->station().watch().isFollowing());
    QVERIFY(QDir().mkpath(folder));
    f.restart();
    f.window->station().restore();
    QCOMPARE(f.window->station().watch().folder(), folder);
}

void TestStation::receivedPictureStoredAndSplit()
{
    WindowFixture f;
    FakeInput *input = nullptr;
    QStringList opened;
    useFakeInputs(f, input, opened);
    StationMenu &station = f.window->station();
    station.receiveAction()->trigger();
    QVERIFY(input && input->started());

    const QImage mosaic = makeMosaic(7);
    std::vector<qint16> sound = renderedSignal(mosaic, QStringLiteral("pd120"), 8000);
    sound.insert(sound.end(), 8000, 0);
    input->feed(sound);
    QVERIFY(caughtUp(station.listener()));

    // Kept in received/ as PD120_<date>_<time>.png with its note, split and played.
    const QStringList files = receivedFiles(f);
    QCOMPARE(files.size(), 2);
    QVERIFY2(QRegularExpression(QStringLiteral("^PD120_\\d{8}_\\d{6}\\.png$"))
                 .match(files.at(0))
                 .hasMatch(),
             qPrintable(files.join(' ')));
    QCOMPARE(files.at(1), files.at(0).chopped(4) + QStringLiteral(".txt"));
    const QImage kept = picture(QDir(station::receivedFolder(f.home())).filePath(files.at(0)));
    for (int k = 1; k <= 16; ++k)
        QVERIFY(samePixels(picture(f.path(movie::frameFileName(k))),
                           kept.copy(movie::mosaicCell(k)), QStringLiteral("frame%1").arg(k)));
    QCOMPARE(f.pauses.size(), 16);
    QVERIFY(f.dialogs.messages.isEmpty());
    // Listening goes on.
    QVERIFY(station.listener().isListening());
}

void TestStation::receivedPictureCutWhenItCannotBeStored()
{
    // received/ cannot be made (a file has its name, as a full or read-only disk refuses it):
    // said, and the picture is still cut and played from memory, kept for "Save received
    // picture to folder".
    WindowFixture f;
    FakeInput *input = nullptr;
    QStringList opened;
    useFakeInputs(f, input, opened);
    writeBytes(station::receivedFolder(f.home()), "in the way");
    StationMenu &station = f.window->station();
    station.receiveAction()->trigger();
    std::vector<qint16> sound = renderedSignal(makeMosaic(5), QStringLiteral("pd120"), 8000);
    sound.insert(sound.end(), 8000, 0);
    input->feed(sound);
    QVERIFY(caughtUp(station.listener()));
    QCOMPARE(f.dialogs.messages.size(), 1);
    const QImage received = f.window->state().receivedPicture;
    QVERIFY(!received.isNull());
    for (int k = 1; k <= 16; ++k)
        QVERIFY(samePixels(picture(f.path(movie::frameFileName(k))),
                           received.copy(movie::mosaicCell(k)), QStringLiteral("frame%1").arg(k)));
    QCOMPARE(f.pauses.size(), 16);
}

void TestStation::receiveWindowShowsTheListening()
{
    WindowFixture f;
    FakeInput *input = nullptr;
    QStringList opened;
    useFakeInputs(f, input, opened);
    StationMenu &station = f.window->station();
    station.receiveAction()->trigger();
    station::ReceiveWindow *window = station.receiveWindow();
    QVERIFY(window);
    QCOMPARE(window->statusText(), QStringLiteral("listening on Fake input"));
    for (const char *name : {"picture", "status", "waterfall", "tuning", "level", "levelBar",
                             "device", "stop", "startMode", "startNow", "result", "quality"})
        QVERIFY2(window->findChild<QWidget *>(QLatin1String(name)), name);
    // Every control says what it is for; the mode's list has a label of its own.
    for (QWidget *control : window->findChildren<QWidget *>()) {
        if (!control->objectName().isEmpty() && !control->inherits("QComboBoxPrivateContainer") &&
            control->parentWidget() == window)
            QVERIFY2(!control->toolTip().isEmpty(), qPrintable(control->objectName()));
    }
    QCOMPARE(window->findChild<QLabel *>(QStringLiteral("startModeLabel"))->buddy(),
             window->findChild<QWidget *>(QStringLiteral("startMode")));
    // The start mode: the sync pulses, then the six modes.
    auto *modes = window->findChild<QComboBox *>(QStringLiteral("startMode"));
    QCOMPARE(modes->count(), 7);
    QCOMPARE(modes->itemText(0), QStringLiteral("from the sync pulses"));
    QCOMPARE(modes->itemText(6), QStringLiteral("P7"));

    // The last picture's quality a frame and the lines it lacks.
    sstv::ReceivedPicture picture;
    picture.picture = makeMosaic(1);
    picture.linesArrived.fill(true);
    for (int y = 309; y < 496; ++y)
        picture.linesArrived[size_t(y)] = false;
    for (size_t k = 0; k < 16; ++k)
        picture.frameSnrDb[k] = k < 4 ? -20.0 : 10.0 + double(k);
    QCOMPARE(window->result(), station::ReceiveWindow::Result::None);
    window->showReceived(picture);
    QCOMPARE(window->result(), station::ReceiveWindow::Result::Latest);
    QVERIFY(window->findChild<QLabel *>(QStringLiteral("result"))
                ->text()
                .contains(picture.missingText()));
    // Frames 1 to 4 (the bottom row) never arrived: lost, not a figure; frames 5 to 8 came in
    // part and have their quality.
    const QString quality = window->findChild<QLabel *>(QStringLiteral("quality"))->text();
    for (int k = 1; k <= 16; ++k) {
        QCOMPARE(window->frameLost(k), k <= 4);
        QCOMPARE(window->frameQuality(k).has_value(), k > 4);
        if (k > 4)
            QVERIFY2(quality.contains(QStringLiteral("%1.0 dB").arg(9 + k)), qPrintable(quality));
    }
    QVERIFY2(!quality.contains(QStringLiteral("-20.0")), qPrintable(quality));

    // A status line that wraps (a recording's long name) is shown whole: the window grows.
    window->showDecoding(QString(120, QLatin1Char('x')) + QStringLiteral(" and a long name.wav"), 5,
                         {});
    QCOMPARE(window->activity(), station::ReceiveWindow::Activity::Decoding);
    auto *status = window->findChild<QLabel *>(QStringLiteral("status"));
    QCoreApplication::processEvents();
    QVERIFY(status->heightForWidth(status->width()) > status->fontMetrics().height());
    QVERIFY2(status->height() >= status->heightForWidth(status->width()),
             qPrintable(QStringLiteral("%1 < %2")
                            .arg(status->height())
                            .arg(status->heightForWidth(status->width()))));
    window->showDecodeEnd(QStringLiteral("long.wav"), 0);
    QCOMPARE(window->activity(), station::ReceiveWindow::Activity::Listening);

    // Stopped from the menu: the window says so.
    station.receiveAction()->trigger();
    QCOMPARE(window->statusText(), QStringLiteral("not listening"));
}

void TestStation::receiveWindowFollowsAPictureAndStopsIt()
{
    WindowFixture f;
    FakeInput *input = nullptr;
    QStringList opened;
    useFakeInputs(f, input, opened);
    StationMenu &station = f.window->station();
    station.receiveAction()->trigger();
    station::ReceiveWindow *window = station.receiveWindow();
    auto *stop = window->findChild<QPushButton *>(QStringLiteral("stop"));
    auto *startNow = window->findChild<QPushButton *>(QStringLiteral("startNow"));
    QVERIFY(!stop->isEnabled()); // nothing to stop while only listening
    QVERIFY(startNow->isEnabled());
    QCOMPARE(window->activity(), station::ReceiveWindow::Activity::Listening);
    // "start now" in PD120: the window waits for sync until a picture begins.
    auto *modes = window->findChild<QComboBox *>(QStringLiteral("startMode"));
    modes->setCurrentIndex(modes->findData(QStringLiteral("pd120")));
    QTest::mouseClick(startNow, Qt::LeftButton);
    QCOMPARE(window->activity(), station::ReceiveWindow::Activity::WaitingForSync);

    // Half a picture arrives: the window follows it; nothing can be started meanwhile.
    std::vector<qint16> sound = renderedSignal(makeMosaic(8), QStringLiteral("pd120"), 8000);
    sound.resize(sound.size() / 2);
    input->feed(sound);
    QTRY_VERIFY(window->statusText().startsWith(QLatin1String("PD120: line ")));
    QCOMPARE(window->activity(), station::ReceiveWindow::Activity::Receiving);
    QVERIFY(!startNow->isEnabled());
    // The receiver works on a thread of its own and the window shows it a few times a second:
    // the half picture is shown once the receiver has taken all of it.
    QTRY_VERIFY2_WITH_TIMEOUT(
        QRegularExpression(QStringLiteral("^PD120: line \\d+ of 496, 1 min \\d+ s left$"))
            .match(window->statusText())
            .hasMatch(),
        qPrintable(window->statusText()), 60000);
    QVERIFY2(QRegularExpression(QStringLiteral("^(0|[+\u2212][1-5]) Hz$"))
                 .match(window->tuningText())
                 .hasMatch(),
             qPrintable(window->tuningText()));
    // The tones' peaks lie at -1 dBFS.
    QVERIFY2(
        QRegularExpression(QStringLiteral("^-[1-9] dBFS$")).match(window->levelText()).hasMatch(),
        qPrintable(window->levelText()));
    QVERIFY(!window->shownPicture().isNull());
    QVERIFY(receivedFiles(f).isEmpty());

    // "stop" ends it with the lines it has: kept, cut, and the title names what is missing.
    QTRY_VERIFY(stop->isEnabled());
    QTest::mouseClick(stop, Qt::LeftButton);
    QVERIFY(caughtUp(station.listener()));
    QCOMPARE(receivedFiles(f).size(), 2);
    QCOMPARE(window->result(), station::ReceiveWindow::Result::Latest);
    // The file it was kept as is named.
    QCOMPARE(window->savedPath(),
             QDir(station::receivedFolder(f.home())).filePath(receivedFiles(f).at(0)));
    QVERIFY(window->findChild<QLabel *>(QStringLiteral("result"))
                ->text()
                .contains(QDir::toNativeSeparators(window->savedPath())));
    QVERIFY(startNow->isEnabled());
    QVERIFY2(f.window->windowTitle().contains(QLatin1String(" - lines ")) &&
                 f.window->windowTitle().endsWith(QLatin1String(" incomplete")),
             qPrintable(f.window->windowTitle()));
    QVERIFY(!f.window->state().runMarks.isEmpty());
    QVERIFY(f.window->state().runMarks.incompleteFrames.count(1) > 0); // the bottom never came
    QVERIFY(station.listener().isListening());
}

// A picture ends incomplete; when the next one begins, the window and the title tell that what
// they name is the last picture's, not the one coming in.
void TestStation::newPictureMakesTheResultTheLast()
{
    WindowFixture f;
    FakeInput *input = nullptr;
    QStringList opened;
    useFakeInputs(f, input, opened);
    StationMenu &station = f.window->station();
    station.receiveAction()->trigger();
    station::ReceiveWindow *window = station.receiveWindow();
    std::vector<qint16> sound = renderedSignal(makeMosaic(8), QStringLiteral("pd120"), 8000);
    sound.resize(sound.size() / 3);
    input->feed(sound);
    station.listener().endPicture();
    QVERIFY(caughtUp(station.listener()));
    QCOMPARE(window->result(), station::ReceiveWindow::Result::Latest);
    const QString missing = f.window->state().runMarks.missingText;
    QVERIFY(!missing.isEmpty());
    const QString ended = f.window->windowTitle();
    QVERIFY2(ended.endsWith(missing), qPrintable(ended));

    // The next picture begins.
    input->feed(sound);
    QTRY_COMPARE(window->activity(), station::ReceiveWindow::Activity::Receiving);
    QCOMPARE(window->result(), station::ReceiveWindow::Result::Last);
    QVERIFY(!window->findChild<QLabel *>(QStringLiteral("quality"))->isEnabled());
    const QString coming = f.window->windowTitle();
    QVERIFY2(coming != ended && coming.contains(missing), qPrintable(coming));

    // It ends: its own result is the latest again, and the title names its lines.
    station.listener().endPicture();
    QVERIFY(caughtUp(station.listener()));
    QCOMPARE(window->result(), station::ReceiveWindow::Result::Latest);
    QVERIFY(window->findChild<QLabel *>(QStringLiteral("quality"))->isEnabled());
    QVERIFY(f.window->windowTitle() != coming);
    QVERIFY2(f.window->windowTitle().endsWith(f.window->state().runMarks.missingText),
             qPrintable(f.window->windowTitle()));
}

// The PD sender's colour range chosen in the receive window: the listener's at once, the
// station's for the next start; "automatic" again recognises it from the picture.
void TestStation::receiveRangeChosenAndKept()
{
    WindowFixture f;
    FakeInput *input = nullptr;
    QStringList opened;
    useFakeInputs(f, input, opened);
    f.window->station().receiveAction()->trigger();
    auto *range =
        f.window->station().receiveWindow()->findChild<QComboBox *>(QStringLiteral("colourRange"));
    QVERIFY(range);
    QCOMPARE(range->currentData().toInt(), -1); // automatic
    QCOMPARE(f.window->station().listener().colourRange(), std::nullopt);
    range->setCurrentIndex(range->findData(int(sstv::ColourRange::Full)));
    emit range->activated(range->currentIndex());
    QCOMPARE(f.window->station().listener().colourRange(), std::optional(sstv::ColourRange::Full));
    QCOMPARE(sstv::loadStationSettings().receiveRange, std::optional(sstv::ColourRange::Full));

    f.restart();
    useFakeInputs(f, input, opened);
    QCOMPARE(f.window->station().listener().colourRange(), std::optional(sstv::ColourRange::Full));
    f.window->station().receiveAction()->trigger();
    range =
        f.window->station().receiveWindow()->findChild<QComboBox *>(QStringLiteral("colourRange"));
    QCOMPARE(range->currentData().toInt(), int(sstv::ColourRange::Full));
    range->setCurrentIndex(range->findData(-1));
    emit range->activated(range->currentIndex());
    QCOMPARE(f.window->station().listener().colourRange(), std::nullopt);
    QCOMPARE(sstv::loadStationSettings().receiveRange, std::nullopt);
}

// Closing the receive window leaves the listening on; the menu brings the window back.
void TestStation::receiveWindowShownAgainFromTheMenu()
{
    WindowFixture f;
    FakeInput *input = nullptr;
    QStringList opened;
    useFakeInputs(f, input, opened);
    StationMenu &station = f.window->station();
    station.receiveAction()->trigger();
    QPointer<station::ReceiveWindow> window = station.receiveWindow();
    QVERIFY(window && window->isVisible());
    window->close();
    QVERIFY(!window->isVisible());
    QVERIFY(station.listener().isListening());
    station.showReceiveAction()->trigger();
    QVERIFY(window && window->isVisible());
    QCOMPARE(station.receiveWindow(), window.data());
    QVERIFY(station.listener().isListening());
    QCOMPARE(opened.size(), 1); // the input was not opened again
}

void TestStation::receiveWindowBesideTheMainWindow_data()
{
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<QPoint>("expected");
    // A window 400 x 700 beside a main window 620 x 470, on a 1920 x 1080 screen.
    QTest::newRow("room on the right") << QRect(100, 50, 620, 470) << QPoint(724, 50);
    QTest::newRow("room on the left only") << QRect(1290, 50, 620, 470) << QPoint(886, 50);
    QTest::newRow("low on the screen: kept on it") << QRect(100, 900, 620, 470) << QPoint(724, 380);
    QTest::newRow("wide anchor: below") << QRect(0, 0, 1900, 300) << QPoint(0, 304);
    QTest::newRow("no room anywhere: the side with most")
        << QRect(300, 200, 1400, 700) << QPoint(0, 200);
}

void TestStation::receiveWindowBesideTheMainWindow()
{
    QFETCH(QRect, anchor);
    QFETCH(QPoint, expected);
    const QRect screen(0, 0, 1920, 1080);
    const QSize frame(400, 700);
    const QPoint at = platform::besidePosition(anchor, frame, screen);
    QCOMPARE(at, expected);
    const QRect placed(at, frame);
    QVERIFY(screen.contains(placed));
    if (QTest::currentDataTag() != QByteArray("no room anywhere: the side with most"))
        QVERIFY(!placed.intersects(anchor));
}

void TestStation::waterfallShowsWhereTheToneIs_data()
{
    QTest::addColumn<double>("hz");
    QTest::addColumn<int>("rate");
    QTest::newRow("sync, 8 kHz") << 1200.0 << 8000;
    QTest::newRow("black, 48 kHz") << 1500.0 << 48000;
    QTest::newRow("white, 11025 Hz") << 2300.0 << 11025;
    QTest::newRow("off tune, 8 kHz") << 1235.0 << 8000;
}

// The spectrum's strongest bin is the tone's, and the waterfall's newest row is brightest there.
void TestStation::waterfallShowsWhereTheToneIs()
{
    QFETCH(double, hz);
    QFETCH(int, rate);
    std::vector<qint16> samples(size_t(rate / 5));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qint16(std::lround(16000.0 * std::sin(2.0 * M_PI * hz * double(i) / rate)));
    const std::vector<float> spectrum = station::bandSpectrum(samples, rate);
    QCOMPARE(int(spectrum.size()), station::TuningBand::Bins);
    const auto peak = int(std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin());
    QVERIFY2(std::abs(station::TuningBand::LowHz + peak * station::TuningBand::BinHz - hz) <= 5.0,
             qPrintable(QString::number(peak)));
    // Half full scale: -6 dBFS, less than 1.5 dB lost between two bins.
    QVERIFY2(spectrum[size_t(peak)] < -5.5f && spectrum[size_t(peak)] > -7.7f,
             qPrintable(QString::number(spectrum[size_t(peak)])));

    station::Waterfall waterfall;
    waterfall.addSamples(samples, rate);
    const QImage &rows = waterfall.history();
    int brightest = 0;
    for (int x = 0; x < rows.width(); ++x) {
        if (qGray(rows.pixel(x, 0)) > qGray(rows.pixel(brightest, 0)))
            brightest = x;
    }
    QVERIFY2(std::abs(brightest - peak) <= 1, qPrintable(QString::number(brightest)));
    // Nothing to show (too few samples, no rate) adds no row.
    const QImage before = waterfall.history();
    waterfall.addSamples({}, rate);
    waterfall.addSamples(samples, 0);
    QCOMPARE(waterfall.history(), before);
}

void TestStation::levelMeterRedZone_data()
{
    QTest::addColumn<double>("dbfs");
    QTest::addColumn<double>("shown");
    QTest::addColumn<bool>("red");
    QTest::newRow("quiet") << -40.0 << -40.0 << false;
    QTest::newRow("below the floor") << -120.0 << -60.0 << false;
    QTest::newRow("near full scale") << -1.0 << -1.0 << true;
    QTest::newRow("over") << 3.0 << 0.0 << true;
    QTest::newRow("NaN") << std::nan("") << -60.0 << false;
}

void TestStation::levelMeterRedZone()
{
    QFETCH(double, dbfs);
    QFETCH(double, shown);
    QFETCH(bool, red);
    platform::LevelMeter meter;
    meter.resize(200, 16);
    meter.setLevel(dbfs);
    QCOMPARE(meter.level(), shown);
    QCOMPARE(meter.inClipZone(), red);
    // The bar's end is drawn red in the zone.
    const QImage drawn = meter.grab().toImage();
    const QRgb end = drawn.pixel(std::clamp(int(200 * (shown + 60.0) / 60.0) - 3, 2, 197), 8);
    QCOMPARE(qRed(end) > 180 && qGreen(end) < 100, red);
}

void TestStation::inputLostIsTakenAgain()
{
    WindowFixture f;
    FakeInput *input = nullptr;
    QStringList opened;
    useFakeInputs(f, input, opened);
    StationMenu &station = f.window->station();
    station.listener().setRetryIntervalMs(10);
    station.receiveAction()->trigger();
    QVERIFY(station.receiveAction()->isChecked());
    const QString listening = f.window->windowTitle();
    // The sound server goes away: no message box on an unattended station, the title says it,
    // and the listening goes on once the input can be opened again.
    input->breakDown();
    QVERIFY(station.listener().isListening());
    QVERIFY(station.receiveAction()->isChecked());
    QVERIFY(!station.listener().lost().isEmpty());
    QVERIFY(f.window->windowTitle() != listening);
    QVERIFY(f.dialogs.messages.isEmpty());
    QTRY_VERIFY(station.listener().lost().isEmpty());
    QCOMPARE(f.window->windowTitle(), listening);
    QVERIFY(opened.size() >= 2);
    station.receiveAction()->trigger(); // off
    QVERIFY(!station.listener().isListening());

    // A device that will not start: a message, nothing checked.
    f.window->session().station().openInput =
        [](const QString &) -> platform::Result<std::unique_ptr<sstv::SoundInput>> {
        return platform::fail(platform::FailureKind::NotFound, QStringLiteral("no sound input"));
    };
    station.receiveAction()->trigger();
    QVERIFY(!station.receiveAction()->isChecked());
    QCOMPARE(f.dialogs.messages.size(), 1);
}

void TestStation::decodeRecording_data()
{
    QTest::addColumn<bool>("withPicture");
    QTest::newRow("silence") << false;
    QTest::newRow("a picture") << true;
}

void TestStation::decodeRecording()
{
    QFETCH(bool, withPicture);
    WindowFixture f;
    const QTemporaryDir outside;
    const QString file = outside.filePath(QStringLiteral("night.wav"));
    const QImage mosaic = makeMosaic(3);
    std::vector<qint16> sound(8000, 0);
    if (withPicture) {
        const std::vector<qint16> signal = renderedSignal(mosaic, QStringLiteral("pd120"), 8000);
        sound.insert(sound.end(), signal.begin(), signal.end());
    }
    writeBytes(file, wavOf(sound, 8000));
    writeBytes(f.path(movie::frameFileName(1)), "untouched");

    StationMenu &station = f.window->station();
    QSignalSpy finished(&station, &StationMenu::decodeFinished);
    f.dialogs.fileAnswers = {file};
    station.decodeAction()->trigger();
    QVERIFY(f.dialogs.questions.first().startsWith(QStringLiteral("Decode SSTV recording|")));
    QVERIFY(station.isDecoding());
    QVERIFY(!station.decodeAction()->isEnabled());
    QVERIFY(f.window->windowTitle().contains(QLatin1String(" - decoding night.wav")));
    // The receive window follows the reading: each report reaches it, the picture so far with
    // the reports of a picture coming in.
    station::ReceiveWindow *window = station.receiveWindow();
    QVERIFY(window && window->isVisible());
    int reports = 0;
    int picturesShown = 0;
    bool allDecoding = true;
    connect(&station, &StationMenu::decodeProgress, window,
            [&](const QString &name, int, const sstv::ReceiverSnapshot &snapshot) {
                ++reports;
                allDecoding = allDecoding && name == QLatin1String("night.wav") &&
                              window->activity() == station::ReceiveWindow::Activity::Decoding;
                if (snapshot.status.state == sstv::ReceiverStatus::State::Receiving &&
                    window->shownPicture().cacheKey() == snapshot.pictureSoFar.cacheKey())
                    ++picturesShown;
            });
    QVERIFY(finished.wait(60000));
    QVERIFY(!station.isDecoding());
    QVERIFY(station.decodeAction()->isEnabled());
    QVERIFY(reports > 0);
    QVERIFY(allDecoding);
    QCOMPARE(picturesShown > 0, withPicture);
    QVERIFY(window->activity() != station::ReceiveWindow::Activity::Decoding);
    if (!withPicture) {
        QCOMPARE(f.dialogs.messages, QStringList{QStringLiteral("no SSTV picture found in ") +
                                                 QDir::toNativeSeparators(file)});
        QVERIFY(receivedFiles(f).isEmpty());
        QCOMPARE(readBytes(f.path(movie::frameFileName(1))), QByteArray("untouched"));
        QCOMPARE(window->result(), station::ReceiveWindow::Result::None);
        return;
    }
    // The frame that was there (the operator's) is kept before the received picture's frames
    // take its place, and the operator told where.
    QCOMPARE(f.dialogs.messages.size(), 1);
    const QDir keptFrames(movie::keptFramesDir(f.home()));
    const QStringList keptRuns = keptFrames.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(keptRuns.size(), 1);
    QCOMPARE(
        readBytes(QDir(keptFrames.filePath(keptRuns.first())).filePath(movie::frameFileName(1))),
        QByteArray("untouched"));
    QCOMPARE(receivedFiles(f).size(), 2);
    const QString keptPath =
        QDir(station::receivedFolder(f.home())).filePath(receivedFiles(f).at(0));
    const QImage kept = picture(keptPath);
    for (int k = 1; k <= 16; ++k)
        QVERIFY(samePixels(picture(f.path(movie::frameFileName(k))),
                           kept.copy(movie::mosaicCell(k)), QStringLiteral("frame%1").arg(k)));
    QCOMPARE(f.pauses.size(), 16);
    // The window ends with the picture's result and the file it was kept as.
    QCOMPARE(window->result(), station::ReceiveWindow::Result::Latest);
    QCOMPARE(window->savedPath(), keptPath);

    // The same recording again, under another name: nothing stored twice; the picture kept
    // before is the one named and played.
    const QString copy = outside.filePath(QStringLiteral("copy.wav"));
    QVERIFY(QFile::copy(file, copy));
    f.dialogs.fileAnswers = {copy};
    station.decodeAction()->trigger();
    QVERIFY(finished.wait(60000));
    // Nothing more said: the frames now are the receive road's own.
    QCOMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(receivedFiles(f).size(), 2);
    QCOMPARE(window->savedPath(), keptPath);
    QCOMPARE(f.pauses.size(), 32);
}

void TestStation::titleNamesIncompleteFrames()
{
    WindowFixture f;
    Session &session = f.window->session();
    sstv::ReceivedPicture picture;
    picture.picture = makeMosaic(2);
    picture.linesArrived.fill(true);
    for (int y = 309; y < 496; ++y)
        picture.linesArrived[size_t(y)] = false;
    const platform::Result<QString> stored =
        station::storeReceived(f.home(), picture, QDateTime::currentDateTimeUtc());
    QVERIFY(stored);
    QVERIFY(station::processReceived(session, picture));
    QCOMPARE(f.window->windowTitle(), QStringLiteral("ZIMVEL MOVIE - ") + picture.missingText());
    // Another picture processed: its run is whole, the title plain again.
    f.clipboard.setImage(makeMosaic(4));
    f.click("process");
    QCOMPARE(f.window->windowTitle(), QStringLiteral("ZIMVEL MOVIE"));
}

// A picture of another size is passed over, named in the title; a picture whose lower half never
// arrived is named there too, before it plays.
void TestStation::titleNamesOtherSizesAndUnreceivedFrames()
{
    WindowFixture f;
    StationMenu &station = f.window->station();
    station.watch().setSettleTime(50);
    const QTemporaryDir outside;
    const QString folder = outside.filePath(QStringLiteral("rx_sstv"));
    QVERIFY(QDir().mkpath(folder));
    f.dialogs.fileAnswers = {folder};
    station.followAction()->trigger();
    const QString following =
        QStringLiteral("ZIMVEL MOVIE - following ") + QDir::toNativeSeparators(folder);

    QVERIFY(makePicture(512, 400).save(folder + QStringLiteral("/PD160_20261213_154500.png")));
    const QString passedOver =
        following + QStringLiteral(" - passed over PD160_20261213_154500.png: 512 x 400");
    QTRY_COMPARE_WITH_TIMEOUT(f.window->windowTitle(), passedOver, 10000);
    QVERIFY(f.pauses.isEmpty());

    QImage half = makeMosaic(3);
    {
        QPainter painter(&half);
        painter.fillRect(QRect(0, 248, 640, 248), QColor(128, 128, 128));
    }
    QVERIFY(half.save(folder + QStringLiteral("/PD120_20261213_160000.png")));
    QTRY_COMPARE_WITH_TIMEOUT(f.pauses.size(), 16, 10000);
    QCOMPARE(f.window->windowTitle(),
             passedOver + QStringLiteral(" - frames 1\u20138 look unreceived"));
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
}

// "Try a demo movie" plays the program's own movie and leaves its recording in demo/; "Save
// received picture to folder" keeps the movie after it has played; the recording decodes.
void TestStation::demoMoviePlaysKeptAndDecoded()
{
    WindowFixture f;
    StationMenu &station = f.window->station();
    station.demoAction()->trigger();
    const QString folder = station::demoFolder(f.home());
    const QString recording = QDir(folder).filePath(QStringLiteral("zimvel_demo_PD120.wav"));
    QVERIFY(QFile::exists(recording));
    const QImage demo = station::drawDemoMosaic();
    QVERIFY(framesAreMosaic(f, demo));
    QCOMPARE(f.pauses.size(), 16);
    // Told where the recording is.
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY2(f.dialogs.messages.first().contains(QDir::toNativeSeparators(recording)),
             qPrintable(f.dialogs.messages.first()));

    // The clipboard holds the last frame; the menu keeps the movie in the selected folder.
    QCOMPARE(f.clipboard.image().size(), movie::CellSize);
    station.saveReceivedAction()->trigger();
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY(samePixels(picture(f.path(QStringLiteral("folder1/01.jpg"))), demo,
                       QStringLiteral("kept")));
    QCOMPARE(f.clipboard.image().size(), movie::CellSize);

    // "Decode SSTV recording…" starts in the demo's folder, and finds the movie in it.
    QSignalSpy finished(&station, &StationMenu::decodeFinished);
    f.dialogs.fileAnswers = {recording};
    station.decodeAction()->trigger();
    QCOMPARE(f.dialogs.questions.last(), QStringLiteral("Decode SSTV recording|") + folder);
    QVERIFY(finished.wait(60000));
    QVERIFY2(f.dialogs.messages.size() == 1, qPrintable(f.dialogs.messages.join('\n')));
    QCOMPARE(receivedFiles(f).size(), 2);
    QCOMPARE(f.pauses.size(), 32);
    QVERIFY(f.window->windowTitle() == QStringLiteral("ZIMVEL MOVIE"));
}

QTEST_MAIN(TestStation)
#include "tst_station.moc"
