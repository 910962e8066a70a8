// The station features of the main window: the play box's right-click menu (open a picture,
// follow a receive folder, export the movie as GIF) and pictures dropped onto the window.
#include "TestSupport.h"

#include "core/movie/FrameFiles.h"
#include "core/movie/Mosaic.h"
#include "ui/main/StationMenu.h"
#include "ui/widgets/StretchImageView.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImageReader>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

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
    void menuOfThePlayBox();
    void openPicture();
    void followReceiveFolder();
    void followingTheProgramFolderRefused();
    void floodAndVanishedPicturesCountedInTheTitle();
    void exportGif();
    void dropFilesOntoThePlayBox();
    void dropPictureData();
    void dropOntoTheStrip();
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
                                 QStringLiteral("Export movie as GIF\u2026")}));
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

QTEST_MAIN(TestStation)
#include "tst_station.moc"
