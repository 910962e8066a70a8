// Following a receive folder: each finished 640 x 496 picture reported once, nothing half.
#include "CoreSupport.h"

#include "core/pictures/PictureFile.h"
#include "core/station/ReceiveFolderWatch.h"
#include "core/station/StationFolders.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

using namespace testsupport;

namespace {

// The watch runs here with a short settle time and rescan interval, so the waits are short; the
// deadlines stay long for a slow machine.
constexpr int SettleMs = 20;
constexpr int RescanMs = 50;
constexpr int TryMs = 5000;                        // deadline for what must happen
constexpr int QuietMs = 3 * (SettleMs + RescanMs); // long enough for a wrong report to come

QByteArray encoded(const QImage &picture, const char *format)
{
    if (qstrcmp(format, "bmp") == 0)
        return platform::encodeBmp24(picture);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, format))
        qFatal("cannot encode %s", format);
    return bytes;
}

// Each report with the size the file had at that moment.
struct Reports
{
    explicit Reports(movie::ReceiveFolderWatch &watch)
    {
        QObject::connect(&watch, &movie::ReceiveFolderWatch::pictureReady,
                         [this](const QString &path) {
                             paths << path;
                             sizes << QFileInfo(path).size();
                         });
    }
    QStringList paths;
    QList<qint64> sizes;
};

struct Station
{
    Station()
    {
        watch.setSettleTime(SettleMs);
        watch.setRescanInterval(RescanMs);
        if (!QDir(dir.path()).mkdir(QStringLiteral("rx")))
            qFatal("cannot make the receive folder");
    }
    QString rx() const { return dir.filePath(QStringLiteral("rx")); }
    QString rxFile(const QString &name) const { return rx() + QLatin1Char('/') + name; }
    // A finished mosaic, written in one go.
    QString receive(const QString &name, int variant = 0)
    {
        const QString path = rxFile(name);
        writeBytes(path, encoded(makeMosaic(variant), "bmp"));
        return path;
    }

    QTemporaryDir dir;
    movie::ReceiveFolderWatch watch;
    Reports reports{watch};
};

} // namespace

class TestFollowFolder : public QObject
{
    Q_OBJECT
private slots:
    void pictureWrittenInPieces_data();
    void pictureWrittenInPieces();
    void otherSizePassedOver();
    void picturesPresentAtStartNotReported();
    void pictureRewrittenInPlace();
    void stopFollowing();
    void folderGoneAndBack_data();
    void folderGoneAndBack();
    void heldWhileMoviePlays();
    void floodWhileHeldKeepsTheNewest();
    void waitingPictureGone();
    void missingFolderRefused();
    void notAFolderRefused_data();
    void notAFolderRefused();
    void programFolderRefused_data();
    void programFolderRefused();
    void programFilesNeverTaken();
    void sstvProgramFolders_data();
    void sstvProgramFolders();
    void sstvSettingsFileThatIsNoFile();
};

void TestFollowFolder::pictureWrittenInPieces_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("bmp") << QByteArray("bmp");
    QTest::newRow("png") << QByteArray("png");
    QTest::newRow("jpg") << QByteArray("jpg");
}

// The writer puts down half, pauses well past the settle time, then writes the rest: one
// report, after the file is whole.
void TestFollowFolder::pictureWrittenInPieces()
{
    QFETCH(QByteArray, format);
    Station s;
    QVERIFY(s.watch.follow(s.rx()).ok());
    const QByteArray bytes = encoded(makeMosaic(3), format.constData());
    const QString path = s.rxFile(QStringLiteral("rx-0001.") + QString::fromLatin1(format));

    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes.left(bytes.size() / 2)), qint64(bytes.size() / 2));
    QVERIFY(file.flush());
    QTest::qWait(5 * SettleMs);
    QVERIFY(s.reports.paths.isEmpty());
    QVERIFY(file.write(bytes.mid(bytes.size() / 2)) > 0);
    file.close();

    QTRY_COMPARE_WITH_TIMEOUT(s.reports.paths.size(), 1, TryMs);
    QCOMPARE(s.reports.paths.first(), QFileInfo(path).absoluteFilePath());
    QCOMPARE(s.reports.sizes.first(), qint64(bytes.size()));
    QTest::qWait(QuietMs);
    QCOMPARE(s.reports.paths.size(), 1);
}

