// The frame-run imports: cutting and counting capture file names, the sequence import through
// its window, and the slide copy.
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
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace testsupport;

namespace {

// Capture picture k: its own size and colour, with a mark, so a frame from the wrong file,
// scaled or cut, shows.
QImage capturePicture(int k)
{
    QImage picture(96 + k, 72 + (k % 5), QImage::Format_RGB32);
    picture.fill(QColor::fromHsv((k * 37) % 360, 200, 120 + (k * 13) % 120));
    QPainter painter(&picture);
    painter.fillRect(QRect(k % 50, 10, 8, 8), Qt::white);
    return picture;
}

struct CaptureFile
{
    QString name;
    int picture; // 0: not a picture at all
};

// A capture folder beside the program folder.
struct Capture
{
    explicit Capture(const QList<CaptureFile> &files)
    {
        for (const CaptureFile &file : files) {
            const QString path = dir.filePath(file.name);
            if (file.picture == 0)
                writeBytes(path, QByteArray("not a picture at all"));
            else if (!capturePicture(file.picture).save(path, "PNG"))
                qFatal("cannot write %s", qPrintable(path));
        }
    }
    QTemporaryDir dir;
};

QList<CaptureFile> run(const QString &pattern, int first, int count)
{
    QList<CaptureFile> files;
    for (int k = first; k < first + count; ++k)
        files << CaptureFile{pattern.arg(k, 4, 10, QLatin1Char('0')), k};
    return files;
}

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

QStringList framesIn(const QString &home)
{
    QStringList frames = QDir(home).entryList({QStringLiteral("[0-9][0-9][0-9].bmp")}, QDir::Files);
    frames.sort();
    return frames;
}

} // namespace

class TestSequence : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useTestHome(m_home); }
    void nameCutting_data();
    void nameCutting();
    void sixteenFromCap0007();
    void importEnds_data();
    void importEnds();
    void unreadableSource();
    void countEntries_data();
    void countEntries();
    void windowSteps();
    void startWithoutDirectoryChange();
    void closeBoxDiscardsWindow();
    void closeWaitsForImport();
    void slideCopyTwo();
    void slideCopyTextOnClipboard();
    void slideCopyNumbers_data();
    void slideCopyNumbers();
    void slideCopyExitAndReopen();
    void slideCopyWindow();

private:
    QTemporaryDir m_home;
};

void TestSequence::nameCutting_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("parts"); // head, digits, tail, extension
    QTest::addColumn<QString>("partsText");
    QTest::addColumn<bool>("numbered");
    QTest::addColumn<QStringList>("following"); // the digits of the next files of the run
    QTest::newRow("cap0007.bmp") << "cap0007.bmp" << QStringList{"cap", "0007", "", ".bmp"}
                                 << "cap 0007  .bmp" << true << QStringList{"0008", "0009"};
    QTest::newRow("a1b2.bmp: digits gather across letters")
        << "a1b2.bmp" << QStringList{"a", "12", "b", ".bmp"} << "a 12 b .bmp" << true
        << QStringList{"13"};
    QTest::newRow("clip.0001.bmp: digits after the dot")
        << "clip.0001.bmp" << QStringList{"clip", "", "", ".0001.bmp"} << "clip   .0001.bmp"
        << false << QStringList{};
    QTest::newRow("img00001.bmp: five digits")
        << "img00001.bmp" << QStringList{"img", "00001", "", ".bmp"} << "img 00001  .bmp" << false
        << QStringList{};
    QTest::newRow("frame0001: no extension") << "frame0001" << QStringList{"frame", "0001", "", ""}
                                             << "frame 0001  " << true << QStringList{"0002"};
    QTest::newRow("frame_12.png: tail empty")
        << "frame_12.png" << QStringList{"frame_", "12", "", ".png"} << "frame_ 12  .png" << true
        << QStringList{"13"};
    QTest::newRow("09 -> 10") << "pic09.bmp" << QStringList{"pic", "09", "", ".bmp"}
                              << "pic 09  .bmp" << true << QStringList{"10", "11"};
    QTest::newRow("0099 -> 0100") << "c0099.bmp" << QStringList{"c", "0099", "", ".bmp"}
                                  << "c 0099  .bmp" << true << QStringList{"0100", "0101"};
    QTest::newRow("0999 -> 1000") << "c0999.bmp" << QStringList{"c", "0999", "", ".bmp"}
                                  << "c 0999  .bmp" << true << QStringList{"1000", "1001"};
    QTest::newRow("9 -> 10") << "s9.jpg" << QStringList{"s", "9", "", ".jpg"} << "s 9  .jpg" << true
                             << QStringList{"10", "11"};
    QTest::newRow("99 -> 100") << "s99_x.jpg" << QStringList{"s", "99", "_x", ".jpg"}
                               << "s 99 _x .jpg" << true << QStringList{"100", "101"};
    QTest::newRow("9999 -> 10000") << "f9999.bmp" << QStringList{"f", "9999", "", ".bmp"}
                                   << "f 9999  .bmp" << true << QStringList{"10000"};
    QTest::newRow("letter case kept") << "CAP0007.BMP" << QStringList{"CAP", "0007", "", ".BMP"}
                                      << "CAP 0007  .BMP" << true << QStringList{"0008"};
    QTest::newRow("no name") << "" << QStringList{"", "", "", ""} << "   " << false
                             << QStringList{};
    QTest::newRow("only digits") << "0001" << QStringList{"", "0001", "", ""} << " 0001  " << true
                                 << QStringList{"0002"};
}

