// The frame-run imports without a window: cutting and counting capture file names, the
// sequence import as "start" runs it, and the slide copy's numbering.
#include "CaptureFiles.h"
#include "CoreSupport.h"

#include "core/imports/SequenceImport.h"
#include "core/imports/SequenceName.h"
#include "core/imports/SlideCopy.h"
#include "core/movie/FrameFiles.h"

#include <QDir>
#include <QTest>

using namespace testsupport;

namespace {

// The pictures the import hands over to be shown while it copies, in order.
struct Shown
{
    // The returned callback captures this, so the Shown must outlive the import it is passed to.
    // Each call appends the frame number and replaces the kept picture, so after a run frames has
    // one entry per copied frame and last holds the final picture.
    housekeeping::ShowPicture recorder()
    {
        return [this](int frame, const QImage &picture) {
            frames << frame;
            last = picture;
        };
    }
    QList<int> frames;
    QImage last;
};

} // namespace

// Runs the imports against a fixture session and a temporary capture folder, with no window.
// Dialog text is checked through f.dialogs.messages, and results through the frame files written
// into the fixture's home.
class TestImports : public QObject
{
    Q_OBJECT
private slots:
    void nameCutting_data();
    void nameCutting();
    void sixteenFromCap0007();
    void importEnds_data();
    void importEnds();
    void unreadableSource();
    void countEntries_data();
    void countEntries();
    void slideCopyNumbers_data();
    void slideCopyNumbers();
};

// Each row cuts a name into head, digits, tail and extension. partsText joins the four parts with
// single spaces, so an empty part leaves two spaces side by side, as in "cap 0007  .bmp". Only the
// digits before the first dot count, and they are gathered across letters, as with a1b2. A name
// counts as numbered only with one to four digits, so five digits, no digits, or an empty name
// give false.
void TestImports::nameCutting_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("parts"); // head, digits, tail, extension
    QTest::addColumn<QString>("partsText");
    QTest::addColumn<bool>("numbered");
    // Each entry is the digit string after one more step, so the rows check both zero padding and
    // a carry that lengthens the string.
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

// Cuts the name, then steps the digits through nextDigits once per expected entry, feeding each
// result into the next call.
void TestImports::nameCutting()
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
    // The width is taken once, from the original digits. In the "9 -> 10" row, nextDigits("10", 1)
    // must still give "11", so the width only pads and never truncates a longer number.
    const int width = int(cut.digits.size());
    for (const QString &next : following) {
        cut.digits = housekeeping::nextDigits(cut.digits, width);
        QCOMPARE(cut.digits, next);
    }
}

// run(..., 7, 16) gives cap0007 to cap0022, and frame i is compared with capture picture 6 + i.
// The extra cap0023 continues the run, so stopping at 16 frames proves that the import stops at
// the requested count, not at the end of the run.
void TestImports::sixteenFromCap0007()
{
    SessionFixture f;
    Capture capture(run(QStringLiteral("cap%1.bmp"), 7, 16) +
                    QList<CaptureFile>{{QStringLiteral("cap0023.bmp"), 23}});
    // A frame left from earlier work just past the count must survive, because the import writes
    // only frames 001 to 016.
    const QByteArray oldFrame17("frame 17 from earlier work");
    writeBytes(f.path(QStringLiteral("017.bmp")), oldFrame17);
    Shown shown;
    housekeeping::startSequenceImport(
        *f.session, {capture.dir.path(), QStringLiteral("cap0007.bmp"), 16}, shown.recorder());

    // The first message is the cut name's partsText, shown before any copying.
    QCOMPARE(f.dialogs.messages, (QStringList{"cap 0007  .bmp", "finished 3"}));
    for (int i = 1; i <= 16; ++i) {
        const QImage frame = picture(f.path(movie::frameFileName(i)));
        // Copied at the source's own size, pixel for pixel.
        QVERIFY2(samePixels(frame, capturePicture(6 + i), QStringLiteral("seq-frame%1").arg(i)),
                 qPrintable(movie::frameFileName(i)));
    }
    // The import leaves 017.bmp unchanged byte for byte, because the import writes nothing beyond
    // its count.
    QCOMPARE(readBytes(f.path(QStringLiteral("017.bmp"))), oldFrame17);
    // The clipboard holds the last picture copied, and it was the last one shown.
    QVERIFY(samePixels(f.clipboard.image(), capturePicture(22), QStringLiteral("seq-clip")));
    QCOMPARE(shown.frames.size(), 16);
    QCOMPARE(shown.frames.last(), 16);
    QVERIFY(samePixels(shown.last, capturePicture(22), QStringLiteral("seq-box")));
    // The capture folder is only read.
    QCOMPARE(QDir(capture.dir.path()).entryList(QDir::Files).size(), 17);
}

// The rows show how the import stops. A gap stops it after the files found. The lookup keeps the
// first name's letter case, so CAP0008.bmp and cap0008.BMP are not found. a1b2.bmp is rebuilt from
// its parts as a12b.bmp, which does not exist, so nothing is copied. Refused numbering writes
// nothing. A run of 20 is cut off at 16.
void TestImports::importEnds_data()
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

