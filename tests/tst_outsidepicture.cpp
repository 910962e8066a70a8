// Outside pictures without a window: "load for play", moving a file into a picture folder, the
// picture replace and its finishing at the next start, and the file move under them.
#include "CoreSupport.h"

#include "core/io/DirListing.h"
#include "core/io/FileIo.h"
#include "core/io/FileMove.h"
#include "core/library/FolderIndex.h"
#include "core/library/HomeDir.h"
#include "core/library/OutsidePicture.h"
#include "core/movie/FrameFiles.h"
#include "core/movie/Mosaic.h"
#include "core/movie/SavePicture.h"
#include "core/pictures/PictureFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// Every file of a directory with its bytes: what a refused operation must leave alone.
QMap<QString, QByteArray> snapshot(const QString &dir)
{
    // Keys are bare file names, so two snapshots compare equal only when the same names hold the
    // same bytes, whatever order the directory lists them in.
    QMap<QString, QByteArray> files;
    const QDir d(dir);
    // Hidden and system entries are included so that a leftover temporary or marker file counts as
    // a change. QDir::Files without subdirectories keeps this to the top level only.
    for (const QString &name : d.entryList(QDir::Files | QDir::Hidden | QDir::System))
        files.insert(name, readBytes(d.filePath(name)));
    return files;
}

// The folder's index files and pictures.
QMap<QString, QByteArray> folderState(const SessionFixture &f, int folder)
{
    // Starts from the folder's own files, then adds the four index files that sit beside the
    // folder in the program folder. Index names carry no extension, so they never collide with
    // picture names such as "01.jpg".
    QMap<QString, QByteArray> state = snapshot(f.path(QStringLiteral("folder%1").arg(folder)));
    // For folder 1 this adds file1a, file1b, file1c and file1d. The checks below show file1b
    // holding the count, file1c the thumbnail names and file1d the full-size names.
    for (char kind : {'a', 'b', 'c', 'd'}) {
        const QString name = QStringLiteral("file%1%2").arg(folder).arg(QChar::fromLatin1(kind));
        state.insert(name, readBytes(f.path(name)));
    }
    return state;
}

// Encodes in memory so a test knows the exact bytes that must arrive after a move. A failed encode
// aborts the whole run, because no later check could mean anything.
QByteArray jpegBytes(const QImage &picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "JPG", 90))
        qFatal("cannot write JPEG");
    return bytes;
}

// A directory on another file system than the program folder, or null with the reason.
std::unique_ptr<QTemporaryDir> otherFileSystem(const QString &home, QString *reason)
{
    // The XXXXXX is replaced by QTemporaryDir with a unique suffix. The directory is deleted again
    // when the returned pointer, or the early-returned one, goes out of scope.
    auto dir = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/zimvel-test-XXXXXX"));
    // a receives the stat of the program folder and b the stat of the new directory.
    struct stat a, b;
    // An invalid QTemporaryDir means the directory could not be created, so there is nothing to
    // compare.
    if (!dir->isValid()) {
        *reason = QStringLiteral("/dev/shm cannot be written here");
        return nullptr;
    }
    // Equal st_dev values mean both paths are on one device, where a plain rename would succeed
    // and the cross-file-system path would go unexercised. A failing stat gives the same refusal
    // text.
    if (::stat(QFile::encodeName(home).constData(), &a) != 0 ||
        ::stat(QFile::encodeName(dir->path()).constData(), &b) != 0 || a.st_dev == b.st_dev) {
        *reason = QStringLiteral("/dev/shm is on the same file system as %1").arg(home);
        return nullptr;
    }
    // Ownership passes to the caller, which keeps the directory alive for the whole test.
    return dir;
}

// The thumbnail a move is expected to draw: scale to 160 x 124 ignoring aspect, then keep the
// top-left 156 x 120. A 640 x 496 mosaic shrinks by exactly 4 in each axis and loses 4 pixels on
// the right and bottom.
QImage moveThumbnailOf(const QImage &picture)
{
    return picture.scaled(160, 124, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .copy(0, 0, 156, 120);
}

// The thumbnail a replace is expected to draw: scale to 164 x 124, then keep the top-left 160 x
// 120, trimming 4 pixels on the right and bottom.
QImage replaceThumbnailOf(const QImage &picture)
{
    return picture.scaled(164, 124, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .copy(0, 0, 160, 120);
}

// The permission bits of a file.
unsigned modeOf(const QString &path)
{
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits. A failed stat gives ~0u, which no real mode can equal.
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : ~0u;
}

// The process umask can only be read by setting it.
unsigned currentUmask()
{
    // Sets the mask to 0 to learn the old value; the next line puts it straight back so later file
    // creation is unaffected.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // For example, a umask of 022 is returned as 022, making the expected thumbnail mode 0666 &
    // ~022 = 0644.
    return mask;
}

// The text of a failure, or the empty text.
template <class R> QString failureOf(const R &result)
{
    // Works for any result type that converts to bool and offers error(). Success gives the empty
    // text, so the value can go straight into a QVERIFY2 message or be compared with an expected
    // refusal.
    return result ? QString() : result.error();
}

// Compared verbatim with the first message startReplace shows, so its spelling and its double
// space must match that text exactly.
const QString replaceInstructions =
    QStringLiteral("select the new picture using the directoy  then hit continue and enter the "
                   "number of the picture you are going to replace");

} // namespace

// QtTest runs each private slot as one test. A slot ending in _data supplies the rows for the slot
// of the same name, read there with QFETCH.
class TestOutsidePicture : public QObject
{
    Q_OBJECT
private slots:
    // Data rows for outsidePath.
    void outsidePath_data();
    // Checks how the outside directory and file name are recorded.
    void outsidePath();
    // Checks loading an outside mosaic for play.
    void loadForPlay();
    // Checks that play and move refuse a picture of the wrong size.
    void wrongSizeRefusedByBoth();
    // Checks a move into an empty folder.
    void moveJpegIntoEmptyFolder();
    // Checks a move from another file system.
    void moveAcrossFileSystems();
    // Data rows for moveAfterStoppedMove.
    void moveAfterStoppedMove_data();
    // Checks a move that follows an unmarked stopped move.
    void moveAfterStoppedMove();
    // Checks a stopped move that fills the folder.
    void moveAfterStoppedMoveFillsFolder();
    // Data rows for stoppedMoveStoredFirst.
    void stoppedMoveStoredFirst_data();
    // Checks that each operation stores a marked stopped move first.
    void stoppedMoveStoredFirst();
    // Data rows for stoppedMoveRescued.
    void stoppedMoveRescued_data();
    // Checks that a stopped move's file the folder cannot store is rescued.
    void stoppedMoveRescued();
    // Data rows for swappedSourceRefused.
    void swappedSourceRefused_data();
    // Checks that a source changed after its check is refused.
    void swappedSourceRefused();
    // Checks a replace with a hard link to the stored file itself.
    void replaceWithLinkOfItselfRefused();
    // Data rows for moveRefusals.
    void moveRefusals_data();
    // Checks each refused move.
    void moveRefusals();
    // Checks startReplace with no folder selected.
    void replaceWithoutFolder();
    // Data rows for replaceAnswers.
    void replaceAnswers_data();
    // Checks each answer to the replace question.
    void replaceAnswers();
    // Data rows for replaceRefusals.
    void replaceRefusals_data();
    // Checks each refused replace.
    void replaceRefusals();
    // Checks a replace of picture 100.
    void replacePicture100();
    // Data rows for stoppedReplaceFinished.
    void stoppedReplaceFinished_data();
    // Checks how a stopped replace is finished at start.
    void stoppedReplaceFinished();
    // Checks a replace from another file system.
    void replaceAcrossFileSystems();
    // Checks platform::moveFileNoReplace on its own.
    void fileMoveNoReplace();
    // Checks that leftover temporary files are removed at start.
    void moveTemporaryRemovedAtStart();
};

// Rows cover the root directory, a plain directory and one with a trailing separator; each must
// give a file path with exactly one separator before the name.
void TestOutsidePicture::outsidePath_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("file");
    // At the root the joined path must be "/pic.png", not "//pic.png".
    QTest::newRow("root") << "/"
                          << "/pic.png";
    QTest::newRow("directory") << "/media/op/stick"
                               << "/media/op/stick/pic.png";
    QTest::newRow("trailing separator") << "/media/op/stick/"
                                        << "/media/op/stick/pic.png";
}

