// The clean-up of a directory without a window: the placeholder-framed wildcard delete, what it
// never touches, and what the operator is told.
#include "CoreSupport.h"

#include "core/io/WildcardDelete.h"
#include "core/library/CleanUp.h"
#include "core/library/FolderIndex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <chrono>
#include <functional>
#include <future>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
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

// The operations whose placeholders are tested: the clean-up of a directory, the program
// folder's clean-up ("yes") and a folder's reset, each on a SessionFixture's program folder.
enum class Operation
{
    CleanOther,
    CleanProgramFolder,
    ResetFolder,
};

// The directory the operation puts its placeholders in.
QString placeholderDir(const SessionFixture &f, Operation op, const QString &other)
{
    switch (op) {
    case Operation::CleanOther:
        return other;
    case Operation::CleanProgramFolder:
        return f.home();
    case Operation::ResetFolder:
        return f.path(QStringLiteral("folder1"));
    }
    return {};
}

platform::Status runOperation(SessionFixture &f, Operation op, const QString &other)
{
    if (op == Operation::ResetFolder)
        return store::resetFolder(f.home(), 1);
    const platform::Result<platform::DeleteReport> cleaned =
        housekeeping::cleanDirectory(op == Operation::CleanOther ? other : f.home());
    if (!cleaned)
        return cleaned.failure();
    return {};
}

// Runs work on another thread and waits at most ten seconds for it. While the work then still
// waits on the FIFO, it is opened from here at both ends, again and again, which lets each
// waiting open return so that the thread ends; the test then fails.
bool endsWithoutWaitingOn(const QString &fifo, const std::function<void()> &work)
{
    std::future<void> done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
        return true;
    const QByteArray name = QFile::encodeName(fifo);
    do {
        for (const int mode : {O_RDONLY, O_WRONLY}) {
            if (const int fd = ::open(name.constData(), mode | O_NONBLOCK); fd >= 0)
                ::close(fd);
        }
    } while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
    return false;
}

} // namespace

Q_DECLARE_METATYPE(Operation)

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
    void hardLinkedPlaceholderKeepsItsFile_data();
    void hardLinkedPlaceholderKeepsItsFile();
    void hardLinkedIndexFileKeepsItsFile();
    void fifoPlaceholderDoesNotBlock_data();
    void fifoPlaceholderDoesNotBlock();
    void otherTarget_data();
    void otherTarget();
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

void TestCleanDirectory::hardLinkedPlaceholderKeepsItsFile_data()
{
    QTest::addColumn<Operation>("op");
    QTest::addColumn<QString>("placeholder");
    QTest::newRow("other directory") << Operation::CleanOther << "emty.bmp";
    QTest::newRow("program folder") << Operation::CleanProgramFolder << "emty.pre";
    QTest::newRow("folder reset") << Operation::ResetFolder << "emty.jpg";
}

// A placeholder that is a hard link of the operator's file: the operator's file keeps its
// bytes, and the placeholder left is a new empty file.
void TestCleanDirectory::hardLinkedPlaceholderKeepsItsFile()
{
    QFETCH(Operation, op);
    QFETCH(QString, placeholder);
    SessionFixture f;
    QTemporaryDir other;
    const QString users = f.path(QStringLiteral("letter.txt"));
    writeBytes(users, "the operator's own letter");
    const QString dir = placeholderDir(f, op, other.path());
    const QString place = QDir(dir).filePath(placeholder);
    if (::link(QFile::encodeName(users).constData(), QFile::encodeName(place).constData()) != 0)
        QSKIP("no hard link between the two temporary directories here");
    makeFiles(dir, {QStringLiteral("cap.bmp")});
    const platform::Status done = runOperation(f, op, other.path());
    QVERIFY2(done, qPrintable(done.error()));
    QCOMPARE(readBytes(users), QByteArray("the operator's own letter"));
    QCOMPARE(QFileInfo(place).size(), 0);
    QVERIFY(!QFile::exists(QDir(dir).filePath(QStringLiteral("cap.bmp"))));
}

