// Outside pictures on the main window: the browsing controls, "load for play", moving a file
// into a picture folder, and the picture replace; and the file move under them.
#include "TestSupport.h"

#include "ui/main/OutsidePanel.h"
#include "core/library/OutsidePicture.h"
#include "core/movie/FrameFiles.h"
#include "core/movie/Mosaic.h"
#include "core/io/DirListing.h"
#include "ui/widgets/DirectoryList.h"
#include "ui/widgets/DriveList.h"
#include "ui/widgets/FileList.h"
#include "core/io/FileIo.h"
#include "core/io/FileMove.h"
#include "ui/widgets/PictureBox.h"
#include "core/pictures/PictureFile.h"
#include "ui/widgets/StretchImageView.h"
#include "core/library/HomeDir.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

using namespace testsupport;

namespace {

bool allVisible(const WindowFixture &f, std::initializer_list<const char *> names, bool visible)
{
    for (const char *name : names) {
        if (f.child<QWidget>(name)->isVisible() != visible) {
            qWarning("%s is %s", name, visible ? "hidden" : "visible");
            return false;
        }
    }
    return true;
}

bool controlsShown(const WindowFixture &f, bool visible)
{
    return allVisible(f, {"Label1", "Drive1", "Dir1", "Label2", "File1"}, visible);
}

bool buttonsShown(const WindowFixture &f, bool visible)
{
    return allVisible(f, {"replayload", "movecopy", "cancel"}, visible);
}

// Every file of a directory with its bytes: what a refused operation must leave alone.
QMap<QString, QByteArray> snapshot(const QString &dir)
{
    QMap<QString, QByteArray> files;
    const QDir d(dir);
    for (const QString &name : d.entryList(QDir::Files | QDir::Hidden | QDir::System))
        files.insert(name, readBytes(d.filePath(name)));
    return files;
}

// The folder's index files and pictures.
QMap<QString, QByteArray> folderState(const WindowFixture &f, int folder)
{
    QMap<QString, QByteArray> state = snapshot(f.path(QStringLiteral("folder%1").arg(folder)));
    for (char kind : {'a', 'b', 'c', 'd'}) {
        const QString name = QStringLiteral("file%1%2").arg(folder).arg(QChar::fromLatin1(kind));
        state.insert(name, readBytes(f.path(name)));
    }
    return state;
}

QByteArray jpegBytes(const QImage &picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "JPG", 90))
        qFatal("cannot write JPEG");
    return bytes;
}

// "load", then the directory opened and the file clicked in the main window's lists.
void pick(WindowFixture &f, const QString &dir, const QString &name)
{
    f.window->show();
    f.click("load");
    f.window->directoryList().open(dir);
    QVERIFY2(clickListItem(&f.window->fileList(), name), qPrintable(name));
}

// A directory on another file system than the program folder, or null with the reason.
std::unique_ptr<QTemporaryDir> otherFileSystem(const QString &home, QString *reason)
{
    auto dir = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/zimvel-test-XXXXXX"));
    struct stat a, b;
    if (!dir->isValid()) {
        *reason = QStringLiteral("/dev/shm cannot be written here");
        return nullptr;
    }
    if (::stat(QFile::encodeName(home).constData(), &a) != 0 ||
        ::stat(QFile::encodeName(dir->path()).constData(), &b) != 0 || a.st_dev == b.st_dev) {
        *reason = QStringLiteral("/dev/shm is on the same file system as %1").arg(home);
        return nullptr;
    }
    return dir;
}

QImage moveThumbnailOf(const QImage &picture)
{
    return picture.scaled(160, 124, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .copy(0, 0, 156, 120);
}

QImage replaceThumbnailOf(const QImage &picture)
{
    return picture.scaled(164, 124, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .copy(0, 0, 160, 120);
}

} // namespace

class TestOutside : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useTestHome(m_home); }
    void listing_data();
    void listing();
    void directoryListLines();
    void outsidePath_data();
    void outsidePath();
    void browsingControls();
    void loadForPlay();
    void wrongSizeRefusedByBoth();
    void moveJpegIntoEmptyFolder();
    void moveAcrossFileSystems();
    void moveAfterStoppedMove_data();
    void moveAfterStoppedMove();
    void moveAfterStoppedMoveFillsFolder();
    void moveRefusals_data();
    void moveRefusals();
    void replaceAnswers_data();
    void replaceAnswers();
    void replaceRefusals_data();
    void replaceRefusals();
    void replacePicture100();
    void stoppedReplaceFinished_data();
    void stoppedReplaceFinished();
    void replaceAcrossFileSystems();
    void fileMoveNoReplace();
    void moveTemporaryRemovedAtStart();

private:
    QTemporaryDir m_home;
};

void TestOutside::listing_data()
{
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("dirs");
    QTest::newRow("hidden left out") << false << QStringList{"A.png", "a.png", "b.txt", "C.jpg"}
                                     << QStringList{"dirlink", "sub"};
    QTest::newRow("hidden listed")
        << true << QStringList{".hidden.bmp", "A.png", "a.png", "b.txt", "C.jpg"}
        << QStringList{".hiddendir", "dirlink", "sub"};
}