// recordOutsideFile keeps the directory exactly as given, trailing separator included, but joins
// the file path with a single separator: "/media/op/stick/" plus "pic.png" gives
// "/media/op/stick/pic.png".
void TestOutsidePicture::outsidePath()
{
    QFETCH(QString, dir);
    QFETCH(QString, file);
    MainState state;
    housekeeping::recordOutsideFile(state, dir, QStringLiteral("pic.png"));
    QCOMPARE(state.outsideDir, dir);
    QCOMPARE(state.outsideFile, file);
}

// Loading an outside mosaic for play must fill all sixteen frame files, the clipboard, the full
// picture and the shown frame, while leaving the outside file where it is.
void TestOutsidePicture::loadForPlay()
{
    SessionFixture f;
    QTemporaryDir outside;
    // Mosaics pass the size check that the 640 x 480 picture fails below, so a mosaic is the 640 x
    // 496 size that message asks for.
    const QImage mosaic = makeMosaic(3);
    QVERIFY(mosaic.save(outside.filePath(QStringLiteral("movie.png")), "PNG"));
    // The bytes are kept so the later move can be checked as byte-for-byte, not re-encoded.
    const QByteArray bytes = readBytes(outside.filePath(QStringLiteral("movie.png")));
    housekeeping::recordOutsideFile(f.state(), outside.path(), QStringLiteral("movie.png"));
    const platform::Status played = housekeeping::loadForPlay(*f.session);
    QVERIFY2(played, qPrintable(failureOf(played)));
    // Any dialog message would mean a warning on a load expected to be silent; the messages are
    // printed if present.
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
    // Frame k must equal mosaic cell k, for k from 1 to 16.
    for (int k = 1; k <= 16; ++k)
        QVERIFY(samePixels(picture(f.path(movie::frameFileName(k))),
                           mosaic.copy(movie::mosaicCell(k)), QStringLiteral("load%1").arg(k)));
    QCOMPARE(readBytes(outside.filePath(QStringLiteral("movie.png"))), bytes); // left in place
    QVERIFY(samePixels(f.clipboard.image(), mosaic, QStringLiteral("load-clip")));
    // The session keeps the whole mosaic as its full picture as well as in the clipboard.
    QVERIFY(samePixels(f.session->fullPicture(), mosaic, QStringLiteral("load-full")));
    // After the load the shown frame is the last cell, number 16.
    QVERIFY(samePixels(f.session->shownFrame(), mosaic.copy(movie::mosaicCell(16)),
                       QStringLiteral("load-play")));
    // The load leaves the playing speed at 9.
    QCOMPARE(f.session->speed(), 9);
    // "move" on the same file afterwards still finds it.
    const platform::Result<QString> moved = housekeeping::moveIntoFolder(*f.session);
    // Success carries a text that must be empty here; when it is not, the check prints it.
    QVERIFY2(moved, qPrintable(failureOf(moved)));
    QVERIFY2(moved->isEmpty(), qPrintable(*moved));
    // The PNG bytes arrive unchanged under the name 01.jpg, since the folder was empty: the move
    // keeps the file's bytes and does not re-encode them.
    QCOMPARE(readBytes(f.path(QStringLiteral("folder1/01.jpg"))), bytes);
}

// A 640 x 480 picture must be refused by both operations with one and the same text, with the
// source and folder 1 (index included) left as they were.
void TestOutsidePicture::wrongSizeRefusedByBoth()
{
    SessionFixture f;
    QTemporaryDir outside;
    QVERIFY(makePicture(640, 480).save(outside.filePath(QStringLiteral("small.png")), "PNG"));
    const QMap<QString, QByteArray> before = folderState(f, 1);
    housekeeping::recordOutsideFile(f.state(), outside.path(), QStringLiteral("small.png"));
    const platform::Status played = housekeeping::loadForPlay(*f.session);
    const platform::Result<QString> moved = housekeeping::moveIntoFolder(*f.session);
    const QString refusal = QStringLiteral("WRONG SIZE PICTURE 640 X 480 SHOULD BE 640 X 496");
    // Putting both failures in one list shows them side by side in a single diff when either
    // differs.
    QCOMPARE((QStringList{failureOf(played), failureOf(moved)}), (QStringList{refusal, refusal}));
    QVERIFY(QFile::exists(outside.filePath(QStringLiteral("small.png"))));
    QCOMPARE(folderState(f, 1), before);
    // No 001.bmp may appear in the program folder either.
    QVERIFY(!QFile::exists(f.path(QStringLiteral("001.bmp"))));
}

// A JPEG moved into an empty folder becomes picture 01 with a BMP thumbnail, fills the three lists
// and reselects the folder.
void TestOutsidePicture::moveJpegIntoEmptyFolder()
{
    SessionFixture f;
    QTemporaryDir outside;
    const QString source = outside.filePath(QStringLiteral("received.jpg"));
    const QByteArray bytes = jpegBytes(makeMosaic(2));
    writeBytes(source, bytes);
    // Decoded before the move, because the source no longer exists afterwards.
    const QImage decoded = picture(source);
    housekeeping::recordOutsideFile(f.state(), outside.path(), QStringLiteral("received.jpg"));
    const platform::Result<QString> moved = housekeeping::moveIntoFolder(*f.session);
    QVERIFY2(moved, qPrintable(failureOf(moved)));
    QVERIFY2(moved->isEmpty(), qPrintable(*moved));
    // Moved, not copied, with its own bytes; the thumbnail is BMP data of 156 x 120.
    QVERIFY(!QFile::exists(source));
    // QDir sorts by name, so exactly these two entries also proves no hidden temporary was left
    // behind.
    QCOMPARE(QDir(f.path(QStringLiteral("folder1"))).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"01.bmp", "01.jpg"}));
    QCOMPARE(readBytes(f.path(QStringLiteral("folder1/01.jpg"))), bytes);
    // Every BMP file starts with the two bytes "BM", whatever its extension says.
    QCOMPARE(readBytes(f.path(QStringLiteral("folder1/01.bmp"))).left(2), QByteArray("BM"));
    QVERIFY(samePixels(picture(f.path(QStringLiteral("folder1/01.bmp"))), moveThumbnailOf(decoded),
                       QStringLiteral("move-thumb")));
    // Index lines end in CRLF. The count is written with a leading space, so one picture reads "
    // 1".
    QCOMPARE(readBytes(f.path(QStringLiteral("file1b"))), QByteArray(" 1\r\n"));
    // The thumbnail list and the full-size list each gain one line for 01.
    QCOMPARE(readBytes(f.path(QStringLiteral("file1c"))), QByteArray("01.bmp\r\n"));
    QCOMPARE(readBytes(f.path(QStringLiteral("file1d"))), QByteArray("01.jpg\r\n"));
    // file1a stays empty after the move.
    QCOMPARE(readBytes(f.path(QStringLiteral("file1a"))), QByteArray());
    // The folder is selected again, its first picture in the strip; the work box keeps
    // 160 x 124.
    QCOMPARE(f.state().index.count(), 1);
    // The strip starts at picture 1, with the other two places 0.
    QCOMPARE(f.state().stripIndex, (std::array<int, 3>{1, 0, 0}));
    // After a move the work box's outer size is 160 x 124, the scale size of the move thumbnail.
    QCOMPARE(f.state().workBox.outer, QSize(160, 124));
    QVERIFY(samePixels(f.clipboard.image(), decoded, QStringLiteral("move-clip")));
    // The thumbnail is created as a saved one is: readable by all, as far as the umask lets it.
    f.savePictures(1);
    // Picture 02 comes from an ordinary save, so the moved thumbnail must carry the same mode as
    // one a save writes.
    QCOMPARE(modeOf(f.path(QStringLiteral("folder1/01.bmp"))),
             modeOf(f.path(QStringLiteral("folder1/02.bmp"))));
    // A saved file is created with 0666 before the umask; with a umask of 022 this expects 0644.
    QCOMPARE(modeOf(f.path(QStringLiteral("folder1/01.bmp"))), 0666 & ~currentUmask());
    // A finished move leaves no move marker for folder 1.
    QVERIFY(!QFileInfo::exists(housekeeping::moveMarkerPath(f.home(), 1)));
}

