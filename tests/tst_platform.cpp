// Picture files, text files, file operations and picture boxes.
#include "TestSupport.h"

#include "core/io/FileIo.h"
#include "core/io/FileMove.h"
#include "core/io/TextFile.h"
#include "core/io/WildcardDelete.h"
#include "core/library/HomeDir.h"
#include "core/pictures/PictureClip.h"
#include "core/pictures/PictureFile.h"
#include "ui/widgets/PictureBox.h"

#include "core/session/Dialogs.h"
#include "ui/widgets/QtDialogs.h"

#include <QApplication>
#include <QDir>
#include <QImageReader>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

// Qt Test suite for the platform layer. It checks that saved pictures are uncompressed 24-bit BMP
// whatever the file name, and that pictures are read by content. It checks that text splits into
// items and is written atomically with CRLF, and that files are created, deleted by pattern, moved
// and renamed with the stated overwrite and file-system rules. It also covers picture box and clip
// sizes, the real Qt dialogs, and how the program folder is chosen from the environment. Each test
// builds its inputs in its own QTemporaryDir. FailureKind is registered here so it can be a QTest
// data column.
Q_DECLARE_METATYPE(platform::FailureKind)

class TestPlatform : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs each private slot as a test; a slot ending in _data fills rows for the slot of
    // the same name, which reads them back by column name with QFETCH.
    void bmpHeaderAndRoundTrip_data();
    void bmpHeaderAndRoundTrip();
    void pictureReadByContent();
    void unreadablePictureNamesFile_data();
    void unreadablePictureNamesFile();
    void textItems_data();
    void textItems();
    void linesWrittenWithCrLf();
    void createIfMissingKeepsContent();
    void deleteMatchingIgnoresCase();
    void incomingFileReplacesTarget_data();
    void incomingFileReplacesTarget();
    void renameFileMovesAndSays();
    void pictureBoxSurface();
    void clipIsExactAtEqualSize();
    void realDialogs();
    void programFolderNamedByTheEnvironment_data();
    void programFolderNamedByTheEnvironment();
};

void TestPlatform::bmpHeaderAndRoundTrip_data()
{
    QTest::addColumn<QImage>("picture");
    // Widths whose rows need 0, 1, 2 and 3 padding bytes, and images that are not RGB32.
    QTest::newRow("640x496 rgb32") << makeMosaic();
    // Row sizes worked out: 3 pixels × 3 bytes = 9, padded to 12 (3 bytes); 5 → 15 → 16 (1); 2 → 6
    // → 8 (2); 640 → 1920 needs none.
    QTest::newRow("3x2 padding") << makePicture(3, 2, Qt::red);
    QTest::newRow("5x1 padding") << makePicture(5, 1, Qt::blue);
    QTest::newRow("2x3 padding") << makePicture(2, 3, Qt::green);
    // Grayscale and ARGB sources must still come out with a 24-bit header and the same pixels; the
    // ARGB fill is fully opaque, so dropping alpha loses nothing.
    QImage gray(7, 4, QImage::Format_Grayscale8);
    gray.fill(90);
    QTest::newRow("grayscale") << gray;
    QImage alpha(4, 4, QImage::Format_ARGB32);
    alpha.fill(QColor(10, 20, 30, 255));
    QTest::newRow("argb") << alpha;
}

void TestPlatform::bmpHeaderAndRoundTrip()
{
    QFETCH(QImage, picture);
    QTemporaryDir dir;
    // A .jpg name still gets BMP data.
    const QString path = dir.filePath(QStringLiteral("07.jpg"));
    QVERIFY(platform::savePicture(picture, path));
    const QByteArray bytes = readBytes(path);
    // Each BMP row holds 3 bytes per pixel, rounded up to a multiple of 4 by adding 3 and clearing
    // the two low bits: width 5 gives 15 + 3 = 18, and 18 & ~3 = 16.
    const int rowBytes = (picture.width() * 3 + 3) & ~3;
    // 54 is the 14-byte file header plus the 40-byte info header, so an exact size rules out a
    // palette or trailing bytes; for 3x2 it is 54 + 12 × 2 = 78.
    QCOMPARE(bytes.size(), 54 + rowBytes * picture.height());
    QCOMPARE(bytes.left(2), QByteArray("BM"));
    // Reads an unsigned 32-bit little-endian value starting at the given byte offset.
    auto le32 = [&](int at) {
        return quint32(uchar(bytes[at])) | quint32(uchar(bytes[at + 1])) << 8 |
               quint32(uchar(bytes[at + 2])) << 16 | quint32(uchar(bytes[at + 3])) << 24;
    };
    QCOMPARE(le32(10), 54u); // pixel data right after the two headers
    QCOMPARE(le32(14), 40u); // BITMAPINFOHEADER
    QCOMPARE(int(le32(18)), picture.width());
    // Comparing with the plain height also requires a positive value, which in BMP marks bottom-up
    // row order.
    QCOMPARE(int(le32(22)), picture.height());
    // Offset 28 is the low byte of the 16-bit bits-per-pixel field.
    QCOMPARE(int(uchar(bytes[28])), 24);
    QCOMPARE(le32(30), 0u); // uncompressed
    QImageReader reader(path);
    // Deciding from content makes the reader ignore the .jpg suffix, so "bmp" proves what the
    // bytes are.
    reader.setDecideFormatFromContent(true);
    QCOMPARE(reader.format(), QByteArray("bmp"));
    QVERIFY(samePixels(testsupport::picture(path), picture, QStringLiteral("bmp-round-trip")));
}

