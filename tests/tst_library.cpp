// The picture library: folder selection and the strip's pictures, saving, thumbnail play,
// multi-part play, and a save after the folder reset.
#include "CoreSupport.h"

#include "core/io/FileIo.h"
#include "core/library/FolderIndex.h"
#include "core/library/ProgramLock.h"
#include "core/movie/FrameFiles.h"
#include "core/movie/Mosaic.h"
#include "core/movie/Playback.h"
#include "core/movie/RxProcess.h"
#include "core/movie/SavePicture.h"
#include "core/movie/ThumbnailPlay.h"
#include "core/pictures/PictureFile.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cerrno>
#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

QStringList folderFiles(const SessionFixture &f, int folder)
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

QList<int> stripIndexes(SessionFixture &f)
{
    return QList<int>(f.state().stripIndex.begin(), f.state().stripIndex.end());
}

// The frames 001.. of a run are the cells of these mosaics, in order.
bool framesAreCellsOf(const SessionFixture &f, const QList<QImage> &mosaics)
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

// A click on a thumbnail box that shows a picture.
void clickBox(SessionFixture &f, int box)
{
    movie::thumbnailClick(*f.session, box, true);
}

} // namespace

class TestLibrary : public QObject
{
    Q_OBJECT
private slots:
    void selectAndScroll_data();
    void selectAndScroll();
    void savesGoToTheSelectedFolder();
    void saveIntoFolder_data();
    void saveIntoFolder();
    void saveRefusals_data();
    void saveRefusals();
    void saveRefusedWhenFolderFull();
    void saveThenSplitCuts164x124();
    void saveAfterResetIsPictureOne();
    void savePictureFilesAndData();
    void thumbnailClickSplitsStoredPicture();
    void thumbnailClickOnBadStoredPicture_data();
    void thumbnailClickOnBadStoredPicture();
    void multiPartFlows();
    void multiPartThreePictures();
    void multiPartSpecialAnswers();
    void multiPartRefusedAnswers_data();
    void multiPartRefusedAnswers();
    void multiPartEntryWithoutPicture();
    void multiPartEntryUnreadable();
    void lockRefusalSaysWhy_data();
    void lockRefusalSaysWhy();
};

void TestLibrary::selectAndScroll_data()
{
    QTest::addColumn<int>("folder");
    QTest::addColumn<QByteArray>("count");    // the count file fileNb
    QTest::addColumn<int>("listed");          // lines of the thumbnail list fileNc
    QTest::addColumn<QString>("path");        // the folder's path, under homeDir
    QTest::addColumn<QList<int>>("selected"); // the strip's pictures after the selection
    QTest::addColumn<int>("scroll");          // 0: not scrolled
    QTest::addColumn<QList<int>>("scrolled"); // the strip's pictures after the scroll
    QTest::newRow("empty folder") << 3 << QByteArray() << 0 << "folder3" << QList<int>{0, 0, 0} << 2
                                  << QList<int>{0, 0, 0};
    QTest::newRow("count 0") << 2 << QByteArray(" 0\r\n") << 0 << "folder2" << QList<int>{0, 0, 0}
                             << 0 << QList<int>{0, 0, 0};
    QTest::newRow("one picture") << 1 << QByteArray(" 1\r\n") << 1 << "folder1/"
                                 << QList<int>{1, 0, 0} << 2 << QList<int>{0, 0, 0};
    QTest::newRow("two pictures") << 4 << QByteArray(" 2\r\n") << 2 << "folder4/"
                                  << QList<int>{1, 2, 0} << 2 << QList<int>{2, 0, 0};
    QTest::newRow("seven pictures at 5") << 1 << QByteArray(" 7\r\n") << 7 << "folder1/"
                                         << QList<int>{1, 2, 3} << 5 << QList<int>{5, 6, 7};
    QTest::newRow("seven pictures at 7") << 1 << QByteArray(" 7\r\n") << 7 << "folder1/"
                                         << QList<int>{1, 2, 3} << 7 << QList<int>{7, 0, 0};
    QTest::newRow("seven pictures at 4") << 1 << QByteArray(" 7\r\n") << 7 << "folder1/"
                                         << QList<int>{1, 2, 3} << 4 << QList<int>{4, 5, 6};
    // The first box takes entry 1 even when the list is shorter than the count; the others
    // only entries that were read.
    QTest::newRow("list shorter than the count") << 1 << QByteArray(" 3\r\n") << 1 << "folder1/"
                                                 << QList<int>{1, 0, 0} << 0 << QList<int>{1, 0, 0};
    // A list line beyond the count belongs to a save that never committed.
    QTest::newRow("list longer than the count") << 2 << QByteArray(" 2\r\n") << 3 << "folder2/"
                                                << QList<int>{1, 2, 0} << 0 << QList<int>{1, 2, 0};
}