// Passes an empty picture callback, and checks that the frames in home are exactly 001.bmp up to
// framesWritten, with no others.
void TestImports::importEnds()
{
    QFETCH(QList<CaptureFile>, files);
    QFETCH(QString, first);
    QFETCH(QStringList, messages);
    QFETCH(int, framesWritten);
    SessionFixture f;
    Capture capture(files);
    // The count list's "16 pictures".
    housekeeping::startSequenceImport(*f.session, {capture.dir.path(), first, 16}, {});
    QCOMPARE(f.dialogs.messages, messages);
    QStringList expected;
    for (int i = 1; i <= framesWritten; ++i)
        expected << movie::frameFileName(i);
    QCOMPARE(framesIn(f.home()), expected);
}

// The third file of the run, cap0009.bmp, is the source the import cannot read. Frames 1 and 2 are
// copied before it, and the rest of the run after it is never reached.
void TestImports::unreadableSource()
{
    SessionFixture f;
    Capture capture(run(QStringLiteral("cap%1.bmp"), 7, 2) +
                    QList<CaptureFile>{{QStringLiteral("cap0009.bmp"), 0}} +
                    run(QStringLiteral("cap%1.bmp"), 10, 10));
    // The 003.bmp from earlier work keeps its bytes. This shows that a failed read writes nothing
    // to the frame it was meant for.
    const QByteArray oldFrame3("frame 3 from earlier work");
    writeBytes(f.path(QStringLiteral("003.bmp")), oldFrame3);
    housekeeping::startSequenceImport(*f.session,
                                      {capture.dir.path(), QStringLiteral("cap0007.bmp"), 16}, {});
    // The message names the file; the frames before it stay, the next frame is not touched.
    QCOMPARE(f.dialogs.messages.size(), 2);
    QVERIFY2(f.dialogs.messages.at(1).contains(capture.dir.filePath(QStringLiteral("cap0009.bmp"))),
             qPrintable(f.dialogs.messages.at(1)));
    // 003.bmp is listed only because it was already there before the import.
    QCOMPARE(framesIn(f.home()), (QStringList{"001.bmp", "002.bmp", "003.bmp"}));
    QCOMPARE(readBytes(f.path(QStringLiteral("003.bmp"))), oldFrame3);
    QVERIFY(samePixels(picture(f.path(QStringLiteral("002.bmp"))), capturePicture(8),
                       QStringLiteral("seq-before-unreadable")));
}

// row indexes importCountEntries, and text checks that entry's label, including the singular "24
// picture". count is the number of frames that entry must produce.
void TestImports::countEntries_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::newRow("1 picture") << 0 << "1 picture" << 1;
    QTest::newRow("24 picture") << 2 << "24 picture" << 24;
    QTest::newRow("128 pictures") << 8 << "128 pictures" << 128;
}

// Builds 130 three-digit sources so that every tested count, up to 128, finds a full run. For
// example, k = 5 gives img005.png. The last frame must then hold capture picture count.
void TestImports::countEntries()
{
    QFETCH(int, row);
    QFETCH(QString, text);
    QFETCH(int, count);
    SessionFixture f;
    // A run of 130 three-digit names; the import copies as many as the entry says.
    QList<CaptureFile> files;
    for (int k = 1; k <= 130; ++k)
        files << CaptureFile{QStringLiteral("img%1.png").arg(k, 3, 10, QLatin1Char('0')), k};
    Capture capture(files);
    // importCountEntries is indexed with at(), so a row past its end throws rather than reading
    // out of range.
    const housekeeping::ImportCountEntry &entry = housekeeping::importCountEntries.at(size_t(row));
    QCOMPARE(QString::fromLatin1(entry.text), text);
    housekeeping::startSequenceImport(
        *f.session, {capture.dir.path(), QStringLiteral("img001.png"), entry.count}, {});
    QCOMPARE(f.dialogs.messages, (QStringList{"img 001  .png", "finished 2"}));
    const QStringList frames = framesIn(f.home());
    QCOMPARE(frames.size(), count);
    QCOMPARE(frames.last(), movie::frameFileName(count));
    QVERIFY(samePixels(picture(f.path(movie::frameFileName(count))), capturePicture(count),
                       QStringLiteral("seq-last")));
    if (count == 128) // from 100 on without a leading zero
        QVERIFY(frames.contains(QStringLiteral("100.bmp")));
}

// The counter file holds the last slide number. The next frame is that number plus one, padded to
// three digits. After a copy, the counter is rewritten as " N\r\n" whatever its line ending or
// leading blank was. Text that is not a number starts from 0, so the frame is 001.bmp. At 999, no
// frame is written and the counter stays as it was.
void TestImports::slideCopyNumbers_data()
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

// The counter lives in home's file5. nextSlideNumber reads it, and copySlide writes the frame. The
// refusal at 999 is reported through copySlide's Status. Its fixed error text is checked only when
// the copy failed.
void TestImports::slideCopyNumbers()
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

// QTEST_MAIN supplies main, which runs every private slot in order. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestImports)
#include "tst_imports.moc"