void TestPlatform::pictureReadByContent()
{
    QTemporaryDir dir;
    // A PNG under a .bmp name and a BMP under a .jpg name both read.
    const QImage picture = makePicture(20, 10, Qt::magenta);
    // Passing an explicit format writes PNG data under a .bmp name; the reader under test must
    // detect the real format.
    QVERIFY(picture.save(dir.filePath(QStringLiteral("a.bmp")), "PNG"));
    QVERIFY(picture.save(dir.filePath(QStringLiteral("b.jpg")), "BMP"));
    QVERIFY(samePixels(testsupport::picture(dir.filePath(QStringLiteral("a.bmp"))), picture,
                       QStringLiteral("png-as-bmp")));
    QVERIFY(samePixels(testsupport::picture(dir.filePath(QStringLiteral("b.jpg"))), picture,
                       QStringLiteral("bmp-as-jpg")));
    // BMPs of other depths (an 8-bit paletted one from another program) read as well.
    QImage gray(13, 5, QImage::Format_Grayscale8);
    // A horizontal gray ramp; the largest value, 12 × 19 = 228, stays within one byte.
    for (int y = 0; y < gray.height(); ++y)
        for (int x = 0; x < gray.width(); ++x)
            gray.setPixel(x, y, qRgb(x * 19, x * 19, x * 19));
    QVERIFY(gray.save(dir.filePath(QStringLiteral("gray.bmp")), "BMP"));
    QVERIFY(samePixels(testsupport::picture(dir.filePath(QStringLiteral("gray.bmp"))), gray,
                       QStringLiteral("gray-bmp")));
}

void TestPlatform::unreadablePictureNamesFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("create");
    // "missing" never creates the file, while "empty" creates it with zero bytes; both must fail.
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("text") << QByteArray("hello, not a picture\r\n") << true;
    // 60 bytes of a 64x64 BMP keep both headers and only 6 of the 12288 pixel bytes they promise.
    QByteArray truncated = platform::encodeBmp24(makePicture(64, 64)).left(60);
    QTest::newRow("truncated bmp") << truncated << true;
}

void TestPlatform::unreadablePictureNamesFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, create);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("005.bmp"));
    if (create)
        writeBytes(path, content);
    const platform::Result<QImage> loaded = platform::loadPicture(path);
    QVERIFY(!loaded);
    // The error text must name the path, so the reader of the message knows which file failed.
    QVERIFY2(loaded.error().contains(path), qPrintable(loaded.error()));
}

void TestPlatform::textItems_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("empty") << QByteArray() << QStringList();
    QTest::newRow("one line crlf") << QByteArray("zimvel\r\n") << QStringList{"zimvel"};
    QTest::newRow("no line end") << QByteArray("zimvel") << QStringList{"zimvel"};
    QTest::newRow("lf only") << QByteArray("01.bmp\n02.bmp\n") << QStringList{"01.bmp", "02.bmp"};
    QTest::newRow("leading blank kept") << QByteArray(" 12\r\n") << QStringList{" 12"};
    // Both a line end and a comma close an item.
    QTest::newRow("comma ends an item") << QByteArray("a,b\r\nc\r\n") << QStringList{"a", "b", "c"};
    // A blank line yields an empty item, while the CRLF after the last item adds none, as the "one
    // line crlf" row shows.
    QTest::newRow("blank line is an empty item")
        << QByteArray("zimvel\r\n\r\n") << QStringList{"zimvel", ""};
}