void TestLibrary::selectAndScroll()
{
    QFETCH(int, folder);
    QFETCH(QByteArray, count);
    QFETCH(int, listed);
    QFETCH(QString, path);
    QFETCH(QList<int>, selected);
    QFETCH(int, scroll);
    QFETCH(QList<int>, scrolled);
    SessionFixture f;
    writeBytes(f.path(QStringLiteral("file%1b").arg(folder)), count);
    writeBytes(f.path(QStringLiteral("file%1c").arg(folder)), listBytes(listed, ".bmp"));
    writeBytes(f.path(QStringLiteral("file%1d").arg(folder)), listBytes(listed, ".jpg"));
    f.session->selectFolder(folder);
    QCOMPARE(f.state().folder, folder);
    QCOMPARE(f.state().folderPath, f.path(path));
    QCOMPARE(stripIndexes(f), selected);
    if (selected[0] != 0)
        QCOMPARE(f.state().index.thumbName(selected[0]), QStringLiteral("01.bmp"));
    if (scroll != 0)
        f.session->scrollStrip(scroll);
    QCOMPARE(stripIndexes(f), scrolled);
}

void TestLibrary::savesGoToTheSelectedFolder()
{
    SessionFixture f;
    f.savePictures(1);
    f.session->selectFolder(2);
    f.savePictures(1);
    f.session->selectFolder(1);
    f.session->selectFolder(2);
    // An empty folder is selected like the others, its path without the closing "/".
    f.session->selectFolder(3);
    QCOMPARE(f.state().folder, 3);
    QCOMPARE(f.state().folderPath, f.path(QStringLiteral("folder3")));
    // Folder 4 too.
    f.session->selectFolder(4);
    f.savePictures(2);
    QCOMPARE(f.state().folder, 4);
    QCOMPARE(f.state().folderPath, f.path(QStringLiteral("folder4/")));
    QCOMPARE(readBytes(f.path(QStringLiteral("file1b"))), QByteArray(" 1\r\n"));
    QCOMPARE(readBytes(f.path(QStringLiteral("file2b"))), QByteArray(" 1\r\n"));
    QCOMPARE(readBytes(f.path(QStringLiteral("file4b"))), QByteArray(" 2\r\n"));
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
    SessionFixture f;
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
    QCOMPARE(f.state().index.count(), total);
    QCOMPARE(f.state().stripIndex[0], 1);
    QCOMPARE(f.state().index.thumbName(1), QStringLiteral("01.bmp"));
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
    SessionFixture f;
    f.savePictures(2);
    if (!folderSelected)
        f.state().folder.reset();
    QFile::remove(f.path(QStringLiteral("0001.bmp")));
    const QByteArray countBefore = readBytes(f.path(QStringLiteral("file1b")));
    f.clipboard.clear();
    if (!clipboard.isNull())
        f.clipboard.setImage(clipboard);
    f.dialogs.messages.clear();
    movie::saveReceivedPicture(*f.session);
    QCOMPARE(f.dialogs.messages, QStringList{message});
    QCOMPARE(readBytes(f.path(QStringLiteral("file1b"))), countBefore);
    QCOMPARE(folderFiles(f, 1), (QStringList{"01.bmp", "01.jpg", "02.bmp", "02.jpg"}));
    QCOMPARE(QFile::exists(f.path(QStringLiteral("0001.bmp"))), probed);
}