void TestSequence::nameCutting()
{
    QFETCH(QString, name);
    QFETCH(QStringList, parts);
    QFETCH(QString, partsText);
    QFETCH(bool, numbered);
    QFETCH(QStringList, following);
    housekeeping::SequenceName cut = housekeeping::SequenceName::cut(name);
    QCOMPARE((QStringList{cut.head, cut.digits, cut.tail, cut.ext}), parts);
    QCOMPARE(cut.partsText(), partsText);
    QCOMPARE(cut.numbered(), numbered);
    const int width = int(cut.digits.size());
    for (const QString &next : following) {
        cut.digits = housekeeping::nextDigits(cut.digits, width);
        QCOMPARE(cut.digits, next);
    }
}

void TestSequence::sixteenFromCap0007()
{
    WindowFixture f;
    Capture capture(run(QStringLiteral("cap%1.bmp"), 7, 16) +
                    QList<CaptureFile>{{QStringLiteral("cap0023.bmp"), 23}});
    const QByteArray oldFrame17("frame 17 from earlier work");
    writeBytes(f.path(QStringLiteral("017.bmp")), oldFrame17);
    f.window->state().replacePending = true;
    housekeeping::SequenceWindow *w = openSequence(f);
    QVERIFY(w);
    QVERIFY(!f.window->state().replacePending); // "sequence" ends a pending replace
    chooseRun(w, 1, capture.dir.path(), QStringLiteral("cap0007.bmp"));
    QCOMPARE(w->importCount(), 16);
    clickIn(w, "cmd2_start");

    QCOMPARE(f.dialogs.messages, (QStringList{"cap 0007  .bmp", "finished 3"}));
    for (int i = 1; i <= 16; ++i) {
        const QImage frame = picture(f.path(movie::frameFileName(i)));
        // Copied at the source's own size, pixel for pixel.
        QVERIFY2(samePixels(frame, capturePicture(6 + i), QStringLiteral("seq-frame%1").arg(i)),
                 qPrintable(movie::frameFileName(i)));
    }
    QCOMPARE(readBytes(f.path(QStringLiteral("017.bmp"))), oldFrame17);
    // The clipboard holds the last picture copied, and Picture1 shows it.
    QVERIFY(samePixels(f.clipboard.image(), capturePicture(22), QStringLiteral("seq-clip")));
    QVERIFY(samePixels(w->pictureBox().picture(), capturePicture(22), QStringLiteral("seq-box")));
    // The capture folder is only read.
    QCOMPARE(QDir(capture.dir.path()).entryList(QDir::Files).size(), 17);
}

