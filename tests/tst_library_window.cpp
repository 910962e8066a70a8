// The picture library in the main window: the thumbnail strip and its scroll bar, the folder
// buttons' captions, thumbnail clicks and ZOOM, "END MULTI", and the folder reset's buttons.
#include "TestSupport.h"

#include "core/movie/Mosaic.h"
#include "ui/widgets/PictureBox.h"
#include "ui/widgets/StretchImageView.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

using namespace testsupport;

namespace {

// Snapshot of the three thumbnail boxes: the strip indexes held in the window state, the name
// under each box and whether each box holds a picture, all in box order 1 to 3.
struct Strip
{
    // In stripAndScroll a box holds a picture exactly when its index here is nonzero, so 0 stands
    // for a box past the folder's last picture.
    std::array<int, 3> indexes;
    QStringList names;
    QList<bool> pictures;
};

// Reads the widgets as they are at the call, so it must come after any scroll or click the check
// depends on.
Strip strip(const WindowFixture &f)
{
    Strip s{f.window->state().stripIndex, {}, {}};
    for (const char *name : {"Text1", "Text2", "Text3"})
        s.names << f.child<QLineEdit>(name)->text();
    for (const char *name : {"Picture1", "Picture2", "Picture3"})
        s.pictures << f.child<platform::PictureBox>(name)->hasPicture();
    return s;
}

// Texts of the four folder buttons in order; the tests expect the folder whose caption is
// upper-case, e.g. "FOLDER 2", to be the marked one.
QStringList captions(const WindowFixture &f)
{
    QStringList list;
    for (const char *name : {"folder1", "folder2", "folder3", "folder4"})
        list << f.child<QAbstractButton>(name)->text();
    return list;
}

// Sorted plain-file names in folderN under the fixture path; sorting makes the comparison
// independent of the order the directory listing returns.
QStringList folderFiles(const WindowFixture &f, int folder)
{
    QStringList files = QDir(f.path(QStringLiteral("folder%1").arg(folder))).entryList(QDir::Files);
    files.sort();
    return files;
}

} // namespace

class TestLibraryWindow : public QObject
{
    Q_OBJECT
private slots:
    void stripAndScroll_data();
    void stripAndScroll();
    void captionsFollowSelection();
    void missingThumbnailLeavesBoxEmpty();
    void thumbnailClickAndZoom();
    void multiEndFollowsTheAnswers_data();
    void multiEndFollowsTheAnswers();
    void resetAnswers_data();
    void resetAnswers();
};

// Each row feeds moves to the scroll bar in turn, then checks the strip; e.g. seven pictures moved
// to 5 give indexes 5, 6, 7, and moved to 7 give 7, 0, 0 because the boxes past picture 7 are
// empty. The expected maximum is 5 in every row without moves and changes only after moves (3 for
// one picture, 7 for seven).
void TestLibraryWindow::stripAndScroll_data()
{
    QTest::addColumn<int>("pictures");
    QTest::addColumn<QList<int>>("moves"); // scroll positions set one after the other
    QTest::addColumn<QList<int>>("indexes");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("maximum");
    QTest::newRow("empty folder selected")
        << 0 << QList<int>{} << QList<int>{0, 0, 0} << QStringList{"", "", ""} << 5;
    QTest::newRow("empty folder scrolled")
        << 0 << QList<int>{2} << QList<int>{0, 0, 0} << QStringList{"", "", ""} << 5;
    QTest::newRow("one picture") << 1 << QList<int>{} << QList<int>{1, 0, 0}
                                 << QStringList{"01.bmp", "", ""} << 5;
    QTest::newRow("one picture at 2")
        << 1 << QList<int>{2} << QList<int>{0, 0, 0} << QStringList{"", "", ""} << 3;
    QTest::newRow("one picture at 3")
        << 1 << QList<int>{3} << QList<int>{0, 0, 0} << QStringList{"", "", ""} << 3;
    QTest::newRow("two pictures") << 2 << QList<int>{} << QList<int>{1, 2, 0}
                                  << QStringList{"01.bmp", "02.bmp", ""} << 5;
    QTest::newRow("two pictures at 2")
        << 2 << QList<int>{2} << QList<int>{2, 0, 0} << QStringList{"02.bmp", "", ""} << 3;
    QTest::newRow("seven pictures") << 7 << QList<int>{} << QList<int>{1, 2, 3}
                                    << QStringList{"01.bmp", "02.bmp", "03.bmp"} << 5;
    QTest::newRow("seven pictures at 5") << 7 << QList<int>{5} << QList<int>{5, 6, 7}
                                         << QStringList{"05.bmp", "06.bmp", "07.bmp"} << 7;
    QTest::newRow("seven pictures at 7")
        << 7 << QList<int>{5, 7} << QList<int>{7, 0, 0} << QStringList{"07.bmp", "", ""} << 7;
    // Moving back from 7 to 4 refills all three boxes as 4, 5, 6, so the strip is rebuilt from the
    // current position rather than kept from the earlier one.
    QTest::newRow("seven pictures back to 4") << 7 << QList<int>{5, 7, 4} << QList<int>{4, 5, 6}
                                              << QStringList{"04.bmp", "05.bmp", "06.bmp"} << 7;
}