// A 320 x 256 picture is passed over; the mosaic after it is reported.
void TestFollowFolder::otherSizePassedOver()
{
    Station s;
    QSignalSpy tally(&s.watch, &movie::ReceiveFolderWatch::tallyChanged);
    QVERIFY(s.watch.follow(s.rx()).ok());
    QVERIFY(!s.watch.lastOtherSize());
    writeBytes(s.rxFile(QStringLiteral("small.bmp")), encoded(makePicture(320, 256), "bmp"));
    // Passed over, but not silently: the window is told its name and size.
    QTRY_VERIFY_WITH_TIMEOUT(s.watch.lastOtherSize().has_value(), TryMs);
    QCOMPARE(s.watch.lastOtherSize()->name, QStringLiteral("small.bmp"));
    QCOMPARE(s.watch.lastOtherSize()->size, QSize(320, 256));
    QVERIFY(!tally.isEmpty());
    const QString mosaic = s.receive(QStringLiteral("mosaic.bmp"));
    QTRY_COMPARE_WITH_TIMEOUT(s.reports.paths.size(), 1, TryMs);
    QCOMPARE(s.reports.paths, QStringList{mosaic});
    writeBytes(s.rxFile(QStringLiteral("PD160_20261213_154500.png")),
               encoded(makePicture(512, 400), "png"));
    QTRY_COMPARE_WITH_TIMEOUT(s.watch.lastOtherSize()->name,
                              QStringLiteral("PD160_20261213_154500.png"), TryMs);
    QCOMPARE(s.watch.lastOtherSize()->size, QSize(512, 400));
    QTest::qWait(QuietMs);
    QCOMPARE(s.reports.paths.size(), 1);
    // Following afresh forgets it.
    QVERIFY(s.watch.follow(s.rx()).ok());
    QVERIFY(!s.watch.lastOtherSize());
}

void TestFollowFolder::picturesPresentAtStartNotReported()
{
    Station s;
    s.receive(QStringLiteral("old.bmp"));
    QVERIFY(s.watch.follow(s.rx()).ok());
    const QString fresh = s.receive(QStringLiteral("new.bmp"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(s.reports.paths.size(), 1, TryMs);
    QCOMPARE(s.reports.paths, QStringList{fresh});
    QTest::qWait(QuietMs);
    QCOMPARE(s.reports.paths.size(), 1);
}

// A program that keeps writing the last received picture under one name: the changed file is
// reported again.
void TestFollowFolder::pictureRewrittenInPlace()
{
    Station s;
    const QString last = s.receive(QStringLiteral("last.bmp"));
    QVERIFY(s.watch.follow(s.rx()).ok());
    QTest::qWait(20); // a later modification time
    QFile file(last);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate)); // same file, same inode
    QVERIFY(file.write(encoded(makeMosaic(5), "bmp")) > 0);
    file.close();
    QTRY_COMPARE_WITH_TIMEOUT(s.reports.paths.size(), 1, TryMs);
    QCOMPARE(s.reports.paths, QStringList{last});
}

void TestFollowFolder::stopFollowing()
{
    Station s;
    QVERIFY(s.watch.follow(s.rx()).ok());
    QVERIFY(s.watch.isFollowing());
    s.watch.stop();
    QVERIFY(!s.watch.isFollowing());
    s.receive(QStringLiteral("after.bmp"));
    QTest::qWait(QuietMs);
    QVERIFY(s.reports.paths.isEmpty());
}

void TestFollowFolder::folderGoneAndBack_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("emptied") << "emptied";
    QTest::newRow("removed") << "removed";
    QTest::newRow("renamed away") << "renamed";
}