void TestPlatform::textItems()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, items);
    QCOMPARE(platform::splitItems(content), items);
}

void TestPlatform::linesWrittenWithCrLf()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file1c"));
    // The old content is longer than the new, so a plain overwrite leaving trailing bytes would be
    // caught.
    writeBytes(path, "old content that is longer\r\n");
    // Every line, the last included, is followed by CRLF.
    QVERIFY(platform::writeLinesAtomic(path, {"01.bmp", "02.bmp"}));
    QCOMPARE(readBytes(path), QByteArray("01.bmp\r\n02.bmp\r\n"));
    // An empty list gives an empty file, not a lone CRLF.
    QVERIFY(platform::writeLinesAtomic(path, {}));
    QCOMPARE(readBytes(path), QByteArray());
    // No temporary file is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"file1c"});
    // A directory that cannot take the file: the write fails and says where.
    const platform::Status written =
        platform::writeLinesAtomic(dir.filePath(QStringLiteral("nodir/file")), {"x"});
    QVERIFY(!written);
    QVERIFY(written.error().contains(QStringLiteral("nodir")));
}

void TestPlatform::createIfMissingKeepsContent()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dumb"));
    QVERIFY(platform::createIfMissing(path));
    QCOMPARE(readBytes(path), QByteArray());
    writeBytes(path, "zimvel\r\n");
    // On an existing file, createIfMissing still reports success and leaves the bytes alone.
    QVERIFY(platform::createIfMissing(path));
    QCOMPARE(readBytes(path), QByteArray("zimvel\r\n"));
}

void TestPlatform::deleteMatchingIgnoresCase()
{
    QTemporaryDir dir;
    // Three names differ from the pattern only in case; the .jpg and .txt files must survive.
    for (const char *name : {"01.bmp", "02.BMP", "03.Bmp", "01.jpg", "notes.txt"})
        writeBytes(dir.filePath(QString::fromLatin1(name)), "x");
    const platform::Result<platform::DeleteReport> bmp =
        platform::deleteOrdinaryMatching(dir.path(), QStringLiteral("*.bmp"));
    QVERIFY(bmp);
    QCOMPARE(bmp->deleted, 3);
    QStringList left = QDir(dir.path()).entryList(QDir::Files);
    left.sort();
    QCOMPARE(left, (QStringList{"01.jpg", "notes.txt"}));
    // A pattern that matches nothing is a success with zero deleted, not a failure.
    const platform::Result<platform::DeleteReport> pre =
        platform::deleteOrdinaryMatching(dir.path(), QStringLiteral("*.pre"));
    QVERIFY(pre);
    QCOMPARE(pre->deleted, 0);
}