void TestSequence::importEnds_data()
{
    QTest::addColumn<QList<CaptureFile>>("files");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("framesWritten");
    const QList<CaptureFile> three = run(QStringLiteral("cap%1.bmp"), 7, 3);
    QTest::newRow("a gap") << three << "cap0007.bmp"
                           << QStringList{"cap 0007  .bmp", "there is no 0010 picture"} << 3;
    QTest::newRow("letter case differs")
        << (QList<CaptureFile>{{"cap0007.bmp", 7}, {"CAP0008.bmp", 8}, {"cap0008.BMP", 8}})
        << "cap0007.bmp" << QStringList{"cap 0007  .bmp", "there is no 0008 picture"} << 1;
    QTest::newRow("a1b2.bmp names a12b.bmp")
        << (QList<CaptureFile>{{"a1b2.bmp", 1}}) << "a1b2.bmp"
        << QStringList{"a 12 b .bmp", "there is no 12 picture"} << 0;
    QTest::newRow("clip.0001.bmp refused")
        << (QList<CaptureFile>{{"clip.0001.bmp", 1}}) << "clip.0001.bmp"
        << QStringList{"clip   .0001.bmp", "can not handle this file numbering system"} << 0;
    QTest::newRow("img00001.bmp refused")
        << (QList<CaptureFile>{{"img00001.bmp", 1}}) << "img00001.bmp"
        << QStringList{"img 00001  .bmp", "can not handle this file numbering system"} << 0;
    QTest::newRow("frame0001 without extension")
        << run(QStringLiteral("frame%1"), 1, 20) << "frame0001"
        << QStringList{"frame 0001  ", "finished 3"} << 16;
    QTest::newRow("pic09 on to pic11, then a gap")
        << (QList<CaptureFile>{} << CaptureFile{"pic09.bmp", 9} << CaptureFile{"pic10.bmp", 10}
                                 << CaptureFile{"pic11.bmp", 11})
        << "pic09.bmp" << QStringList{"pic 09  .bmp", "there is no 12 picture"} << 3;
}

void TestSequence::importEnds()
{
    QFETCH(QList<CaptureFile>, files);
    QFETCH(QString, first);
    QFETCH(QStringList, messages);
    QFETCH(int, framesWritten);
    WindowFixture f;
    Capture capture(files);
    housekeeping::SequenceWindow *w = openSequence(f);
    chooseRun(w, 1, capture.dir.path(), first);
    clickIn(w, "cmd2_start");
    QCOMPARE(f.dialogs.messages, messages);
    QStringList expected;
    for (int i = 1; i <= framesWritten; ++i)
        expected << movie::frameFileName(i);
    QCOMPARE(framesIn(f.home()), expected);
}

void TestSequence::unreadableSource()
{
    WindowFixture f;
    Capture capture(run(QStringLiteral("cap%1.bmp"), 7, 2) +
                    QList<CaptureFile>{{QStringLiteral("cap0009.bmp"), 0}} +
                    run(QStringLiteral("cap%1.bmp"), 10, 10));
    const QByteArray oldFrame3("frame 3 from earlier work");
    writeBytes(f.path(QStringLiteral("003.bmp")), oldFrame3);
    housekeeping::SequenceWindow *w = openSequence(f);
    chooseRun(w, 1, capture.dir.path(), QStringLiteral("cap0007.bmp"));
    clickIn(w, "cmd2_start");
    // The message names the file; the frames before it stay, the next frame is not touched.
    QCOMPARE(f.dialogs.messages.size(), 2);
    QVERIFY2(f.dialogs.messages.at(1).contains(capture.dir.filePath(QStringLiteral("cap0009.bmp"))),
             qPrintable(f.dialogs.messages.at(1)));
    QCOMPARE(framesIn(f.home()), (QStringList{"001.bmp", "002.bmp", "003.bmp"}));
    QCOMPARE(readBytes(f.path(QStringLiteral("003.bmp"))), oldFrame3);
    QVERIFY(samePixels(picture(f.path(QStringLiteral("002.bmp"))), capturePicture(8),
                       QStringLiteral("seq-before-unreadable")));
}

void TestSequence::countEntries_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::newRow("1 picture") << 0 << "1 picture" << 1;
    QTest::newRow("24 picture") << 2 << "24 picture" << 24;
    QTest::newRow("128 pictures") << 8 << "128 pictures" << 128;
}

