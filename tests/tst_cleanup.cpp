// The clean-up window: its steps, which directory each button cleans, and its close box. What
// a clean-up deletes and reports is tested without a window in tst_cleandirectory.
#include "TestSupport.h"

#include "ui/widgets/DirectoryList.h"
#include "ui/widgets/FileList.h"
#include "ui/windows/CleanUpWindow.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>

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

} // namespace

class TestCleanUp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useTestHome(m_home); }
    void yesCleansProgramFolder();
    void otherDirectory();
    void firstShownDirectoryIsCleaned();
    void deleteCleansOnlyTheNamedDirectory();
    void pictureFolderRefused_data();
    void pictureFolderRefused();
    void programFolderCleanedAsYes();
    void exitAndCloseBox();

private:
    QTemporaryDir m_home;
};

// "no" does nothing; "yes" cleans the program folder at once, its leftover temporary files
// with it.
void TestCleanUp::yesCleansProgramFolder()
{
    WindowFixture f;
    makeFiles(f.home(), {"001.bmp", "notes.txt", ".zimvel-tmp-005.bmp-0123456789abcdef"});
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
    QVERIFY(!QFile::exists(f.path(QStringLiteral("001.bmp"))));
    QVERIFY(!QFile::exists(f.path(QStringLiteral(".zimvel-tmp-005.bmp-0123456789abcdef"))));
    QVERIFY(QFile::exists(f.path(QStringLiteral("notes.txt"))));
    QVERIFY(QFile::exists(f.path(QStringLiteral("emty.bmp"))));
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
    // Pressed again after new frames arrived: the same directory is cleaned again.
    makeFiles(capture.path(), {"cap0003.bmp"});
    clickIn(w, "cmd6_deleting");
    QCOMPARE(f.dialogs.messages.count(QStringLiteral("deleting complete")), 2);
    QCOMPARE(filesIn(capture.path()), (QStringList{"emty.bmp", "emty.pre", "note.txt"}));
    // The program folder is not touched by a clean-up elsewhere.
    QVERIFY(QFile::exists(f.path(QStringLiteral("dumb"))));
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

// "delete" cleans the directory "start" named; opening another takes "delete" away until
// "start" names that one.
void TestCleanUp::deleteCleansOnlyTheNamedDirectory()
{
    WindowFixture f;
    QTemporaryDir first, second;
    makeFiles(first.path(), {"cap0001.bmp", "note.txt"});
    makeFiles(second.path(), {"keep0001.bmp", "keep0002.bmp", "note.txt"});
    housekeeping::CleanUpWindow *w = openCleanUp(f);
    clickIn(w, "cmd3_other");
    w->directoryList().open(first.path());
    QVERIFY(clickListItem(&w->fileList(), QStringLiteral("note.txt")));
    clickIn(w, "cmd5_start");
    clickIn(w, "cmd6_deleting");
    QCOMPARE(filesIn(first.path()), (QStringList{"emty.bmp", "emty.pre", "note.txt"}));

    w->directoryList().open(second.path());
    QVERIFY(!visible(w, "cmd6_deleting"));
    f.dialogs.messages.clear();
    w->cleanChosen(); // as a press that reached the hidden button would
    QCOMPARE(filesIn(second.path()), (QStringList{"keep0001.bmp", "keep0002.bmp", "note.txt"}));
    QCOMPARE(f.dialogs.messages, QStringList());

    // Named by "start", it is cleaned.
    QVERIFY(clickListItem(&w->fileList(), QStringLiteral("note.txt")));
    clickIn(w, "cmd5_start");
    QCOMPARE(f.dialogs.messages,
             QStringList{QStringLiteral("deleting all bmp files in %1/*.bmp").arg(second.path())});
    clickIn(w, "cmd6_deleting");
    QCOMPARE(filesIn(second.path()), (QStringList{"emty.bmp", "emty.pre", "note.txt"}));
}

void TestCleanUp::pictureFolderRefused_data()
{
    QTest::addColumn<QString>("opened"); // relative to the program folder
    QTest::addColumn<int>("folder");
    QTest::newRow("folder1") << "folder1" << 1;
    QTest::newRow("folder1/.") << "folder1/." << 1;
    QTest::newRow("trailing separator") << "folder1/" << 1;
    QTest::newRow("a link to folder2") << "link-to-folder2" << 2;
}

// A picture folder is never cleaned by "other": its thumbnails are the strip's.
void TestCleanUp::pictureFolderRefused()
{
    QFETCH(QString, opened);
    QFETCH(int, folder);
    WindowFixture f;
    QVERIFY(
        QFile::link(f.path(QStringLiteral("folder2")), f.path(QStringLiteral("link-to-folder2"))));
    const QString pictures = f.path(QStringLiteral("folder%1").arg(folder));
    makeFiles(pictures, {"01.bmp", "01.jpg", "note.txt"});
    housekeeping::CleanUpWindow *w = openCleanUp(f);
    clickIn(w, "cmd3_other");
    w->directoryList().open(f.path(opened));
    QVERIFY(clickListItem(&w->fileList(), QStringLiteral("note.txt")));
    clickIn(w, "cmd5_start");
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY2(f.dialogs.messages.first().startsWith(pictures + QLatin1Char(' ')),
             qPrintable(f.dialogs.messages.first()));
    QVERIFY(!visible(w, "cmd6_deleting"));
    w->cleanChosen(); // as a press that reached the hidden button would
    QCOMPARE(filesIn(pictures), (QStringList{"01.bmp", "01.jpg", "note.txt"}));
}

// "other" on the program folder itself is the clean-up "yes" makes: the program's own
// leftover temporary files go too, the picture folders stay.
void TestCleanUp::programFolderCleanedAsYes()
{
    WindowFixture f;
    makeFiles(f.home(), {"001.bmp", "notes.txt", ".zimvel-tmp-005.bmp-0123456789abcdef"});
    makeFiles(f.path(QStringLiteral("folder1")), {"01.bmp", "01.jpg"});
    housekeeping::CleanUpWindow *w = openCleanUp(f);
    clickIn(w, "cmd3_other");
    w->directoryList().open(f.home() + QStringLiteral("/."));
    QVERIFY(clickListItem(&w->fileList(), QStringLiteral("notes.txt")));
    clickIn(w, "cmd5_start");
    clickIn(w, "cmd6_deleting");
    QCOMPARE(f.dialogs.messages.last(), QStringLiteral("deleting complete"));
    QVERIFY(!QFile::exists(f.path(QStringLiteral("001.bmp"))));
    QVERIFY(!QFile::exists(f.path(QStringLiteral(".zimvel-tmp-005.bmp-0123456789abcdef"))));
    QVERIFY(QFile::exists(f.path(QStringLiteral("notes.txt"))));
    QCOMPARE(filesIn(f.path(QStringLiteral("folder1"))), (QStringList{"01.bmp", "01.jpg"}));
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