// The reset's empty index files are new files too: a hard link of one keeps its other file.
void TestCleanDirectory::hardLinkedIndexFileKeepsItsFile()
{
    SessionFixture f;
    f.savePictures(1);
    const QString users = f.path(QStringLiteral("letter.txt"));
    writeBytes(users, "the operator's own letter");
    const QString index = f.path(QStringLiteral("file1b"));
    QVERIFY(QFile::remove(index));
    QCOMPARE(::link(QFile::encodeName(users).constData(), QFile::encodeName(index).constData()), 0);
    const platform::Status reset = store::resetFolder(f.home(), 1);
    QVERIFY2(reset, qPrintable(reset.error()));
    QCOMPARE(readBytes(users), QByteArray("the operator's own letter"));
    QCOMPARE(readBytes(index), QByteArray());
}

void TestCleanDirectory::fifoPlaceholderDoesNotBlock_data()
{
    hardLinkedPlaceholderKeepsItsFile_data();
}

// A FIFO in a placeholder's place never holds the operation up: it is not an ordinary file, so
// it is left as it is and the operation refused before anything is deleted or emptied.
void TestCleanDirectory::fifoPlaceholderDoesNotBlock()
{
    QFETCH(Operation, op);
    QFETCH(QString, placeholder);
    SessionFixture f;
    f.savePictures(1);
    QTemporaryDir other;
    const QString dir = placeholderDir(f, op, other.path());
    const QString fifo = QDir(dir).filePath(placeholder);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    makeFiles(dir, {QStringLiteral("cap.bmp")});
    const QByteArray count = readBytes(f.path(QStringLiteral("file1b")));
    platform::Status done;
    QVERIFY(endsWithoutWaitingOn(fifo, [&] { done = runOperation(f, op, other.path()); }));
    QVERIFY(!done);
    QCOMPARE(done.kind(), platform::FailureKind::Refused);
    QVERIFY2(done.error().contains(fifo), qPrintable(done.error()));
    struct stat st;
    QVERIFY(::lstat(QFile::encodeName(fifo).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
    QVERIFY(QFile::exists(QDir(dir).filePath(QStringLiteral("cap.bmp"))));
    QCOMPARE(readBytes(f.path(QStringLiteral("file1b"))), count);
}

void TestCleanDirectory::otherTarget_data()
{
    QTest::addColumn<QString>("dir"); // relative to the program folder; "@" for another one
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("programFolder");
    QTest::newRow("folder1") << "folder1" << true << false;
    QTest::newRow("folder4/.") << "folder4/." << true << false;
    QTest::newRow("trailing separator") << "folder2/" << true << false;
    QTest::newRow("by way of ..") << "folder1/../folder3" << true << false;
    QTest::newRow("a link to folder2") << "link-to-folder2" << true << false;
    QTest::newRow("a directory inside folder1") << "folder1/sub" << false << false;
    QTest::newRow("the program folder") << "." << false << true;
    QTest::newRow("a link to the program folder") << "link-to-home/" << false << true;
    QTest::newRow("another directory") << "@" << false << false;
}

void TestCleanDirectory::otherTarget()
{
    QFETCH(QString, dir);
    QFETCH(bool, refused);
    QFETCH(bool, programFolder);
    SessionFixture f;
    QTemporaryDir other;
    QVERIFY(QDir(f.home()).mkpath(QStringLiteral("folder1/sub")));
    QVERIFY(
        QFile::link(f.path(QStringLiteral("folder2")), f.path(QStringLiteral("link-to-folder2"))));
    QVERIFY(QFile::link(f.home(), other.filePath(QStringLiteral("link-to-home"))));
    const QString path = dir == QLatin1String("@") ? other.path()
                         : dir.startsWith(QLatin1String("link-to-home"))
                             ? other.filePath(dir)
                             : f.home() + QLatin1Char('/') + dir;
    const platform::Result<housekeeping::OtherTarget> target =
        housekeeping::checkOtherTarget(f.home(), path);
    QCOMPARE(!target, refused);
    if (refused) {
        QCOMPARE(target.kind(), platform::FailureKind::Refused);
        return;
    }
    QCOMPARE(*target == housekeeping::OtherTarget::ProgramFolder, programFolder);
}

QTEST_MAIN(TestCleanDirectory)
#include "tst_cleandirectory.moc"