void TestOutside::listing()
{
    QFETCH(bool, hidden);
    QFETCH(QStringList, files);
    QFETCH(QStringList, dirs);
    QTemporaryDir dir;
    for (const char *name : {"b.txt", "a.png", "A.png", "C.jpg", ".hidden.bmp"})
        writeBytes(dir.filePath(QString::fromLatin1(name)), "x");
    QDir d(dir.path());
    d.mkdir(QStringLiteral("sub"));
    d.mkdir(QStringLiteral(".hiddendir"));
    // Links are not ordinary files; a link to a directory can be opened like one.
    QFile::link(dir.filePath(QStringLiteral("a.png")), dir.filePath(QStringLiteral("link.png")));
    QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(QStringLiteral("dead.png")));
    QFile::link(dir.filePath(QStringLiteral("sub")), dir.filePath(QStringLiteral("dirlink")));
    const platform::Result<platform::DirEntries> entries = platform::listDirectory(
        dir.path(), hidden ? platform::HiddenEntries::List : platform::HiddenEntries::Skip);
    QVERIFY(entries);
    QCOMPARE(entries->files, files);
    QCOMPARE(entries->dirs, dirs);
    platform::FileList list(hidden ? platform::HiddenEntries::List : platform::HiddenEntries::Skip);
    QVERIFY(list.setDirectory(dir.path()));
    QCOMPARE(list.count(), files.size());
    QCOMPARE(list.item(0)->text(), files.first());
    QVERIFY(list.selectedName().isEmpty());
    QVERIFY(!platform::listDirectory(dir.filePath(QStringLiteral("missing")),
                                     platform::HiddenEntries::Skip));
}

void TestOutside::directoryListLines()
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("cap/day1"));
    QDir(dir.path()).mkpath(QStringLiteral("cap/day2"));
    platform::DirectoryList list;
    QSignalSpy changes(&list, &platform::DirectoryList::changed);
    QSignalSpy failures(&list, &platform::DirectoryList::openFailed);
    // Shown without a change, as a window first shows it.
    QVERIFY(list.showPath(dir.filePath(QStringLiteral("cap/"))));
    QCOMPARE(changes.count(), 0);
    QCOMPARE(list.path(), dir.filePath(QStringLiteral("cap")));
    // From "/" down to the directory, then its subdirectories.
    const int levels = int(dir.filePath(QStringLiteral("cap")).count(QLatin1Char('/')));
    QCOMPARE(list.count(), 1 + levels + 2);
    QCOMPARE(list.item(0)->text(), QStringLiteral("/"));
    QCOMPARE(list.item(levels)->text(), QStringLiteral("cap"));
    QCOMPARE(list.item(levels)->data(platform::DirectoryList::DepthRole).toInt(), levels);
    QCOMPARE(list.currentRow(), levels);
    QCOMPARE(list.item(levels + 2)->data(platform::DirectoryList::PathRole).toString(),
             dir.filePath(QStringLiteral("cap/day2")));
    // A double-click opens: a subdirectory, or a level of the path above.
    QVERIFY(doubleClickListItem(&list, QStringLiteral("day1")));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.last().first().toString(), dir.filePath(QStringLiteral("cap/day1")));
    QCOMPARE(list.count(), 1 + levels + 1);
    QVERIFY(doubleClickListItem(&list, QStringLiteral("cap")));
    QCOMPARE(list.path(), dir.filePath(QStringLiteral("cap")));
    // Return opens the current line too.
    list.setCurrentRow(0);
    QTest::keyClick(&list, Qt::Key_Return);
    QCOMPARE(list.path(), QStringLiteral("/"));
    // A directory that cannot be listed leaves the list as it was.
    list.open(dir.filePath(QStringLiteral("gone")));
    QCOMPARE(failures.count(), 1);
    QCOMPARE(list.path(), QStringLiteral("/"));
    QCOMPARE(changes.count(), 3);
}

void TestOutside::outsidePath_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("file");
    QTest::newRow("root") << "/"
                          << "/pic.png";
    QTest::newRow("directory") << "/media/op/stick"
                               << "/media/op/stick/pic.png";
    QTest::newRow("trailing separator") << "/media/op/stick/"
                                        << "/media/op/stick/pic.png";
}

void TestOutside::outsidePath()
{
    QFETCH(QString, dir);
    QFETCH(QString, file);
    MainState state;
    housekeeping::recordOutsideFile(state, dir, QStringLiteral("pic.png"));
    QCOMPARE(state.outsideDir, dir);
    QCOMPARE(state.outsideFile, file);
}