void TestLibraryWindow::stripAndScroll()
{
    QFETCH(int, pictures);
    QFETCH(QList<int>, moves);
    QFETCH(QList<int>, indexes);
    QFETCH(QStringList, names);
    QFETCH(int, maximum);
    WindowFixture f;
    f.savePictures(pictures);
    auto *scroll = f.child<QScrollBar>("HScroll1");
    for (int v : moves)
        scroll->setValue(v);
    const Strip s = strip(f);
    QCOMPARE(QList<int>(s.indexes.begin(), s.indexes.end()), indexes);
    QCOMPARE(s.names, names);
    // A box holding a picture and a nonzero index must go together, box by box.
    for (int box = 0; box < 3; ++box)
        QCOMPARE(s.pictures[box], indexes[box] != 0);
    QCOMPARE(scroll->maximum(), maximum);
    // The minimum is 1 in every row, including the empty folder.
    QCOMPARE(scroll->minimum(), 1);
    // A box shows its thumbnail: the top-left of picture k scaled to 164 x 124.
    if (indexes[0] != 0) {
        const QImage shown = f.child<platform::PictureBox>("Picture1")->picture();
        QCOMPARE(shown.size(), QSize(160, 120));
        // One sample pixel of the shown thumbnail is matched against the mosaic generated for the
        // same picture number, so the box must show picture k and not a neighbour.
        QCOMPARE(shown.pixel(20, 110), makeMosaic(indexes[0]).pixel(78, 440));
    }
}

// Saving puts pictures into the selected folder; the captions are checked again after switching
// away to folder 1 and back to folder 2.
void TestLibraryWindow::captionsFollowSelection()
{
    WindowFixture f;
    f.savePictures(1);
    QCOMPARE(captions(f), (QStringList{"FOLDER 1", "folder 2", "folder 3", "folder 4"}));
    f.click("folder2");
    f.savePictures(1);
    f.click("folder1");
    f.click("folder2");
    QCOMPARE(captions(f), (QStringList{"folder 1", "FOLDER 2", "folder 3", "folder 4"}));
    // An empty folder: selected, but the captions still mark the last folder with pictures.
    f.click("folder3");
    QCOMPARE(f.window->state().folder, 3);
    QCOMPARE(captions(f), (QStringList{"folder 1", "FOLDER 2", "folder 3", "folder 4"}));
    // Folder 4 is selected like the others.
    f.click("folder4");
    f.savePictures(2);
    QCOMPARE(f.window->state().folder, 4);
    QCOMPARE(captions(f), (QStringList{"folder 1", "folder 2", "folder 3", "FOLDER 4"}));
}

