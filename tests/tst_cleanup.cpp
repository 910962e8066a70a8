// The capture-folder clean-up: its window, the placeholder-framed wildcard delete, and what it
// never touches.
#include "TestSupport.h"

#include "core/library/CleanUp.h"
#include "ui/windows/CleanUpWindow.h"
#include "ui/widgets/DirectoryList.h"
#include "ui/widgets/FileList.h"
#include "core/io/WildcardDelete.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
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

housekeeping::CleanUpWindow *openCleanUp(WindowFixture &f)
{
    f.window->show();
    f.click("cmd_delete");
    return f.window->cleanUpWindow();
}

void clickIn(QWidget *window, const char *name)
{
    auto *button = window->findChild<QAbstractButton *>(QString::fromLatin1(name));
    QVERIFY2(button && button->isVisible(), name);
    QTest::mouseClick(button, Qt::LeftButton);
}

bool visible(QWidget *window, const char *name)
{
    return window->findChild<QWidget *>(QString::fromLatin1(name))->isVisible();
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

class TestCleanUp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useTestHome(m_home); }
    void yesCleansProgramFolder();
    void otherDirectory();
    void emptyDirectoryAndSecondDelete();
    void firstShownDirectoryIsCleaned();
    void patternMessage_data();
    void patternMessage();
    void matching_data();
    void matching();
    void placeholderLinkNotFollowed();
    void refusedFileReported();
    void exitAndCloseBox();

private:
    QTemporaryDir m_home;
};

void TestCleanUp::yesCleansProgramFolder()
{
    WindowFixture f;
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
    housekeeping::CleanUpWindow *w = openCleanUp(f);
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("ZIMVEL DELETE"));
    QCOMPARE(w->size(), QSize(190, 395));
    QCOMPARE(w->findChild<QLabel *>(QStringLiteral("Label1"))->text(),
             QStringLiteral("delete  all bmp pictures in zimvel"));
    for (const char *name : {"Dir1", "File1", "cmd5_start", "cmd6_deleting"})
        QVERIFY2(!visible(w, name), name);
    clickIn(w, "cmd2_no"); // "no" does nothing
    QVERIFY(f.dialogs.messages.isEmpty());
    QVERIFY(QFile::exists(f.path(QStringLiteral("001.bmp"))));
    clickIn(w, "cmd1_yes");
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

void TestCleanUp::otherDirectory()
{
    WindowFixture f;
    QTemporaryDir capture;
    makeFiles(capture.path(), {"cap0001.bmp", "cap0002.BMP", "note.txt"});
    housekeeping::CleanUpWindow *w = openCleanUp(f);
    clickIn(w, "cmd3_other");
    QVERIFY(visible(w, "Dir1") && visible(w, "File1"));
    QVERIFY(!visible(w, "cmd5_start") && !visible(w, "cmd6_deleting"));
    QCOMPARE(w->directoryList().path(), m_home.path());
    w->directoryList().open(capture.path());
    QCOMPARE(w->fileList().count(), 3);
    QVERIFY(clickListItem(&w->fileList(), QStringLiteral("note.txt"))); // any file will do
    QVERIFY(visible(w, "cmd5_start"));
    clickIn(w, "cmd5_start");
    QCOMPARE(f.dialogs.messages,
             QStringList{QStringLiteral("deleting all bmp files in %1/*.bmp").arg(capture.path())});
    QVERIFY(!visible(w, "cmd5_start") && visible(w, "cmd6_deleting"));
    QCOMPARE(filesIn(capture.path()).size(), 3); // "start" deletes nothing
    f.dialogs.messages.clear();
    clickIn(w, "cmd6_deleting");
    QCOMPARE(f.dialogs.messages, QStringList{"deleting complete"});
    QCOMPARE(filesIn(capture.path()), (QStringList{"emty.bmp", "emty.pre", "note.txt"}));
    QVERIFY(visible(w, "cmd6_deleting") && !visible(w, "cmd5_start"));
    // The file list shows what is left.
    QCOMPARE(w->fileList().count(), 3);
    // The program folder is not touched by a clean-up elsewhere.
    QVERIFY(QFile::exists(f.path(QStringLiteral("dumb"))));
}

void TestCleanUp::emptyDirectoryAndSecondDelete()
{
    WindowFixture f;
    QTemporaryDir capture;
    housekeeping::CleanUpWindow *w = openCleanUp(f);
    clickIn(w, "cmd3_other");
    w->directoryList().open(capture.path());
    makeFiles(capture.path(), {"x.txt"});
    (void)w->fileList().setDirectory(capture.path());
    QVERIFY(clickListItem(&w->fileList(), QStringLiteral("x.txt")));
    clickIn(w, "cmd5_start");
    clickIn(w, "cmd6_deleting");
    QCOMPARE(filesIn(capture.path()), (QStringList{"emty.bmp", "emty.pre", "x.txt"}));
    // Pressed again after new frames arrived: the same directory is cleaned again.
    makeFiles(capture.path(), {"cap0001.bmp", "cap0002.bmp"});
    writeBytes(capture.filePath(QStringLiteral("emty.bmp")), "not empty any more");
    clickIn(w, "cmd6_deleting");
    QCOMPARE(filesIn(capture.path()), (QStringList{"emty.bmp", "emty.pre", "x.txt"}));
    QCOMPARE(QFileInfo(capture.filePath(QStringLiteral("emty.bmp"))).size(), 0);
    QCOMPARE(f.dialogs.messages.count(QStringLiteral("deleting complete")), 2);
}