// Skipped when no directory on another file system can be had, since only there does the move copy
// instead of renaming.
void TestOutsidePicture::moveAcrossFileSystems()
{
    SessionFixture f;
    QString reason;
    std::unique_ptr<QTemporaryDir> outside = otherFileSystem(f.home(), &reason);
    if (!outside)
        QSKIP(qPrintable(reason));
    // Two saved pictures already exist, so the moved file must become 03.
    f.savePictures(2);
    const QString source = outside->filePath(QStringLiteral("stick.jpg"));
    const QByteArray bytes = jpegBytes(makeMosaic(4));
    writeBytes(source, bytes);
    // Owner read-write plus group read is 0640; the test expects the copy to carry these same
    // bits.
    QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    housekeeping::recordOutsideFile(f.state(), outside->path(), QStringLiteral("stick.jpg"));
    const platform::Result<QString> moved = housekeeping::moveIntoFolder(*f.session);
    QVERIFY2(moved, qPrintable(failureOf(moved)));
    QVERIFY2(moved->isEmpty(), qPrintable(*moved));
    QVERIFY(!QFile::exists(source));
    QCOMPARE(readBytes(f.path(QStringLiteral("folder1/03.jpg"))), bytes);
    // ReadUser and WriteUser describe the current user, who owns the copy, so they are set
    // together with the owner bits.
    QCOMPARE(QFile::permissions(f.path(QStringLiteral("folder1/03.jpg"))),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser |
                 QFile::ReadGroup);
    // No temporary copy is left behind.
    QCOMPARE(QDir(f.path(QStringLiteral("folder1"))).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"01.bmp", "01.jpg", "02.bmp", "02.jpg", "03.bmp", "03.jpg"}));
    // The count rises from 2 to 3.
    QCOMPARE(readBytes(f.path(QStringLiteral("file1b"))), QByteArray(" 3\r\n"));
}

// A picture under the next number that the index does not list and no move marker names (a
// save stopped before its commit, or a move of an older run) is stored first by the next move,
// which keeps its bytes and moves the new file in after it, instead of refusing every move
// into the folder.
void TestOutsidePicture::moveAfterStoppedMove_data()
{
    QTest::addColumn<bool>("thumbnail"); // the stopped move had put its thumbnail in place
    QTest::addColumn<bool>("lists");     // and both lists, one line longer than the count
    // The stopped move left only 03.jpg.
    QTest::newRow("the file only") << false << false;
    // The stopped move left 03.jpg and a broken 03.bmp.
    QTest::newRow("the file and its thumbnail") << true << false;
    // The stopped move left both files and one extra line in each list.
    QTest::newRow("the pair and the list lines") << true << true;
}

// With 01 and 02 listed, an unlisted 03.jpg and no marker, the next move must list 03 with its
// bytes kept, move the new file in as 04 and end with a count of 4.
void TestOutsidePicture::moveAfterStoppedMove()
{
    QFETCH(bool, thumbnail);
    QFETCH(bool, lists);
    SessionFixture f;
    f.savePictures(2);
    const QByteArray stopped = jpegBytes(makeMosaic(7));
    writeBytes(f.path(QStringLiteral("folder1/03.jpg")), stopped);
    // Those bytes are not a BMP, so the check below proves the thumbnail is drawn afresh and not
    // kept.
    if (thumbnail)
        writeBytes(f.path(QStringLiteral("folder1/03.bmp")), "half a thumbnail");
    // Lists with three lines against a count still reading " 2" in file1b.
    if (lists) {
        writeBytes(f.path(QStringLiteral("file1c")), "01.bmp\r\n02.bmp\r\n03.bmp\r\n");
        writeBytes(f.path(QStringLiteral("file1d")), "01.jpg\r\n02.jpg\r\n03.jpg\r\n");
    }
    QTemporaryDir outside;
    const QByteArray bytes = jpegBytes(makeMosaic(9));
    writeBytes(outside.filePath(QStringLiteral("next.jpg")), bytes);
    // Selecting the folder first makes it the target of the move.
    f.session->selectFolder(1);
    housekeeping::recordOutsideFile(f.state(), outside.path(), QStringLiteral("next.jpg"));
    const platform::Result<QString> moved = housekeeping::moveIntoFolder(*f.session);
    QVERIFY2(moved, qPrintable(failureOf(moved)));
    QVERIFY2(moved->isEmpty(), qPrintable(*moved));
    QCOMPARE(readBytes(f.path(QStringLiteral("file1b"))), QByteArray(" 4\r\n"));
    const platform::Result<store::FolderIndex> index = store::readFolderIndexChecked(f.home(), 1);
    QVERIFY(index);
    // All four full-size names are listed, in number order.
    QCOMPARE(index->fullNames, (QStringList{"01.jpg", "02.jpg", "03.jpg", "04.jpg"}));
    // The stopped picture keeps its own bytes; nothing writes over it.
    QCOMPARE(readBytes(f.path(QStringLiteral("folder1/03.jpg"))), stopped);
    QCOMPARE(readBytes(f.path(QStringLiteral("folder1/04.jpg"))), bytes);
    QVERIFY(!QFile::exists(outside.filePath(QStringLiteral("next.jpg"))));
    // The stored picture's thumbnail is drawn afresh from it.
    const QImage thumb = picture(f.path(QStringLiteral("folder1/03.bmp")));
    QCOMPARE(thumb.size(), QSize(156, 120));
    const QRgb shown = thumb.pixel(20, 15); // a plain area of the top-left cell
    // Full-size (80, 62) corresponds to thumbnail (20, 15.5): the 640 x 496 picture is scaled by 4
    // in each axis. A gray difference of at most 4 allows for JPEG loss and smoothing.
    const QRgb original = QImage::fromData(stopped).pixel(80, 62);
    QVERIFY(std::abs(qGray(shown) - qGray(original)) <= 4);
}