void TestLibrary::saveRefusedWhenFolderFull()
{
    SessionFixture f;
    writeBytes(f.path(QStringLiteral("file2b")), " 125\r\n");
    f.session->selectFolder(2);
    f.clipboard.setImage(makeMosaic());
    movie::saveReceivedPicture(*f.session);
    QCOMPARE(f.dialogs.messages, QStringList{"FOLDER 2 IS FULL: IT HOLDS 125 PICTURES"});
    QVERIFY(folderFiles(f, 2).isEmpty());
    QCOMPARE(readBytes(f.path(QStringLiteral("file2b"))), QByteArray(" 125\r\n"));
    // The work box is left as it was, so later frames keep their size.
    QCOMPARE(f.state().workBox.outer, QSize(160, 124));
}

void TestLibrary::saveThenSplitCuts164x124()
{
    SessionFixture f;
    f.savePictures(1);
    f.clipboard.setImage(makeMosaic());
    QVERIFY(movie::processRx(*f.session));
    QCOMPARE(testsupport::picture(f.path(QStringLiteral("001.bmp"))).size(), QSize(164, 124));
    QCOMPARE(testsupport::picture(f.path(QStringLiteral("016.bmp"))).size(), QSize(164, 124));
}

void TestLibrary::saveAfterResetIsPictureOne()
{
    SessionFixture f;
    f.savePictures(5);
    QVERIFY(store::resetFolder(f.home(), 1));
    // The session still holds the old pictures until the next selection, but the next save,
    // even without one, is picture 01 and its lists name only it.
    QCOMPARE(f.state().stripIndex[0], 1);
    QCOMPARE(f.state().index.thumbName(1), QStringLiteral("01.bmp"));
    f.clipboard.setImage(makeMosaic(7));
    movie::saveReceivedPicture(*f.session);
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
    QCOMPARE(readBytes(f.path(QStringLiteral("file1b"))), QByteArray(" 1\r\n"));
    QCOMPARE(readBytes(f.path(QStringLiteral("file1c"))), QByteArray("01.bmp\r\n"));
    QVERIFY(samePixels(testsupport::picture(f.path(QStringLiteral("folder1/01.jpg"))),
                       makeMosaic(7), QStringLiteral("after-reset")));
}

// Picture files and picture data dropped onto the thumbnail strip.
void TestLibrary::savePictureFilesAndData()
{
    SessionFixture f;
    QVERIFY(makeMosaic(3).save(f.path(QStringLiteral("a.jpg")), "JPEG", 95));
    QVERIFY(makeMosaic(4).save(f.path(QStringLiteral("b.png")), "PNG"));
    QVERIFY(makePicture(320, 256).save(f.path(QStringLiteral("small.png")), "PNG"));
    for (const char *name : {"a.jpg", "b.png", "small.png"})
        movie::savePictureFile(*f.session, f.path(QString::fromLatin1(name)));
    // Two pictures stored in order, as "save" stores them: BMP data under NN.jpg, the files
    // left where they were; the wrong size refused with its size.
    QCOMPARE(f.dialogs.messages, QStringList{"WRONG SIZE PICTURE 320 X 256 SHOULD BE 640 X 496"});
    QCOMPARE(f.state().index.count(), 2);
    QCOMPARE(readBytes(f.path(QStringLiteral("file1b"))), QByteArray(" 2\r\n"));
    QCOMPARE(readBytes(f.path(QStringLiteral("folder1/02.jpg"))).left(2), QByteArray("BM"));
    QCOMPARE(picture(f.path(QStringLiteral("folder1/02.jpg"))), makeMosaic(4));
    for (const char *name : {"a.jpg", "b.png", "small.png"})
        QVERIFY(QFile::exists(f.path(QString::fromLatin1(name))));
    QCOMPARE(f.state().stripIndex[1], 2);
    QCOMPARE(f.state().index.thumbName(2), QStringLiteral("02.bmp"));

    // A file that is not a picture: a message naming it, nothing stored.
    writeBytes(f.path(QStringLiteral("notes.txt")), "73 de zimvel");
    f.dialogs.messages.clear();
    movie::savePictureFile(*f.session, f.path(QStringLiteral("notes.txt")));
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY2(f.dialogs.messages.first().contains(QStringLiteral("notes.txt")),
             qPrintable(f.dialogs.messages.first()));
    QCOMPARE(readBytes(f.path(QStringLiteral("file1b"))), QByteArray(" 2\r\n"));

    // Picture data from an image viewer is stored the same way.
    f.dialogs.messages.clear();
    movie::savePictureData(*f.session, makeMosaic(5));
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
    QCOMPARE(readBytes(f.path(QStringLiteral("file1b"))), QByteArray(" 3\r\n"));
    QVERIFY(samePixels(picture(f.path(QStringLiteral("folder1/03.jpg"))), makeMosaic(5),
                       QStringLiteral("dropped-data")));
}