void TestOutside::browsingControls()
{
    WindowFixture f;
    f.window->show();
    writeBytes(m_home.filePath(QStringLiteral("inhome.png")), "x");
    QVERIFY(controlsShown(f, false) && buttonsShown(f, false));
    f.window->state().replacePending = true;
    f.click("load");
    QVERIFY(controlsShown(f, true) && buttonsShown(f, false));
    QVERIFY(!f.window->state().replacePending);
    // The lists start in the home directory, which the drive list offers with "/".
    QCOMPARE(f.window->directoryList().path(), m_home.path());
    QCOMPARE(f.window->driveList().currentRoot(), m_home.path());
    QVERIFY(f.window->driveList().findText(QStringLiteral("/")) >= 0);
    // A file of the directory first shown gets its separator like any other.
    QVERIFY(clickListItem(&f.window->fileList(), QStringLiteral("inhome.png")));
    QCOMPARE(f.window->state().outsideDir, m_home.path());
    QCOMPARE(f.window->state().outsideFile, m_home.filePath(QStringLiteral("inhome.png")));
    QVERIFY(buttonsShown(f, true));
    QVERIFY(!f.child<QWidget>("continue")->isVisible());
    // Choosing a drive opens it in the directory list; the file list follows.
    auto &drives = f.window->driveList();
    drives.setCurrentIndex(drives.findText(QStringLiteral("/")));
    emit drives.activated(drives.currentIndex());
    QCOMPARE(f.window->directoryList().path(), QStringLiteral("/"));
    QCOMPARE(f.window->fileList().directory(), QStringLiteral("/"));
    // "cancel" puts everything away and ends a pending replace.
    f.window->state().replacePending = true;
    f.click("cancel");
    QVERIFY(controlsShown(f, false) && buttonsShown(f, false));
    QVERIFY(!f.window->state().replacePending);
    QFile::remove(m_home.filePath(QStringLiteral("inhome.png")));
}

void TestOutside::loadForPlay()
{
    WindowFixture f;
    QTemporaryDir outside;
    const QImage mosaic = makeMosaic(3);
    QVERIFY(mosaic.save(outside.filePath(QStringLiteral("movie.png")), "PNG"));
    const QByteArray bytes = readBytes(outside.filePath(QStringLiteral("movie.png")));
    pick(f, outside.path(), QStringLiteral("movie.png"));
    f.click("replayload");
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
    for (int k = 1; k <= 16; ++k)
        QVERIFY(samePixels(picture(f.path(movie::frameFileName(k))),
                           mosaic.copy(movie::mosaicCell(k)), QStringLiteral("load%1").arg(k)));
    QCOMPARE(readBytes(outside.filePath(QStringLiteral("movie.png"))), bytes); // left in place
    QVERIFY(controlsShown(f, false) && buttonsShown(f, false));
    QVERIFY(samePixels(f.clipboard.image(), mosaic, QStringLiteral("load-clip")));
    QVERIFY(samePixels(f.child<platform::PictureBox>("Picture6")->picture(), mosaic,
                       QStringLiteral("load-full")));
    QVERIFY(samePixels(f.child<platform::StretchImageView>("Image2")->picture(),
                       mosaic.copy(movie::mosaicCell(16)), QStringLiteral("load-play")));
    QCOMPARE(f.child<QListWidget>("List1")->currentItem()->text(), QStringLiteral("9"));
    // "move" on the same file afterwards still finds it.
    f.click("load");
    QVERIFY(clickListItem(&f.window->fileList(), QStringLiteral("movie.png")));
    f.click("movecopy");
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
    QCOMPARE(readBytes(f.path(QStringLiteral("folder1/01.jpg"))), bytes);
}

void TestOutside::wrongSizeRefusedByBoth()
{
    WindowFixture f;
    QTemporaryDir outside;
    QVERIFY(makePicture(640, 480).save(outside.filePath(QStringLiteral("small.png")), "PNG"));
    const QMap<QString, QByteArray> before = folderState(f, 1);
    pick(f, outside.path(), QStringLiteral("small.png"));
    f.click("replayload");
    f.click("movecopy");
    const QString refusal = QStringLiteral("WRONG SIZE PICTURE 640 X 480 SHOULD BE 640 X 496");
    QCOMPARE(f.dialogs.messages, (QStringList{refusal, refusal}));
    QVERIFY(controlsShown(f, true) && buttonsShown(f, true));
    QVERIFY(QFile::exists(outside.filePath(QStringLiteral("small.png"))));
    QCOMPARE(folderState(f, 1), before);
    QVERIFY(!QFile::exists(f.path(QStringLiteral("001.bmp"))));
}