// The stopped move's picture is the 125th: it is stored, and the new file is refused as for a
// full folder and stays where it is.
void TestOutsidePicture::moveAfterStoppedMoveFillsFolder()
{
    // Storing the 125th picture is allowed, but the incoming file then finds the folder full.
    SessionFixture f;
    QStringList thumbs, fulls;
    // Index names for 124 pictures; past 99 the names have three digits, as 100.jpg and 125.jpg
    // show.
    for (int k = 1; k <= 124; ++k) {
        thumbs << store::twoDigitName(k) + QStringLiteral(".bmp");
        fulls << store::twoDigitName(k) + QStringLiteral(".jpg");
    }
    // The count already reads 124.
    writeBytes(f.path(QStringLiteral("file1b")), " 124\r\n");
    writeBytes(f.path(QStringLiteral("file1c")), (thumbs.join("\r\n") + "\r\n").toLatin1());
    writeBytes(f.path(QStringLiteral("file1d")), (fulls.join("\r\n") + "\r\n").toLatin1());
    const QByteArray stopped = jpegBytes(makeMosaic(7));
    // The unlisted 125.jpg plays the file a stopped move left behind.
    writeBytes(f.path(QStringLiteral("folder1/125.jpg")), stopped);
    QTemporaryDir outside;
    const QByteArray bytes = jpegBytes(makeMosaic(9));
    writeBytes(outside.filePath(QStringLiteral("next.jpg")), bytes);
    f.session->selectFolder(1);
    housekeeping::recordOutsideFile(f.state(), outside.path(), QStringLiteral("next.jpg"));
    const platform::Result<QString> moved = housekeeping::moveIntoFolder(*f.session);
    // The move fails with the folder-full text, the same text any full folder gives.
    QVERIFY(!moved);
    QCOMPARE(moved.error(), store::folderFullMessage(1));
    // The stopped picture was stored first, bringing the count to 125.
    QCOMPARE(readBytes(f.path(QStringLiteral("file1b"))), QByteArray(" 125\r\n"));
    QCOMPARE(readBytes(f.path(QStringLiteral("folder1/125.jpg"))), stopped);
    // Storing it also drew its thumbnail.
    QVERIFY(QFileInfo::exists(f.path(QStringLiteral("folder1/125.bmp"))));
    // The refused file stays in the outside directory with its bytes unchanged.
    QCOMPARE(readBytes(outside.filePath(QStringLiteral("next.jpg"))), bytes);
}

// A move stopped inside its commit leaves the operator's file in the folder under the next
// number, unlisted, its source gone, and the folder's move marker naming it. Whatever comes
// next on the folder (the next start, a save, a drop onto the strip, a move, a replace) stores
// it first as the next picture, with its thumbnail, and never writes over it.
void TestOutsidePicture::stoppedMoveStoredFirst_data()
{
    // Which operation comes next on the folder.
    QTest::addColumn<QString>("next");
    QTest::addColumn<bool>("lists"); // the stopped move had written both lists
    // Five operations, each with and without the extra list lines: ten rows.
    for (const char *next : {"start", "save", "drop", "move", "replace"}) {
        QTest::addRow("%s", next) << QString::fromLatin1(next) << false;
        QTest::addRow("%s, lists one line longer", next) << QString::fromLatin1(next) << true;
    }
}

// Each next operation must store the marked 03 first, with its move thumbnail, leave no message
// and remove the marker. The count ends at 4 when the operation adds a picture, and at 3 for a
// start or a replace.
void TestOutsidePicture::stoppedMoveStoredFirst()
{
    QFETCH(QString, next);
    QFETCH(bool, lists);
    SessionFixture f;
    f.savePictures(2);
    const QByteArray stopped = jpegBytes(makeMosaic(7));
    writeBytes(f.path(QStringLiteral("folder1/03.jpg")), stopped);
    // The marker names the picture number on a CRLF line.
    writeBytes(housekeeping::moveMarkerPath(f.home(), 1), "03\r\n");
    if (lists) {
        writeBytes(f.path(QStringLiteral("file1c")), "01.bmp\r\n02.bmp\r\n03.bmp\r\n");
        writeBytes(f.path(QStringLiteral("file1d")), "01.jpg\r\n02.jpg\r\n03.jpg\r\n");
    }
    // Selecting the folder may already report something; the messages are cleared so the final
    // check sees only this operation's output.
    f.session->selectFolder(1);
    f.dialogs.messages.clear();
    QTemporaryDir outside;
    const QByteArray newBytes = jpegBytes(makeMosaic(9));
    writeBytes(outside.filePath(QStringLiteral("new.jpg")), newBytes);
    int expected = 4; // the stopped move's file as 03, then what this operation brings as 04
    // A start runs on the program folder alone, without the session, and succeeds with an empty
    // text.
    if (next == QLatin1String("start")) {
        const platform::Result<QString> finished = housekeeping::finishStoppedMoves(f.home());
        QVERIFY2(finished, qPrintable(failureOf(finished)));
        QCOMPARE(*finished, QString());
        expected = 3;
    } else if (next == QLatin1String("save")) {
        // A save stores the clipboard picture.
        f.clipboard.setImage(makeMosaic(9));
        movie::saveReceivedPicture(*f.session);
    } else if (next == QLatin1String("drop")) {
        // A drop saves the outside file straight into the strip's folder.
        movie::savePictureFile(*f.session, outside.filePath(QStringLiteral("new.jpg")));
    } else if (next == QLatin1String("move")) {
        housekeeping::recordOutsideFile(f.state(), outside.path(), QStringLiteral("new.jpg"));
        const platform::Result<QString> moved = housekeeping::moveIntoFolder(*f.session);
        QVERIFY2(moved && moved->isEmpty(), qPrintable(failureOf(moved)));
        // The new file goes in as 04, after the stored 03.
        QCOMPARE(readBytes(f.path(QStringLiteral("folder1/04.jpg"))), newBytes);
    } else {
        housekeeping::recordOutsideFile(f.state(), outside.path(), QStringLiteral("new.jpg"));
        // The queued answer picks picture 01 when the replace asks for a number.
        f.dialogs.textAnswers << QStringLiteral("01");
        const platform::Result<QString> replaced = housekeeping::replacePicture(*f.session);
        QVERIFY2(replaced && replaced->isEmpty(), qPrintable(failureOf(replaced)));
        // The replace writes over 01, not over the stored 03, so the count stays 3.
        QCOMPARE(readBytes(f.path(QStringLiteral("folder1/01.jpg"))), newBytes);
        expected = 3;
    }
    // None of the ten rows may show a message.
    QCOMPARE(f.dialogs.messages, QStringList());
    const platform::Result<store::FolderIndex> index = store::readFolderIndexChecked(f.home(), 1);
    QVERIFY2(index, qPrintable(failureOf(index)));
    QCOMPARE(index->count(), expected);
    // Picture numbers start at 1, so fullName(3) names the third picture.
    QCOMPARE(index->fullName(3), QStringLiteral("03.jpg"));
    QCOMPARE(readBytes(f.path(QStringLiteral("folder1/03.jpg"))), stopped);
    // Whatever operation stored it, 03's thumbnail is drawn with the move rule from the stopped
    // bytes.
    QVERIFY(samePixels(picture(f.path(QStringLiteral("folder1/03.bmp"))),
                       moveThumbnailOf(QImage::fromData(stopped)),
                       QStringLiteral("stopped-move-thumb")));
    // The marker is gone once 03 is stored.
    QVERIFY(!QFileInfo::exists(housekeeping::moveMarkerPath(f.home(), 1)));
    // The strip shows what the folder holds.
    QCOMPARE(f.state().index.count(), next == QLatin1String("start") ? 2 : expected);
}

// A file a stopped move left that its folder cannot store is moved to the program folder's
// "rescued" folder, and the message names it; the operation then goes on.
void TestOutsidePicture::stoppedMoveRescued_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("reason");
    // %1 is filled with the program folder below.
    QTest::newRow("not a picture")
        << "text"
        << "cannot read picture %1/folder1/03.jpg: Unsupported image format";
    // Half the expected size in each axis.
    QTest::newRow("another size") << "small"
                                  << "it is 320 x 248 pixels";
    // The folder's own full message is also the reason the stopped file cannot be stored.
    QTest::newRow("full folder") << "full"
                                 << "FOLDER 1 IS FULL: IT HOLDS 125 PICTURES";
}