void TestLibraryWindow::missingThumbnailLeavesBoxEmpty()
{
    WindowFixture f;
    f.savePictures(3);
    // The picture file is removed after saving, and the folder click rebuilds the strip: the name
    // is still listed but its box stays empty.
    QVERIFY(QFile::remove(f.path(QStringLiteral("folder1/02.bmp"))));
    f.click("folder1");
    const Strip s = strip(f);
    QCOMPARE(s.names, (QStringList{"01.bmp", "02.bmp", "03.bmp"}));
    QCOMPARE(s.pictures, (QList<bool>{true, false, true}));
    // A click on the empty box does nothing.
    QTest::mouseClick(f.child<platform::PictureBox>("Picture2"), Qt::LeftButton);
    // Neither a written file in the fixture root nor a message dialog appears, which is how the
    // test observes that the click was ignored.
    QVERIFY(!QFile::exists(f.path(QStringLiteral("001.bmp"))));
    QVERIFY(f.dialogs.messages.isEmpty());
}

// Picture3 is clicked twice; the enabled ZOOM, the speed row and the frame in Image2 are checked
// only after the second click, which follows the change to the work box.
void TestLibraryWindow::thumbnailClickAndZoom()
{
    WindowFixture f;
    f.window->show();
    f.savePictures(5);
    // Cleared after the save so the clicks below start from an empty clipboard.
    f.clipboard.clear();
    // Position 3 maps box 3 to picture 5 (3 + 2), the same mapping the stripAndScroll rows show.
    f.child<QScrollBar>("HScroll1")->setValue(3); // pictures 3, 4, 5
    QCOMPARE(f.window->state().stripIndex[2], 5);
    auto *zoom = f.child<QAbstractButton>("zoom");
    // ZOOM stays disabled until a thumbnail has been clicked.
    QVERIFY(!zoom->isEnabled());
    QTest::mouseClick(f.child<platform::PictureBox>("Picture3"), Qt::LeftButton);
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
    const QImage picture5 = makeMosaic(5);
    // Frames are picture 5's cells (stretched to the work box the save left at 164 x 124).
    f.window->state().workBox.outer = QSize(160, 124);
    QTest::mouseClick(f.child<platform::PictureBox>("Picture3"), Qt::LeftButton);
    QVERIFY(zoom->isEnabled());
    QCOMPARE(selectedSpeedRow(f), 8);
    QVERIFY(samePixels(f.child<platform::StretchImageView>("Image2")->picture(),
                       picture5.copy(movie::mosaicCell(16)), QStringLiteral("thumb-play")));

    // ZOOM shows the picture at full size; a click on it goes back with ZOOM disabled.
    f.click("zoom");
    auto *full = f.child<platform::PictureBox>("Picture6");
    QVERIFY(full->isVisible());
    QVERIFY(samePixels(full->picture(), picture5, QStringLiteral("zoom-full")));
    // While zoomed, replay is hidden but the thumbnail strip stays visible.
    QVERIFY(f.child<QWidget>("replay")->isHidden());
    QVERIFY(f.child<QWidget>("Picture3")->isVisible());
    QTest::mouseClick(full, Qt::LeftButton);
    QVERIFY(full->isHidden());
    QVERIFY(f.child<QWidget>("replay")->isVisible());
    QVERIFY(zoom->isVisible());
    // After leaving the full view ZOOM is shown but disabled again, so zooming once more needs
    // another thumbnail click.
    QVERIFY(!zoom->isEnabled());
}

// The fake dialog hands out the answers in order, one per click on "multi".
void TestLibraryWindow::multiEndFollowsTheAnswers_data()
{
    QTest::addColumn<QStringList>("answers"); // one "multi part pictures" click each
    QTest::addColumn<bool>("shown");
    QTest::newRow("a number") << QStringList{"2"} << true;
    // The mode is off after it, but the answer is taken.
    QTest::newRow("the empty answer") << QStringList{""} << true;
    // "0" with the mode off is refused, so END MULTI never appears.
    QTest::newRow("refused from the mode off") << QStringList{"0"} << false;
    // "2" starts collecting; "2.5" is then refused, and the button shown by the first answer
    // stays.
    QTest::newRow("refused while collecting") << QStringList{"2", "2.5"} << true;
}

