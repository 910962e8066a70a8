// homeDir set-up, folder index files, picture numbering and the folder reset.
#include "CoreSupport.h"

#include "core/pictures/PictureFile.h"
#include "core/library/FolderIndex.h"
#include "core/library/HomeDir.h"

#include <QDir>
#include <QTest>

using namespace testsupport;

namespace {

// Takes the list by value and returns a sorted copy, so directory listings compare whatever order
// they come in.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Builds the sixteen index file names file1a to file4d, four letters for each of the folders 1 to
// 4; the set-up must leave each one as a file.
QStringList indexFileNames()
{
    QStringList names;
    for (int n = 1; n <= 4; ++n)
        for (char c : {'a', 'b', 'c', 'd'})
            names << QStringLiteral("file%1%2").arg(n).arg(QChar::fromLatin1(c));
    return names;
}

// A writer that puts small placeholder picture files in place.
platform::Status writeDummyPictures(const QString &thumb, const QString &full)
{
    // Writes the 160 x 120 thumbnail first and tries the 640 x 496 full picture only if that
    // succeeds; a failed thumbnail's Status is returned as it is. appendPicture takes this as its
    // writer callback.
    platform::Status written = platform::savePicture(makePicture(160, 120), thumb);
    return written ? platform::savePicture(makePicture(640, 496), full) : written;
}

} // namespace

class TestStore : public QObject
{
    Q_OBJECT
private slots:
    void firstRunCheck_data();
    void firstRunCheck();
    void numericValue_data();
    void numericValue();
    void names();
    void readIndex_data();
    void readIndex();
    void appendExactBytes_data();
    void appendExactBytes();
    void threeAppendsInARow();
    void appendRefusedWhenFull();
    void appendFailureLeavesIndexAlone();
    void resetEmptiesFolder_data();
    void resetEmptiesFolder();
};

void TestStore::firstRunCheck_data()
{
    // Table columns: whether the marker file "dumb" exists, its exact bytes, and whether
    // firstRunCheck should then do the set-up.
    QTest::addColumn<bool>("markerExists");
    QTest::addColumn<QByteArray>("marker");
    QTest::addColumn<bool>("setUpRuns");
    // Set-up is skipped only when the marker is exactly "zimvel", with or without CRLF; capitals,
    // an empty file or a second line after it all count as no marker.
    QTest::newRow("missing") << false << QByteArray() << true;
    QTest::newRow("empty") << true << QByteArray() << true;
    QTest::newRow("zimvel") << true << QByteArray("zimvel\r\n") << false;
    QTest::newRow("zimvel without line end") << true << QByteArray("zimvel") << false;
    QTest::newRow("capitals") << true << QByteArray("ZIMVEL\r\n") << true;
    QTest::newRow("another word follows") << true << QByteArray("zimvel\r\nother\r\n") << true;
}

void TestStore::firstRunCheck()
{
    QFETCH(bool, markerExists);
    QFETCH(QByteArray, marker);
    QFETCH(bool, setUpRuns);
    QTemporaryDir dir;
    const QString home = dir.path();
    if (markerExists)
        writeBytes(dir.filePath(QStringLiteral("dumb")), marker);
    // An index file with content must keep it when the set-up runs.
    writeBytes(dir.filePath(QStringLiteral("file2b")), " 3\r\n");

    // firstRunCheck returns success in every row, whether or not it did the set-up.
    QVERIFY(store::firstRunCheck(home));

    QDir d(home);
    // After a set-up, "dumb" holds zimvel CRLF, folder1 to folder4 exist, and every index file
    // exists and is empty except file2b, which was written before the call.
    if (setUpRuns) {
        QCOMPARE(readBytes(dir.filePath(QStringLiteral("dumb"))), QByteArray("zimvel\r\n"));
        for (int n = 1; n <= 4; ++n)
            QVERIFY(d.exists(QStringLiteral("folder%1").arg(n)));
        for (const QString &name : indexFileNames()) {
            QVERIFY2(QFileInfo(d.filePath(name)).isFile(), qPrintable(name));
            if (name != QLatin1String("file2b"))
                QCOMPARE(QFileInfo(d.filePath(name)).size(), 0);
        }
    } else {
        // Without a set-up nothing is created: the home holds only the two files this test wrote.
        QCOMPARE(readBytes(dir.filePath(QStringLiteral("dumb"))), marker);
        QCOMPARE(sorted(d.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)),
                 (QStringList{"dumb", "file2b"}));
    }
    // file2b keeps its bytes in every row, so the set-up creates missing index files without
    // emptying existing ones.
    QCOMPARE(readBytes(dir.filePath(QStringLiteral("file2b"))), QByteArray(" 3\r\n"));
}