namespace {

// A directory on another file system than near (/dev/shm), or null when there is none.
std::unique_ptr<QTemporaryDir> otherFileSystem(const QString &near)
{
    // QTemporaryDir replaces the XXXXXX with unique characters; without a usable /dev/shm, isValid
    // is false and nullptr is returned.
    auto dir = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/zimvel-move-XXXXXX"));
    struct stat a, b;
    // Equal st_dev values mean both paths share a device, so that case also gives nullptr.
    if (!dir->isValid() || ::stat(QFile::encodeName(near).constData(), &a) != 0 ||
        ::stat(QFile::encodeName(dir->path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
        return nullptr;
    // The caller owns the directory, which is removed when the unique_ptr is destroyed.
    return dir;
}

} // namespace

void TestPlatform::incomingFileReplacesTarget_data()
{
    QTest::addColumn<bool>("across"); // the source lies on another file system
    QTest::newRow("one file system") << false;
    QTest::newRow("across file systems") << true;
}

void TestPlatform::incomingFileReplacesTarget()
{
    // Across file systems the copy is made beside the target under an exclusive temporary name,
    // flushed, renamed into place, and only then is the source removed.
    QFETCH(bool, across);
    QTemporaryDir target;
    QTemporaryDir near;
    std::unique_ptr<QTemporaryDir> other = across ? otherFileSystem(target.path()) : nullptr;
    // Skipping reports the row as skipped instead of failed on machines where /dev/shm shares the
    // device.
    if (across && !other)
        QSKIP("no second file system (/dev/shm) to move from");
    const QString sourceDir = across ? other->path() : near.path();
    // Real BMP bytes make the later byte comparison prove a complete copy.
    const QByteArray content = platform::encodeBmp24(makePicture(64, 48));
    const QString from = QDir(sourceDir).filePath(QStringLiteral("outside.bmp"));
    const QString to = target.filePath(QStringLiteral("07.jpg"));
    writeBytes(from, content);
    // Old bytes at the target make it visible whether the commit replaced them.
    writeBytes(to, "old");
    platform::Result<platform::IncomingFile> incoming =
        platform::IncomingFile::prepare(from, target.path());
    QVERIFY2(incoming, qPrintable(incoming.error()));
    // Nothing is visible under the target's name before the commit.
    QCOMPARE(readBytes(to), QByteArray("old"));
    const platform::Result<QString> moved = incoming->commit(to, platform::Overwrite::Replace);
    QVERIFY2(moved, qPrintable(moved.error()));
    // On success the commit is expected to yield an empty string.
    QCOMPARE(*moved, QString());
    QVERIFY(!QFile::exists(from));
    QCOMPARE(readBytes(to), content);
    // Only the target name remains, so no temporary copy was left beside it.
    QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"07.jpg"});

    // A source that is gone is refused before anything is written.
    const platform::Result<platform::IncomingFile> gone =
        platform::IncomingFile::prepare(from, target.path());
    // The source was moved away above, so preparing it again must be refused and leave the target
    // untouched.
    QVERIFY(!gone);
    QCOMPARE(gone.kind(), platform::FailureKind::Refused);
    QCOMPARE(readBytes(to), content);
}

void TestPlatform::renameFileMovesAndSays()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder1")));
    const QString in = dir.filePath(QStringLiteral("in.bmp"));
    const QString first = dir.filePath(QStringLiteral("folder1/01.jpg"));
    writeBytes(in, "picture");
    const platform::Result<platform::Renamed> renamed =
        platform::renameFile(in, first, platform::Overwrite::Never);
    QVERIFY2(renamed, qPrintable(renamed.error()));
    QCOMPARE(*renamed, platform::Renamed::Done);
    QCOMPARE(readBytes(first), QByteArray("picture"));

    // in was moved by the previous call, so this is a missing source: NotFound, with the system's
    // ENOENT text in the error.
    const platform::Result<platform::Renamed> missing = platform::renameFile(
        in, dir.filePath(QStringLiteral("folder1/02.jpg")), platform::Overwrite::Replace);
    QVERIFY(!missing);
    QCOMPARE(missing.kind(), platform::FailureKind::NotFound);
    QVERIFY2(missing.error().contains(QStringLiteral("No such file or directory")),
             qPrintable(missing.error()));

    // A target in the way is never replaced without Overwrite::Replace.
    writeBytes(in, "another");
    const platform::Result<platform::Renamed> inTheWay =
        platform::renameFile(in, first, platform::Overwrite::Never);
    QVERIFY(!inTheWay);
    QCOMPARE(inTheWay.kind(), platform::FailureKind::Refused);
    // The refusal message is checked word for word: the target path followed by a fixed phrase.
    QCOMPARE(inTheWay.error(), QStringLiteral("%1 already exists: nothing was moved").arg(first));
    QCOMPARE(readBytes(in), QByteArray("another"));
    QCOMPARE(readBytes(first), QByteArray("picture"));
    QVERIFY(platform::renameFile(in, first, platform::Overwrite::Replace));
    QCOMPARE(readBytes(first), QByteArray("another"));

    // Across file systems nothing is renamed; the caller copies.
    if (std::unique_ptr<QTemporaryDir> other = otherFileSystem(dir.path())) {
        const platform::Result<platform::Renamed> across = platform::renameFile(
            first, other->filePath(QStringLiteral("01.jpg")), platform::Overwrite::Never);
        QVERIFY2(across, qPrintable(across.error()));
        // OtherFileSystem is a success value, not an error: the source stays and nothing is
        // created at the target.
        QCOMPARE(*across, platform::Renamed::OtherFileSystem);
        QCOMPARE(readBytes(first), QByteArray("another"));
        QVERIFY(!QFile::exists(other->filePath(QStringLiteral("01.jpg"))));
    }
}