void TestOutside::moveJpegIntoEmptyFolder()
{
    WindowFixture f;
    QTemporaryDir outside;
    const QString source = outside.filePath(QStringLiteral("received.jpg"));
    const QByteArray bytes = jpegBytes(makeMosaic(2));
    writeBytes(source, bytes);
    const QImage decoded = picture(source);
    pick(f, outside.path(), QStringLiteral("received.jpg"));
    f.click("movecopy");
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
    // Moved, not copied, with its own bytes; the thumbnail is BMP data of 156 x 120.
    QVERIFY(!QFile::exists(source));
    QCOMPARE(QDir(f.path(QStringLiteral("folder1"))).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"01.bmp", "01.jpg"}));
    QCOMPARE(readBytes(f.path(QStringLiteral("folder1/01.jpg"))), bytes);
    QCOMPARE(readBytes(f.path(QStringLiteral("folder1/01.bmp"))).left(2), QByteArray("BM"));
    QVERIFY(samePixels(picture(f.path(QStringLiteral("folder1/01.bmp"))), moveThumbnailOf(decoded),
                       QStringLiteral("move-thumb")));
    QCOMPARE(readBytes(f.path(QStringLiteral("file1b"))), QByteArray(" 1\r\n"));
    QCOMPARE(readBytes(f.path(QStringLiteral("file1c"))), QByteArray("01.bmp\r\n"));
    QCOMPARE(readBytes(f.path(QStringLiteral("file1d"))), QByteArray("01.jpg\r\n"));
    QCOMPARE(readBytes(f.path(QStringLiteral("file1a"))), QByteArray());
    // The folder is selected again; the work box keeps 160 x 124; the controls are put away.
    QCOMPARE(f.child<QLineEdit>("Text1")->text(), QStringLiteral("01.bmp"));
    QCOMPARE(f.window->state().index.count(), 1);
    QCOMPARE(f.window->state().workBox.outer, QSize(160, 124));
    QVERIFY(controlsShown(f, false) && buttonsShown(f, false));
    QVERIFY(samePixels(f.clipboard.image(), decoded, QStringLiteral("move-clip")));
    // The file list no longer shows the file.
    QCOMPARE(f.window->fileList().count(), 0);
}

void TestOutside::moveAcrossFileSystems()
{
    WindowFixture f;
    QString reason;
    std::unique_ptr<QTemporaryDir> outside = otherFileSystem(f.home(), &reason);
    if (!outside)
        QSKIP(qPrintable(reason));
    f.savePictures(2);
    const QString source = outside->filePath(QStringLiteral("stick.jpg"));
    const QByteArray bytes = jpegBytes(makeMosaic(4));
    writeBytes(source, bytes);
    QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    pick(f, outside->path(), QStringLiteral("stick.jpg"));
    f.click("movecopy");
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
    QVERIFY(!QFile::exists(source));
    QCOMPARE(readBytes(f.path(QStringLiteral("folder1/03.jpg"))), bytes);
    QCOMPARE(QFile::permissions(f.path(QStringLiteral("folder1/03.jpg"))),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser |
                 QFile::ReadGroup);
    // No temporary copy is left behind.
    QCOMPARE(QDir(f.path(QStringLiteral("folder1"))).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"01.bmp", "01.jpg", "02.bmp", "02.jpg", "03.bmp", "03.jpg"}));
    QCOMPARE(readBytes(f.path(QStringLiteral("file1b"))), QByteArray(" 3\r\n"));
}

// A move stopped before its commit leaves the moved file in the folder under the next number,
// unlisted: perhaps the operator's only copy. The next move stores it first, keeps its bytes,
// and moves the new file in after it, instead of refusing every move into the folder.
void TestOutside::moveAfterStoppedMove_data()
{
    QTest::addColumn<bool>("thumbnail"); // the stopped move had put its thumbnail in place
    QTest::addColumn<bool>("lists");     // and both lists, one line longer than the count
    QTest::newRow("the file only") << false << false;
    QTest::newRow("the file and its thumbnail") << true << false;
    QTest::newRow("the pair and the list lines") << true << true;
}

void TestOutside::moveAfterStoppedMove()
{
    QFETCH(bool, thumbnail);
    QFETCH(bool, lists);
    WindowFixture f;
    f.savePictures(2);
    const QByteArray stopped = jpegBytes(makeMosaic(7));
    writeBytes(f.path(QStringLiteral("folder1/03.jpg")), stopped);
    if (thumbnail)
        writeBytes(f.path(QStringLiteral("folder1/03.bmp")), "half a thumbnail");
    if (lists) {
        writeBytes(f.path(QStringLiteral("file1c")), "01.bmp\r\n02.bmp\r\n03.bmp\r\n");
        writeBytes(f.path(QStringLiteral("file1d")), "01.jpg\r\n02.jpg\r\n03.jpg\r\n");
    }
    QTemporaryDir outside;
    const QByteArray bytes = jpegBytes(makeMosaic(9));
    writeBytes(outside.filePath(QStringLiteral("next.jpg")), bytes);
    f.window->session().selectFolder(1);
    pick(f, outside.path(), QStringLiteral("next.jpg"));
    f.click("movecopy");
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
    QCOMPARE(readBytes(f.path(QStringLiteral("file1b"))), QByteArray(" 4\r\n"));
    const platform::Result<store::FolderIndex> index = store::readFolderIndexChecked(f.home(), 1);
    QVERIFY(index);
    QCOMPARE(index->fullNames, (QStringList{"01.jpg", "02.jpg", "03.jpg", "04.jpg"}));
    QCOMPARE(readBytes(f.path(QStringLiteral("folder1/03.jpg"))), stopped);
    QCOMPARE(readBytes(f.path(QStringLiteral("folder1/04.jpg"))), bytes);
    QVERIFY(!QFile::exists(outside.filePath(QStringLiteral("next.jpg"))));
    // The stored picture's thumbnail is drawn afresh from it.
    const QImage thumb = picture(f.path(QStringLiteral("folder1/03.bmp")));
    QCOMPARE(thumb.size(), QSize(156, 120));
    const QRgb shown = thumb.pixel(20, 15); // a plain area of the top-left cell
    const QRgb original = QImage::fromData(stopped).pixel(80, 62);
    QVERIFY(std::abs(qGray(shown) - qGray(original)) <= 4);
}