// The save meets the marked 03.jpg first, moves it to rescued/folder1-03.jpg and says why. It then
// either goes on and saves its picture as 03, or is refused as for a full folder.
void TestOutsidePicture::stoppedMoveRescued()
{
    QFETCH(QString, setup);
    QFETCH(QString, reason);
    SessionFixture f;
    QByteArray left = jpegBytes(makeMosaic(7));
    // A full index whose names, p1.jpg and onward, never match 03.jpg; it holds store::MaxPictures
    // entries and a count of 125.
    if (setup == QLatin1String("full")) {
        // A folder of 125 whose index names its files otherwise: 03.jpg is not among them.
        QStringList thumbs, fulls;
        for (int k = 1; k <= store::MaxPictures; ++k) {
            thumbs << QStringLiteral("p%1.bmp").arg(k);
            fulls << QStringLiteral("p%1.jpg").arg(k);
        }
        writeBytes(f.path(QStringLiteral("file1b")), " 125\r\n");
        writeBytes(f.path(QStringLiteral("file1c")), (thumbs.join("\r\n") + "\r\n").toLatin1());
        writeBytes(f.path(QStringLiteral("file1d")), (fulls.join("\r\n") + "\r\n").toLatin1());
    } else {
        // For the other rows 01 and 02 are saved, so 03 is the next number.
        f.savePictures(2);
        if (setup == QLatin1String("text"))
            left = "the operator's notes, moved in before the move checked the same file";
        else
            left = jpegBytes(makeMosaic(7).scaled(320, 248));
    }
    writeBytes(f.path(QStringLiteral("folder1/03.jpg")), left);
    writeBytes(housekeeping::moveMarkerPath(f.home(), 1), "03\r\n");
    // The three index files are recorded now, before the save, to prove a refused save leaves them
    // as they were.
    const QMap<QString, QByteArray> indexBefore = [&] {
        QMap<QString, QByteArray> files;
        for (const char *name : {"file1b", "file1c", "file1d"})
            files.insert(name, readBytes(f.path(QString::fromLatin1(name))));
        return files;
    }();
    f.session->selectFolder(1);
    f.dialogs.messages.clear();
    f.clipboard.setImage(makeMosaic(9));
    movie::saveReceivedPicture(*f.session);
    // The rescued name joins the folder and the original file name with a dash, inside the program
    // folder's rescued directory.
    const QString rescued = f.path(QStringLiteral("rescued/folder1-03.jpg"));
    // The rescued file keeps the bytes it was left with.
    QCOMPARE(readBytes(rescued), left);
    QVERIFY(!QFileInfo::exists(housekeeping::moveMarkerPath(f.home(), 1)));
    QVERIFY(!f.dialogs.messages.isEmpty());
    // The first message names the left file, the reason and where it went.
    QCOMPARE(f.dialogs.messages.first(),
             QStringLiteral("%1/folder1/03.jpg, left by a move into folder 1 that did not finish, "
                            "cannot be stored there (%2): it was moved to %3")
                 .arg(f.home(), QString(reason).arg(f.home()), rescued));
    // Only the full folder refuses the save itself as well.
    if (setup == QLatin1String("full")) {
        // The save itself is refused as for any full folder, and nothing else changes.
        QCOMPARE(f.dialogs.messages.size(), 2);
        QCOMPARE(f.dialogs.messages.last(), store::folderFullMessage(1));
        for (auto it = indexBefore.begin(); it != indexBefore.end(); ++it)
            QCOMPARE(readBytes(f.path(it.key())), it.value());
    } else {
        // The save goes on: its picture is 03.
        QCOMPARE(f.dialogs.messages.size(), 1);
        // The rescue freed 03, so the saved clipboard picture takes that number and the count
        // becomes 3.
        QCOMPARE(readBytes(f.path(QStringLiteral("file1b"))), QByteArray(" 3\r\n"));
        QVERIFY(samePixels(picture(f.path(QStringLiteral("folder1/03.jpg"))), makeMosaic(9),
                           QStringLiteral("saved-after-rescue")));
    }
}

// The file checked is the file moved: a file put in place of the outside file after it was read
// (another file under its name, or the same file written again) is never moved in, and the
// operation says so.
void TestOutsidePicture::swappedSourceRefused_data()
{
    QTest::addColumn<bool>("across");  // the outside file lies on another file system
    QTest::addColumn<bool>("inPlace"); // the same file is written again, not another put there
    QTest::newRow("another file under its name") << false << false;
    QTest::newRow("written again") << false << true;
    QTest::newRow("another file system, another file") << true << false;
    QTest::newRow("another file system, written again") << true << true;
}

// Works on platform::IncomingFile directly: prepare reads the source, the source is then replaced
// or rewritten, and commit must refuse with FailureKind::Refused, leave the source's new bytes and
// put nothing in the target.
void TestOutsidePicture::swappedSourceRefused()
{
    QFETCH(bool, across);
    QFETCH(bool, inPlace);
    QTemporaryDir target;
    QTemporaryDir near;
    QString reason;
    std::unique_ptr<QTemporaryDir> other =
        across ? otherFileSystem(target.path(), &reason) : nullptr;
    if (across && !other)
        QSKIP(qPrintable(reason));
    // The source lives on the other file system or in a directory beside the target.
    const QString dir = across ? other->path() : near.path();
    const QString from = QDir(dir).filePath(QStringLiteral("pic.jpg"));
    const QString to = target.filePath(QStringLiteral("01.jpg"));
    writeBytes(from, jpegBytes(makeMosaic(1)));
    platform::Result<platform::IncomingFile> incoming =
        platform::IncomingFile::prepare(from, target.path());
    // prepare succeeds and returns the bytes it read, which match the JPEG written just before.
    QVERIFY2(incoming, qPrintable(failureOf(incoming)));
    QCOMPARE(incoming->bytes(), jpegBytes(makeMosaic(1)));
    const QByteArray text = "not a picture at all";
    if (inPlace) {
        // Written again under the same inode, a little later.
        QTest::qWait(20);
        QFile file(from);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(text), qint64(text.size()));
        file.close();
    } else {
        // Writing a new file and renaming it over the source puts a different inode under the same
        // name.
        writeBytes(QDir(dir).filePath(QStringLiteral("swap")), text);
        QVERIFY(::rename(QFile::encodeName(QDir(dir).filePath(QStringLiteral("swap"))).constData(),
                         QFile::encodeName(from).constData()) == 0);
    }
    // Overwrite::Never would also refuse an existing 01.jpg; here the target does not exist, so
    // only the change of source causes the refusal.
    const platform::Result<QString> moved = incoming->commit(to, platform::Overwrite::Never);
    QVERIFY(!moved);
    QCOMPARE(moved.kind(), platform::FailureKind::Refused);
    QCOMPARE(moved.error(),
             QStringLiteral("%1 changed after it was checked: nothing was moved").arg(from));
    QCOMPARE(readBytes(from), text);
    // Hidden entries are listed too, so no temporary copy may remain in the target either.
    QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A replace with the stored full-size file itself under another name (a hard link) would rename