void TestStore::numericValue_data()
{
    // numericValue reads the number at the start of the text and ignores what follows. countValue
    // gives a whole, non-negative count. For example, "2.5" reads 2.5 and counts 2, and "-4" reads
    // -4 but counts 0.
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("count");
    QTest::newRow("empty") << "" << 0.0 << 0;
    QTest::newRow("blank and 9") << " 9" << 9.0 << 9;
    QTest::newRow("blank and 12") << " 12" << 12.0 << 12;
    QTest::newRow("letters") << "abc" << 0.0 << 0;
    QTest::newRow("digits then letters") << "3 pictures" << 3.0 << 3;
    QTest::newRow("fraction") << "2.5" << 2.5 << 2;
    QTest::newRow("negative") << "-4" << -4.0 << 0;
}

void TestStore::numericValue()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(int, count);
    QCOMPARE(store::numericValue(text), value);
    QCOMPARE(store::countValue(text), count);
}

void TestStore::names()
{
    // numberToText puts a blank before the digits, the form the count file holds, as in " 3\r\n".
    QCOMPARE(store::numberToText(7), QStringLiteral(" 7"));
    QCOMPARE(store::numberToText(125), QStringLiteral(" 125"));
    // twoDigitName pads to at least two digits: 9 becomes "09", while 10 and 100 keep their own
    // width.
    const QList<QPair<int, QString>> stems = {{1, "01"}, {9, "09"}, {10, "10"}, {100, "100"}};
    for (const auto &[n, stem] : stems)
        QCOMPARE(store::twoDigitName(n), stem);
    // Names from the index never lead out of their folder.
    QCOMPARE(store::pictureFilePath("/h", 2, "07.jpg"), QStringLiteral("/h/folder2/07.jpg"));
    // Any name that is empty, "." or "..", holds a slash or starts a path gives an empty path, so
    // only a plain file name inside folderN is accepted.
    for (const char *bad : {"", "..", ".", "../dumb", "/etc/passwd", "sub/07.jpg"})
        QVERIFY2(store::pictureFilePath("/h", 2, QString::fromLatin1(bad)).isEmpty(), bad);
}

void TestStore::readIndex_data()
{
    // Columns: the raw bytes of file3b (count), file3c (thumbnail list) and file3d (full list),
    // then the fields readFolderIndex should give.
    QTest::addColumn<QByteArray>("count");
    QTest::addColumn<QByteArray>("thumbs");
    QTest::addColumn<QByteArray>("fulls");
    QTest::addColumn<QString>("pictureCount");
    QTest::addColumn<QStringList>("thumbNames");
    QTest::addColumn<QStringList>("fullNames");
    // With no count line, pictureCount stays an empty string and neither list is read, even though
    // file3d holds a line.
    QTest::newRow("empty folder: full list not read")
        << QByteArray() << QByteArray() << QByteArray("01.jpg\r\n") << QString() << QStringList()
        << QStringList();
    QTest::newRow("two pictures") << QByteArray(" 2\r\n") << QByteArray("01.bmp\r\n02.bmp\r\n")
                                  << QByteArray("01.jpg\r\n02.jpg\r\n") << QString(" 2")
                                  << QStringList{"01.bmp", "02.bmp"}
                                  << QStringList{"01.jpg", "02.jpg"};
    // A count of 12 with empty lists keeps the count text " 12" but gives empty lists: lines are
    // taken up to the count only as far as they exist.
    QTest::newRow("count 12") << QByteArray(" 12\r\n") << QByteArray() << QByteArray()
                              << QString(" 12") << QStringList() << QStringList();
    // A save stopped before its count was written: the lines beyond the count are not read.
    QTest::newRow("lists longer than the count")
        << QByteArray(" 1\r\n") << QByteArray("01.bmp\r\n02.bmp\r\n")
        << QByteArray("01.jpg\r\n02.jpg\r\n") << QString(" 1") << QStringList{"01.bmp"}
        << QStringList{"01.jpg"};
}

