// The picture library: folder selection and the thumbnail strip, saving, thumbnail play and
// ZOOM, multi-part play, and the folder reset.
#include "TestSupport.h"

#include "core/movie/FrameFiles.h"
#include "core/movie/Mosaic.h"
#include "core/movie/Playback.h"
#include "ui/widgets/PictureBox.h"
#include "core/pictures/PictureFile.h"
#include "ui/widgets/StretchImageView.h"

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>

using namespace testsupport;

namespace {

struct Strip
{
    std::array<int, 3> indexes;
    QStringList names;
    QList<bool> pictures;
};

Strip strip(const WindowFixture &f)
{
    Strip s{f.window->state().stripIndex, {}, {}};
    for (const char *name : {"Text1", "Text2", "Text3"})
        s.names << f.child<QLineEdit>(name)->text();
    for (const char *name : {"Picture1", "Picture2", "Picture3"})
        s.pictures << f.child<platform::PictureBox>(name)->hasPicture();
    return s;
}

QStringList captions(const WindowFixture &f)
{
    QStringList list;
    for (const char *name : {"folder1", "folder2", "folder3", "folder4"})
        list << f.child<QAbstractButton>(name)->text();
    return list;
}

QStringList folderFiles(const WindowFixture &f, int folder)
{
    QStringList files = QDir(f.path(QStringLiteral("folder%1").arg(folder))).entryList(QDir::Files);
    files.sort();
    return files;
}

QByteArray listBytes(int count, const char *extension)
{
    QByteArray bytes;
    for (int k = 1; k <= count; ++k)
        bytes +=
            QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0')).toLatin1() + extension + "\r\n";
    return bytes;
}

// The frames 001.. of a run are the cells of these mosaics, in order.
bool framesAreCellsOf(const WindowFixture &f, const QList<QImage> &mosaics)
{
    int n = 1;
    for (const QImage &mosaic : mosaics) {
        for (int k = 1; k <= 16; ++k, ++n) {
            if (!samePixels(testsupport::picture(f.path(movie::frameFileName(n))),
                            mosaic.copy(movie::mosaicCell(k)), QStringLiteral("frame%1").arg(n)))
                return false;
        }
    }
    return true;
}

} // namespace

class TestLibrary : public QObject
{
    Q_OBJECT
private slots:
    void stripAndScroll_data();
    void stripAndScroll();
    void captionsFollowSelection();
    void missingThumbnailLeavesBoxEmpty();
    void saveIntoFolder_data();
    void saveIntoFolder();
    void saveRefusals_data();
    void saveRefusals();
    void saveRefusedWhenFolderFull();
    void saveThenSplitCuts164x124();
    void thumbnailClickAndZoom();
    void thumbnailClickOnBadStoredPicture_data();
    void thumbnailClickOnBadStoredPicture();
    void multiPartFlows();
    void multiPartThreePictures();
    void multiPartSpecialAnswers();
    void multiPartRefusedAnswers_data();
    void multiPartRefusedAnswers();
    void multiPartEntryWithoutPicture();
    void multiPartEntryUnreadable();
    void resetAnswers_data();
    void resetAnswers();
};

void TestLibrary::stripAndScroll_data()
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
    QTest::newRow("seven pictures back to 4") << 7 << QList<int>{5, 7, 4} << QList<int>{4, 5, 6}
                                              << QStringList{"04.bmp", "05.bmp", "06.bmp"} << 7;
}

void TestLibrary::stripAndScroll()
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
    for (int box = 0; box < 3; ++box)
        QCOMPARE(s.pictures[box], indexes[box] != 0);
    QCOMPARE(scroll->maximum(), maximum);
    QCOMPARE(scroll->minimum(), 1);
    // A box shows its thumbnail: the top-left of picture k scaled to 164 x 124.
    if (indexes[0] != 0) {
        const QImage shown = f.child<platform::PictureBox>("Picture1")->picture();
        QCOMPARE(shown.size(), QSize(160, 120));
        QCOMPARE(shown.pixel(20, 110), makeMosaic(indexes[0]).pixel(78, 440));
    }
}