void TestPlatform::pictureBoxSurface()
{
    platform::PictureBox box;
    box.setOuterSize({644, 500});
    // The surface is 4 pixels smaller than the outer size in each dimension: 644 × 500 gives 640 ×
    // 496, and 164 × 124 gives 160 × 120.
    QCOMPARE(box.surfaceSize(), QSize(640, 496));
    box.setOuterSize({164, 124});
    QCOMPARE(box.surfaceSize(), QSize(160, 120));
    // Persistent drawing: the picture drawn at 164 x 124 is cut to the 160 x 120 surface.
    const QImage mosaic = makeMosaic();
    box.paintPicture(mosaic, QRect(0, 0, 164, 124));
    QCOMPARE(box.picture().size(), QSize(160, 120));
    // The expected surface is the mosaic smooth-scaled to the 164 × 124 rectangle, then cut to its
    // top-left 160 × 120.
    const QImage scaled = mosaic.scaled(164, 124, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QVERIFY(samePixels(box.picture(), scaled.copy(0, 0, 160, 120), QStringLiteral("surface")));
    // Auto-size grows the box to the picture plus its border.
    box.setAutoSize(true);
    box.setPicture(mosaic);
    // Auto-size adds the same 4 pixels back: a 640 × 496 picture gives 644 × 500.
    QCOMPARE(box.outerSize(), QSize(644, 500));
}

void TestPlatform::clipIsExactAtEqualSize()
{
    const QImage mosaic = makeMosaic();
    const QRect cell(160, 248, 160, 124);
    // Source cell and output are both 160 × 124, so no scaling happens and the pixels must match
    // exactly.
    QVERIFY(samePixels(platform::clipPicture(mosaic, cell, {160, 124}), mosaic.copy(cell),
                       QStringLiteral("clip")));
    // A different output size is still honoured exactly.
    QCOMPARE(platform::clipPicture(mosaic, cell, {164, 128}).size(), QSize(164, 128));
}

namespace {

// Runs answer on the modal dialog that the next call opens, then returns what call gave.
template <class Call> auto answerModal(const std::function<void(QWidget *)> &answer, Call call)
{
    QTimer timer;
    // Polling is needed because the dialog exists only once call() enters its modal event loop,
    // which also keeps this timer running.
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            // Stopping first makes answer run once, even if the dialog stays open while it works.
            timer.stop();
            answer(modal);
        }
    });
    timer.start();
    // call() blocks inside the modal loop and returns once answer has closed the dialog.
    return call();
}

} // namespace

void TestPlatform::realDialogs()
{
    platform::QtDialogs dialogs;
    // The reset confirmation: critical icon, its title, No as the default, so Enter answers No.
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    const bool enter = answerModal(
        [&](QWidget *w) {
            // The cast assumes the modal widget is a QMessageBox; askYesNo is expected to open
            // one.
            auto *box = qobject_cast<QMessageBox *>(w);
            title = box->windowTitle();
            icon = box->icon();
            // Return activates the default button, so a false result shows No is the default.
            QTest::keyClick(box, Qt::Key_Return);
        },
        [&] {
            return dialogs.askYesNo(QStringLiteral("DELETE ALL PICTURES IN FOLDRE1"),
                                    QStringLiteral("DELET FOLDER"));
        });
    QVERIFY(!enter);
    QCOMPARE(title, QStringLiteral("DELET FOLDER"));
    QCOMPARE(icon, QMessageBox::Critical);
    const bool yes = answerModal(
        [](QWidget *w) { qobject_cast<QMessageBox *>(w)->button(QMessageBox::Yes)->click(); },
        [&] { return dialogs.askYesNo(QStringLiteral("?"), QStringLiteral("DELET FOLDER")); });
    QVERIFY(yes);
    // A message without a title of its own carries the program's caption.
    answerModal(
        [&](QWidget *w) {
            title = w->windowTitle();
            QTest::keyClick(w, Qt::Key_Return);
        },
        [&] {
            dialogs.message(QStringLiteral("NO PICTURE ON CLIPBOARD"));
            // message returns nothing, so the lambda returns 0 to give answerModal a return type.
            return 0;
        });
    QCOMPARE(title, QStringLiteral("zimvel"));
    // The input prompt: typed text, and cancel gives the empty text.
    const QString typed = answerModal(
        [](QWidget *w) {
            // findChild reaches the input dialog's line edit, so the typed text goes into the
            // field.
            QTest::keyClicks(w->findChild<QLineEdit *>(), QStringLiteral("3"));
            QTest::keyClick(w, Qt::Key_Return);
        },
        [&] { return dialogs.askText(QStringLiteral("how many pictures tobe played")); });
    QCOMPARE(typed, QStringLiteral("3"));
    const QString cancelled = answerModal(
        [](QWidget *w) {
            QTest::keyClicks(w->findChild<QLineEdit *>(), QStringLiteral("3"));
            // Escape cancels even after text was typed, and the result must be empty.
            QTest::keyClick(w, Qt::Key_Escape);
        },
        [&] { return dialogs.askText(QStringLiteral("how many pictures tobe played")); });
    QVERIFY(cancelled.isEmpty());
}

