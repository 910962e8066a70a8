// Outside pictures on the main window: the browsing controls, and that "load for play",
// "move ...", "replace picture" and "continue" reach their operations and show and hide the
// controls as each step ends. What the operations do is tested without a window in
// tst_outsidepicture.
#include "TestSupport.h"

#include "core/io/DirListing.h"
#include "core/movie/Mosaic.h"
#include "ui/widgets/DirectoryList.h"
#include "ui/widgets/DriveList.h"
#include "ui/widgets/FileList.h"
#include "ui/widgets/PictureBox.h"
#include "ui/widgets/StretchImageView.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

} // namespace

class TestOutside : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useTestHome(m_home); }
    void listing_data();
    void listing();
    void namesNotUtf8();
    void directoryListLines();
    void browsingControls();
    void loadForPlayShown();
    void refusalsKeepControls();
    void moveShown();
    void replaceSteps_data();
    void replaceSteps();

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

void TestOutside::namesNotUtf8()
{
    // "caf\xe9.jpg" (Latin-1) shows as "caf\ufffd.jpg", the very name of its neighbour: a
    // click on it must neither reach the neighbour nor say "not found".
    QTemporaryDir dir;
    const QByteArray latin1 = QFile::encodeName(dir.path()) + "/caf\xe9.jpg";
    const int fd = ::open(latin1.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
    const QString lookAlike = QStringLiteral("caf\ufffd.jpg");
    writeBytes(dir.filePath(lookAlike), "x");
    QCOMPARE(::mkdir((QFile::encodeName(dir.path()) + "/d\xe9j\xe0").constData(), 0755), 0);
    const platform::Result<platform::DirEntries> entries =
        platform::listDirectory(dir.path(), platform::HiddenEntries::Skip);
    QVERIFY(entries);
    QCOMPARE(entries->files, QStringList{lookAlike});
    QCOMPARE(entries->unnamable, QStringList{lookAlike});
    QVERIFY(entries->dirs.isEmpty());
    // The list shows both; only the one named exactly can be chosen.
    platform::FileList list;
    QVERIFY(list.setDirectory(dir.path()));
    QCOMPARE(list.count(), 2);
    QVERIFY(list.item(0)->flags() & Qt::ItemIsSelectable);
    QCOMPARE(list.item(1)->flags(), Qt::NoItemFlags);
    QSignalSpy clicks(&list, &platform::FileList::fileClicked);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualItemRect(list.item(1)).center());
    QCOMPARE(clicks.size(), 0);
    QVERIFY(list.selectedName().isEmpty());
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

// "load for play" reaches its operation; the window shows what it leaves (the picture in
// Picture6, the last frame cut in Image2, speed 9 in List1) and puts the load controls away.
void TestOutside::loadForPlayShown()
{
    WindowFixture f;
    QTemporaryDir outside;
    const QImage mosaic = makeMosaic(3);
    QVERIFY(mosaic.save(outside.filePath(QStringLiteral("movie.png")), "PNG"));
    const QByteArray bytes = readBytes(outside.filePath(QStringLiteral("movie.png")));
    pick(f, outside.path(), QStringLiteral("movie.png"));
    f.click("replayload");
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
    QVERIFY(controlsShown(f, false) && buttonsShown(f, false));
    QVERIFY(samePixels(f.child<platform::PictureBox>("Picture6")->picture(), mosaic,
                       QStringLiteral("load-full")));
    QVERIFY(samePixels(f.child<platform::StretchImageView>("Image2")->picture(),
                       mosaic.copy(movie::mosaicCell(16)), QStringLiteral("load-play")));
    QCOMPARE(f.child<QListWidget>("List1")->currentItem()->text(), QStringLiteral("9"));
    // "load" shows the lists again, still listing the file; "move" on it afterwards finds it.
    f.click("load");
    QVERIFY(clickListItem(&f.window->fileList(), QStringLiteral("movie.png")));
    f.click("movecopy");
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
    QCOMPARE(readBytes(f.path(QStringLiteral("folder1/01.jpg"))), bytes);
}

// A refusal of either load button is shown, and the controls stay so another file can be
// picked.
void TestOutside::refusalsKeepControls()
{
    WindowFixture f;
    QTemporaryDir outside;
    QVERIFY(makePicture(640, 480).save(outside.filePath(QStringLiteral("small.png")), "PNG"));
    pick(f, outside.path(), QStringLiteral("small.png"));
    f.click("replayload");
    f.click("movecopy");
    const QString refusal = QStringLiteral("WRONG SIZE PICTURE 640 X 480 SHOULD BE 640 X 496");
    QCOMPARE(f.dialogs.messages, (QStringList{refusal, refusal}));
    QVERIFY(controlsShown(f, true) && buttonsShown(f, true));
    QVERIFY(QFile::exists(outside.filePath(QStringLiteral("small.png"))));
}

// "move ..." reaches its operation; the strip shows the folder selected again, the controls
// are put away and the file list no longer shows the file.
void TestOutside::moveShown()
{
    WindowFixture f;
    QTemporaryDir outside;
    const QByteArray bytes = jpegBytes(makeMosaic(2));
    writeBytes(outside.filePath(QStringLiteral("received.jpg")), bytes);
    pick(f, outside.path(), QStringLiteral("received.jpg"));
    f.click("movecopy");
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
    QCOMPARE(readBytes(f.path(QStringLiteral("folder1/01.jpg"))), bytes);
    QCOMPARE(f.child<QLineEdit>("Text1")->text(), QStringLiteral("01.bmp"));
    QVERIFY(f.child<platform::PictureBox>("Picture1")->hasPicture());
    QVERIFY(controlsShown(f, false) && buttonsShown(f, false));
    QCOMPARE(f.window->fileList().count(), 0);
}

void TestOutside::replaceSteps_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("message"); // empty: replaced
    QTest::newRow("03 replaced") << "03"
                                 << "";
    QTest::newRow("3 refused") << "3"
                               << "enter a 2 digit number...03,21  ect.";
}

// "replace picture" shows the lists, "continue" and "cancel"; in replace mode a file click
// shows "continue", not the load buttons; "continue" asks the number, ends the pending replace
// at every end, and puts the lists away only after a replace.
void TestOutside::replaceSteps()
{
    QFETCH(QString, answer);
    QFETCH(QString, message);
    WindowFixture f;
    f.savePictures(5);
    f.window->show();
    QTemporaryDir outside;
    const QString source = outside.filePath(QStringLiteral("new.png"));
    QVERIFY(makePicture(320, 256, Qt::darkMagenta).save(source, "PNG"));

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
        QVERIFY(QFile::exists(source));
        QVERIFY(controlsShown(f, true));
        return;
    }
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
    QVERIFY(!QFile::exists(source));
    QVERIFY(controlsShown(f, false));
}

QTEST_MAIN(TestOutside)
#include "tst_outside.moc"