void TestLibrary::captionsFollowSelection()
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
    QCOMPARE(f.window->state().folderPath, f.path(QStringLiteral("folder3")));
    QCOMPARE(captions(f), (QStringList{"folder 1", "FOLDER 2", "folder 3", "folder 4"}));
    // Folder 4 is selected like the others.
    f.click("folder4");
    f.savePictures(2);
    QCOMPARE(f.window->state().folder, 4);
    QCOMPARE(f.window->state().folderPath, f.path(QStringLiteral("folder4/")));
    QCOMPARE(captions(f), (QStringList{"folder 1", "folder 2", "folder 3", "FOLDER 4"}));
    QCOMPARE(readBytes(f.path(QStringLiteral("file4b"))), QByteArray(" 2\r\n"));
}

void TestLibrary::missingThumbnailLeavesBoxEmpty()
{
    WindowFixture f;
    f.savePictures(3);
    QVERIFY(QFile::remove(f.path(QStringLiteral("folder1/02.bmp"))));
    f.click("folder1");
    const Strip s = strip(f);
    QCOMPARE(s.names, (QStringList{"01.bmp", "02.bmp", "03.bmp"}));
    QCOMPARE(s.pictures, (QList<bool>{true, false, true}));
    // A click on the empty box does nothing.
    QTest::mouseClick(f.child<platform::PictureBox>("Picture2"), Qt::LeftButton);
    QVERIFY(!QFile::exists(f.path(QStringLiteral("001.bmp"))));
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestLibrary::saveIntoFolder_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("saves");
    QTest::newRow("empty folder") << 0 << 1;
    QTest::newRow("folder of 9") << 9 << 1;
    QTest::newRow("two saves without reselecting") << 0 << 2;
}