void TestLibraryWindow::multiEndFollowsTheAnswers()
{
    QFETCH(QStringList, answers);
    QFETCH(bool, shown);
    WindowFixture f;
    f.savePictures(2);
    f.dialogs.textAnswers = answers;
    for (qsizetype i = 0; i < answers.size(); ++i)
        f.click("multi");
    // Each click asks exactly one question, refused answers included.
    QCOMPARE(f.dialogs.questions.size(), answers.size());
    // isVisibleTo is used because this window is never shown, so isVisible would be false whatever
    // the button's state.
    QCOMPARE(f.child<QWidget>("multiend")->isVisibleTo(f.window.get()), shown);
    // A thumbnail click while collecting collects the picture.
    if (f.window->state().multiOn()) {
        QTest::mouseClick(f.child<platform::PictureBox>("Picture2"), Qt::LeftButton);
        // The expected value of multi->next after collecting the picture in box 2.
        QCOMPARE(f.window->state().multi->next, 2);
    }
    // END MULTI: hidden, and back to normal play.
    if (shown) {
        f.click("multiend");
        QVERIFY(!f.child<QWidget>("multiend")->isVisibleTo(f.window.get()));
        QVERIFY(!f.window->state().multiOn());
    }
}

void TestLibraryWindow::resetAnswers_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("No (or Enter on the default button)") << false;
    QTest::newRow("Yes") << true;
}

// Either answer disables f1 to f4 again; only Yes touches the files.
void TestLibraryWindow::resetAnswers()
{
    QFETCH(bool, yes);
    WindowFixture f;
    f.savePictures(5);
    // A non-picture file in the folder, to check the reset leaves it in place.
    writeBytes(f.path(QStringLiteral("folder1/notes.txt")), "73");
    const QStringList filesBefore = folderFiles(f, 1);
    f.click("cmd_fdelete");
    for (const char *name : {"f1", "f2", "f3", "f4"})
        QVERIFY(f.child<QWidget>(name)->isEnabled());
    f.dialogs.yesNoAnswers = {yes};
    f.click("f1");
    // The question and title are compared word for word, so any change to the dialog text must be
    // made here too.
    QCOMPARE(f.dialogs.questions.last(), QStringLiteral("DELETE ALL PICTURES IN FOLDRE1"));
    QCOMPARE(f.dialogs.titles.last(), QStringLiteral("DELET FOLDER"));
    for (const char *name : {"f1", "f2", "f3", "f4"})
        QVERIFY(!f.child<QWidget>(name)->isEnabled());
    if (!yes) {
        QCOMPARE(folderFiles(f, 1), filesBefore);
        // On No, folder 1's listing and the content file1b had after the save are both unchanged.
        QCOMPARE(readBytes(f.path(QStringLiteral("file1b"))), QByteArray(" 5\r\n"));
        return;
    }
    // On Yes the pictures are replaced by the three emty files, notes.txt survives, and file1a to
    // file1d are truncated to zero bytes.
    QCOMPARE(folderFiles(f, 1), (QStringList{"emty.bmp", "emty.jpg", "emty.pre", "notes.txt"}));
    for (const char *name : {"file1a", "file1b", "file1c", "file1d"})
        QCOMPARE(QFileInfo(f.path(QString::fromLatin1(name))).size(), 0);
    // The strip still shows the old pictures until the next selection.
    QCOMPARE(strip(f).names.first(), QStringLiteral("01.bmp"));
}

// Creates the application object and runs every private slot; the .moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestLibraryWindow)
#include "tst_library_window.moc"
