// The station features of the main window: the play box's right-click menu (open a picture,
// follow a receive folder, export the movie as GIF) and pictures dropped onto the window.
#include "TestSupport.h"

#include "ui/main/StationMenu.h"
#include "core/movie/FrameFiles.h"
#include "core/movie/Mosaic.h"
#include "ui/widgets/StretchImageView.h"

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImageReader>
#include <QMimeData>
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
    void openPicture_data();
    void openPicture();
    void followReceiveFolder();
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

void TestStation::openPicture_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("message");
    QTest::newRow("a movie picture") << QSize(640, 496) << QString();
    QTest::newRow("640x480") << QSize(640, 480)
                             << "WRONG SIZE PICTURE 640 X 480 SHOULD BE 640 X 496";
}

void TestStation::openPicture()
{
    QFETCH(QSize, size);
    QFETCH(QString, message);
    WindowFixture f;
    const QImage mosaic = size == QSize(640, 496) ? makeMosaic(2) : makePicture(640, 480);
    const QString file = f.path(QStringLiteral("PD120_20261212_214501.png"));
    QVERIFY(mosaic.save(file, "PNG"));
    f.dialogs.fileAnswers = {file};
    f.window->station().openAction()->trigger();
    if (message.isEmpty()) {
        QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
        QVERIFY(framesAreMosaic(f, mosaic));
        QVERIFY(QFile::exists(file)); // opened, not moved
    } else {
        QCOMPARE(f.dialogs.messages, QStringList{message});
        QVERIFY(!QFile::exists(f.path(QStringLiteral("002.bmp"))));
    }
    // Cancelled: nothing happens.
    f.dialogs.messages.clear();
    f.window->station().openAction()->trigger();
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestStation::followReceiveFolder()
{
    WindowFixture f;
    StationMenu &station = f.window->station();
    station.watch().setSettleTime(50);
    const QString folder = f.path(QStringLiteral("rx_sstv"));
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

void TestStation::exportGif()
{
    WindowFixture f;
    f.clipboard.setImage(makeMosaic(3));
    f.click("process"); // speed "9" selected: 75 ms a frame
    const QString target = f.path(QStringLiteral("movie.gif"));
    f.dialogs.fileAnswers = {target};
    f.window->station().exportAction()->trigger();
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
    QImageReader reader(target);
    QCOMPARE(reader.format(), QByteArray("gif"));
    QCOMPARE(reader.imageCount(), 16);
    const QImage first = reader.read();
    QCOMPARE(reader.nextImageDelay(), 80); // known once a frame is read
    QCOMPARE(first.size(), QSize(160, 124));
    // Frame 1 of mosaic 3 has the colour of cell 4; a movie of few colours comes back exact.
    QCOMPARE(first.pixel(150, 120) & 0xffffff, cellColour(4).rgb() & 0xffffff);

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
    // Two pictures stored in order, as "save" stores them: BMP data under NN.jpg, the dropped
    // files left where they were; the wrong size refused with its size.
    QCOMPARE(f.dialogs.messages, QStringList{"WRONG SIZE PICTURE 320 X 256 SHOULD BE 640 X 496"});
    QCOMPARE(f.window->state().index.count(), 2);
    QCOMPARE(readBytes(f.path(QStringLiteral("file1b"))), QByteArray(" 2\r\n"));
    QCOMPARE(readBytes(f.path(QStringLiteral("folder1/02.jpg"))).left(2), QByteArray("BM"));
    QCOMPARE(picture(f.path(QStringLiteral("folder1/02.jpg"))), makeMosaic(4));
    for (const char *name : {"a.jpg", "b.png", "small.png"})
        QVERIFY(QFile::exists(f.path(QString::fromLatin1(name))));
    QVERIFY(f.child<QWidget>("Text2")->property("text").toString() == QStringLiteral("02.bmp"));
}

QTEST_MAIN(TestStation)
#include "tst_station.moc"