void TestCleanUp::firstShownDirectoryIsCleaned()
{
    WindowFixture f;
    makeFiles(m_home.path(), {"shot.bmp", "shot.txt"});
    housekeeping::CleanUpWindow *w = openCleanUp(f);
    clickIn(w, "cmd3_other");
    // The directory the list shows at first is named and cleaned like any chosen one.
    QVERIFY(clickListItem(&w->fileList(), QStringLiteral("shot.txt")));
    clickIn(w, "cmd5_start");
    QCOMPARE(f.dialogs.messages.first(),
             QStringLiteral("deleting all bmp files in %1/*.bmp").arg(m_home.path()));
    clickIn(w, "cmd6_deleting");
    QCOMPARE(filesIn(m_home.path()), (QStringList{"emty.bmp", "emty.pre", "shot.txt"}));
    for (const QString &name : filesIn(m_home.path()))
        QFile::remove(m_home.filePath(name));
}

void TestCleanUp::patternMessage_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("message");
    QTest::newRow("root") << "/"
                          << "deleting all bmp files in /*.bmp";
    QTest::newRow("capture") << "/home/op/capture"
                             << "deleting all bmp files in /home/op/capture/*.bmp";
}

void TestCleanUp::patternMessage()
{
    QFETCH(QString, dir);
    QFETCH(QString, message);
    QCOMPARE(housekeeping::cleanUpPatternMessage(dir), message);
}

void TestCleanUp::matching_data()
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

void TestCleanUp::matching()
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

void TestCleanUp::placeholderLinkNotFollowed()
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

void TestCleanUp::refusedFileReported()
{
    WindowFixture f;
    QTemporaryDir capture;
    makeFiles(capture.path(), {"cap0001.bmp", "cap0002.bmp", "cap0003.bmp"});
    Immutable locked(capture.filePath(QStringLiteral("cap0002.bmp")));
    if (!locked.set)
        QSKIP("the immutable attribute cannot be set here (needs root on ext2/3/4, btrfs, xfs)");
    housekeeping::CleanUpWindow *w = openCleanUp(f);
    clickIn(w, "cmd3_other");
    w->directoryList().open(capture.path());
    QVERIFY(clickListItem(&w->fileList(), QStringLiteral("cap0001.bmp")));
    clickIn(w, "cmd5_start");
    f.dialogs.messages.clear();
    clickIn(w, "cmd6_deleting");
    QCOMPARE(f.dialogs.messages.size(), 2);
    QVERIFY2(f.dialogs.messages.first().contains(capture.filePath(QStringLiteral("cap0002.bmp"))),
             qPrintable(f.dialogs.messages.first()));
    QCOMPARE(f.dialogs.messages.last(), QStringLiteral("deleting complete"));
    QCOMPARE(filesIn(capture.path()), (QStringList{"cap0002.bmp", "emty.bmp", "emty.pre"}));
}

void TestCleanUp::exitAndCloseBox()
{
    WindowFixture f;
    housekeeping::CleanUpWindow *w = openCleanUp(f);
    clickIn(w, "cmd3_other");
    makeFiles(m_home.path(), {"a.txt"});
    (void)w->fileList().setDirectory(m_home.path());
    QVERIFY(clickListItem(&w->fileList(), QStringLiteral("a.txt")));
    QVERIFY(visible(w, "cmd5_start"));
    clickIn(w, "cmd4_exit");
    QVERIFY(!w->isVisible());
    QVERIFY(f.window->isVisible());
    QCOMPARE(openCleanUp(f), w);
    for (const char *name : {"Dir1", "File1", "cmd5_start", "cmd6_deleting"})
        QVERIFY2(!visible(w, name), name);
    // The close box discards the window; the next opening makes it afresh.
    clickIn(w, "cmd3_other");
    QVERIFY(w->close());
    QTRY_VERIFY(!f.window->cleanUpWindow());
    housekeeping::CleanUpWindow *again = openCleanUp(f);
    QVERIFY(again);
    QVERIFY(!visible(again, "Dir1") && !visible(again, "File1"));
    QFile::remove(m_home.filePath(QStringLiteral("a.txt")));
}

QTEST_MAIN(TestCleanUp)
#include "tst_cleanup.moc"