void TestLibrary::saveIntoFolder()
{
    QFETCH(int, before);
    QFETCH(int, saves);
    WindowFixture f;
    f.savePictures(before);
    f.dialogs.messages.clear();
    f.savePictures(saves);
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
    const int total = before + saves;
    QCOMPARE(readBytes(f.path(QStringLiteral("file1b"))),
             QStringLiteral(" %1\r\n").arg(total).toLatin1());
    QCOMPARE(readBytes(f.path(QStringLiteral("file1c"))), listBytes(total, ".bmp"));
    QCOMPARE(readBytes(f.path(QStringLiteral("file1d"))), listBytes(total, ".jpg"));
    QCOMPARE(readBytes(f.path(QStringLiteral("file1a"))), QByteArray());
    const QString stem = QStringLiteral("%1").arg(total, 2, 10, QLatin1Char('0'));
    const QImage mosaic = makeMosaic(total);
    const QImage thumbnail =
        testsupport::picture(f.path(QStringLiteral("folder1/%1.bmp").arg(stem)));
    QVERIFY(samePixels(thumbnail,
                       mosaic.scaled(164, 124, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .copy(0, 0, 160, 120),
                       QStringLiteral("thumbnail")));
    // The full-size file holds the picture itself, BMP data under the .jpg name.
    const QString fullPath = f.path(QStringLiteral("folder1/%1.jpg").arg(stem));
    QCOMPARE(readBytes(fullPath).left(2), QByteArray("BM"));
    QVERIFY(samePixels(testsupport::picture(fullPath), mosaic, QStringLiteral("full")));
    // The folder is selected again: the strip shows the pictures, the next save takes the next
    // number; the clipboard keeps the picture and no frame is written.
    QCOMPARE(f.window->state().index.count(), total);
    QCOMPARE(strip(f).names.first(), QStringLiteral("01.bmp"));
    QCOMPARE(f.clipboard.image(), mosaic);
    QVERIFY(!QFile::exists(f.path(QStringLiteral("001.bmp"))));
}

void TestLibrary::saveRefusals_data()
{
    QTest::addColumn<QImage>("clipboard");
    QTest::addColumn<bool>("folderSelected");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("probed");
    QTest::newRow("no folder selected") << makeMosaic() << false << "SELECT A FOLDER" << false;
    QTest::newRow("no picture") << QImage() << true << "no picture on clipboard" << false;
    QTest::newRow("640x480") << makePicture(640, 480) << true
                             << "WRONG SIZE PICTURE 0N CLIPBOARD 640 X 480 SHOULD BE 640 X 496"
                             << true;
}

void TestLibrary::saveRefusals()
{
    QFETCH(QImage, clipboard);
    QFETCH(bool, folderSelected);
    QFETCH(QString, message);
    QFETCH(bool, probed);
    WindowFixture f;
    f.savePictures(2);
    if (!folderSelected)
        f.window->state().folder.reset();
    QFile::remove(f.path(QStringLiteral("0001.bmp")));
    const QByteArray countBefore = readBytes(f.path(QStringLiteral("file1b")));
    f.clipboard.clear();
    if (!clipboard.isNull())
        f.clipboard.setImage(clipboard);
    f.dialogs.messages.clear();
    f.click("save");
    QCOMPARE(f.dialogs.messages, QStringList{message});
    QCOMPARE(readBytes(f.path(QStringLiteral("file1b"))), countBefore);
    QCOMPARE(folderFiles(f, 1), (QStringList{"01.bmp", "01.jpg", "02.bmp", "02.jpg"}));
    QCOMPARE(QFile::exists(f.path(QStringLiteral("0001.bmp"))), probed);
}

void TestLibrary::saveRefusedWhenFolderFull()
{
    WindowFixture f;
    writeBytes(f.path(QStringLiteral("file2b")), " 125\r\n");
    f.click("folder2");
    f.clipboard.setImage(makeMosaic());
    f.click("save");
    QCOMPARE(f.dialogs.messages, QStringList{"FOLDER 2 IS FULL: IT HOLDS 125 PICTURES"});
    QVERIFY(folderFiles(f, 2).isEmpty());
    QCOMPARE(readBytes(f.path(QStringLiteral("file2b"))), QByteArray(" 125\r\n"));
    // The work box is left as it was, so later frames keep their size.
    QCOMPARE(f.window->state().workBox.outer, QSize(160, 124));
}

void TestLibrary::saveThenSplitCuts164x124()
{
    WindowFixture f;
    f.savePictures(1);
    f.clipboard.setImage(makeMosaic());
    f.click("process");
    QCOMPARE(testsupport::picture(f.path(QStringLiteral("001.bmp"))).size(), QSize(164, 124));
    QCOMPARE(testsupport::picture(f.path(QStringLiteral("016.bmp"))).size(), QSize(164, 124));
}

void TestLibrary::thumbnailClickAndZoom()
{
    WindowFixture f;
    f.window->show();
    f.savePictures(5);
    f.clipboard.clear();
    f.child<QScrollBar>("HScroll1")->setValue(3); // pictures 3, 4, 5
    QCOMPARE(f.window->state().stripIndex[2], 5);
    auto *zoom = f.child<QAbstractButton>("zoom");
    QVERIFY(!zoom->isEnabled());
    QTest::mouseClick(f.child<platform::PictureBox>("Picture3"), Qt::LeftButton);
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
    const QImage picture5 = makeMosaic(5);
    // Frames are picture 5's cells (stretched to the work box the save left at 164 x 124).
    f.window->state().workBox.outer = QSize(160, 124);
    QTest::mouseClick(f.child<platform::PictureBox>("Picture3"), Qt::LeftButton);
    QVERIFY(framesAreCellsOf(f, {picture5}));
    QVERIFY(samePixels(f.clipboard.image(), picture5, QStringLiteral("thumb-clip")));
    QVERIFY(zoom->isEnabled());
    QCOMPARE(selectedSpeedRow(f), 8);
    QVERIFY(samePixels(f.child<platform::StretchImageView>("Image2")->picture(),
                       picture5.copy(movie::mosaicCell(16)), QStringLiteral("thumb-play")));

    // ZOOM shows the picture at full size; a click on it goes back with ZOOM disabled.
    f.click("zoom");
    auto *full = f.child<platform::PictureBox>("Picture6");
    QVERIFY(full->isVisible());
    QVERIFY(samePixels(full->picture(), picture5, QStringLiteral("zoom-full")));
    QVERIFY(f.child<QWidget>("replay")->isHidden());
    QVERIFY(f.child<QWidget>("Picture3")->isVisible());
    QTest::mouseClick(full, Qt::LeftButton);
    QVERIFY(full->isHidden());
    QVERIFY(f.child<QWidget>("replay")->isVisible());
    QVERIFY(zoom->isVisible());
    QVERIFY(!zoom->isEnabled());
}

void TestLibrary::thumbnailClickOnBadStoredPicture_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: the file is missing
    QTest::addColumn<QString>("messagePart");
    QTest::addColumn<bool>("read"); // the picture itself could be read
    QTest::newRow("missing") << QByteArray() << "01.jpg" << false;
    QTest::newRow("unreadable") << QByteArray("not a picture") << "01.jpg" << false;
    QTest::newRow("smaller than a mosaic")
        << platform::encodeBmp24(makePicture(320, 256)) << "320 x 256" << true;
}