void TestLibrary::thumbnailClickSplitsStoredPicture()
{
    SessionFixture f;
    f.savePictures(5);
    f.clipboard.clear();
    f.session->scrollStrip(3); // pictures 3, 4, 5
    QCOMPARE(f.state().stripIndex[2], 5);
    QVERIFY(!f.session->zoomEnabled());
    clickBox(f, 3);
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
    const QImage picture5 = makeMosaic(5);
    // Frames are picture 5's cells (stretched to the work box the save left at 164 x 124).
    f.state().workBox.outer = QSize(160, 124);
    clickBox(f, 3);
    QVERIFY(framesAreCellsOf(f, {picture5}));
    QVERIFY(samePixels(f.clipboard.image(), picture5, QStringLiteral("thumb-clip")));
    QVERIFY(f.session->zoomEnabled());
    QCOMPARE(f.session->speed(), 9);
    QVERIFY(samePixels(f.session->shownFrame(), picture5.copy(movie::mosaicCell(16)),
                       QStringLiteral("thumb-play")));
    // ZOOM would show the picture at full size.
    QVERIFY(samePixels(f.session->fullPicture(), picture5, QStringLiteral("zoom-full")));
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
    SessionFixture f;
    f.savePictures(1);
    QFile::remove(f.path(QStringLiteral("folder1/01.jpg")));
    if (!content.isEmpty())
        writeBytes(f.path(QStringLiteral("folder1/01.jpg")), content);
    const int speedBefore = f.session->speed();
    clickBox(f, 1);
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY2(f.dialogs.messages.first().contains(messagePart),
             qPrintable(f.dialogs.messages.first()));
    QVERIFY(!QFile::exists(f.path(QStringLiteral("001.bmp"))));
    // A click that finds no picture changes nothing else: ZOOM stays off, the speed stays.
    if (!read) {
        QVERIFY(!f.session->zoomEnabled());
        QCOMPARE(f.session->speed(), speedBefore);
    }
}

void TestLibrary::multiPartFlows()
{
    SessionFixture f;
    f.savePictures(3);
    f.state().workBox.outer = QSize(160, 124);
    f.dialogs.textAnswers = {"2"};
    // Accepted: the window shows END MULTI.
    QVERIFY(movie::startMulti(*f.session));
    QCOMPARE(f.dialogs.questions.last(), QStringLiteral("how many pictures tobe played"));
    QCOMPARE(f.dialogs.messages,
             QStringList{"click the 2 pictures in the order tobe played then click multi finish"});
    clickBox(f, 2);
    clickBox(f, 3);
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY(!QFile::exists(f.path(QStringLiteral("001.bmp"))));
    // The collection is complete: the next click splits; the third box's message has no full stop.
    clickBox(f, 3);
    QCOMPARE(f.dialogs.messages.last(), QStringLiteral("you have entered 2 pictures"));
    QVERIFY(framesAreCellsOf(f, {makeMosaic(2), makeMosaic(3)}));
    QVERIFY(!QFile::exists(f.path(QStringLiteral("033.bmp"))));
    movie::play(*f.session);
    QCOMPARE(f.pauses.size(), 32);
    // Other boxes keep the full stop.
    clickBox(f, 2);
    QCOMPARE(f.dialogs.messages.last(), QStringLiteral("you have entered 2 pictures."));

    // END MULTI: normal play of 16 frames again.
    movie::endMulti(*f.session);
    QVERIFY(!f.state().multiOn());
    f.pauses.clear();
    movie::play(*f.session);
    QCOMPARE(f.pauses.size(), 16);
}