// The stopped move's picture is the 125th: it is stored, and the new file is refused as for a
// full folder and stays where it is.
void TestOutside::moveAfterStoppedMoveFillsFolder()
{
    WindowFixture f;
    QStringList thumbs, fulls;
    for (int k = 1; k <= 124; ++k) {
        thumbs << store::twoDigitName(k) + QStringLiteral(".bmp");
        fulls << store::twoDigitName(k) + QStringLiteral(".jpg");
    }
    writeBytes(f.path(QStringLiteral("file1b")), " 124\r\n");
    writeBytes(f.path(QStringLiteral("file1c")), (thumbs.join("\r\n") + "\r\n").toLatin1());
    writeBytes(f.path(QStringLiteral("file1d")), (fulls.join("\r\n") + "\r\n").toLatin1());
    const QByteArray stopped = jpegBytes(makeMosaic(7));
    writeBytes(f.path(QStringLiteral("folder1/125.jpg")), stopped);
    QTemporaryDir outside;
    const QByteArray bytes = jpegBytes(makeMosaic(9));
    writeBytes(outside.filePath(QStringLiteral("next.jpg")), bytes);
    f.window->session().selectFolder(1);
    housekeeping::recordOutsideFile(f.window->state(), outside.path(), QStringLiteral("next.jpg"));
    const platform::Result<QString> moved = housekeeping::moveIntoFolder(f.window->session());
    QVERIFY(!moved);
    QCOMPARE(moved.error(), store::folderFullMessage(1));
    QCOMPARE(readBytes(f.path(QStringLiteral("file1b"))), QByteArray(" 125\r\n"));
    QCOMPARE(readBytes(f.path(QStringLiteral("folder1/125.jpg"))), stopped);
    QVERIFY(QFileInfo::exists(f.path(QStringLiteral("folder1/125.bmp"))));
    QCOMPARE(readBytes(outside.filePath(QStringLiteral("next.jpg"))), bytes);
}

void TestOutside::moveRefusals_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message"); // %1: folder1's path
    QTest::newRow("no folder selected") << "no folder"
                                        << "SELECT A FOLDER";
    QTest::newRow("target exists") << "stray 01.jpg"
                                   << "%1/01.jpg already exists: nothing was moved";
    QTest::newRow("folder full") << "125 pictures"
                                 << "FOLDER 1 IS FULL: IT HOLDS 125 PICTURES";
    QTest::newRow("not a picture") << "garbage"
                                   << "";
    QTest::newRow("from folder2") << "folder2"
                                  << "can not move pictures from this folder";
    QTest::newRow("from folder2/.") << "folder2/."
                                    << "can not move pictures from this folder";
    QTest::newRow("from folder2/") << "folder2/"
                                   << "can not move pictures from this folder";
    QTest::newRow("from a link to folder2") << "link to folder2"
                                            << "can not move pictures from this folder";
    QTest::newRow("a link to a picture") << "link file"
                                         << "";
}

