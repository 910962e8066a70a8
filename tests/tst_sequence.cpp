// The windows of the frame-run imports: the sequence window's steps and its "start", and the
// slide-copy window. What the imports write is tested without a window in tst_imports.
#include "CaptureFiles.h"
#include "TestSupport.h"

#include "core/imports/SequenceImport.h"
#include "core/imports/SequenceName.h"
#include "core/imports/SlideCopy.h"
#include "core/movie/FrameFiles.h"
#include "ui/widgets/DirectoryList.h"
#include "ui/widgets/FileList.h"
#include "ui/widgets/PictureBox.h"
#include "ui/windows/SequenceWindow.h"
#include "ui/windows/SlideCopyWindow.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace testsupport;

namespace {

housekeeping::SequenceWindow *openSequence(WindowFixture &f)
{
    f.click("cmd_sequence");
    return f.window->sequenceWindow();
}

// Chooses the count list's entry, opens dir and clicks the beginning file, as a user does.
void chooseRun(housekeeping::SequenceWindow *w, int countRow, const QString &dir,
               const QString &first)
{
    auto *counts = w->findChild<QListWidget *>(QStringLiteral("List1"));
    QVERIFY(clickListItem(counts, counts->item(countRow)->text()));
    w->directoryList().open(dir);
    if (!first.isEmpty())
        QVERIFY(clickListItem(&w->fileList(), first));
}

void clickIn(QWidget *window, const char *name)
{
    auto *button = window->findChild<QAbstractButton *>(QString::fromLatin1(name));
    QVERIFY2(button, name);
    QVERIFY2(button->isVisible(), name);
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

class TestSequence : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useTestHome(m_home); }
    void windowSteps();
    void startWithoutDirectoryChange();
    void closeBoxDiscardsWindow();
    void closeWaitsForImport();
    void slideCopyTwo();
    void slideCopyTextOnClipboard();
    void slideCopyExitAndReopen();
    void slideCopyWindow();

private:
    QTemporaryDir m_home;
};

void TestSequence::windowSteps()
{
    WindowFixture f;
    Capture capture(run(QStringLiteral("cap%1.bmp"), 1, 2) +
                    QList<CaptureFile>{{QStringLiteral(".hidden0001.bmp"), 3}});
    QDir(capture.dir.path()).mkdir(QStringLiteral("sub"));
    f.window->show();
    f.window->state().replacePending = true;
    housekeeping::SequenceWindow *w = openSequence(f);
    QVERIFY(f.window->isVisible());             // the main window stays
    QVERIFY(!f.window->state().replacePending); // "sequence" ends a pending replace
    QCOMPARE(w->windowTitle(), QStringLiteral("zimvel seqential order"));
    QCOMPARE(w->size(), QSize(448, 387));
    QVERIFY(w->isVisible());
    auto visible = [w](const char *name) {
        return w->findChild<QWidget *>(QString::fromLatin1(name))->isVisible();
    };
    const QList<const char *> steps = {"Label3", "Dir1", "cmd2_start", "Label4", "File1", "Label5"};
    for (const char *name : steps)
        QVERIFY2(!visible(name), name);
    auto *counts = w->findChild<QListWidget *>(QStringLiteral("List1"));
    QCOMPARE(counts->count(), 9);
    // The entries keep their own wording.
    QCOMPARE(counts->item(0)->text(), QStringLiteral("1 picture"));
    QCOMPARE(counts->item(2)->text(), QStringLiteral("24 picture"));
    QCOMPARE(counts->item(8)->text(), QStringLiteral("128 pictures"));
    QVERIFY(clickListItem(counts, QStringLiteral("16 pictures")));
    QVERIFY(visible("Label3") && visible("Dir1") && visible("cmd2_start"));
    QVERIFY(!visible("File1") && !visible("Label4") && !visible("Label5"));
    QVERIFY(w->sourceDir().isEmpty());
    // The directory list starts in the home directory; a double-click opens a subdirectory.
    QCOMPARE(w->directoryList().path(), m_home.path());
    w->directoryList().open(capture.dir.path());
    QVERIFY(visible("Label4") && visible("File1") && visible("Label5"));
    QCOMPARE(w->sourceDir(), capture.dir.path());
    // Hidden files are listed too; the subdirectory is not a file.
    QCOMPARE(w->fileList().count(), 3);
    QCOMPARE(w->fileList().item(0)->text(), QStringLiteral(".hidden0001.bmp"));
    QVERIFY(doubleClickListItem(&w->directoryList(), QStringLiteral("sub")));
    QCOMPARE(w->sourceDir(), capture.dir.filePath(QStringLiteral("sub")));
    QCOMPARE(w->fileList().count(), 0);
    // "exit" hides the steps and the window; the choices stay for the next opening.
    clickIn(w, "cmd1_exit");
    QVERIFY(!w->isVisible());
    QCOMPARE(openSequence(f), w);
    for (const char *name : steps)
        QVERIFY2(!visible(name), name);
    QCOMPARE(w->importCount(), 16);
    QCOMPARE(w->sourceDir(), capture.dir.filePath(QStringLiteral("sub")));
    // A click on the entry that is still chosen shows the steps again, as a first click does.
    QVERIFY(clickListItem(counts, QStringLiteral("16 pictures")));
    QVERIFY(visible("Label3") && visible("Dir1") && visible("cmd2_start"));
}