void TestLibrary::multiPartThreePictures()
{
    SessionFixture f;
    f.session->selectFolder(2);
    f.clipboard.setImage(makeMosaic(9));
    movie::saveReceivedPicture(*f.session);
    f.session->selectFolder(1);
    f.savePictures(4);
    f.state().workBox.outer = QSize(160, 124);
    f.dialogs.textAnswers = {"3"};
    QVERIFY(movie::startMulti(*f.session));
    // Collect across scrolling and folders: pictures 4 and 1 of folder 1, then folder 2's only one.
    f.session->scrollStrip(2); // pictures 2, 3, 4
    clickBox(f, 3);
    f.session->scrollStrip(1);
    clickBox(f, 1);
    f.session->selectFolder(2);
    clickBox(f, 1);
    QCOMPARE(f.state().multi->next, 4);
    clickBox(f, 1);
    QCOMPARE(f.dialogs.messages.last(), QStringLiteral("you have entered 3 pictures."));
    QVERIFY(framesAreCellsOf(f, {makeMosaic(4), makeMosaic(1), makeMosaic(9)}));
    // Frame 17 is the bottom-left cell of the second picture, 48 the top-right of the third.
    QVERIFY(QFile::exists(f.path(QStringLiteral("048.bmp"))));
    QVERIFY(!QFile::exists(f.path(QStringLiteral("049.bmp"))));
    movie::play(*f.session);
    QCOMPARE(f.pauses, QList<qint64>(48, movie::pauseCount(8)));
    QVERIFY(!f.state().replacePending);
}

void TestLibrary::multiPartSpecialAnswers()
{
    SessionFixture f;
    f.savePictures(2);
    f.state().workBox.outer = QSize(160, 124);
    // The empty answer: the message counts 0, the answer is taken (END MULTI shows), but the
    // mode is off and a click splits its picture as usual.
    f.dialogs.textAnswers = {""};
    QVERIFY(movie::startMulti(*f.session));
    QCOMPARE(
        f.dialogs.messages.last(),
        QStringLiteral("click the 0 pictures in the order tobe played then click multi finish"));
    QVERIFY(!f.state().multiOn());
    clickBox(f, 2);
    QVERIFY(framesAreCellsOf(f, {makeMosaic(2)}));

    // Letters only: the mode is on with nothing to collect; the first click says 0 and splits
    // nothing.
    QDir(f.home()).remove(QStringLiteral("001.bmp"));
    f.dialogs.textAnswers = {"abc"};
    QVERIFY(movie::startMulti(*f.session));
    QVERIFY(f.state().multiOn());
    clickBox(f, 1);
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
    SessionFixture f;
    // A collection of 2 is under way; a refused answer leaves it as it was (and END MULTI
    // as it was).
    f.dialogs.textAnswers = {"2", answer};
    QVERIFY(movie::startMulti(*f.session));
    QVERIFY(!movie::startMulti(*f.session));
    QCOMPARE(f.dialogs.messages.last(),
             QStringLiteral("ANSWER WITH A WHOLE NUMBER OF PICTURES FROM 1 TO 20"));
    QVERIFY(f.state().multi);
    QCOMPARE(f.state().multi->total, 2);
    // From the mode off, a refused answer keeps it off.
    SessionFixture g;
    g.dialogs.textAnswers = {answer};
    QVERIFY(!movie::startMulti(*g.session));
    QVERIFY(!g.state().multiOn());
}

void TestLibrary::multiPartEntryUnreadable()
{
    SessionFixture f;
    f.savePictures(2);
    f.dialogs.textAnswers = {"2"};
    QVERIFY(movie::startMulti(*f.session));
    clickBox(f, 1);
    clickBox(f, 2);
    writeBytes(f.path(QStringLiteral("folder1/02.jpg")), "damaged");
    clickBox(f, 2);
    QCOMPARE(f.dialogs.messages.size(), 3);
    QVERIFY2(f.dialogs.messages.last().startsWith(QStringLiteral("ERROR click END MULTI BUTTON")),
             qPrintable(f.dialogs.messages.last()));
    QVERIFY2(f.dialogs.messages.last().contains(
                 QDir::toNativeSeparators(f.path(QStringLiteral("folder1/02.jpg")))),
             qPrintable(f.dialogs.messages.last()));
}