void TestOutside::moveRefusals()
{
    QFETCH(QString, setup);
    QFETCH(QString, message);
    WindowFixture f;
    QTemporaryDir outside;
    QString dir = outside.path();
    QString name = QStringLiteral("pic.jpg");
    writeBytes(outside.filePath(name), jpegBytes(makeMosaic(1)));
    if (setup == QLatin1String("no folder")) {
        f.window->state().folder.reset();
    } else if (setup == QLatin1String("stray 01.jpg")) {
        writeBytes(f.path(QStringLiteral("folder1/01.jpg")), "the operator's own file");
    } else if (setup == QLatin1String("125 pictures")) {
        QStringList thumbs, fulls;
        for (int k = 1; k <= 125; ++k) {
            thumbs << QStringLiteral("%1.bmp").arg(k, 2, 10, QLatin1Char('0'));
            fulls << QStringLiteral("%1.jpg").arg(k, 2, 10, QLatin1Char('0'));
        }
        writeBytes(f.path(QStringLiteral("file1b")), " 125\r\n");
        writeBytes(f.path(QStringLiteral("file1c")), (thumbs.join("\r\n") + "\r\n").toLatin1());
        writeBytes(f.path(QStringLiteral("file1d")), (fulls.join("\r\n") + "\r\n").toLatin1());
    } else if (setup == QLatin1String("garbage")) {
        writeBytes(outside.filePath(name), "not a picture");
    } else if (setup.startsWith(QLatin1String("folder2")) ||
               setup == QLatin1String("link to folder2")) {
        writeBytes(f.path(QStringLiteral("folder2/pic.jpg")), jpegBytes(makeMosaic(1)));
        dir = setup.startsWith(QLatin1String("folder2")) ? f.path(setup)
                                                         : outside.filePath(QStringLiteral("f2"));
        if (setup == QLatin1String("link to folder2"))
            QVERIFY(QFile::link(f.path(QStringLiteral("folder2")), dir));
    } else if (setup == QLatin1String("link file")) {
        QVERIFY(QFile::link(outside.filePath(name), outside.filePath(QStringLiteral("link.jpg"))));
        name = QStringLiteral("link.jpg");
    }
    f.window->session().selectFolder(1);
    if (setup == QLatin1String("no folder"))
        f.window->state().folder.reset();
    const QMap<QString, QByteArray> folder1 = folderState(f, 1);
    const QMap<QString, QByteArray> folder2 = folderState(f, 2);
    const QMap<QString, QByteArray> sourceDir = snapshot(dir);
    housekeeping::recordOutsideFile(f.window->state(), dir, name);
    f.window->outsidePanel().move();
    QCOMPARE(f.dialogs.messages.size(), 1);
    if (message.isEmpty()) // a message that names the file
        QVERIFY2(f.dialogs.messages.first().contains(platform::joinPath(dir, name)),
                 qPrintable(f.dialogs.messages.first()));
    else
        QCOMPARE(f.dialogs.messages.first(),
                 QString(message).replace(QStringLiteral("%1"), f.path(QStringLiteral("folder1"))));
    QCOMPARE(folderState(f, 1), folder1);
    QCOMPARE(folderState(f, 2), folder2);
    QCOMPARE(snapshot(dir), sourceDir);
}

void TestOutside::replaceAnswers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("message"); // empty: replaced
    const QString twoDigits = QStringLiteral("enter a 2 digit number...03,21  ect.");
    QTest::newRow("03 replaced") << "03"
                                 << "";
    QTest::newRow("05, the last") << "05"
                                  << "";
    QTest::newRow("3 refused") << "3" << twoDigits;
    QTest::newRow("cancelled") << "" << twoDigits;
    QTest::newRow("06 names no picture") << "06"
                                         << "there is no picture 06 in folder 1";
    QTest::newRow("99") << "99"
                        << "there is no picture 99 in folder 1";
    QTest::newRow("003") << "003"
                         << "there is no picture 003 in folder 1";
    QTest::newRow("0a") << "0a"
                        << "there is no picture 0a in folder 1";
    QTest::newRow("../x") << "../x"
                          << "there is no picture ../x in folder 1";
    QTest::newRow("00") << "00"
                        << "there is no picture 00 in folder 1";
}

void TestOutside::replaceAnswers()
{
    QFETCH(QString, answer);
    QFETCH(QString, message);
    WindowFixture f;
    f.savePictures(5);
    f.window->show();
    QTemporaryDir outside;
    const QString source = outside.filePath(QStringLiteral("new.png"));
    const QImage newPicture = makePicture(320, 256, Qt::darkMagenta);
    QVERIFY(newPicture.save(source, "PNG"));
    const QByteArray bytes = readBytes(source);
    const QMap<QString, QByteArray> before = folderState(f, 1);

    f.dialogs.messages.clear();
    f.click("replace");
    QCOMPARE(f.dialogs.messages,
             QStringList{"select the new picture using the directoy  then hit continue and enter "
                         "the number of the picture you are going to replace"});
    QVERIFY(f.window->state().replacePending);
    QVERIFY(controlsShown(f, true));
    QVERIFY(allVisible(f, {"continue", "cancel"}, true));
    f.window->directoryList().open(outside.path());
    QVERIFY(clickListItem(&f.window->fileList(), QStringLiteral("new.png")));
    // In replace mode a file click shows "continue", not the load buttons.
    QVERIFY(allVisible(f, {"replayload", "movecopy"}, false));
    f.dialogs.messages.clear();
    f.dialogs.textAnswers << answer;
    f.click("continue");
    QCOMPARE(f.dialogs.questions.last(),
             QStringLiteral("enter the number of the picture tobe replaced ..the new picture must "
                            "not be from any folders in this prgram"));
    QVERIFY(!f.child<QWidget>("continue")->isVisible());
    QVERIFY(!f.window->state().replacePending);
    QVERIFY(f.child<QWidget>("cancel")->isVisible());
    if (!message.isEmpty()) {
        QCOMPARE(f.dialogs.messages, QStringList{message});
        QCOMPARE(folderState(f, 1), before);
        QCOMPARE(readBytes(source), bytes);
        QVERIFY(controlsShown(f, true));
        return;
    }
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
    QVERIFY(!QFile::exists(source));
    QVERIFY(controlsShown(f, false));
    QMap<QString, QByteArray> after = folderState(f, 1);
    // Only the picture's pair changed: the index and every other picture stay.
    QCOMPARE(after.take(answer + QStringLiteral(".jpg")), bytes);
    QVERIFY(samePixels(picture(f.path(QStringLiteral("folder1/%1.bmp").arg(answer))),
                       replaceThumbnailOf(newPicture), QStringLiteral("replace-thumb")));
    after.remove(answer + QStringLiteral(".bmp"));
    QMap<QString, QByteArray> expected = before;
    expected.remove(answer + QStringLiteral(".jpg"));
    expected.remove(answer + QStringLiteral(".bmp"));
    QCOMPARE(after, expected);
    QCOMPARE(f.window->state().workBox.outer, QSize(164, 124));
}