// the file onto itself and change nothing: it is refused with a message.
void TestOutsidePicture::replaceWithLinkOfItselfRefused()
{
    // A hard link to the stored 02.jpg, taken from outside and answered with 02, must be refused
    // and change nothing, with the link left in place.
    SessionFixture f;
    f.savePictures(3);
    QTemporaryDir outside;
    const QString link = outside.filePath(QStringLiteral("same.jpg"));
    // link() fails across file systems, so when the temporary directory lies elsewhere the test is
    // skipped.
    if (::link(QFile::encodeName(f.path(QStringLiteral("folder1/02.jpg"))).constData(),
               QFile::encodeName(link).constData()) != 0)
        QSKIP("no hard link from the temporary directory to the program folder");
    const QMap<QString, QByteArray> before = folderState(f, 1);
    // startReplace must come before the file is recorded, as in the other replace tests.
    QVERIFY(housekeeping::startReplace(*f.session));
    housekeeping::recordOutsideFile(f.state(), outside.path(), QStringLiteral("same.jpg"));
    f.dialogs.textAnswers << QStringLiteral("02");
    const platform::Result<QString> replaced = housekeeping::replacePicture(*f.session);
    QVERIFY(!replaced);
    QCOMPARE(replaced.kind(), platform::FailureKind::Refused);
    // The message names both the link path and the stored path it shares its file with.
    QCOMPARE(replaced.error(),
             QStringLiteral("%1 is picture 02 of folder 1 itself (another name of %2): nothing "
                            "was replaced")
                 .arg(link, f.path(QStringLiteral("folder1/02.jpg"))));
    QCOMPARE(folderState(f, 1), before);
    QVERIFY(QFileInfo::exists(link));
}

void TestOutsidePicture::moveRefusals_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message"); // %1: folder1's path
    // No folder selected.
    QTest::newRow("no folder selected") << "no folder"
                                        << "SELECT A FOLDER";
    // A file already sits under the target name 01.jpg.
    QTest::newRow("target exists") << "stray 01.jpg"
                                   << "%1/01.jpg already exists: nothing was moved";
    // The folder already holds 125 pictures.
    QTest::newRow("folder full") << "125 pictures"
                                 << "FOLDER 1 IS FULL: IT HOLDS 125 PICTURES";
    // An empty message means the error must contain the source's full path.
    QTest::newRow("not a picture") << "garbage"
                                   << "";
    // The source lies inside the program folder's folder2.
    QTest::newRow("from folder2") << "folder2"
                                  << "can not move pictures from this folder";
    // "folder2/." and "folder2/" are other spellings of the same folder and must be recognised
    // too.
    QTest::newRow("from folder2/.") << "folder2/."
                                    << "can not move pictures from this folder";
    QTest::newRow("from folder2/") << "folder2/"
                                   << "can not move pictures from this folder";
    // A symbolic link that leads into folder2.
    QTest::newRow("from a link to folder2") << "link to folder2"
                                            << "can not move pictures from this folder";
    // A symbolic link to a picture in an ordinary directory.
    QTest::newRow("a link to a picture") << "link file"
                                         << "";
}

// Each row sets up one reason for refusal. Afterwards folder 1, folder 2 (indexes included) and
// the source directory must all be byte-for-byte as before.
void TestOutsidePicture::moveRefusals()
{
    QFETCH(QString, setup);
    QFETCH(QString, message);
    SessionFixture f;
    QTemporaryDir outside;
    QString dir = outside.path();
    QString name = QStringLiteral("pic.jpg");
    writeBytes(outside.filePath(name), jpegBytes(makeMosaic(1)));
    if (setup == QLatin1String("no folder")) {
        // Clearing the folder before selectFolder alone would not hold, since selectFolder sets it
        // again; it is cleared once more below.
        f.state().folder.reset();
    } else if (setup == QLatin1String("stray 01.jpg")) {
        writeBytes(f.path(QStringLiteral("folder1/01.jpg")), "the operator's own file");
    } else if (setup == QLatin1String("125 pictures")) {
        QStringList thumbs, fulls;
        for (int k = 1; k <= 125; ++k) {
            // Pads to at least two digits: 5 gives "05", while 125 stays "125".
            thumbs << QStringLiteral("%1.bmp").arg(k, 2, 10, QLatin1Char('0'));
            fulls << QStringLiteral("%1.jpg").arg(k, 2, 10, QLatin1Char('0'));
        }
        writeBytes(f.path(QStringLiteral("file1b")), " 125\r\n");
        writeBytes(f.path(QStringLiteral("file1c")), (thumbs.join("\r\n") + "\r\n").toLatin1());
        writeBytes(f.path(QStringLiteral("file1d")), (fulls.join("\r\n") + "\r\n").toLatin1());
    } else if (setup == QLatin1String("garbage")) {
        writeBytes(outside.filePath(name), "not a picture");
    } else if (setup.startsWith(QLatin1String("folder2")) ||
               setup == QLatin1String("link to folder2")) {
        writeBytes(f.path(QStringLiteral("folder2/pic.jpg")), jpegBytes(makeMosaic(1)));
        // The folder2 rows use the spelled path directly. The link row uses outside/f2, a link
        // created to folder2.
        dir = setup.startsWith(QLatin1String("folder2")) ? f.path(setup)
                                                         : outside.filePath(QStringLiteral("f2"));
        if (setup == QLatin1String("link to folder2"))
            QVERIFY(QFile::link(f.path(QStringLiteral("folder2")), dir));
    } else if (setup == QLatin1String("link file")) {
        QVERIFY(QFile::link(outside.filePath(name), outside.filePath(QStringLiteral("link.jpg"))));
        // The move is asked for by the link's own name.
        name = QStringLiteral("link.jpg");
    }
    f.session->selectFolder(1);
    if (setup == QLatin1String("no folder"))
        f.state().folder.reset();
    const QMap<QString, QByteArray> folder1 = folderState(f, 1);
    const QMap<QString, QByteArray> folder2 = folderState(f, 2);
    // For the link row this snapshot follows the link, so folder2's files are recorded.
    const QMap<QString, QByteArray> sourceDir = snapshot(dir);
    housekeeping::recordOutsideFile(f.state(), dir, name);
    const platform::Result<QString> moved = housekeeping::moveIntoFolder(*f.session);
    QVERIFY(!moved);
    if (message.isEmpty()) // a message that names the file
        QVERIFY2(moved.error().contains(platform::joinPath(dir, name)), qPrintable(moved.error()));
    else
        QCOMPARE(moved.error(),
                 QString(message).replace(QStringLiteral("%1"), f.path(QStringLiteral("folder1"))));
    QCOMPARE(folderState(f, 1), folder1);
    QCOMPARE(folderState(f, 2), folder2);
    QCOMPARE(snapshot(dir), sourceDir);
}

// Without a selected folder, startReplace returns false, shows only "SELECT A FOLDER" and leaves
// no replace pending.
void TestOutsidePicture::replaceWithoutFolder()
{
    SessionFixture f;
    f.savePictures(1);
    f.state().folder.reset();
    QVERIFY(!housekeeping::startReplace(*f.session));
    QCOMPARE(f.dialogs.messages, QStringList{"SELECT A FOLDER"});
    QVERIFY(!f.state().replacePending);
}