// The folder goes (emptied, removed, renamed away) and a new one takes its place: pictures in
// it are reported, and the one renamed away is not followed any more.
void TestFollowFolder::folderGoneAndBack()
{
    QFETCH(QString, how);
    Station s;
    QVERIFY(s.watch.follow(s.rx()).ok());
    const QString first = s.receive(QStringLiteral("one.bmp"));
    QTRY_COMPARE_WITH_TIMEOUT(s.reports.paths.size(), 1, TryMs);

    const QString away = s.dir.filePath(QStringLiteral("rx-old"));
    if (how == QLatin1String("emptied")) {
        QVERIFY(QFile::remove(first));
    } else if (how == QLatin1String("removed")) {
        QVERIFY(QDir(s.rx()).removeRecursively());
    } else {
        QVERIFY(QDir().rename(s.rx(), away));
    }
    QTest::qWait(SettleMs + RescanMs); // let the watch see the folder go
    QVERIFY(QDir().mkpath(s.rx()));
    QTest::qWait(SettleMs + RescanMs);

    // Same name as the first picture, new content: a new picture.
    const QString second = s.receive(QStringLiteral("one.bmp"), 2);
    QTRY_COMPARE_WITH_TIMEOUT(s.reports.paths.size(), 2, TryMs);
    QCOMPARE(s.reports.paths.last(), second);
    if (how == QLatin1String("renamed")) {
        writeBytes(away + QStringLiteral("/stray.bmp"), encoded(makeMosaic(4), "bmp"));
        QTest::qWait(QuietMs);
    }
    QCOMPARE(s.reports.paths.size(), 2);
}