void TestOutside::replaceRefusals_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message"); // empty: one that names the new file
    QTest::newRow("empty folder") << "empty"
                                  << "ERROR NO PICTURE TO REPLACE";
    QTest::newRow("no folder at continue")
        << "no folder"
        << "SELECT A FOLDER then hit replace picture to start over";
    QTest::newRow("from a picture folder") << "folder2"
                                           << "can not move pictures from this folder";
    QTest::newRow("not a picture") << "garbage"
                                   << "";
    QTest::newRow("gone meanwhile") << "gone"
                                    << "";
}

void TestOutside::replaceRefusals()
{
    QFETCH(QString, setup);
    QFETCH(QString, message);
    WindowFixture f;
    if (setup != QLatin1String("empty"))
        f.savePictures(3);
    QTemporaryDir outside;
    QString dir = outside.path();
    writeBytes(outside.filePath(QStringLiteral("new.jpg")), jpegBytes(makePicture(200, 100)));
    if (setup == QLatin1String("garbage"))
        writeBytes(outside.filePath(QStringLiteral("new.jpg")), "not a picture");
    if (setup == QLatin1String("folder2")) {
        dir = f.path(QStringLiteral("folder2"));
        writeBytes(f.path(QStringLiteral("folder2/new.jpg")), jpegBytes(makePicture(200, 100)));
    }
    f.dialogs.messages.clear();
    f.click("replace");
    housekeeping::recordOutsideFile(f.window->state(), dir, QStringLiteral("new.jpg"));
    if (setup == QLatin1String("no folder"))
        f.window->state().folder.reset();
    if (setup == QLatin1String("gone"))
        QFile::remove(outside.filePath(QStringLiteral("new.jpg")));
    const QMap<QString, QByteArray> before = folderState(f, 1);
    const QMap<QString, QByteArray> sourceBefore = snapshot(dir);
    f.dialogs.messages.clear();
    f.dialogs.textAnswers << QStringLiteral("02");
    f.window->outsidePanel().continueReplace();
    QCOMPARE(f.dialogs.messages.size(), 1);
    if (message.isEmpty())
        QVERIFY2(f.dialogs.messages.first().contains(outside.filePath(QStringLiteral("new.jpg"))),
                 qPrintable(f.dialogs.messages.first()));
    else
        QCOMPARE(f.dialogs.messages.first(), message);
    QCOMPARE(folderState(f, 1), before);
    QCOMPARE(snapshot(dir), sourceBefore);
    QVERIFY(!f.window->state().replacePending);
}

// A replace stopped between its two renames leaves the new full-size file beside the old
// thumbnail, and its marker naming the picture: the next start draws the thumbnail afresh from
// whatever full-size file is there and removes the marker.
void TestOutside::stoppedReplaceFinished_data()
{
    QTest::addColumn<QByteArray>("marker");
    QTest::addColumn<bool>("newFileIn");         // the new file had been renamed over 01.jpg
    QTest::addColumn<QColor>("thumbnailColour"); // of the thumbnail of 01 afterwards; invalid:
                                                 // the folder is left as it was
    QTest::newRow("between the renames") << QByteArray("01\r\n") << true << QColor(Qt::darkYellow);
    QTest::newRow("before the first rename")
        << QByteArray("01\r\n") << false
        << cellColour(14); // the top-left cell of the first saved picture
    QTest::newRow("a number the folder does not hold") << QByteArray("07\r\n") << true << QColor();
    QTest::newRow("no number") << QByteArray("junk") << true << QColor();
}

void TestOutside::stoppedReplaceFinished()
{
    QFETCH(QByteArray, marker);
    QFETCH(bool, newFileIn);
    QFETCH(QColor, thumbnailColour);
    WindowFixture f;
    f.savePictures(2);
    if (newFileIn)
        writeBytes(f.path(QStringLiteral("folder1/01.jpg")),
                   platform::encodeBmp24(makePicture(640, 496, Qt::darkYellow)));
    const QString markerPath = housekeeping::replaceMarkerPath(f.home(), 1);
    writeBytes(markerPath, marker);
    QMap<QString, QByteArray> before = folderState(f, 1);
    before.remove(QFileInfo(markerPath).fileName());
    QVERIFY(housekeeping::finishStoppedReplaces(f.home()));
    QVERIFY(!QFileInfo::exists(markerPath));
    QMap<QString, QByteArray> after = folderState(f, 1);
    if (!thumbnailColour.isValid()) {
        QCOMPARE(after, before);
        return;
    }
    const QImage thumb = picture(f.path(QStringLiteral("folder1/01.bmp")));
    QCOMPARE(thumb.size(), QSize(160, 120));
    QCOMPARE(thumb.pixelColor(20, 15), thumbnailColour);
    after.remove(QStringLiteral("01.bmp"));
    before.remove(QStringLiteral("01.bmp"));
    QCOMPARE(after, before);
}