void TestStore::readIndex()
{
    QFETCH(QByteArray, count);
    QFETCH(QByteArray, thumbs);
    QFETCH(QByteArray, fulls);
    QTemporaryDir dir;
    // firstRunCheck creates folder3 and the empty index files, which the test then overwrites.
    QVERIFY(store::firstRunCheck(dir.path()));
    writeBytes(dir.filePath(QStringLiteral("file3b")), count);
    writeBytes(dir.filePath(QStringLiteral("file3c")), thumbs);
    writeBytes(dir.filePath(QStringLiteral("file3d")), fulls);
    const store::FolderIndex index = store::readFolderIndex(dir.path(), 3);
    // QTEST compares each field with the current row's column of the same name.
    QTEST(index.pictureCount, "pictureCount");
    QTEST(index.thumbNames, "thumbNames");
    QTEST(index.fullNames, "fullNames");

    // Missing index files read as an empty folder.
    QFile::remove(dir.filePath(QStringLiteral("file3b")));
    QFile::remove(dir.filePath(QStringLiteral("file3c")));
    // file3d still holds lines here, yet the count is 0: a missing count file reads as an empty
    // folder.
    QCOMPARE(store::readFolderIndex(dir.path(), 3).count(), 0);
}

void TestStore::appendExactBytes_data()
{
    // before is the number of pictures already in folder1, stem the name the new one must get, and
    // countFile the exact bytes file1b must hold afterwards. For example, from 9 the new picture
    // is 10, stem "10", file1b " 10\r\n".
    QTest::addColumn<int>("before");
    QTest::addColumn<QString>("stem");
    QTest::addColumn<QByteArray>("countFile");
    QTest::newRow("empty folder") << 0 << "01" << QByteArray(" 1\r\n");
    QTest::newRow("count 9") << 9 << "10" << QByteArray(" 10\r\n");
    QTest::newRow("count 12") << 12 << "13" << QByteArray(" 13\r\n");
    QTest::newRow("count 99") << 99 << "100" << QByteArray(" 100\r\n");
}

void TestStore::appendExactBytes()
{
    QFETCH(int, before);
    QFETCH(QString, stem);
    QFETCH(QByteArray, countFile);
    QTemporaryDir dir;
    const QString home = dir.path();
    QVERIFY(store::firstRunCheck(home));
    QByteArray thumbs, fulls, expectThumbs, expectFulls;
    // Builds the lists 01 to before, each line ending in CRLF, the same form appendPicture must
    // append in.
    for (int k = 1; k <= before; ++k) {
        thumbs += store::twoDigitName(k).toLatin1() + ".bmp\r\n";
        fulls += store::twoDigitName(k).toLatin1() + ".jpg\r\n";
    }
    // For an empty folder, file1b is left empty as the set-up made it, so that row tests appending
    // after an empty count file.
    if (before > 0)
        writeBytes(dir.filePath(QStringLiteral("file1b")),
                   store::numberToText(before).toLatin1() + "\r\n");
    writeBytes(dir.filePath(QStringLiteral("file1c")), thumbs);
    writeBytes(dir.filePath(QStringLiteral("file1d")), fulls);

    store::FolderIndex index = store::readFolderIndex(home, 1);
    // The number returned is the new picture's number, before + 1.
    const platform::Result<int> number = store::appendPicture(home, 1, index, writeDummyPictures);
    QVERIFY2(number, qPrintable(number.error()));
    QCOMPARE(*number, before + 1);
    // The count file is rewritten whole, each list gains exactly one line with the new stem, both
    // picture files appear in folder1, and file1a stays empty.
    QCOMPARE(readBytes(dir.filePath(QStringLiteral("file1b"))), countFile);
    QCOMPARE(readBytes(dir.filePath(QStringLiteral("file1c"))),
             thumbs + stem.toLatin1() + ".bmp\r\n");
    QCOMPARE(readBytes(dir.filePath(QStringLiteral("file1d"))),
             fulls + stem.toLatin1() + ".jpg\r\n");
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("folder1/%1.bmp").arg(stem))));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("folder1/%1.jpg").arg(stem))));
    QCOMPARE(readBytes(dir.filePath(QStringLiteral("file1a"))), QByteArray());
}

void TestStore::threeAppendsInARow()
{
    QTemporaryDir dir;
    QVERIFY(store::firstRunCheck(dir.path()));
    // The index is read afresh before each append, so each append starts from what the one before
    // it wrote to disk.
    for (int i = 0; i < 3; ++i) {
        store::FolderIndex index = store::readFolderIndex(dir.path(), 4);
        QVERIFY(store::appendPicture(dir.path(), 4, index, writeDummyPictures));
    }
    QCOMPARE(readBytes(dir.filePath(QStringLiteral("file4c"))),
             QByteArray("01.bmp\r\n02.bmp\r\n03.bmp\r\n"));
    QCOMPARE(readBytes(dir.filePath(QStringLiteral("file4b"))), QByteArray(" 3\r\n"));
}