void TestSequence::startWithoutDirectoryChange()
{
    WindowFixture f;
    Capture capture(run(QStringLiteral("cap%1.bmp"), 1, 2));
    housekeeping::SequenceWindow *w = openSequence(f);
    QVERIFY(clickListItem(w->findChild<QListWidget *>(QStringLiteral("List1")),
                          QStringLiteral("1 picture")));
    clickIn(w, "cmd2_start");
    QCOMPARE(f.dialogs.messages, (QStringList{"   ", "can not handle this file numbering system"}));
    QVERIFY(framesIn(f.home()).isEmpty());
}

void TestSequence::closeBoxDiscardsWindow()
{
    WindowFixture f;
    housekeeping::SequenceWindow *w = openSequence(f);
    QVERIFY(clickListItem(w->findChild<QListWidget *>(QStringLiteral("List1")),
                          QStringLiteral("1 picture")));
    QVERIFY(w->close());
    QTRY_VERIFY(!f.window->sequenceWindow());
    housekeeping::SequenceWindow *again = openSequence(f);
    QVERIFY(again);
    QCOMPARE(again->importCount(), 0);
    QVERIFY(again->findChild<QListWidget *>(QStringLiteral("List1"))->selectedItems().isEmpty());
    QVERIFY(!again->findChild<QWidget *>(QStringLiteral("cmd2_start"))->isVisible());
}