// While a movie plays the watch is held: the newest finished picture waits, an older one is
// passed over, and the waiting one is reported once released.
void TestFollowFolder::heldWhileMoviePlays()
{
    Station s;
    QVERIFY(s.watch.follow(s.rx()).ok());
    QSignalSpy tally(&s.watch, &movie::ReceiveFolderWatch::tallyChanged);
    s.watch.setHeld(true);
    const QString a = s.receive(QStringLiteral("a.bmp"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(s.watch.waiting(), QStringList{a}, TryMs);
    QTest::qWait(20); // a later modification time
    const QString b = s.receive(QStringLiteral("b.bmp"), 2);
    QTRY_COMPARE_WITH_TIMEOUT(s.watch.waiting(), QStringList{b}, TryMs);
    QCOMPARE(s.watch.passedOver(), 1);
    QVERIFY(!tally.isEmpty());
    QVERIFY(s.reports.paths.isEmpty());

    // The receiver holds the watch again while it plays b: c, finished meanwhile, waits for it.
    QString c;
    int reportsDuringPlay = -1;
    QObject::connect(&s.watch, &movie::ReceiveFolderWatch::pictureReady, &s.watch,
                     [&](const QString &) {
                         if (reportsDuringPlay >= 0)
                             return;
                         s.watch.setHeld(true);
                         QTest::qWait(20);
                         c = s.receive(QStringLiteral("c.bmp"), 3);
                         QTRY_COMPARE_WITH_TIMEOUT(s.watch.waiting().size(), 1, TryMs);
                         reportsDuringPlay = int(s.reports.paths.size());
                         s.watch.setHeld(false);
                     });
    s.watch.setHeld(false);
    QVERIFY(s.reports.paths.isEmpty()); // never from inside setHeld
    QTRY_COMPARE_WITH_TIMEOUT(s.reports.paths.size(), 2, TryMs);
    QCOMPARE(reportsDuringPlay, 1);
    QCOMPARE(s.reports.paths, (QStringList{b, c}));
    QCOMPARE(s.watch.passedOver(), 1);
}

// 150 pictures land at once while a movie plays: one waits, the newest, and 149 are counted
// as passed over; released, only that one is reported.
void TestFollowFolder::floodWhileHeldKeepsTheNewest()
{
    Station s;
    QVERIFY(s.watch.follow(s.rx()).ok());
    s.watch.setHeld(true);
    const QByteArray bytes = encoded(makeMosaic(7), "png");
    QString newest;
    for (int n = 1; n <= 150; ++n) {
        newest = s.rxFile(QStringLiteral("PD120_%1.png").arg(n, 3, 10, QLatin1Char('0')));
        writeBytes(newest, bytes);
    }
    QTRY_COMPARE_WITH_TIMEOUT(s.watch.passedOver(), 149, 4 * TryMs);
    QCOMPARE(s.watch.waiting(), QStringList{newest});
    QCOMPARE(s.watch.vanished(), 0);
    s.watch.setHeld(false);
    QTRY_COMPARE_WITH_TIMEOUT(s.reports.paths.size(), 1, TryMs);
    QCOMPARE(s.reports.paths, QStringList{newest});
    QTest::qWait(QuietMs);
    QCOMPARE(s.reports.paths.size(), 1);
}

// The waiting picture removed before it is taken: counted, not reported.
void TestFollowFolder::waitingPictureGone()
{
    Station s;
    QVERIFY(s.watch.follow(s.rx()).ok());
    QSignalSpy tally(&s.watch, &movie::ReceiveFolderWatch::tallyChanged);
    s.watch.setHeld(true);
    const QString a = s.receive(QStringLiteral("a.bmp"));
    QTRY_COMPARE_WITH_TIMEOUT(s.watch.waiting(), QStringList{a}, TryMs);
    QVERIFY(QFile::remove(a));
    s.watch.setHeld(false);
    QTRY_COMPARE_WITH_TIMEOUT(s.watch.vanished(), 1, TryMs);
    QCOMPARE(tally.size(), 1);
    QTest::qWait(QuietMs);
    QVERIFY(s.reports.paths.isEmpty());
    QVERIFY(s.watch.waiting().isEmpty());
}

void TestFollowFolder::missingFolderRefused()
{
    movie::ReceiveFolderWatch watch;
    const QString missing = QDir::tempPath() + QStringLiteral("/zimvel-no-such-folder-here");
    const platform::Status followed = watch.follow(missing);
    QVERIFY(!followed.ok());
    QVERIFY2(followed.error().contains(QDir::toNativeSeparators(missing)),
             qPrintable(followed.error()));
    QVERIFY(!watch.isFollowing());
}

void TestFollowFolder::notAFolderRefused_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a picture file") << "file";
}

// A FIFO or a file given as the receive folder is there, but it is no folder: refused as such
// at once (a FIFO is never opened), not called missing.
void TestFollowFolder::notAFolderRefused()
{
    QFETCH(QString, what);
    Station s;
    const QString path = s.dir.filePath(what);
    if (what == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        writeBytes(path, encoded(makeMosaic(1), "bmp"));
    const platform::Status followed = s.watch.follow(path);
    QVERIFY(!followed.ok());
    QCOMPARE(followed.kind(), platform::FailureKind::Refused);
    QVERIFY2(followed.error().contains(QDir::toNativeSeparators(path)),
             qPrintable(followed.error()));
    QVERIFY(!s.watch.isFollowing());
}

void TestFollowFolder::programFolderRefused_data()
{
    // How the folder is named, from inside the test's directory; "prog" is the program folder.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("refused");
    QTest::newRow("the program folder") << "prog" << true;
    QTest::newRow("with /.") << "prog/." << true;
    QTest::newRow("with a trailing /") << "prog/" << true;
    QTest::newRow("through ..") << "rx/../prog" << true;
    QTest::newRow("a folder inside it") << "prog/folder1" << true;
    QTest::newRow("a link to it") << "link-to-prog" << true;
    QTest::newRow("a link to a folder inside it") << "link-to-folder1" << true;
    QTest::newRow("a neighbour sharing its name's start") << "prog-rx" << false;
}

// The program writes its frames into its own folder: following it would take them as new
// pictures, without end.
void TestFollowFolder::programFolderRefused()
{
    QFETCH(QString, folder);
    QFETCH(bool, refused);
    Station s;
    const QDir top(s.dir.path());
    QVERIFY(top.mkpath(QStringLiteral("prog/folder1")));
    QVERIFY(top.mkpath(QStringLiteral("prog-rx")));
    QVERIFY(QFile::link(top.filePath(QStringLiteral("prog")),
                        top.filePath(QStringLiteral("link-to-prog"))));
    QVERIFY(QFile::link(top.filePath(QStringLiteral("prog/folder1")),
                        top.filePath(QStringLiteral("link-to-folder1"))));
    s.watch.setOwnFolder(top.filePath(QStringLiteral("prog")));

    const platform::Status followed = s.watch.follow(top.filePath(folder));
    QCOMPARE(followed.ok(), !refused);
    QCOMPARE(s.watch.isFollowing(), !refused);
    if (refused)
        QCOMPARE(followed.kind(), platform::FailureKind::Refused);
}

// A file of the program's own is never taken, even through a link in the followed folder; nor
// is one of its temporary files.
void TestFollowFolder::programFilesNeverTaken()
{
    Station s;
    const QDir top(s.dir.path());
    QVERIFY(top.mkpath(QStringLiteral("prog")));
    s.watch.setOwnFolder(top.filePath(QStringLiteral("prog")));
    QVERIFY(s.watch.follow(s.rx()).ok());

    const QString full = top.filePath(QStringLiteral("prog/full.bmp"));
    writeBytes(full, encoded(makeMosaic(1), "bmp"));
    QVERIFY(QFile::link(full, s.rxFile(QStringLiteral("full.bmp"))));
    writeBytes(s.rxFile(QStringLiteral(".zimvel-tmp-001.bmp-0123456789abcdef")),
               encoded(makeMosaic(2), "bmp"));
    QTest::qWait(QuietMs);
    QVERIFY(s.reports.paths.isEmpty());

    const QString received = s.receive(QStringLiteral("received.bmp"), 3);
    QTRY_COMPARE_WITH_TIMEOUT(s.reports.paths, QStringList{received}, TryMs);
}

void TestFollowFolder::sstvProgramFolders_data()
{
    // The settings file's text ("" for none at all) and the folders it gives for home /home/op.
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("receive");
    QTest::addColumn<QString>("stock");
    const QString rxDefault = QStringLiteral("/home/op/qsstv/rx_sstv");
    const QString stockDefault = QStringLiteral("/home/op/qsstv/tx_stock");
    QTest::newRow("no settings file") << QByteArray() << rxDefault << stockDefault;
    QTest::newRow("both folders moved")
        << QByteArray("[GENERAL]\ncallsign=DL1ABC\n\n[DIRECTORIES]\n"
                      "rxSSTVImagesPath=/data/sstv/rx/\n"
                      "txSSTVImagesPath=/data/sstv/tx/\n"
                      "txStockImagesPath=/data/sstv/stock/\n")
        << QStringLiteral("/data/sstv/rx") << QStringLiteral("/data/sstv/stock");
    QTest::newRow("only the stock folder named")
        << QByteArray("[DIRECTORIES]\ntxStockImagesPath=/srv/stock\n") << rxDefault
        << QStringLiteral("/srv/stock");
    QTest::newRow("quoted, with a comma and a blank")
        << QByteArray("[DIRECTORIES]\nrxSSTVImagesPath=\"/home/op/SSTV, received\"\n")
        << QStringLiteral("/home/op/SSTV, received") << stockDefault;
    // Qt 5 writes what is not ASCII as \x escapes.
    QTest::newRow("escaped letters")
        << QByteArray("[DIRECTORIES]\nrxSSTVImagesPath=/home/j\\xf3zef/rx_sstv\n")
        << QStringLiteral("/home/j\u00f3zef/rx_sstv") << stockDefault;
    QTest::newRow("empty and relative paths")
        << QByteArray("[DIRECTORIES]\nrxSSTVImagesPath=\ntxStockImagesPath=stock\n") << rxDefault
        << stockDefault;
    QTest::newRow("not a settings file")
        << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << rxDefault << stockDefault;
    QTest::newRow("too large to be a settings file")
        << (QByteArray("[DIRECTORIES]\nrxSSTVImagesPath=/data/rx\n") + QByteArray(512 * 1024, '#'))
        << rxDefault << stockDefault;
}

// The SSTV program's folders as its own settings file names them, else its defaults.
void TestFollowFolder::sstvProgramFolders()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, receive);
    QFETCH(QString, stock);
    const QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ON4QZ/qsstv_9.0.conf"));
    if (!settings.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        writeBytes(file, settings);
    }
    const platform::SstvFolders folders =
        platform::sstvFoldersFrom(file, QStringLiteral("/home/op"));
    QCOMPARE(folders.receive, receive);
    QCOMPARE(folders.stock, stock);
    // Reading it leaves it as it was.
    if (!settings.isEmpty())
        QCOMPARE(readBytes(file), settings);
}

// A FIFO or a folder where the settings file should be gives the defaults without waiting.
void TestFollowFolder::sstvSettingsFileThatIsNoFile()
{
    const QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.conf"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &path : {fifo, dir.path()}) {
        const platform::SstvFolders folders =
            platform::sstvFoldersFrom(path, QStringLiteral("/home/op"));
        QCOMPARE(folders.receive, QStringLiteral("/home/op/qsstv/rx_sstv"));
        QCOMPARE(folders.stock, QStringLiteral("/home/op/qsstv/tx_stock"));
    }
}

QTEST_MAIN(TestFollowFolder)
#include "tst_followfolder.moc"