void TestPlatform::programFolderNamedByTheEnvironment_data()
{
    // What lies at ZIMVEL_DIR, made by the test in a fresh folder, and the kind of failure
    // (Failed for none: the folder is used).
    QTest::addColumn<QString>("what");
    // This column is why FailureKind is registered as a metatype.
    QTest::addColumn<platform::FailureKind>("kind");
    using K = platform::FailureKind;
    QTest::newRow("a folder") << "folder" << K::Failed;
    QTest::newRow("nothing yet: made") << "nothing" << K::Failed;
    // A relative name is resolved against the current folder, which the test sets to top, so it
    // must end up as the same absolute folder.
    QTest::newRow("a relative path") << "relative" << K::Failed;
    QTest::newRow("a file") << "file" << K::Refused;
    QTest::newRow("a FIFO") << "fifo" << K::Refused;
    QTest::newRow("a link that leads nowhere") << "dangling" << K::Refused;
    // A path beneath a regular file cannot be made at all and is reported as Io, not Refused.
    QTest::newRow("under a file") << "under a file" << K::Io;
    if (::geteuid() != 0) // root writes any folder
        QTest::newRow("a folder that cannot be written") << "read-only" << K::Refused;
}

// ZIMVEL_DIR names the program folder, whatever folder holds the executable; one that cannot be
// used is a failure that names it, never another folder used instead.
void TestPlatform::programFolderNamedByTheEnvironment()
{
    QFETCH(QString, what);
    QFETCH(platform::FailureKind, kind);
    QTemporaryDir top;
    QString named = top.filePath(QStringLiteral("zimvel"));
    // Encoded before named may change; only the fifo and read-only branches use it, and they keep
    // named unchanged.
    const QByteArray path = QFile::encodeName(named);
    if (what == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(named));
    } else if (what == QLatin1String("relative")) {
        QVERIFY(QDir::setCurrent(top.path()));
        named = QStringLiteral("zimvel");
    } else if (what == QLatin1String("file")) {
        writeBytes(named, "not a folder");
    } else if (what == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    } else if (what == QLatin1String("dangling")) {
        // Makes named a symbolic link to "gone", which never exists.
        QVERIFY(QFile::link(top.filePath(QStringLiteral("gone")), named));
    } else if (what == QLatin1String("under a file")) {
        writeBytes(top.filePath(QStringLiteral("file")), "not a folder");
        named = top.filePath(QStringLiteral("file/zimvel"));
    } else if (what == QLatin1String("read-only")) {
        QVERIFY(QDir().mkdir(named));
        // 0555 removes the write permission from the folder.
        QCOMPARE(::chmod(path.constData(), 0555), 0);
    }
    // isNull tells an unset variable from one set to empty, so restoring can unset it only when it
    // was unset before.
    const QByteArray was = qgetenv(store::ProgramDirVariable);
    qputenv(store::ProgramDirVariable, QFile::encodeName(named));
    const platform::Result<store::HomeChoice> home = store::resolveHome();
    // The variable is restored before any check, because a failing QVERIFY returns at once and
    // would leave it changed.
    if (was.isNull())
        qunsetenv(store::ProgramDirVariable);
    else
        qputenv(store::ProgramDirVariable, was);
    // Leaves top before the checks, so a failed check cannot leave the current folder inside a
    // directory that is about to be removed.
    QVERIFY(QDir::setCurrent(QDir::tempPath()));
    if (kind == platform::FailureKind::Failed) {
        QVERIFY2(home.ok(), qPrintable(home.error()));
        // Even the relative and nothing-yet rows must resolve to the absolute folder under top.
        QCOMPARE(home->homeDir, top.filePath(QStringLiteral("zimvel")));
        // For the "nothing" row this proves resolveHome made the folder.
        QVERIFY(QFileInfo(home->homeDir).isDir());
        QVERIFY(home->notice.isEmpty());
    } else {
        QVERIFY(!home.ok());
        QCOMPARE(home.kind(), kind);
        // A failure must name the environment variable, so the message shows where the rejected
        // path came from.
        QVERIFY2(home.error().contains(QLatin1String(store::ProgramDirVariable)),
                 qPrintable(home.error()));
    }
}

// QTEST_MAIN provides main and the application object the widget and dialog tests need; the moc
// include compiles the meta-object code for the Q_OBJECT class defined in this file.
QTEST_MAIN(TestPlatform)
#include "tst_platform.moc"