void TestOutsidePicture::replaceAnswers_data()
{
    // The text queued as the operator's answer.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("message"); // empty: replaced
    // The reply both to a one-digit answer and to a cancelled question.
    const QString twoDigits = QStringLiteral("enter a 2 digit number...03,21  ect.");
    QTest::newRow("03 replaced") << "03"
                                 << "";
    QTest::newRow("05, the last") << "05"
                                  << "";
    QTest::newRow("3 refused") << "3" << twoDigits;
    QTest::newRow("cancelled") << "" << twoDigits;
    // Only two-digit numbers of listed pictures are accepted: 06 is past the five saved pictures;
    // 003, 0a, ../x and 00 name nothing; each is quoted back in the refusal.
    QTest::newRow("06 names no picture") << "06"
                                         << "there is no picture 06 in folder 1";
    QTest::newRow("99") << "99"
                        << "there is no picture 99 in folder 1";
    QTest::newRow("003") << "003"
                         << "there is no picture 003 in folder 1";
    QTest::newRow("0a") << "0a"
                        << "there is no picture 0a in folder 1";
    QTest::newRow("../x") << "../x"
                          << "there is no picture ../x in folder 1";
    QTest::newRow("00") << "00"
                        << "there is no picture 00 in folder 1";
}

// A 320 x 256 PNG replaces the answered picture. Only that picture's two files change; the index
// and every other picture stay as they were.
void TestOutsidePicture::replaceAnswers()
{
    QFETCH(QString, answer);
    QFETCH(QString, message);
    SessionFixture f;
    f.savePictures(5);
    QTemporaryDir outside;
    const QString source = outside.filePath(QStringLiteral("new.png"));
    const QImage newPicture = makePicture(320, 256, Qt::darkMagenta);
    QVERIFY(newPicture.save(source, "PNG"));
    const QByteArray bytes = readBytes(source);
    const QMap<QString, QByteArray> before = folderState(f, 1);

    f.dialogs.messages.clear();
    // startReplace shows the instructions and marks a replace pending; the file is recorded after
    // it, and then replacePicture asks for the number.
    QVERIFY(housekeeping::startReplace(*f.session));
    QCOMPARE(f.dialogs.messages, QStringList{replaceInstructions});
    QVERIFY(f.state().replacePending);
    housekeeping::recordOutsideFile(f.state(), outside.path(), QStringLiteral("new.png"));
    f.dialogs.messages.clear();
    // The fake dialog hands back this queued answer to the question.
    f.dialogs.textAnswers << answer;
    const platform::Result<QString> replaced = housekeeping::replacePicture(*f.session);
    // The question text is checked verbatim.
    QCOMPARE(f.dialogs.questions.last(),
             QStringLiteral("enter the number of the picture tobe replaced ..the new picture must "
                            "not be from any folders in this prgram"));
    QVERIFY(f.dialogs.messages.isEmpty()); // the caller shows the outcome
    if (!message.isEmpty()) {
        QCOMPARE(failureOf(replaced), message);
        QCOMPARE(folderState(f, 1), before);
        QCOMPARE(readBytes(source), bytes);
        return;
    }
    QVERIFY2(replaced, qPrintable(failureOf(replaced)));
    QVERIFY2(replaced->isEmpty(), qPrintable(*replaced));
    QVERIFY(!QFile::exists(source));
    // take() removes the full-size entry from the map while returning it, so only the other files
    // remain to compare below.
    QMap<QString, QByteArray> after = folderState(f, 1);
    // Only the picture's pair changed: the index and every other picture stay.
    QCOMPARE(after.take(answer + QStringLiteral(".jpg")), bytes);
    QVERIFY(samePixels(picture(f.path(QStringLiteral("folder1/%1.bmp").arg(answer))),
                       replaceThumbnailOf(newPicture), QStringLiteral("replace-thumb")));
    after.remove(answer + QStringLiteral(".bmp"));
    QMap<QString, QByteArray> expected = before;
    expected.remove(answer + QStringLiteral(".jpg"));
    expected.remove(answer + QStringLiteral(".bmp"));
    QCOMPARE(after, expected);
    // After a replace the work box's outer size is 164 x 124, the scale size of the replace
    // thumbnail.
    QCOMPARE(f.state().workBox.outer, QSize(164, 124));
}

void TestOutsidePicture::replaceRefusals_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message"); // empty: one that names the new file
    QTest::newRow("empty folder") << "empty"
                                  << "ERROR NO PICTURE TO REPLACE";
    // The folder is cleared after startReplace, so the refusal arrives only when replacePicture
    // runs, with its own text.
    QTest::newRow("no folder at continue")
        << "no folder"
        << "SELECT A FOLDER then hit replace picture to start over";
    // The new file lies in the program folder's folder2.
    QTest::newRow("from a picture folder") << "folder2"
                                           << "can not move pictures from this folder";
    QTest::newRow("not a picture") << "garbage"
                                   << "";
    // The outside file is deleted between recording it and replacing.
    QTest::newRow("gone meanwhile") << "gone"
                                    << "";
}

// Every row must fail at replacePicture with folder 1 and the source directory unchanged.
// startReplace still succeeds for the empty folder, so that refusal also comes at replacePicture.
void TestOutsidePicture::replaceRefusals()
{
    QFETCH(QString, setup);
    QFETCH(QString, message);
    SessionFixture f;
    if (setup != QLatin1String("empty"))
        f.savePictures(3);
    QTemporaryDir outside;
    QString dir = outside.path();
    writeBytes(outside.filePath(QStringLiteral("new.jpg")), jpegBytes(makePicture(200, 100)));
    if (setup == QLatin1String("garbage"))
        writeBytes(outside.filePath(QStringLiteral("new.jpg")), "not a picture");
    if (setup == QLatin1String("folder2")) {
        dir = f.path(QStringLiteral("folder2"));
        writeBytes(f.path(QStringLiteral("folder2/new.jpg")), jpegBytes(makePicture(200, 100)));
    }
    QVERIFY(housekeeping::startReplace(*f.session));
    housekeeping::recordOutsideFile(f.state(), dir, QStringLiteral("new.jpg"));
    if (setup == QLatin1String("no folder"))
        f.state().folder.reset();
    if (setup == QLatin1String("gone"))
        QFile::remove(outside.filePath(QStringLiteral("new.jpg")));
    const QMap<QString, QByteArray> before = folderState(f, 1);
    const QMap<QString, QByteArray> sourceBefore = snapshot(dir);
    f.dialogs.textAnswers << QStringLiteral("02");
    const platform::Result<QString> replaced = housekeeping::replacePicture(*f.session);
    QVERIFY(!replaced);
    // For the garbage and gone rows the error must name the outside file, even though it no longer
    // exists in the gone row.
    if (message.isEmpty())
        QVERIFY2(replaced.error().contains(outside.filePath(QStringLiteral("new.jpg"))),
                 qPrintable(replaced.error()));
    else
        QCOMPARE(replaced.error(), message);
    QCOMPARE(folderState(f, 1), before);
    QCOMPARE(snapshot(dir), sourceBefore);
}

// A replace stopped between its two renames leaves the new full-size file beside the old
// thumbnail, and its marker naming the picture: the next start draws the thumbnail afresh from
// whatever full-size file is there and removes the marker.
void TestOutsidePicture::stoppedReplaceFinished_data()
{
    QTest::addColumn<QByteArray>("marker");
    QTest::addColumn<bool>("newFileIn");         // the new file had been renamed over 01.jpg
    QTest::addColumn<QColor>("thumbnailColour"); // of the thumbnail of 01 afterwards; invalid:
                                                 // the folder is left as it was
    QTest::newRow("between the renames") << QByteArray("01\r\n") << true << QColor(Qt::darkYellow);
    // 01.jpg is still the saved picture, so the fresh thumbnail shows that picture's top-left cell
    // colour.
    QTest::newRow("before the first rename")
        << QByteArray("01\r\n") << false
        << cellColour(14); // the top-left cell of the first saved picture
    // For a number the folder does not hold or an unreadable marker, the folder is left untouched
    // while the marker is still removed.
    QTest::newRow("a number the folder does not hold") << QByteArray("07\r\n") << true << QColor();
    QTest::newRow("no number") << QByteArray("junk") << true << QColor();
}