void TestLibrary::thumbnailClickOnBadStoredPicture()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, messagePart);
    QFETCH(bool, read);
    WindowFixture f;
    f.savePictures(1);
    QFile::remove(f.path(QStringLiteral("folder1/01.jpg")));
    if (!content.isEmpty())
        writeBytes(f.path(QStringLiteral("folder1/01.jpg")), content);
    auto *speeds = f.child<QListWidget>("List1");
    const int speedBefore = speeds->currentRow();
    QTest::mouseClick(f.child<platform::PictureBox>("Picture1"), Qt::LeftButton);
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY2(f.dialogs.messages.first().contains(messagePart),
             qPrintable(f.dialogs.messages.first()));
    QVERIFY(!QFile::exists(f.path(QStringLiteral("001.bmp"))));
    // A click that finds no picture changes nothing else: ZOOM stays off, the speed stays.
    if (!read) {
        QVERIFY(!f.child<QAbstractButton>("zoom")->isEnabled());
        QCOMPARE(speeds->currentRow(), speedBefore);
    }
}

void TestLibrary::multiPartFlows()
{
    WindowFixture f;
    f.savePictures(3);
    f.window->state().workBox.outer = QSize(160, 124);
    f.dialogs.textAnswers = {"2"};
    f.click("multi");
    QCOMPARE(f.dialogs.questions.last(), QStringLiteral("how many pictures tobe played"));
    QCOMPARE(f.dialogs.messages,
             QStringList{"click the 2 pictures in the order tobe played then click multi finish"});
    QVERIFY(f.child<QWidget>("multiend")->isVisibleTo(f.window.get()));
    auto *box2 = f.child<platform::PictureBox>("Picture2");
    auto *box3 = f.child<platform::PictureBox>("Picture3");
    QTest::mouseClick(box2, Qt::LeftButton);
    QTest::mouseClick(box3, Qt::LeftButton);
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY(!QFile::exists(f.path(QStringLiteral("001.bmp"))));
    // The collection is complete: the next click splits; the third box's message has no full stop.
    QTest::mouseClick(box3, Qt::LeftButton);
    QCOMPARE(f.dialogs.messages.last(), QStringLiteral("you have entered 2 pictures"));
    QVERIFY(framesAreCellsOf(f, {makeMosaic(2), makeMosaic(3)}));
    QVERIFY(!QFile::exists(f.path(QStringLiteral("033.bmp"))));
    f.click("replay");
    QCOMPARE(f.pauses.size(), 32);
    // Other boxes keep the full stop.
    QTest::mouseClick(box2, Qt::LeftButton);
    QCOMPARE(f.dialogs.messages.last(), QStringLiteral("you have entered 2 pictures."));

    // END MULTI: normal play of 16 frames again.
    f.click("multiend");
    QVERIFY(!f.child<QWidget>("multiend")->isVisibleTo(f.window.get()));
    f.pauses.clear();
    f.click("replay");
    QCOMPARE(f.pauses.size(), 16);
}

