// The picture library's data safety: the save as one commit over every index state a folder can
// be found in, a full disk at every write step of a save, of a move into a folder and of a
// replace, planted links and leftover temporary files, and one program per program folder.
#include "CoreSupport.h"

#include "core/io/FileIo.h"
#include "core/library/FolderIndex.h"
#include "core/library/HomeDir.h"
#include "core/library/OutsidePicture.h"
#include "core/library/ProgramLock.h"
#include "core/movie/SavePicture.h"
#include "core/pictures/PictureFile.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTest>

#include <map>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// Names 01.bmp .. NN.bmp (or .jpg), one a line, as the lists hold them.
QByteArray lines(int first, int last, const char *extension)
{
    QByteArray bytes;
    for (int k = first; k <= last; ++k)
        bytes += store::twoDigitName(k).toLatin1() + extension + "\r\n";
    return bytes;
}

// Every file and directory under the program folder that a save may touch (folder 1 and the
// index files of folder 1), with its bytes; directories and unreadable files marked.
std::map<QString, QByteArray> snapshot(const QString &home)
{
    std::map<QString, QByteArray> files;
    QDir dir(home);
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        if (name.startsWith(QLatin1String("file1"))) {
            files[name] = QFileInfo(path).isDir() ? QByteArray("<directory>") : readBytes(path);
        } else if (name == QLatin1String("folder1")) {
            QDirIterator it(path,
                            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            while (it.hasNext()) {
                it.next();
                files[QStringLiteral("folder1/") + it.fileName()] = readBytes(it.filePath());
            }
        }
    }
    return files;
}

QStringList differences(const std::map<QString, QByteArray> &before,
                        const std::map<QString, QByteArray> &after)
{
    QStringList changed;
    for (const auto &[name, bytes] : before) {
        const auto it = after.find(name);
        if (it == after.end())
            changed << name + QStringLiteral(" removed");
        else if (it->second != bytes)
            changed << name + QStringLiteral(" changed");
    }
    for (const auto &[name, bytes] : after) {
        if (before.find(name) == before.end())
            changed << name + QStringLiteral(" added");
    }
    return changed;
}

// While it lives, the process acts as the user "nobody" (only when it runs as root, for whom
// permissions do not hold).
class ActAsNobody
{
public:
    ActAsNobody() : m_switched(::geteuid() == 0 && ::seteuid(65534) == 0) {}
    ~ActAsNobody()
    {
        if (m_switched && ::seteuid(0) != 0)
            qFatal("cannot return to root");
    }

private:
    bool m_switched;
};

const QString specialDirectory = QStringLiteral("<directory>");
const QString specialUnreadable = QStringLiteral("<unreadable>");
const QString specialMissing = QStringLiteral("<missing>");

// Puts an index file in one of the states of the table: bytes, or a special state.
void placeIndexFile(const QString &path, const QByteArray &content)
{
    QFile::remove(path);
    if (content == specialMissing.toLatin1())
        return;
    if (content == specialDirectory.toLatin1()) {
        QVERIFY(QDir().mkdir(path));
        return;
    }
    if (content == specialUnreadable.toLatin1()) {
        writeBytes(path, " 2\r\n");
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
        return;
    }
    writeBytes(path, content);
}

// A mosaic that is not any picture the tests save: the files of an earlier picture.
QByteArray earlierFull()
{
    return platform::encodeBmp24(makeMosaic(11));
}

QByteArray earlierThumb()
{
    return platform::encodeBmp24(makePicture(160, 120, Qt::darkCyan));
}