void TestOutside::replacePicture100()
{
    WindowFixture f;
    f.savePictures(100);
    QTemporaryDir outside;
    const QByteArray bytes = jpegBytes(makePicture(320, 256, Qt::darkCyan));
    writeBytes(outside.filePath(QStringLiteral("new.jpg")), bytes);
    const QByteArray list = readBytes(f.path(QStringLiteral("file1d")));
    f.click("replace");
    housekeeping::recordOutsideFile(f.window->state(), outside.path(), QStringLiteral("new.jpg"));
    f.dialogs.messages.clear();
    f.dialogs.textAnswers << QStringLiteral("100");
    f.click("continue");
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
    QCOMPARE(readBytes(f.path(QStringLiteral("folder1/100.jpg"))), bytes);
    QCOMPARE(readBytes(f.path(QStringLiteral("file1d"))), list);
    QCOMPARE(readBytes(f.path(QStringLiteral("file1b"))), QByteArray(" 100\r\n"));
}

void TestOutside::replaceAcrossFileSystems()
{
    WindowFixture f;
    QString reason;
    std::unique_ptr<QTemporaryDir> outside = otherFileSystem(f.home(), &reason);
    if (!outside)
        QSKIP(qPrintable(reason));
    f.savePictures(2);
    const QString source = outside->filePath(QStringLiteral("new.jpg"));
    const QByteArray bytes = jpegBytes(makePicture(640, 496, Qt::darkYellow));
    writeBytes(source, bytes);
    f.click("replace");
    housekeeping::recordOutsideFile(f.window->state(), outside->path(), QStringLiteral("new.jpg"));
    f.dialogs.messages.clear();
    f.dialogs.textAnswers << QStringLiteral("01");
    f.click("continue");
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
    QVERIFY(!QFile::exists(source));
    QCOMPARE(readBytes(f.path(QStringLiteral("folder1/01.jpg"))), bytes);
    QCOMPARE(QDir(f.path(QStringLiteral("folder1"))).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"01.bmp", "01.jpg", "02.bmp", "02.jpg"}));
}

void TestOutside::fileMoveNoReplace()
{
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("a.jpg"));
    const QString to = dir.filePath(QStringLiteral("b.jpg"));
    writeBytes(from, "a");
    writeBytes(to, "b");
    const platform::Result<QString> refused = platform::moveFileNoReplace(from, to);
    QVERIFY(!refused);
    QCOMPARE(refused.error(), QStringLiteral("%1 already exists: nothing was moved").arg(to));
    QCOMPARE(readBytes(from), QByteArray("a"));
    QCOMPARE(readBytes(to), QByteArray("b"));
    // A link is not moved in place of the file it points to.
    QVERIFY(QFile::link(from, dir.filePath(QStringLiteral("link.jpg"))));
    QVERIFY(!platform::moveFileNoReplace(dir.filePath(QStringLiteral("link.jpg")),
                                         dir.filePath(QStringLiteral("c.jpg"))));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("c.jpg"))));
    const platform::Result<QString> moved =
        platform::moveFileNoReplace(from, dir.filePath(QStringLiteral("c.jpg")));
    QVERIFY(moved && moved->isEmpty());
    QCOMPARE(readBytes(dir.filePath(QStringLiteral("c.jpg"))), QByteArray("a"));
    QVERIFY(!QFile::exists(from));
}

// A program killed during a move or replace leaves the thumbnail (or the copy from another file
// system) under its temporary name; the next start removes it and nothing else.
void TestOutside::moveTemporaryRemovedAtStart()
{
    WindowFixture f;
    f.savePictures(1);
    const QString folder = f.path(QStringLiteral("folder1"));
    // The temporary files a move writes: the thumbnail beside its target, the copy from another
    // file system under the move's own name. Left open, as a killed program leaves them.
    platform::Result<platform::TempFile> thumbnail =
        platform::TempFile::create(f.path(QStringLiteral("folder1/02.bmp")));
    QVERIFY(thumbnail);
    QVERIFY(thumbnail->write("thumbnail"));
    QTemporaryDir outside;
    writeBytes(outside.filePath(QStringLiteral("pic.jpg")), jpegBytes(makeMosaic(1)));
    platform::Result<platform::TempFile> copy = platform::TempFile::copyOf(
        outside.filePath(QStringLiteral("pic.jpg")), f.path(QStringLiteral("folder1/move")));
    QVERIFY2(copy, qPrintable(copy.error()));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 4);
    QVERIFY(store::removeLeftoverTempFiles(f.home()));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{"01.bmp", "01.jpg"}));
}

QTEST_MAIN(TestOutside)
#include "tst_outside.moc"