void TestLibrary::multiPartEntryWithoutPicture()
{
    SessionFixture f;
    f.savePictures(3);
    f.state().workBox.outer = QSize(160, 124);
    f.dialogs.textAnswers = {"3"};
    QVERIFY(movie::startMulti(*f.session));
    for (int box = 1; box <= 3; ++box)
        clickBox(f, box);
    QVERIFY(QFile::remove(f.path(QStringLiteral("folder1/02.jpg"))));
    clickBox(f, 2);
    QCOMPARE(f.dialogs.messages.mid(1),
             (QStringList{"you have entered 3 pictures.", "ERROR click END MULTI BUTTON"}));
    QVERIFY(framesAreCellsOf(f, {makeMosaic(1)}));
    QVERIFY(!QFile::exists(f.path(QStringLiteral("017.bmp"))));
    QVERIFY(f.state().multiOn());
}

// How the program folder is in the way of the lock: the folder (under the test's directory) or
// its lock file.
enum class LockObstacle
{
    FolderIsAFile,
    FolderMissing,
    LockFileIsAFifo,
    LockFileNamesNoProgram,
};
Q_DECLARE_METATYPE(LockObstacle)

void TestLibrary::lockRefusalSaysWhy_data()
{
    QTest::addColumn<LockObstacle>("obstacle");
    QTest::addColumn<int>("kind");   // platform::FailureKind
    QTest::addColumn<int>("reason"); // the errno the message ends with; 0: the lock file named
    QTest::newRow("folder is a file")
        << LockObstacle::FolderIsAFile << int(platform::FailureKind::Io) << ENOTDIR;
    QTest::newRow("folder missing")
        << LockObstacle::FolderMissing << int(platform::FailureKind::NotFound) << ENOENT;
    QTest::newRow("lock file is a FIFO")
        << LockObstacle::LockFileIsAFifo << int(platform::FailureKind::Refused) << 0;
    QTest::newRow("lock file names no program")
        << LockObstacle::LockFileNamesNoProgram << int(platform::FailureKind::Refused) << 0;
}

// "cannot lock the program folder" gives the reason, and never waits on what is in the lock
// file's place.
void TestLibrary::lockRefusalSaysWhy()
{
    QFETCH(LockObstacle, obstacle);
    QFETCH(int, kind);
    QFETCH(int, reason);
    QTemporaryDir dir;
    QString home = dir.path();
    const QString lockFile = store::ProgramLock::lockFilePath(home);
    switch (obstacle) {
    case LockObstacle::FolderIsAFile:
        home = dir.filePath(QStringLiteral("zimvel"));
        writeBytes(home, "a file");
        break;
    case LockObstacle::FolderMissing:
        home = dir.filePath(QStringLiteral("zimvel"));
        break;
    case LockObstacle::LockFileIsAFifo:
        QCOMPARE(::mkfifo(QFile::encodeName(lockFile).constData(), 0644), 0);
        break;
    case LockObstacle::LockFileNamesNoProgram:
        writeBytes(lockFile, "not a lock\n");
        break;
    }
    std::future<platform::Result<store::ProgramLock>> taking =
        std::async(std::launch::async, [home] { return store::ProgramLock::acquire(home); });
    if (taking.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Let each waiting open return, as often as it waits, so that the thread ends.
        do {
            if (const int writer =
                    ::open(QFile::encodeName(lockFile).constData(), O_WRONLY | O_NONBLOCK);
                writer >= 0)
                ::close(writer);
        } while (taking.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
        QFAIL("the lock waited on its lock file");
    }
    const platform::Result<store::ProgramLock> lock = taking.get();
    QVERIFY(!lock);
    QCOMPARE(int(lock.kind()), kind);
    const QString start = QStringLiteral("cannot lock the program folder %1: ").arg(home);
    if (reason != 0)
        QCOMPARE(lock.error(), start + platform::systemReason(reason));
    else
        QVERIFY2(lock.error().startsWith(start + lockFile + QLatin1Char(' ')) ||
                     lock.error().startsWith(start + QStringLiteral("its lock file ") + lockFile +
                                             QLatin1Char(' ')),
                 qPrintable(lock.error()));
}

QTEST_MAIN(TestLibrary)
#include "tst_library.moc"