void TestSequence::countEntries()
{
    QFETCH(int, row);
    QFETCH(QString, text);
    QFETCH(int, count);
    WindowFixture f;
    // A run of 130 three-digit names; the import copies as many as the entry says.
    QList<CaptureFile> files;
    for (int k = 1; k <= 130; ++k)
        files << CaptureFile{QStringLiteral("img%1.png").arg(k, 3, 10, QLatin1Char('0')), k};
    Capture capture(files);
    housekeeping::SequenceWindow *w = openSequence(f);
    QCOMPARE(w->findChild<QListWidget *>(QStringLiteral("List1"))->item(row)->text(), text);
    chooseRun(w, row, capture.dir.path(), QStringLiteral("img001.png"));
    clickIn(w, "cmd2_start");
    QCOMPARE(f.dialogs.messages, (QStringList{"img 001  .png", "finished 2"}));
    const QStringList frames = framesIn(f.home());
    QCOMPARE(frames.size(), count);
    QCOMPARE(frames.last(), movie::frameFileName(count));
    QVERIFY(samePixels(picture(f.path(movie::frameFileName(count))), capturePicture(count),
                       QStringLiteral("seq-last")));
    if (count == 128) // from 100 on without a leading zero
        QVERIFY(frames.contains(QStringLiteral("100.bmp")));
}

void TestSequence::windowSteps()
{
    WindowFixture f;
    Capture capture(run(QStringLiteral("cap%1.bmp"), 1, 2) +
                    QList<CaptureFile>{{QStringLiteral(".hidden0001.bmp"), 3}});
    QDir(capture.dir.path()).mkdir(QStringLiteral("sub"));
    f.window->show();
    housekeeping::SequenceWindow *w = openSequence(f);
    QVERIFY(f.window->isVisible()); // the main window stays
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

void TestSequence::slideCopyNumbers_data()
{
    QTest::addColumn<QByteArray>("counter");
    QTest::addColumn<QString>("frame"); // empty: refused
    QTest::addColumn<QByteArray>("counterAfter");
    QTest::newRow("98 -> 099.bmp") << QByteArray(" 98\r\n") << "099.bmp" << QByteArray(" 99\r\n");
    QTest::newRow("99 -> 100.bmp") << QByteArray(" 99\r\n") << "100.bmp" << QByteArray(" 100\r\n");
    QTest::newRow("8 -> 009.bmp") << QByteArray(" 8\r\n") << "009.bmp" << QByteArray(" 9\r\n");
    QTest::newRow("LF and no blank") << QByteArray("12\n") << "013.bmp" << QByteArray(" 13\r\n");
    QTest::newRow("not a number") << QByteArray("x\r\n") << "001.bmp" << QByteArray(" 1\r\n");
    QTest::newRow("999 is the last frame")
        << QByteArray(" 999\r\n") << "" << QByteArray(" 999\r\n");
}

void TestSequence::slideCopyNumbers()
{
    QFETCH(QByteArray, counter);
    QFETCH(QString, frame);
    QFETCH(QByteArray, counterAfter);
    QTemporaryDir home;
    writeBytes(home.filePath(QStringLiteral("file5")), counter);
    const int n = housekeeping::nextSlideNumber(home.path());
    const platform::Status copied = housekeeping::copySlide(home.path(), n, capturePicture(5));
    QCOMPARE(copied.ok(), !frame.isEmpty());
    QCOMPARE(framesIn(home.path()), frame.isEmpty() ? QStringList() : QStringList{frame});
    QCOMPARE(readBytes(home.filePath(QStringLiteral("file5"))), counterAfter);
    if (!copied)
        QCOMPARE(copied.error(), QStringLiteral("a movie holds at most 999 frames"));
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
    clickIn(w, "cmd5_exit");
    QVERIFY(!w->isVisible());
    QVERIFY(f.window->isVisible());
    // Opened again in the same run: the numbering goes on.
    f.click("cmd_sstvcopy");
    QCOMPARE(f.window->slideCopyWindow(), w);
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