void TestLibrary::multiPartThreePictures()
{
    WindowFixture f;
    f.click("folder2");
    f.clipboard.setImage(makeMosaic(9));
    f.click("save");
    f.click("folder1");
    f.savePictures(4);
    f.window->state().workBox.outer = QSize(160, 124);
    f.dialogs.textAnswers = {"3"};
    f.click("multi");
    auto click = [&](const char *box) {
        QTest::mouseClick(f.child<platform::PictureBox>(box), Qt::LeftButton);
    };
    // Collect across scrolling and folders: pictures 4 and 1 of folder 1, then folder 2's only one.
    f.child<QScrollBar>("HScroll1")->setValue(2); // pictures 2, 3, 4
    click("Picture3");
    f.child<QScrollBar>("HScroll1")->setValue(1);
    click("Picture1");
    f.click("folder2");
    click("Picture1");
    QCOMPARE(f.window->state().multi->next, 4);
    click("Picture1");
    QCOMPARE(f.dialogs.messages.last(), QStringLiteral("you have entered 3 pictures."));
    QVERIFY(framesAreCellsOf(f, {makeMosaic(4), makeMosaic(1), makeMosaic(9)}));
    // Frame 17 is the bottom-left cell of the second picture, 48 the top-right of the third.
    QVERIFY(QFile::exists(f.path(QStringLiteral("048.bmp"))));
    QVERIFY(!QFile::exists(f.path(QStringLiteral("049.bmp"))));
    f.click("replay");
    QCOMPARE(f.pauses, QList<qint64>(48, movie::pauseCount(8)));
    QVERIFY(!f.window->state().replacePending);
}

void TestLibrary::multiPartSpecialAnswers()
{
    WindowFixture f;
    f.savePictures(2);
    f.window->state().workBox.outer = QSize(160, 124);
    // The empty answer: the message counts 0, END MULTI shows, but the mode is off and a click
    // splits its picture as usual.
    f.dialogs.textAnswers = {""};
    f.click("multi");
    QCOMPARE(
        f.dialogs.messages.last(),
        QStringLiteral("click the 0 pictures in the order tobe played then click multi finish"));
    QVERIFY(f.child<QWidget>("multiend")->isVisibleTo(f.window.get()));
    QVERIFY(!f.window->state().multiOn());
    QTest::mouseClick(f.child<platform::PictureBox>("Picture2"), Qt::LeftButton);
    QVERIFY(framesAreCellsOf(f, {makeMosaic(2)}));

    // Letters only: the mode is on with nothing to collect; the first click says 0 and splits
    // nothing.
    QDir(f.home()).remove(QStringLiteral("001.bmp"));
    f.dialogs.textAnswers = {"abc"};
    f.click("multi");
    QVERIFY(f.window->state().multiOn());
    QTest::mouseClick(f.child<platform::PictureBox>("Picture1"), Qt::LeftButton);
    QCOMPARE(f.dialogs.messages.last(), QStringLiteral("you have entered 0 pictures."));
    QVERIFY(!QFile::exists(f.path(QStringLiteral("001.bmp"))));
}

void TestLibrary::multiPartRefusedAnswers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("fraction") << "2.5";
    QTest::newRow("zero") << "0";
    QTest::newRow("too many") << "21";
    QTest::newRow("negative") << "-3";
    QTest::newRow("digits after letters") << "x3";
}

void TestLibrary::multiPartRefusedAnswers()
{
    QFETCH(QString, answer);
    WindowFixture f;
    // A collection of 2 is under way; a refused answer leaves it as it was.
    f.dialogs.textAnswers = {"2", answer};
    f.click("multi");
    f.click("multi");
    QCOMPARE(f.dialogs.messages.last(),
             QStringLiteral("ANSWER WITH A WHOLE NUMBER OF PICTURES FROM 1 TO 20"));
    QVERIFY(f.window->state().multi);
    QCOMPARE(f.window->state().multi->total, 2);
    QVERIFY(f.child<QWidget>("multiend")->isVisibleTo(f.window.get()));
    // From the mode off, a refused answer keeps it off and END MULTI hidden.
    WindowFixture g;
    g.dialogs.textAnswers = {answer};
    g.click("multi");
    QVERIFY(!g.window->state().multiOn());
    QVERIFY(!g.child<QWidget>("multiend")->isVisibleTo(g.window.get()));
}

