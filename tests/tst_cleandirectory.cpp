// The clean-up of a directory without a window: the placeholder-framed wildcard delete, what it
// never touches, and what the operator is told.
#include "CoreSupport.h"

#include "core/io/WildcardDelete.h"
#include "core/library/CleanUp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace testsupport;

namespace {

QStringList filesIn(const QString &dir)
{
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

void makeFiles(const QString &dir, const QStringList &names)
{
    for (const QString &name : names)
        writeBytes(QDir(dir).filePath(name), "picture data");
}

// Makes a file one the file system refuses to delete, even for root: the immutable attribute.
// Undone when it goes out of scope.
struct Immutable
{
    explicit Immutable(const QString &path) : path(path) { set = change(true); }
    ~Immutable()
    {
        if (set)
            change(false);
    }
    bool change(bool on)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }
    QString path;
    bool set = false;
};

} // namespace

class TestCleanDirectory : public QObject
{
    Q_OBJECT
private slots:
    void programFolderCleaned();
    void otherDirectoryCleaned();
    void emptyDirectoryAndSecondDelete();
    void directoryNotCleaned();
    void patternMessage_data();
    void patternMessage();
    void matching_data();
    void matching();
    void placeholderLinkNotFollowed();
    void refusedFileReported();
};

void TestCleanDirectory::programFolderCleaned()
{
    SessionFixture f;
    f.savePictures(2);
    QTemporaryDir elsewhere;
    makeFiles(elsewhere.path(), {QStringLiteral("target.bmp")});
    makeFiles(f.home(), {"001.bmp", "016.bmp", "0001.bmp", "006x.bmp", "A.BMP", "work.pre",
                         "notes.txt", "keep.bmpx", ".hidden.bmp",
                         // what a killed program left half-written
                         ".zimvel-tmp-005.bmp-0123456789abcdef"});
    QDir(f.home()).mkpath(QStringLiteral("sub.bmp"));
    makeFiles(f.path(QStringLiteral("sub.bmp")), {QStringLiteral("inner.bmp")});
    QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("target.bmp")),
                        f.path(QStringLiteral("link.bmp"))));
    const QStringList folder1 = filesIn(f.path(QStringLiteral("folder1")));
    f.dialogs.messages.clear();
    QVERIFY(housekeeping::cleanUpProgramFolder(*f.session));
    QCOMPARE(f.dialogs.messages, QStringList{"deleting complete"});
    // Left: the placeholders (empty), other extensions, hidden files, the link and the index.
    QStringList left = filesIn(f.home());
    left.removeIf([](const QString &name) {
        return name.startsWith(QLatin1String("file")) || name == QLatin1String("dumb");
    });
    QCOMPARE(left, (QStringList{".hidden.bmp", "emty.bmp", "emty.pre", "keep.bmpx", "link.bmp",
                                "notes.txt"}));
    QCOMPARE(QFileInfo(f.path(QStringLiteral("emty.bmp"))).size(), 0);
    QCOMPARE(QFileInfo(f.path(QStringLiteral("emty.pre"))).size(), 0);
    // Subdirectories, the picture folders among them, and a link's target are never touched.
    QCOMPARE(filesIn(f.path(QStringLiteral("folder1"))), folder1);
    QCOMPARE(filesIn(f.path(QStringLiteral("sub.bmp"))), QStringList{"inner.bmp"});
    QCOMPARE(readBytes(elsewhere.filePath(QStringLiteral("target.bmp"))),
             QByteArray("picture data"));
}

void TestCleanDirectory::otherDirectoryCleaned()
{
    SessionFixture f;
    QTemporaryDir capture;
    makeFiles(capture.path(), {"cap0001.bmp", "cap0002.BMP", "note.txt"});
    QVERIFY(housekeeping::cleanUp(*f.session, capture.path()));
    QCOMPARE(f.dialogs.messages, QStringList{"deleting complete"});
    QCOMPARE(filesIn(capture.path()), (QStringList{"emty.bmp", "emty.pre", "note.txt"}));
    // The program folder is not touched by a clean-up elsewhere.
    QVERIFY(QFile::exists(f.path(QStringLiteral("dumb"))));
}