void TestStore::appendRefusedWhenFull()
{
    QTemporaryDir dir;
    QVERIFY(store::firstRunCheck(dir.path()));
    // A count of 125 makes the folder full.
    writeBytes(dir.filePath(QStringLiteral("file1b")), " 125\r\n");
    store::FolderIndex index = store::readFolderIndex(dir.path(), 1);
    // Records whether appendPicture reached the writer; a full folder must be refused before any
    // picture is written.
    bool writerCalled = false;
    const platform::Result<int> stored =
        store::appendPicture(dir.path(), 1, index, [&](const QString &, const QString &) {
            writerCalled = true;
            return platform::Status();
        });
    QVERIFY(!stored);
    QVERIFY(!writerCalled);
    // The refusal names the folder and its count, and file1b keeps " 125\r\n".
    QCOMPARE(stored.error(), QStringLiteral("FOLDER 1 IS FULL: IT HOLDS 125 PICTURES"));
    QCOMPARE(readBytes(dir.filePath(QStringLiteral("file1b"))), QByteArray(" 125\r\n"));
}

void TestStore::appendFailureLeavesIndexAlone()
{
    QTemporaryDir dir;
    QVERIFY(store::firstRunCheck(dir.path()));
    store::FolderIndex index = store::readFolderIndex(dir.path(), 2);
    const platform::Result<int> stored =
        store::appendPicture(dir.path(), 2, index, [](const QString &, const QString &) {
            // The writer fails; appendPicture must hand back the writer's own message and leave
            // folder2's three index files empty, as the set-up made them.
            return platform::Status(platform::fail(QStringLiteral("disk full")));
        });
    QVERIFY(!stored);
    QCOMPARE(stored.error(), QStringLiteral("disk full"));
    for (const char *name : {"file2b", "file2c", "file2d"})
        QCOMPARE(readBytes(dir.filePath(QString::fromLatin1(name))), QByteArray());
}

void TestStore::resetEmptiesFolder_data()
{
    // pictures is how many are appended to folder3 before the reset; folderMissing deletes folder3
    // just before it.
    QTest::addColumn<int>("pictures");
    QTest::addColumn<bool>("folderMissing");
    QTest::newRow("five pictures") << 5 << false;
    QTest::newRow("already empty") << 0 << false;
    QTest::newRow("folder deleted from outside") << 0 << true;
}

void TestStore::resetEmptiesFolder()
{
    QFETCH(int, pictures);
    QFETCH(bool, folderMissing);
    QTemporaryDir dir;
    const QString home = dir.path();
    QVERIFY(store::firstRunCheck(home));
    for (int k = 0; k < pictures; ++k) {
        store::FolderIndex index = store::readFolderIndex(home, 3);
        QVERIFY(store::appendPicture(home, 3, index, writeDummyPictures));
    }
    // Adds files the reset must sort out: notes.txt and an upper-case OLD.JPG in folder3, and
    // stray bytes in file3a.
    writeBytes(dir.filePath(QStringLiteral("folder3/notes.txt")), "keep me");
    writeBytes(dir.filePath(QStringLiteral("folder3/OLD.JPG")), "x");
    writeBytes(dir.filePath(QStringLiteral("file3a")), "stray");
    if (folderMissing)
        QVERIFY(QDir(dir.filePath(QStringLiteral("folder3"))).removeRecursively());

    const platform::Status reset = store::resetFolder(home, 3);
    QVERIFY2(reset, qPrintable(reset.error()));

    // After the reset folder3 holds empty emty.bmp, emty.jpg and emty.pre. notes.txt is there too
    // unless the folder was deleted. The appended pictures and OLD.JPG are gone, and a deleted
    // folder is made again.
    QStringList expected = {"emty.bmp", "emty.jpg", "emty.pre"};
    if (!folderMissing)
        expected << "notes.txt";
    QCOMPARE(
        sorted(QDir(dir.filePath(QStringLiteral("folder3"))).entryList(QDir::Files | QDir::Hidden)),
        sorted(expected));
    for (const char *name : {"emty.bmp", "emty.jpg", "emty.pre"})
        QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("folder3/") + QLatin1String(name))).size(),
                 0);
    // All four index files are emptied, including the stray bytes in file3a.
    for (const char *name : {"file3a", "file3b", "file3c", "file3d"})
        QCOMPARE(readBytes(dir.filePath(QString::fromLatin1(name))), QByteArray());

    // The next picture stored is picture 1 again.
    store::FolderIndex index = store::readFolderIndex(home, 3);
    const platform::Result<int> number = store::appendPicture(home, 3, index, writeDummyPictures);
    QVERIFY(number);
    // After the reset, numbering starts again at 1.
    QCOMPARE(*number, 1);
}

QTEST_MAIN(TestStore)
#include "tst_store.moc"