void TestLibrary::multiPartEntryUnreadable()
{
    WindowFixture f;
    f.savePictures(2);
    f.dialogs.textAnswers = {"2"};
    f.click("multi");
    for (const char *box : {"Picture1", "Picture2"})
        QTest::mouseClick(f.child<platform::PictureBox>(box), Qt::LeftButton);
    writeBytes(f.path(QStringLiteral("folder1/02.jpg")), "damaged");
    QTest::mouseClick(f.child<platform::PictureBox>("Picture2"), Qt::LeftButton);
    QCOMPARE(f.dialogs.messages.size(), 3);
    QVERIFY2(f.dialogs.messages.last().startsWith(QStringLiteral("ERROR click END MULTI BUTTON")),
             qPrintable(f.dialogs.messages.last()));
    QVERIFY2(f.dialogs.messages.last().contains(
                 QDir::toNativeSeparators(f.path(QStringLiteral("folder1/02.jpg")))),
             qPrintable(f.dialogs.messages.last()));
}

void TestLibrary::multiPartEntryWithoutPicture()
{
    WindowFixture f;
    f.savePictures(3);
    f.window->state().workBox.outer = QSize(160, 124);
    f.dialogs.textAnswers = {"3"};
    f.click("multi");
    for (const char *box : {"Picture1", "Picture2", "Picture3"})
        QTest::mouseClick(f.child<platform::PictureBox>(box), Qt::LeftButton);
    QVERIFY(QFile::remove(f.path(QStringLiteral("folder1/02.jpg"))));
    QTest::mouseClick(f.child<platform::PictureBox>("Picture2"), Qt::LeftButton);
    QCOMPARE(f.dialogs.messages.mid(1),
             (QStringList{"you have entered 3 pictures.", "ERROR click END MULTI BUTTON"}));
    QVERIFY(framesAreCellsOf(f, {makeMosaic(1)}));
    QVERIFY(!QFile::exists(f.path(QStringLiteral("017.bmp"))));
    QVERIFY(f.window->state().multiOn());
}

void TestLibrary::resetAnswers_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("No (or Enter on the default button)") << false;
    QTest::newRow("Yes") << true;
}

void TestLibrary::resetAnswers()
{
    QFETCH(bool, yes);
    WindowFixture f;
    f.savePictures(5);
    writeBytes(f.path(QStringLiteral("folder1/notes.txt")), "73");
    const QStringList filesBefore = folderFiles(f, 1);
    f.click("cmd_fdelete");
    for (const char *name : {"f1", "f2", "f3", "f4"})
        QVERIFY(f.child<QWidget>(name)->isEnabled());
    f.dialogs.yesNoAnswers = {yes};
    f.click("f1");
    QCOMPARE(f.dialogs.questions.last(), QStringLiteral("DELETE ALL PICTURES IN FOLDRE1"));
    QCOMPARE(f.dialogs.titles.last(), QStringLiteral("DELET FOLDER"));
    for (const char *name : {"f1", "f2", "f3", "f4"})
        QVERIFY(!f.child<QWidget>(name)->isEnabled());
    if (!yes) {
        QCOMPARE(folderFiles(f, 1), filesBefore);
        QCOMPARE(readBytes(f.path(QStringLiteral("file1b"))), QByteArray(" 5\r\n"));
        return;
    }
    QCOMPARE(folderFiles(f, 1), (QStringList{"emty.bmp", "emty.jpg", "emty.pre", "notes.txt"}));
    for (const char *name : {"file1a", "file1b", "file1c", "file1d"})
        QCOMPARE(QFileInfo(f.path(QString::fromLatin1(name))).size(), 0);
    // The strip still shows the old pictures until the next selection, but the next save,
    // even without one, is picture 01 and its lists name only it.
    QCOMPARE(strip(f).names.first(), QStringLiteral("01.bmp"));
    f.clipboard.setImage(makeMosaic(7));
    f.click("save");
    QCOMPARE(readBytes(f.path(QStringLiteral("file1b"))), QByteArray(" 1\r\n"));
    QCOMPARE(readBytes(f.path(QStringLiteral("file1c"))), QByteArray("01.bmp\r\n"));
    QVERIFY(samePixels(testsupport::picture(f.path(QStringLiteral("folder1/01.jpg"))),
                       makeMosaic(7), QStringLiteral("after-reset")));
}

QTEST_MAIN(TestLibrary)
#include "tst_library.moc"