void TestCleanDirectory::emptyDirectoryAndSecondDelete()
{
    SessionFixture f;
    QTemporaryDir capture;
    makeFiles(capture.path(), {"x.txt"});
    QVERIFY(housekeeping::cleanUp(*f.session, capture.path()));
    QCOMPARE(filesIn(capture.path()), (QStringList{"emty.bmp", "emty.pre", "x.txt"}));
    // Again after new frames arrived: the same directory is cleaned again.
    makeFiles(capture.path(), {"cap0001.bmp", "cap0002.bmp"});
    writeBytes(capture.filePath(QStringLiteral("emty.bmp")), "not empty any more");
    QVERIFY(housekeeping::cleanUp(*f.session, capture.path()));
    QCOMPARE(filesIn(capture.path()), (QStringList{"emty.bmp", "emty.pre", "x.txt"}));
    QCOMPARE(QFileInfo(capture.filePath(QStringLiteral("emty.bmp"))).size(), 0);
    QCOMPARE(f.dialogs.messages.count(QStringLiteral("deleting complete")), 2);
}

// A directory that cannot be cleaned at all is said so, and the clean-up is not "complete".
void TestCleanDirectory::directoryNotCleaned()
{
    SessionFixture f;
    const QString gone = f.path(QStringLiteral("no such directory"));
    QVERIFY(!housekeeping::cleanUp(*f.session, gone));
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY2(f.dialogs.messages.first() != QStringLiteral("deleting complete"),
             qPrintable(f.dialogs.messages.first()));
    QVERIFY(!QFileInfo::exists(gone));
}

void TestCleanDirectory::patternMessage_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("message");
    QTest::newRow("root") << "/"
                          << "deleting all bmp files in /*.bmp";
    QTest::newRow("capture") << "/home/op/capture"
                             << "deleting all bmp files in /home/op/capture/*.bmp";
}

void TestCleanDirectory::patternMessage()
{
    QFETCH(QString, dir);
    QFETCH(QString, message);
    QCOMPARE(housekeeping::cleanUpPatternMessage(dir), message);
}

void TestCleanDirectory::matching_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("lower case") << "a.bmp" << true;
    QTest::newRow("upper case") << "B.BMP" << true;
    QTest::newRow("mixed") << "c.Bmp" << true;
    QTest::newRow("dot file") << ".d.bmp" << false;
    QTest::newRow("longer extension") << "e.bmpx" << false;
    QTest::newRow("no dot") << "fbmp" << false;
    QTest::newRow("double extension") << "g.jpg.bmp" << true;
    QTest::newRow("blank in the name") << "h i.bmp" << true;
}

void TestCleanDirectory::matching()
{
    QFETCH(QString, name);
    QFETCH(bool, deleted);
    QTemporaryDir dir;
    makeFiles(dir.path(), {name});
    const platform::Result<platform::DeleteReport> report =
        platform::deleteOrdinaryMatching(dir.path(), QStringLiteral("*.bmp"));
    QVERIFY(report);
    QCOMPARE(report->deleted, deleted ? 1 : 0);
    QCOMPARE(QFile::exists(dir.filePath(name)), !deleted);
}

void TestCleanDirectory::placeholderLinkNotFollowed()
{
    QTemporaryDir dir, elsewhere;
    makeFiles(elsewhere.path(), {QStringLiteral("precious.bmp")});
    makeFiles(dir.path(), {QStringLiteral("cap.bmp")});
    QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("precious.bmp")),
                        dir.filePath(QStringLiteral("emty.bmp"))));
    const platform::Result<platform::DeleteReport> report =
        housekeeping::cleanDirectory(dir.path());
    // The placeholder cannot be made through the link: nothing is emptied or deleted.
    QVERIFY(!report);
    QVERIFY2(report.error().contains(dir.filePath(QStringLiteral("emty.bmp"))),
             qPrintable(report.error()));
    QCOMPARE(readBytes(elsewhere.filePath(QStringLiteral("precious.bmp"))),
             QByteArray("picture data"));
}

void TestCleanDirectory::refusedFileReported()
{
    SessionFixture f;
    QTemporaryDir capture;
    makeFiles(capture.path(), {"cap0001.bmp", "cap0002.bmp", "cap0003.bmp"});
    Immutable locked(capture.filePath(QStringLiteral("cap0002.bmp")));
    if (!locked.set)
        QSKIP("the immutable attribute cannot be set here (needs root on ext2/3/4, btrfs, xfs)");
    QVERIFY(housekeeping::cleanUp(*f.session, capture.path()));
    QCOMPARE(f.dialogs.messages.size(), 2);
    QVERIFY2(f.dialogs.messages.first().contains(capture.filePath(QStringLiteral("cap0002.bmp"))),
             qPrintable(f.dialogs.messages.first()));
    QCOMPARE(f.dialogs.messages.last(), QStringLiteral("deleting complete"));
    QCOMPARE(filesIn(capture.path()), (QStringList{"cap0002.bmp", "emty.bmp", "emty.pre"}));
}

QTEST_MAIN(TestCleanDirectory)
#include "tst_cleandirectory.moc"