// finishStoppedReplaces must succeed and remove the marker in every row; at most 01.bmp may
// change.
void TestOutsidePicture::stoppedReplaceFinished()
{
    QFETCH(QByteArray, marker);
    QFETCH(bool, newFileIn);
    QFETCH(QColor, thumbnailColour);
    SessionFixture f;
    f.savePictures(2);
    if (newFileIn)
        writeBytes(f.path(QStringLiteral("folder1/01.jpg")),
                   platform::encodeBmp24(makePicture(640, 496, Qt::darkYellow)));
    const QString markerPath = housekeeping::replaceMarkerPath(f.home(), 1);
    writeBytes(markerPath, marker);
    QMap<QString, QByteArray> before = folderState(f, 1);
    // The marker is expected to be gone afterwards, so it is dropped from the baseline.
    before.remove(QFileInfo(markerPath).fileName());
    QVERIFY(housekeeping::finishStoppedReplaces(f.home()));
    QVERIFY(!QFileInfo::exists(markerPath));
    QMap<QString, QByteArray> after = folderState(f, 1);
    if (!thumbnailColour.isValid()) {
        QCOMPARE(after, before);
        return;
    }
    const QImage thumb = picture(f.path(QStringLiteral("folder1/01.bmp")));
    // 160 x 120 is the replace thumbnail size.
    QCOMPARE(thumb.size(), QSize(160, 120));
    QCOMPARE(thumb.pixelColor(20, 15), thumbnailColour);
    // With 01.bmp set aside on both sides, nothing else in the folder may differ.
    after.remove(QStringLiteral("01.bmp"));
    before.remove(QStringLiteral("01.bmp"));
    QCOMPARE(after, before);
}

// With 100 pictures the three-digit answer "100" names a listed picture, unlike "003" above; the
// replace writes 100.jpg and leaves the list and the count as they were.
void TestOutsidePicture::replacePicture100()
{
    SessionFixture f;
    f.savePictures(100);
    QTemporaryDir outside;
    const QByteArray bytes = jpegBytes(makePicture(320, 256, Qt::darkCyan));
    writeBytes(outside.filePath(QStringLiteral("new.jpg")), bytes);
    const QByteArray list = readBytes(f.path(QStringLiteral("file1d")));
    QVERIFY(housekeeping::startReplace(*f.session));
    housekeeping::recordOutsideFile(f.state(), outside.path(), QStringLiteral("new.jpg"));
    f.dialogs.textAnswers << QStringLiteral("100");
    const platform::Result<QString> replaced = housekeeping::replacePicture(*f.session);
    QVERIFY2(replaced, qPrintable(failureOf(replaced)));
    QVERIFY2(replaced->isEmpty(), qPrintable(*replaced));
    QCOMPARE(readBytes(f.path(QStringLiteral("folder1/100.jpg"))), bytes);
    QCOMPARE(readBytes(f.path(QStringLiteral("file1d"))), list);
    QCOMPARE(readBytes(f.path(QStringLiteral("file1b"))), QByteArray(" 100\r\n"));
}

// A replace from another file system must end with the source gone, the bytes in 01.jpg and only
// the two pairs in the folder, with no temporary copy.
void TestOutsidePicture::replaceAcrossFileSystems()
{
    SessionFixture f;
    QString reason;
    std::unique_ptr<QTemporaryDir> outside = otherFileSystem(f.home(), &reason);
    if (!outside)
        QSKIP(qPrintable(reason));
    f.savePictures(2);
    const QString source = outside->filePath(QStringLiteral("new.jpg"));
    const QByteArray bytes = jpegBytes(makePicture(640, 496, Qt::darkYellow));
    writeBytes(source, bytes);
    QVERIFY(housekeeping::startReplace(*f.session));
    housekeeping::recordOutsideFile(f.state(), outside->path(), QStringLiteral("new.jpg"));
    f.dialogs.textAnswers << QStringLiteral("01");
    const platform::Result<QString> replaced = housekeeping::replacePicture(*f.session);
    QVERIFY2(replaced, qPrintable(failureOf(replaced)));
    QVERIFY2(replaced->isEmpty(), qPrintable(*replaced));
    QVERIFY(!QFile::exists(source));
    QCOMPARE(readBytes(f.path(QStringLiteral("folder1/01.jpg"))), bytes);
    QCOMPARE(QDir(f.path(QStringLiteral("folder1"))).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"01.bmp", "01.jpg", "02.bmp", "02.jpg"}));
}

// moveFileNoReplace refuses an existing target and refuses a symbolic link as source. Both
// refusals leave every file as it was. A plain move to a free name then succeeds and removes the
// source.
void TestOutsidePicture::fileMoveNoReplace()
{
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("a.jpg"));
    const QString to = dir.filePath(QStringLiteral("b.jpg"));
    writeBytes(from, "a");
    writeBytes(to, "b");
    const platform::Result<QString> refused = platform::moveFileNoReplace(from, to);
    QVERIFY(!refused);
    QCOMPARE(refused.error(), QStringLiteral("%1 already exists: nothing was moved").arg(to));
    QCOMPARE(readBytes(from), QByteArray("a"));
    QCOMPARE(readBytes(to), QByteArray("b"));
    // A link is not moved in place of the file it points to.
    QVERIFY(QFile::link(from, dir.filePath(QStringLiteral("link.jpg"))));
    // The link points at a.jpg, yet c.jpg must not appear.
    QVERIFY(!platform::moveFileNoReplace(dir.filePath(QStringLiteral("link.jpg")),
                                         dir.filePath(QStringLiteral("c.jpg"))));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("c.jpg"))));
    const platform::Result<QString> moved =
        platform::moveFileNoReplace(from, dir.filePath(QStringLiteral("c.jpg")));
    // Success carries an empty text.
    QVERIFY(moved && moved->isEmpty());
    QCOMPARE(readBytes(dir.filePath(QStringLiteral("c.jpg"))), QByteArray("a"));
    QVERIFY(!QFile::exists(from));
}

// A program killed during a move or replace leaves the thumbnail (or the copy from another file
// system) under its temporary name; the next start removes it and nothing else.
void TestOutsidePicture::moveTemporaryRemovedAtStart()
{
    // One saved pair, 01.bmp and 01.jpg, is all that may remain.
    SessionFixture f;
    f.savePictures(1);
    const QString folder = f.path(QStringLiteral("folder1"));
    // The temporary files a move writes: the thumbnail beside its target, the copy from another
    // file system under the move's own name. Left open, as a killed program leaves them.
    platform::Result<platform::TempFile> thumbnail =
        platform::TempFile::create(f.path(QStringLiteral("folder1/02.bmp")));
    QVERIFY(thumbnail);
    QVERIFY(thumbnail->write("thumbnail"));
    QTemporaryDir outside;
    writeBytes(outside.filePath(QStringLiteral("pic.jpg")), jpegBytes(makeMosaic(1)));
    // A temporary copy of the outside file under the move's own name folder1/move.
    platform::Result<platform::TempFile> copy = platform::TempFile::copyOf(
        outside.filePath(QStringLiteral("pic.jpg")), f.path(QStringLiteral("folder1/move")));
    QVERIFY2(copy, qPrintable(copy.error()));
    // Four entries: the saved pair plus the two temporaries, so both temporaries live inside
    // folder1.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 4);
    // The removal runs while both temporaries are still held open.
    QVERIFY(store::removeLeftoverTempFiles(f.home()));
    // Only the saved pair remains.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{"01.bmp", "01.jpg"}));
}

QTEST_MAIN(TestOutsidePicture)
#include "tst_outsidepicture.moc"