// A directory on another file system than near (/dev/shm), or null when there is none.
std::unique_ptr<QTemporaryDir> otherFileSystem(const QString &near)
{
    auto dir = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/zimvel-test-XXXXXX"));
    struct stat a, b;
    if (!dir->isValid() || ::stat(QFile::encodeName(near).constData(), &a) != 0 ||
        ::stat(QFile::encodeName(dir->path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
        return nullptr;
    return dir;
}

// Why folder 1 is not consistent, or empty: its index reads back whole, both files of every
// listed picture are there, each thumbnail is its picture drawn as the program draws it (at its
// size plus the work box's border, cut to the drawing surface), and no temporary file or replace
// marker is left. With Marker::Allowed, a replace marker may name the one picture whose
// thumbnail the next start draws afresh, and a move marker the file a move left unlisted.
enum class Marker
{
    Refused,
    Allowed,
};

QString inconsistency(const QString &home, Marker marker = Marker::Refused)
{
    const platform::Result<store::FolderIndex> index = store::readFolderIndexChecked(home, 1);
    if (!index)
        return index.error();
    const QString markerPath = housekeeping::replaceMarkerPath(home, 1);
    const QString moveMarker = QFileInfo(housekeeping::moveMarkerPath(home, 1)).fileName();
    int marked = 0;
    if (marker == Marker::Allowed && QFileInfo::exists(markerPath))
        marked = readBytes(markerPath).trimmed().toInt();
    for (int k = 1; k <= index->count(); ++k) {
        const QImage thumb = picture(store::pictureFilePath(home, 1, index->thumbName(k)));
        const QImage full = picture(store::pictureFilePath(home, 1, index->fullName(k)));
        if (thumb.isNull() || full.isNull())
            return QStringLiteral("picture %1 lacks a file").arg(k);
        const QImage drawn =
            full.scaled(thumb.size() + QSize(4, 4), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .copy(QRect(QPoint(0, 0), thumb.size()));
        if (k != marked && !samePixels(thumb, drawn, QStringLiteral("full-disk-thumb-%1").arg(k)))
            return QStringLiteral("thumbnail %1 is not its picture's").arg(k);
    }
    for (const QString &name :
         QDir(store::folderDir(home, 1)).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name.startsWith(QLatin1Char('.')) &&
            !(marked != 0 && name == QFileInfo(markerPath).fileName()) &&
            !(marker == Marker::Allowed && name == moveMarker))
            return QStringLiteral("%1 is left in the folder").arg(name);
    }
    return {};
}

// The folder's full-size files that hold bytes, listed or not.
QStringList filesHolding(const QString &home, const QByteArray &bytes)
{
    QStringList names;
    const QDir folder(store::folderDir(home, 1));
    for (const QString &name : folder.entryList({QStringLiteral("*.jpg")}, QDir::Files)) {
        if (readBytes(folder.filePath(name)) == bytes)
            names << name;
    }
    return names;
}

// How many pictures of folder 1's index hold bytes.
int listedHolding(const QString &home, const QByteArray &bytes)
{
    const store::FolderIndex index = store::readFolderIndex(home, 1);
    int listed = 0;
    for (int k = 1; k <= index.count(); ++k)
        listed += readBytes(store::pictureFilePath(home, 1, index.fullName(k))) == bytes;
    return listed;
}

} // namespace

class TestCommit : public QObject
{
    Q_OBJECT
private slots:
    void saveOverIndexStates_data();
    void saveOverIndexStates();
    void fullDiskAtEveryWriteStep();
    void fullDiskMoveAndReplace_data();
    void fullDiskMoveAndReplace();
    void writeFailureCarriesSystemReason();
    void plantedLinksAreNeverFollowed();
    void leftoverTempFilesRemoved();
    void secondProgramRefused();
    void staleLockTakenOver();
    void unwritableProgramFolderNamesTheOtherFolder();
};

void TestCommit::saveOverIndexStates_data()
{
    QTest::addColumn<QByteArray>("count");
    QTest::addColumn<QByteArray>("thumbs");
    QTest::addColumn<QByteArray>("fulls");
    QTest::addColumn<QList<int>>("pairs"); // numbers whose two picture files are in the folder
    QTest::addColumn<int>("savedAs");      // the new picture's number; 0: refused
    QTest::addColumn<QString>("reason");   // a part of the refusal

    const QByteArray two = " 2\r\n";
    QTest::newRow("normal empty folder")
        << QByteArray() << QByteArray() << QByteArray() << QList<int>{} << 1 << QString();
    QTest::newRow("count file unreadable")
        << specialUnreadable.toLatin1() << lines(1, 2, ".bmp") << lines(1, 2, ".jpg")
        << QList<int>{1, 2} << 0 << "Permission denied";
    QTest::newRow("count file a directory")
        << specialDirectory.toLatin1() << lines(1, 2, ".bmp") << lines(1, 2, ".jpg")
        << QList<int>{1, 2} << 0 << "it is a directory";
    QTest::newRow("count abc") << QByteArray("abc\r\n") << lines(1, 2, ".bmp")
                               << lines(1, 2, ".jpg") << QList<int>{1, 2} << 0
                               << "holds \"abc\", not a number of pictures from 0 to 125";
    QTest::newRow("count -5") << QByteArray("-5\r\n") << lines(1, 2, ".bmp") << lines(1, 2, ".jpg")
                              << QList<int>{1, 2} << 0 << "holds \"-5\"";
    QTest::newRow("count 2.5") << QByteArray(" 2.5\r\n") << lines(1, 2, ".bmp")
                               << lines(1, 2, ".jpg") << QList<int>{1, 2} << 0 << "holds \" 2.5\"";
    QTest::newRow("count 200") << QByteArray(" 200\r\n") << lines(1, 2, ".bmp")
                               << lines(1, 2, ".jpg") << QList<int>{1, 2} << 0 << "holds \" 200\"";
    QList<int> all124;
    for (int k = 1; k <= 124; ++k)
        all124 << k;
    QTest::newRow("count 124: the last picture")
        << QByteArray(" 124\r\n") << lines(1, 124, ".bmp") << lines(1, 124, ".jpg") << all124 << 125
        << QString();
    QTest::newRow("empty count, one listed pair: a stop at the first save")
        << QByteArray() << lines(1, 1, ".bmp") << lines(1, 1, ".jpg") << QList<int>{1} << 1
        << QString();
    QTest::newRow("empty count, three listed names")
        << QByteArray() << lines(1, 3, ".bmp") << lines(1, 3, ".jpg") << QList<int>{1, 2, 3} << 0
        << "the thumbnail list";
    QTest::newRow("lists one line longer than the count: a stop before the count")
        << two << lines(1, 3, ".bmp") << lines(1, 3, ".jpg") << QList<int>{1, 2, 3} << 3
        << QString();
    QTest::newRow("only the thumbnail list one line longer")
        << two << lines(1, 3, ".bmp") << lines(1, 2, ".jpg") << QList<int>{1, 2, 3} << 3
        << QString();
    QTest::newRow("lists two lines longer than the count")
        << QByteArray(" 1\r\n") << lines(1, 3, ".bmp") << lines(1, 3, ".jpg") << QList<int>{1, 2, 3}
        << 0 << "has 3 lines, but the count file";
    QTest::newRow("lists shorter than the count")
        << QByteArray(" 3\r\n") << lines(1, 2, ".bmp") << lines(1, 2, ".jpg") << QList<int>{1, 2}
        << 0 << "has 2 lines, but the count file";
    QTest::newRow("full-size list missing")
        << QByteArray(" 3\r\n") << lines(1, 3, ".bmp") << specialMissing.toLatin1()
        << QList<int>{1, 2, 3} << 0 << "the full-size list";
    QTest::newRow("thumbnail list a directory")
        << two << specialDirectory.toLatin1() << lines(1, 2, ".jpg") << QList<int>{1, 2} << 0
        << "it is a directory";
    QTest::newRow("an empty name among the pictures in use")
        << two << QByteArray("01.bmp\r\n\r\n") << lines(1, 2, ".jpg") << QList<int>{1, 2} << 0
        << "line 2 of the thumbnail list";
    // A picture file deleted by hand harms only that picture; the next one is stored as usual.
    QTest::newRow("a listed pair missing")
        << two << lines(1, 2, ".bmp") << lines(1, 2, ".jpg") << QList<int>{1} << 3 << QString();
    QTest::newRow("the unlisted pair of number count + 1 present")
        << two << lines(1, 2, ".bmp") << lines(1, 2, ".jpg") << QList<int>{1, 2, 3} << 3
        << QString();
    QTest::newRow("count with blanks around it")
        << QByteArray("  2 \r\n") << lines(1, 2, ".bmp") << lines(1, 2, ".jpg") << QList<int>{1, 2}
        << 3 << QString();
}

void TestCommit::saveOverIndexStates()
{
    QFETCH(QByteArray, count);
    QFETCH(QByteArray, thumbs);
    QFETCH(QByteArray, fulls);
    QFETCH(QList<int>, pairs);
    QFETCH(int, savedAs);
    QFETCH(QString, reason);
    SessionFixture f;
    const QString home = f.home();
    placeIndexFile(f.path(QStringLiteral("file1b")), count);
    placeIndexFile(f.path(QStringLiteral("file1c")), thumbs);
    placeIndexFile(f.path(QStringLiteral("file1d")), fulls);
    for (int k : pairs) {
        const QString stem = QStringLiteral("folder1/") + store::twoDigitName(k);
        writeBytes(f.path(stem + QStringLiteral(".bmp")), earlierThumb());
        writeBytes(f.path(stem + QStringLiteral(".jpg")), earlierFull());
    }
    const auto before = snapshot(home);
    const QImage picture = makeMosaic(5);
    f.clipboard.setImage(picture);
    f.dialogs.messages.clear();
    {
        // The program folder is the test's; the unreadable count file is unreadable only to a
        // user other than root.
        QVERIFY(QFile::setPermissions(home, QFileDevice::Permissions(0x7777)));
        QVERIFY(QFile::setPermissions(f.path(QStringLiteral("folder1")),
                                      QFileDevice::Permissions(0x7777)));
        ActAsNobody nobody;
        movie::saveReceivedPicture(*f.session);
    }

    if (savedAs == 0) {
        QCOMPARE(f.dialogs.messages.size(), 1);
        const QString message = f.dialogs.messages.first();
        QVERIFY2(message.startsWith(QStringLiteral("FOLDER 1 (%1) IS DAMAGED, NOTHING WAS WRITTEN")
                                        .arg(f.path(QStringLiteral("folder1")))),
                 qPrintable(message));
        QVERIFY2(message.contains(reason), qPrintable(message));
        QCOMPARE(differences(before, snapshot(home)), QStringList());
        // Refused before the thumbnail was drawn: later frames keep their size.
        QCOMPARE(f.state().workBox.outer, QSize(160, 124));
        return;
    }
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
    QCOMPARE(readBytes(f.path(QStringLiteral("file1b"))),
             store::numberToText(savedAs).toLatin1() + "\r\n");
    QCOMPARE(readBytes(f.path(QStringLiteral("file1c"))), lines(1, savedAs, ".bmp"));
    QCOMPARE(readBytes(f.path(QStringLiteral("file1d"))), lines(1, savedAs, ".jpg"));
    const QString stem = QStringLiteral("folder1/") + store::twoDigitName(savedAs);
    QCOMPARE(readBytes(f.path(stem + QStringLiteral(".jpg"))), platform::encodeBmp24(picture));
    QCOMPARE(testsupport::picture(f.path(stem + QStringLiteral(".bmp"))).size(), QSize(160, 120));
    // Pictures before it are left as they were.
    for (int k : pairs) {
        if (k < savedAs)
            QCOMPARE(
                readBytes(f.path(QStringLiteral("folder1/%1.jpg").arg(store::twoDigitName(k)))),
                earlierFull());
    }
    // The strip shows the new count.
    QCOMPARE(f.state().index.count(), savedAs);
}

void TestCommit::fullDiskAtEveryWriteStep()
{
    // The write steps of one save into a folder of two pictures: counted on a save that runs.
    int steps = 0;
    {
        SessionFixture f;
        f.savePictures(2);
        f.clipboard.setImage(makeMosaic(3));
        platform::faults::failWriteStepAt(0);
        movie::saveReceivedPicture(*f.session);
        steps = platform::faults::writeSteps();
        QVERIFY(f.dialogs.messages.isEmpty());
        QCOMPARE(readBytes(f.path(QStringLiteral("file1b"))), QByteArray(" 3\r\n"));
    }
    // Probe, thumbnail and picture (create, write, rename each), three index files (create,
    // write), one flush of six paths, two list renames, a flush, the count rename, a flush: 26.
    QVERIFY2(steps >= 20, qPrintable(QString::number(steps)));

    const QByteArray newPicture = platform::encodeBmp24(makeMosaic(3));
    int sawBefore = 0, sawAfter = 0;
    for (int k = 1; k <= steps; ++k) {
        const QString step = QStringLiteral("step %1").arg(k);
        SessionFixture f;
        f.savePictures(2);
        const auto before = snapshot(f.home());
        f.clipboard.setImage(makeMosaic(3));
        f.dialogs.messages.clear();
        platform::faults::failWriteStepAt(k);
        movie::saveReceivedPicture(*f.session);
        platform::faults::failWriteStepAt(0);
        QCOMPARE(f.dialogs.messages.size(), 1);
        QVERIFY2(f.dialogs.messages.first().contains(QStringLiteral("No space left on device")),
                 qPrintable(step + QStringLiteral(": ") + f.dialogs.messages.first()));

        // The folder reads back as before the save or as after it, never a mix.
        const platform::Result<store::FolderIndex> index =
            store::readFolderIndexChecked(f.home(), 1);
        QVERIFY2(index, qPrintable(step + QStringLiteral(": ") + index.error()));
        for (int p = 1; p <= 2; ++p) {
            const QString name = QStringLiteral("folder1/%1.jpg").arg(store::twoDigitName(p));
            QCOMPARE(readBytes(f.path(name)), before.at(name));
        }
        if (index->count() == 2) {
            ++sawBefore;
            QCOMPARE(index->thumbNames, (QStringList{"01.bmp", "02.bmp"}));
        } else {
            QVERIFY2(index->count() == 3, qPrintable(step));
            ++sawAfter;
            QCOMPARE(index->fullNames, (QStringList{"01.jpg", "02.jpg", "03.jpg"}));
            QCOMPARE(readBytes(f.path(QStringLiteral("folder1/03.jpg"))), newPicture);
        }
        // And the next save, with room on the disk again, stores the next picture.
        f.dialogs.messages.clear();
        f.clipboard.setImage(makeMosaic(4));
        movie::saveReceivedPicture(*f.session);
        QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(step + f.dialogs.messages.join('\n')));
        const platform::Result<store::FolderIndex> next =
            store::readFolderIndexChecked(f.home(), 1);
        QVERIFY2(next, qPrintable(step));
        QCOMPARE(next->count(), index->count() + 1);
        QCOMPARE(readBytes(f.path(QStringLiteral("folder1/") + next->fullName(next->count()))),
                 platform::encodeBmp24(makeMosaic(4)));
    }
    // A failure at the flushes after the count's rename comes after the commit.
    QVERIFY(sawBefore > 0);
    QVERIFY(sawAfter > 0);
}

void TestCommit::fullDiskMoveAndReplace_data()
{
    QTest::addColumn<bool>("replace");   // the replace of picture 01, else the move into folder 1
    QTest::addColumn<bool>("across");    // the outside file lies on another file system
    QTest::addColumn<bool>("staysFull"); // every later write step fails too
    QTest::addColumn<bool>("thenSave");  // what follows is a save without a new start
    for (const bool staysFull : {false, true}) {
        const char *disk = staysFull ? ", the disk stays full" : "";
        // The save at once matters where a move can leave its file behind: a disk that stays
        // full refuses the way back too.
        const std::vector<bool> thens = staysFull ? std::vector<bool>{false, true}
                                                  : std::vector<bool>{false};
        for (const bool thenSave : thens) {
            const char *then = thenSave ? ", then a save" : "";
            QTest::addRow("move%s%s", disk, then) << false << false << staysFull << thenSave;
            QTest::addRow("move from another file system%s%s", disk, then)
                << false << true << staysFull << thenSave;
        }
        QTest::addRow("replace%s", disk) << true << false << staysFull << false;
        QTest::addRow("replace from another file system%s", disk)
            << true << true << staysFull << false;
    }
}

// A full disk at every write step of a move or a replace (the probe, the copy from another file
// system, the thumbnail, the renames, the index and every flush) leaves folder 1 consistent and
// the operator's outside file at its old place or in the folder, byte for byte. A disk that has
// room again at once leaves nothing for the next start to finish; one that stays full may leave
// a replace's thumbnail to it, and a move that could neither list its file nor take it back
// leaves the file in the folder under its marker: the next start, or a save at once, stores it
// before anything else. Once there is room, the file goes in.
void TestCommit::fullDiskMoveAndReplace()
{
    QFETCH(bool, replace);
    QFETCH(bool, across);
    QFETCH(bool, staysFull);
    QFETCH(bool, thenSave);
    const QByteArray outsideBytes = platform::encodeBmp24(makeMosaic(7));
    const QString name = QStringLiteral("outside.bmp");

    // One run of the operation over folder 1 holding pictures 1 and 2.
    struct Run
    {
        std::unique_ptr<SessionFixture> f = std::make_unique<SessionFixture>();
        QTemporaryDir near;
        std::unique_ptr<QTemporaryDir> other;
        QString outsideDir;
    };
    auto setUp = [&](Run &run) {
        // Pictures 1 and 2 as a save stores them (written here: a save's flushes take long).
        SessionFixture &f = *run.f;
        for (int p = 1; p <= 2; ++p) {
            const QString stem = QStringLiteral("folder1/0%1").arg(p);
            writeBytes(f.path(stem + QStringLiteral(".jpg")), platform::encodeBmp24(makeMosaic(p)));
            writeBytes(f.path(stem + QStringLiteral(".bmp")),
                       platform::encodeBmp24(
                           makeMosaic(p)
                               .scaled(164, 124, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .copy(0, 0, 160, 120)));
        }
        writeBytes(f.path(QStringLiteral("file1b")), " 2\r\n");
        writeBytes(f.path(QStringLiteral("file1c")), lines(1, 2, ".bmp"));
        writeBytes(f.path(QStringLiteral("file1d")), lines(1, 2, ".jpg"));
        f.session->selectFolder(1);
        if (across) {
            run.other = otherFileSystem(run.f->home());
            if (!run.other)
                return false;
        }
        run.outsideDir = across ? run.other->path() : run.near.path();
        writeBytes(QDir(run.outsideDir).filePath(name), outsideBytes);
        return true;
    };
    auto operate = [&](Run &run, const QString &file) {
        SessionFixture &f = *run.f;
        housekeeping::recordOutsideFile(f.state(), run.outsideDir, file);
        if (!replace)
            return housekeeping::moveIntoFolder(*f.session);
        f.dialogs.textAnswers << QStringLiteral("01");
        return housekeeping::replacePicture(*f.session);
    };

    int steps = 0;
    {
        Run run;
        if (!setUp(run))
            QSKIP("no second file system (/dev/shm) to move from");
        platform::faults::failWriteStepAt(0);
        const platform::Result<QString> done = operate(run, name);
        steps = platform::faults::writeSteps();
        QVERIFY2(done && done->isEmpty(), qPrintable(done.error() + *done));
        QCOMPARE(filesHolding(run.f->home(), outsideBytes),
                 QStringList{replace ? QStringLiteral("01.jpg") : QStringLiteral("03.jpg")});
        QCOMPARE(inconsistency(run.f->home()), QString());
    }
    // A move: the probe (create, write, rename), the thumbnail (create, write), the move
    // marker (create, write, flush, rename, flush), the file's rename, the thumbnail's, and the
    // index as a save commits it: 24. A replace: the thumbnail
    // (create, write), its marker (create, write, flush, rename, flush), the two renames: 9.
    // From another file system the copy adds its create, write and flush, and a flush of the
    // folder before the source is removed.
    QVERIFY2(steps >= (replace ? 9 : 24), qPrintable(QString::number(steps)));

    for (int k = 1; k <= steps; ++k) {
        const QString step = QStringLiteral("step %1 of %2: ").arg(k).arg(steps);
        Run run;
        QVERIFY(setUp(run));
        const QString home = run.f->home();
        const QString source = QDir(run.outsideDir).filePath(name);
        if (staysFull)
            platform::faults::failWriteStepsFrom(k);
        else
            platform::faults::failWriteStepAt(k);
        const platform::Result<QString> done = operate(run, name);
        platform::faults::failWriteStepAt(0);
        const QString said = done ? *done : done.error();

        QString why = inconsistency(home, staysFull ? Marker::Allowed : Marker::Refused);
        QVERIFY2(why.isEmpty(), qPrintable(step + why + QStringLiteral(" after: ") + said));
        const bool outside = readBytes(source) == outsideBytes;
        const bool inFolder = !filesHolding(home, outsideBytes).isEmpty();
        const bool listed = listedHolding(home, outsideBytes) == 1;
        QVERIFY2(outside || inFolder, qPrintable(step + QStringLiteral("LOST after: ") + said));
        // The operator is told, unless the operation went through all the same: the failure, or
        // the note of a source that stays.
        QVERIFY2(!done || !done->isEmpty() || (listed && !outside), qPrintable(step));
        // Within one file system the file is renamed, never copied.
        if (!across)
            QVERIFY2(outside != inFolder, qPrintable(step + said));
        if (replace)
            QVERIFY2(outside || listed, qPrintable(step + said));
        else
            QCOMPARE(store::readFolderIndex(home, 1).count(), listed ? 3 : 2);
        QCOMPARE(QDir(run.outsideDir).entryList(QDir::Files | QDir::Hidden),
                 outside ? QStringList{name} : QStringList());
        // A file a move left in the folder unlisted is named by the folder's move marker.
        if (!replace && inFolder && !listed)
            QVERIFY2(QFileInfo::exists(housekeeping::moveMarkerPath(home, 1)),
                     qPrintable(step + said));

        if (thenSave) {
            // Room on the disk again, and the program goes on: the next save stores a file the
            // move left before its own picture, and never writes over it.
            run.f->clipboard.setImage(makeMosaic(8));
            run.f->dialogs.messages.clear();
            movie::saveReceivedPicture(*run.f->session);
            QVERIFY2(run.f->dialogs.messages.isEmpty(),
                     qPrintable(step + run.f->dialogs.messages.join('\n')));
            QVERIFY2(readBytes(source) == outsideBytes || listedHolding(home, outsideBytes) == 1,
                     qPrintable(step + QStringLiteral("LOST by the save after: ") + said));
            QCOMPARE(store::readFolderIndex(home, 1).count(), (listed || inFolder) ? 4 : 3);
            why = inconsistency(home);
            QVERIFY2(why.isEmpty(), qPrintable(step + QStringLiteral("after the save: ") + why));
            continue;
        }

        // Room on the disk again, and the next start: the replace it left is finished, a file
        // a move left is stored, and the file goes in.
        QVERIFY(store::removeLeftoverTempFiles(home));
        QVERIFY(housekeeping::finishStoppedReplaces(home));
        const platform::Result<QString> settled = housekeeping::finishStoppedMoves(home);
        QVERIFY2(settled && settled->isEmpty(), qPrintable(step + settled.error()));
        if (inFolder)
            QVERIFY2(listedHolding(home, outsideBytes) == 1, qPrintable(step + said));
        if (outside && listedHolding(home, outsideBytes) == 1) {
            QVERIFY(across); // the note's second copy: the operator removes it
            QVERIFY(QFile::remove(source));
        } else if (outside) {
            const platform::Result<QString> again = operate(run, name);
            QVERIFY2(again && again->isEmpty(), qPrintable(step + again.error()));
        }
        QVERIFY(!QFile::exists(source));
        QVERIFY2(listedHolding(home, outsideBytes) >= 1, qPrintable(step + said));
        why = inconsistency(home);
        QVERIFY2(why.isEmpty(), qPrintable(step + QStringLiteral("at last: ") + why));
    }
}

void TestCommit::writeFailureCarriesSystemReason()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file1c"));
    writeBytes(path, "01.bmp\r\n");
    for (int k = 1; k <= 4; ++k) { // create, write, flush, rename
        platform::faults::failWriteStepAt(k);
        const platform::Status written =
            platform::writeFileAtomic(path, "01.bmp\r\n02.bmp\r\n", platform::Replace::Durably);
        platform::faults::failWriteStepAt(0);
        QVERIFY(!written);
        QCOMPARE(written.error(),
                 QStringLiteral("cannot write %1: No space left on device").arg(path));
        QCOMPARE(readBytes(path), QByteArray("01.bmp\r\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"file1c"});
    }
}

void TestCommit::plantedLinksAreNeverFollowed()
{
    SessionFixture f;
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("victim"));
    writeBytes(victim, "the operator's own file");
    // Links under every name a temporary file of a save used to have, and under names that
    // look like the program's own.
    const QStringList planted = {".file1b.part",
                                 ".file1c.part",
                                 ".file1d.part",
                                 ".0001.bmp.part",
                                 "folder1/.01.bmp.part",
                                 "folder1/.01.jpg.part",
                                 ".zimvel-tmp-file1b-0000000000000000",
                                 "folder1/.zimvel-tmp-01.jpg-0000000000000000"};
    for (const QString &name : planted)
        QVERIFY(QFile::link(victim, f.path(name)));
    f.clipboard.setImage(makeMosaic(1));
    movie::saveReceivedPicture(*f.session);
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
    QCOMPARE(readBytes(victim), QByteArray("the operator's own file"));
    QCOMPARE(readBytes(f.path(QStringLiteral("file1b"))), QByteArray(" 1\r\n"));
    for (const QString &name : planted)
        QVERIFY2(QFileInfo(f.path(name)).isSymLink(), qPrintable(name));
}

void TestCommit::leftoverTempFilesRemoved()
{
    SessionFixture f;
    f.savePictures(2);
    // What a killed save leaves, in folder 1 and beside folder 1's and folder 2's index files,
    // and the operator's own hidden files.
    const QStringList leftovers1 = {"folder1/.zimvel-tmp-03.jpg-1234567890abcdef",
                                    ".zimvel-tmp-file1c-00000000deadbeef"};
    const QString leftover2 = QStringLiteral(".zimvel-tmp-file2c-0123456789abcdef");
    const QStringList own = {"folder1/.hidden", "folder1/notes.txt", ".zimvel-notes",
                             "folder1/zimvel-tmp-03.txt"};
    for (const QString &name : leftovers1 + QStringList{leftover2} + own)
        writeBytes(f.path(name), "x");

    // The reset of folder 1 ("f1", answered yes).
    const platform::Status reset = store::resetFolder(f.home(), 1);
    QVERIFY2(reset, qPrintable(reset.error()));
    for (const QString &name : leftovers1)
        QVERIFY2(!QFileInfo::exists(f.path(name)), qPrintable(name));
    QVERIFY(QFileInfo::exists(f.path(leftover2))); // another folder's: not this reset's
    for (const QString &name : own)
        QVERIFY2(QFileInfo::exists(f.path(name)), qPrintable(name));

    // At start, with the lock held, every leftover goes, those of a received picture and of
    // the demo too; the operator's files stay.
    const QStringList leftoversElsewhere = {
        "received/.zimvel-tmp-PD120_20261213_154500.png-0123456789abcdef",
        "demo/.zimvel-tmp-zimvel_demo.png-0123456789abcdef"};
    QVERIFY(QDir(f.home()).mkpath(QStringLiteral("received")));
    QVERIFY(QDir(f.home()).mkpath(QStringLiteral("demo")));
    for (const QString &name : leftoversElsewhere)
        writeBytes(f.path(name), "x");
    QVERIFY(store::removeLeftoverTempFiles(f.home()));
    QVERIFY(!QFileInfo::exists(f.path(leftover2)));
    for (const QString &name : leftoversElsewhere)
        QVERIFY2(!QFileInfo::exists(f.path(name)), qPrintable(name));
    for (const QString &name : own)
        QVERIFY2(QFileInfo::exists(f.path(name)), qPrintable(name));
}

namespace {

// The crash program holding a program folder's lock, as a second running program would.
struct LockHolder
{
    explicit LockHolder(const QString &home)
    {
        process.start(QStringLiteral(ZIMVEL_CRASH_PROGRAM), {"hold-lock", home});
        locked = process.waitForStarted(10000) && process.waitForReadyRead(10000) &&
                 process.readLine().trimmed() == "locked";
    }
    ~LockHolder()
    {
        if (process.state() != QProcess::NotRunning) {
            ::kill(pid_t(process.processId()), SIGKILL);
            process.waitForFinished(10000);
        }
    }
    void killHard()
    {
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished(10000);
    }

    QProcess process;
    bool locked = false;
};

} // namespace

void TestCommit::secondProgramRefused()
{
    QTemporaryDir home;
    LockHolder first(home.path());
    QVERIFY(first.locked);
    const platform::Result<store::ProgramLock> second = store::ProgramLock::acquire(home.path());
    QVERIFY(!second);
    QVERIFY2(
        second.error().startsWith(
            QStringLiteral("Another zimvel is running on the program folder %1").arg(home.path())),
        qPrintable(second.error()));
    // Another program folder is free meanwhile; once held, it is refused to a second taker even
    // within one process.
    QTemporaryDir other;
    platform::Result<store::ProgramLock> held = store::ProgramLock::acquire(other.path());
    QVERIFY2(held, qPrintable(held.error()));
    QVERIFY(!store::ProgramLock::acquire(other.path()));
}

void TestCommit::staleLockTakenOver()
{
    QTemporaryDir home;
    {
        LockHolder killed(home.path());
        QVERIFY(killed.locked);
        killed.killHard();
    }
    // The killed program's lock file is still there, and stale.
    QVERIFY(QFileInfo::exists(store::ProgramLock::lockFilePath(home.path())));
    {
        platform::Result<store::ProgramLock> taken = store::ProgramLock::acquire(home.path());
        QVERIFY2(taken, qPrintable(taken.error()));
        // Held now: another program is refused.
        LockHolder refused(home.path());
        QVERIFY(!refused.locked);
    }
    // Released at the end: the next start takes it.
    QVERIFY(!QFileInfo::exists(store::ProgramLock::lockFilePath(home.path())));
    LockHolder next(home.path());
    QVERIFY(next.locked);
}

void TestCommit::unwritableProgramFolderNamesTheOtherFolder()
{
    QTemporaryDir data;
    const QString dataDir = data.filePath(QStringLiteral("zimvel-data"));
    const store::HomeChoice usual = store::chooseHomeDir(data.path(), dataDir);
    QCOMPARE(usual.homeDir, data.path());
    QVERIFY(usual.notice.isEmpty());
    // A program folder that cannot be written (here: one that is not there at all).
    const QString gone = data.filePath(QStringLiteral("gone"));
    const store::HomeChoice other = store::chooseHomeDir(gone, dataDir);
    QCOMPARE(other.homeDir, dataDir);
    QVERIFY(QFileInfo(dataDir).isDir());
    QCOMPARE(other.notice, QStringLiteral("The program folder %1 cannot be written, so zimvel "
                                          "keeps its pictures in %2 instead.")
                               .arg(gone, dataDir));
    // An installed program: bin/ beside share/zimvel/readme.txt keeps its pictures in the data
    // directory, quietly, even when bin/ can be written (as root can).
    QVERIFY(QDir().mkpath(data.filePath(QStringLiteral("usr/bin"))));
    QVERIFY(QDir().mkpath(data.filePath(QStringLiteral("usr/share/zimvel"))));
    writeBytes(data.filePath(QStringLiteral("usr/share/zimvel/readme.txt")), "help");
    const store::HomeChoice installed =
        store::chooseHomeDir(data.filePath(QStringLiteral("usr/bin")), dataDir);
    QCOMPARE(installed.homeDir, dataDir);
    QVERIFY(installed.notice.isEmpty());
    // A portable program folder with its readme beside the executable stays portable.
    writeBytes(data.filePath(QStringLiteral("usr/bin/readme.txt")), "help");
    QCOMPARE(store::chooseHomeDir(data.filePath(QStringLiteral("usr/bin")), dataDir).homeDir,
             data.filePath(QStringLiteral("usr/bin")));
}

QTEST_MAIN(TestCommit)
#include "tst_commit.moc"