void TestSequence::closeWaitsForImport()
{
    WindowFixture f;
    Capture capture(run(QStringLiteral("cap%1.bmp"), 1, 16));
    housekeeping::SequenceWindow *w = openSequence(f);
    chooseRun(w, 1, capture.dir.path(), QStringLiteral("cap0001.bmp"));
    // A close request that arrives while the import runs (the window keeps repainting, so it
    // is delivered then) is refused: the window must outlive the import.
    std::optional<bool> closed;
    QTimer::singleShot(0, w, [&] { closed = w->close(); });
    clickIn(w, "cmd2_start");
    QVERIFY(closed.has_value());
    QVERIFY(!*closed);
    QCOMPARE(f.dialogs.messages.last(), QStringLiteral("finished 3"));
    QCOMPARE(framesIn(f.home()).size(), 16);
    // Picture1 shows each picture as it is copied: the last one stays.
    QVERIFY(samePixels(w->pictureBox().picture(), capturePicture(16), QStringLiteral("seq-box")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(f.window->sequenceWindow(), w);
    QVERIFY(w->close()); // afterwards the close box works again
}

void TestSequence::slideCopyTwo()
{
    WindowFixture f;
    f.window->show();
    writeBytes(f.path(QStringLiteral("file5")), " 41\r\n"); // from an earlier run
    f.click("cmd_sstvcopy");
    housekeeping::SlideCopyWindow *w = f.window->slideCopyWindow();
    QVERIFY(w && w->isVisible());
    QVERIFY(!f.window->isVisible()); // the main window is hidden meanwhile
    QCOMPARE(w->counterText().text(), QStringLiteral("0"));
    QCOMPARE(readBytes(f.path(QStringLiteral("file5"))), QByteArray(" 0\r\n"));

    f.clipboard.setImage(capturePicture(1));
    clickIn(w, "cmd4_copy");
    QCOMPARE(w->counterText().text(), QStringLiteral(" 1"));
    f.clipboard.setImage(capturePicture(2));
    clickIn(w, "cmd4_copy");
    QCOMPARE(w->counterText().text(), QStringLiteral(" 2"));
    QVERIFY(f.dialogs.messages.isEmpty());
    QVERIFY(samePixels(picture(f.path(QStringLiteral("001.bmp"))), capturePicture(1),
                       QStringLiteral("slide1")));
    QVERIFY(samePixels(picture(f.path(QStringLiteral("002.bmp"))), capturePicture(2),
                       QStringLiteral("slide2")));
    QCOMPARE(readBytes(f.path(QStringLiteral("file5"))), QByteArray(" 2\r\n"));
    // The clipboard keeps what the other program put there.
    QVERIFY(samePixels(f.clipboard.image(), capturePicture(2), QStringLiteral("slide-clip")));
    QVERIFY(samePixels(w->pictureBox().picture(), capturePicture(2), QStringLiteral("slide-box")));
}

void TestSequence::slideCopyTextOnClipboard()
{
    WindowFixture f;
    f.click("cmd_sstvcopy");
    housekeeping::SlideCopyWindow *w = f.window->slideCopyWindow();
    f.clipboard.setText(QStringLiteral("some text"));
    clickIn(w, "cmd4_copy");
    QCOMPARE(f.dialogs.messages, QStringList{"NO PICTURE ON CLIPBOARD"});
    QCOMPARE(w->counterText().text(), QStringLiteral(" 1")); // the number that was tried
    QVERIFY(framesIn(f.home()).isEmpty());
    QCOMPARE(readBytes(f.path(QStringLiteral("file5"))), QByteArray(" 0\r\n"));
    // The next copy with a picture uses the number shown.
    f.clipboard.setImage(capturePicture(3));
    clickIn(w, "cmd4_copy");
    QCOMPARE(framesIn(f.home()), QStringList{"001.bmp"});
    QCOMPARE(readBytes(f.path(QStringLiteral("file5"))), QByteArray(" 1\r\n"));
}

void TestSequence::slideCopyExitAndReopen()
{
    WindowFixture f;
    f.window->show();
    f.click("cmd_sstvcopy");
    housekeeping::SlideCopyWindow *w = f.window->slideCopyWindow();
    f.clipboard.setImage(capturePicture(1));
    clickIn(w, "cmd4_copy");
    clickIn(w, "cmd4_copy"); // the same slide twice fills two frames
    // Centred at its first showing; the operator then puts it somewhere else (above the SSTV
    // program's copy button, say).
    QCoreApplication::processEvents(); // the placing once the frame is known
    const QPoint offCentre =
        w->frameGeometry().center() - w->screen()->availableGeometry().center();
    QVERIFY(qAbs(offCentre.x()) <= 2 && qAbs(offCentre.y()) <= 2); // a rounding apart
    const QPoint placed = w->pos() + QPoint(-150, 90);
    w->move(placed);
    clickIn(w, "cmd5_exit");
    QVERIFY(!w->isVisible());
    QVERIFY(f.window->isVisible());
    // Opened again in the same run: the numbering goes on, and the window is where it was left.
    f.click("cmd_sstvcopy");
    QCOMPARE(f.window->slideCopyWindow(), w);
    QCOMPARE(w->pos(), placed);
    QCoreApplication::processEvents(); // the placing after a first showing would come now
    QCOMPARE(w->pos(), placed);
    f.clipboard.setImage(capturePicture(2));
    clickIn(w, "cmd4_copy");
    QCOMPARE(framesIn(f.home()), (QStringList{"001.bmp", "002.bmp", "003.bmp"}));
    QCOMPARE(readBytes(f.path(QStringLiteral("file5"))), QByteArray(" 3\r\n"));
    // A new start of the program begins again at 001.bmp.
    f.restart();
    f.click("cmd_sstvcopy");
    f.clipboard.setImage(capturePicture(4));
    clickIn(f.window->slideCopyWindow(), "cmd4_copy");
    QVERIFY(samePixels(picture(f.path(QStringLiteral("001.bmp"))), capturePicture(4),
                       QStringLiteral("slide-restart")));
    QCOMPARE(readBytes(f.path(QStringLiteral("file5"))), QByteArray(" 1\r\n"));
}

void TestSequence::slideCopyWindow()
{
    WindowFixture f;
    f.click("cmd_sstvcopy");
    housekeeping::SlideCopyWindow *w = f.window->slideCopyWindow();
    QCOMPARE(w->windowTitle(), QStringLiteral("zimvel slideshow copy"));
    QCOMPARE(w->size(), QSize(287, 29));
    QVERIFY(w->windowFlags() & Qt::Tool);
    QVERIFY(!(w->windowFlags() & Qt::WindowCloseButtonHint));
    // Every control of the layout table at its place; "copy" where the operator lines it up
    // with the slide-show program's copy button, and the counter left of it.
    for (const platform::ControlPlace &row : housekeeping::SlideCopyWindow::Layout)
        QCOMPARE(w->findChild<QWidget *>(QString::fromLatin1(row.name))->geometry(), row.place);
    QCOMPARE(w->findChild<QWidget *>(QStringLiteral("cmd4_copy"))->geometry(),
             QRect(216, 0, 57, 25));
    QCOMPARE(w->findChild<QWidget *>(QStringLiteral("Text1"))->geometry(), QRect(152, 0, 49, 25));
    // A close request from a window manager is refused: "exit" is the way back.
    QVERIFY(!w->close());
    QVERIFY(w->isVisible());
    clickIn(w, "cmd1_info");
    QCOMPARE(f.dialogs.messages,
             QStringList{"move chrpmapix down and put this just above chromapix and align the 2 "
                         "copy buttons then start slide show,after the pic is on chromapix hit "
                         "copy then hit this copy .if pic are out of order then only copy the "
                         "ones you are interested in"});
}

QTEST_MAIN(TestSequence)
#include "tst_sequence.moc"
