#include "core/library/OutsidePicture.h"

#include "core/io/DirListing.h"
#include "core/io/FileIo.h"
#include "core/io/FileMove.h"
#include "core/io/TextFile.h"
#include "core/library/FolderIndex.h"
#include "core/library/HomeDir.h"
#include "core/movie/FrameFiles.h"
#include "core/movie/Mosaic.h"
#include "core/movie/SavePicture.h"
#include "core/pictures/PictureClip.h"
#include "core/pictures/PictureFile.h"
#include "core/session/BusyPointer.h"
#include "core/session/Clipboard.h"
#include "core/session/Dialogs.h"
#include "core/session/Session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace housekeeping {

namespace {

using platform::fail;

// The work box sizes the two thumbnails are drawn at; the drawing surface inside the 2-pixel
// border keeps 156 x 120 of a moved-in picture and 160 x 120 of a replacing one.
constexpr QSize moveThumbnailBox(160, 124);
constexpr QSize replaceThumbnailBox(164, 124);

QString refusalFromFolders()
{
    return QStringLiteral("can not move pictures from this folder");
}

// Draws the thumbnail of picture in the work box given that outer size; the box keeps it.
QImage drawThumbnail(WorkBox &work, QSize boxSize, const QImage &picture)
{
    work.outer = boxSize;
    work.picture =
        platform::drawScaled(work.picture, work.surface(), picture, QRect(QPoint(0, 0), boxSize));
    return work.picture;
}

// The outside file, checked to be an ordinary file, loaded.
platform::Result<QImage> loadOutside(const QString &path)
{
    if (path.isEmpty())
        return fail(QStringLiteral("no picture file is selected"));
    if (!QFileInfo(path).isFile())
        return fail(
            QStringLiteral("picture file %1 not found").arg(QDir::toNativeSeparators(path)));
    return platform::loadPicture(path);
}

// The outside file of a move or a replace, opened once and read (see IncomingFile): the
// picture is decoded from the bytes read, and the same file is the one moved.
struct OutsideFile
{
    platform::IncomingFile incoming;
    QImage picture;
};

platform::Result<OutsideFile> readOutside(const QString &path, const QString &folderPath)
{
    if (path.isEmpty())
        return fail(QStringLiteral("no picture file is selected"));
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return fail(
            platform::FailureKind::NotFound,
            QStringLiteral("picture file %1 not found").arg(QDir::toNativeSeparators(path)));
    platform::Result<platform::IncomingFile> incoming =
        platform::IncomingFile::prepare(path, folderPath, platform::MaxPictureFileBytes);
    if (!incoming)
        return incoming.failure();
    platform::Result<QImage> picture = platform::decodePicture(
        incoming->bytes(), QStringLiteral("picture ") + QDir::toNativeSeparators(path));
    if (!picture)
        return picture.failure();
    return OutsideFile{std::move(incoming).value(), std::move(picture).value()};
}

// A note for the operator and a failure, or two notes, as one text.
QString joined(const QString &first, const QString &second)
{
    if (first.isEmpty())
        return second;
    return second.isEmpty() ? first : first + QLatin1Char('\n') + second;
}

// A note said before an operation (what a stopped move left, settled first) stays first in
// whatever the operation then says, success or failure.
struct SaidFirst
{
    QString earlier;
    platform::Result<QString> failed(const platform::Failure &failure) const
    {
        return fail(failure.kind, joined(earlier, failure.message));
    }
    QString done(const QString &note) const { return joined(earlier, note); }
};

// The outside picture through the clipboard into the full-size box, then probed for its size.
// Returns the picture as the full-size box holds it.
platform::Result<QImage> takeSizedPicture(Session &session, const QImage &loaded)
{
    session.clipboard().clear();
    session.clipboard().setImage(loaded);
    const QImage fromClipboard = session.clipboard().image();
    session.setFullPicture(fromClipboard.isNull() ? loaded : fromClipboard);
    const QImage picture = session.fullPicture();
    const movie::SizeCheck check = movie::rxSizeCheck();
    const platform::Result<QSize> size = movie::probePictureSize(session.homeDir(), picture);
    if (!size)
        return fail(size.error());
    if (*size != check.expected)
        return fail(movie::wrongSizeMessage(check, *size));
    return picture;
}

QString canonicalDir(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(path).absolutePath()) : canonical;
}

// Picture k's stored number when text names it exactly as the folder's files are named (the
// two-digit rule: "03", "10", "100") and the index lists its pair; 0 otherwise.
int storedPicture(const store::FolderIndex &index, const QString &text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    bool ok = false;
    const int k = text.toInt(&ok);
    if (!ok || k < 1 || k > index.count() || store::twoDigitName(k) != text)
        return 0;
    if (index.thumbName(k) != text + QStringLiteral(".bmp") ||
        index.fullName(k) != text + QStringLiteral(".jpg"))
        return 0;
    return k;
}

// The picture at path when it is an ordinary file holding a readable 640 x 496 picture.
std::optional<QImage> unlistedPicture(const QString &path)
{
    if (!platform::isOrdinaryFile(path))
        return std::nullopt;
    platform::Result<QImage> picture = platform::loadPicture(path);
    if (!picture || picture->size() != movie::rxSizeCheck().expected)
        return std::nullopt;
    return *picture;
}

// A thumbnail under a temporary name beside thumbPath, to be renamed into place.
platform::Result<platform::TempFile> thumbnailFile(const QImage &thumbnail,
                                                   const QString &thumbPath)
{
    platform::Result<platform::TempFile> temp = platform::TempFile::create(thumbPath);
    if (!temp)
        return temp;
    if (platform::Status written = temp->write(platform::encodeBmp24(thumbnail)); !written)
        return written.failure();
    return temp;
}

platform::Status finishStoppedReplace(const QString &homeDir, int folder);

// The refusal of a thumbnail's rename into place.
platform::Failure thumbnailRefused(const platform::Status &renamed, const QString &thumbPath)
{
    return fail(renamed.kind(),
                QStringLiteral("cannot write %1").arg(QDir::toNativeSeparators(thumbPath)));
}

// Writes a thumbnail under a temporary name and renames it to thumbPath.
platform::Status putThumbnail(const QImage &thumbnail, const QString &thumbPath)
{
    platform::Result<platform::TempFile> temp = thumbnailFile(thumbnail, thumbPath);
    if (!temp)
        return temp.failure();
    if (platform::Status renamed = temp->commit(); !renamed)
        return thumbnailRefused(renamed, thumbPath);
    return {};
}

// True when the folder's index on disk lists the full-size file fullPath among its pictures.
bool listedOnDisk(const QString &homeDir, int folder, const QString &fullPath)
{
    const store::FolderIndex index = store::readFolderIndex(homeDir, folder);
    const QString name = QFileInfo(fullPath).fileName();
    for (int k = 1; k <= index.count(); ++k) {
        if (index.fullName(k) == name)
            return true;
    }
    return false;
}

// Stores the unlisted picture file fullPath (the selected folder's next number) as it is, with
// a thumbnail drawn from picture, as a move that had reached its commit would have.
platform::Status storeLeftover(Session &session, const QImage &picture, const QString &fullPath)
{
    const QImage thumbnail = drawThumbnail(session.state().workBox, moveThumbnailBox, picture);
    auto writeThumbnail = [&](const QString &thumbPath,
                              const QString &newFull) -> platform::Status {
        if (newFull != fullPath)
            return fail(QStringLiteral("%1 is no longer the next picture of the folder")
                            .arg(QDir::toNativeSeparators(fullPath)));
        return putThumbnail(thumbnail, thumbPath);
    };
    platform::Result<int> stored = movie::appendToSelectedFolder(session, writeThumbnail);
    if (!stored)
        return fail(stored.error());
    return {};
}

} // namespace

void recordOutsideFile(MainState &state, const QString &dir, const QString &name)
{
    state.outsideDir = dir;
    state.outsideFile = platform::joinPath(dir, name);
}

bool fromPictureFolder(const QString &homeDir, const QString &outsideDir,
                       const QString &outsideFile)
{
    QStringList candidates = {canonicalDir(outsideDir)};
    if (!outsideFile.isEmpty())
        candidates << canonicalDir(QFileInfo(outsideFile).absolutePath());
    for (int folder = 1; folder <= store::FolderCount; ++folder) {
        const QString dir = store::folderDir(homeDir, folder);
        if (outsideDir == dir || candidates.contains(canonicalDir(dir)))
            return true;
    }
    return false;
}

platform::Status loadForPlay(Session &session)
{
    platform::BusyPointer busy;
    movie::selectSplitSpeed(session);
    platform::Result<QImage> loaded = loadOutside(session.state().outsideFile);
    if (!loaded)
        return fail(loaded.error());
    platform::Result<QImage> picture = takeSizedPicture(session, *loaded);
    if (!picture)
        return fail(picture.error());
    if (platform::Status split =
            movie::splitMosaic(session.homeDir(), session.state().workBox, 1, *picture);
        !split)
        return split;
    session.showFrame(session.state().workBox.picture);
    return {};
}

platform::Result<QString> moveIntoFolder(Session &session)
{
    MainState &state = session.state();
    movie::selectSplitSpeed(session);
    state.replacePending = false;
    const int folder = state.folderNumber();
    if (folder < 1 || folder > store::FolderCount)
        return fail(QStringLiteral("SELECT A FOLDER"));
    platform::BusyPointer busy;
    if (fromPictureFolder(session.homeDir(), state.outsideDir, state.outsideFile))
        return fail(refusalFromFolders());
    // What a stopped move left in the folder comes before anything else.
    platform::Result<QString> settled = settleStoppedMove(session, folder);
    if (!settled)
        return settled.failure();
    const SaidFirst first{*settled};

    const QString source = state.outsideFile;
    const QString folderPath = store::folderDir(session.homeDir(), folder);
    platform::Result<OutsideFile> outside = readOutside(source, folderPath);
    if (!outside)
        return first.failed(outside.failure());
    platform::IncomingFile &incoming = outside->incoming;
    platform::Result<QImage> picture = takeSizedPicture(session, outside->picture);
    if (!picture)
        return first.failed(picture.failure());

    platform::Result<int> next = movie::nextPictureNumber(session);
    if (!next)
        return first.failed(next.failure());
    auto targetOf = [&](int n) {
        return folderPath + QLatin1Char('/') + store::twoDigitName(n) + QStringLiteral(".jpg");
    };
    auto present = [](const QString &path) {
        return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
    };
    auto refusedTarget = [&](const QString &path) {
        return first.failed(fail(platform::FailureKind::Refused,
                           QStringLiteral("%1 already exists: nothing was moved")
                               .arg(QDir::toNativeSeparators(path))));
    };
    // The moved file is the operator's own: a file already under its new name is never
    // replaced. (A thumbnail of that number is the program's own drawing and is written over.)
    // A picture there that the index does not list and no move marker names is what a save
    // stopped before its commit left: it is stored first, and this file follows it.
    QString target = targetOf(*next);
    std::optional<QImage> leftover;
    if (present(target)) {
        leftover = unlistedPicture(target);
        if (!leftover)
            return refusedTarget(target);
        // The stopped save's picture is the last the folder takes: it is stored, this file
        // stays where it is.
        if (*next == store::MaxPictures) {
            if (platform::Status stored = storeLeftover(session, *leftover, target); !stored)
                return first.failed(stored.failure());
            return first.failed(
                fail(platform::FailureKind::Refused, store::folderFullMessage(folder)));
        }
        target = targetOf(*next + 1);
        if (present(target))
            return refusedTarget(target);
    }
    if (leftover) {
        if (platform::Status stored = storeLeftover(session, *leftover, targetOf(*next)); !stored)
            return first.failed(stored.failure());
    }
    const QImage thumbnail = drawThumbnail(state.workBox, moveThumbnailBox, *picture);

    // The folder's move marker names the file's number before the file is in the folder (on
    // the disk, flushed, before the rename) until the index lists it: a program stopped in
    // between leaves the file known for the operator's own, and the next start or operation on
    // the folder stores it instead of writing over it.
    const QString marker = moveMarkerPath(session.homeDir(), folder);
    bool marked = false;
    QString note;
    bool pictureIn = false;
    QString thumbIn, fullIn;
    auto writePictures = [&](const QString &thumbPath,
                             const QString &fullPath) -> platform::Status {
        platform::Result<platform::TempFile> thumbTemp = thumbnailFile(thumbnail, thumbPath);
        if (!thumbTemp)
            return thumbTemp.failure();
        marked = true;
        if (platform::Status written = platform::writeFileAtomic(
                marker,
                QFileInfo(fullPath).completeBaseName().toLatin1() + QByteArrayLiteral("\r\n"),
                platform::Replace::Durably);
            !written)
            return written;
        platform::Result<QString> moved = incoming.commit(fullPath, platform::Overwrite::Never);
        if (!moved)
            return moved.failure();
        note = *moved;
        pictureIn = true;
        fullIn = fullPath;
        // A refused rename leaves the picture in the folder under its name; only its thumbnail
        // is missing.
        if (platform::Status renamed = thumbTemp->commit(); !renamed)
            return thumbnailRefused(renamed, thumbPath);
        thumbIn = thumbPath;
        return {};
    };
    platform::Result<int> stored = movie::appendToSelectedFolder(session, writePictures);
    auto unmark = [&] {
        if (marked)
            QFile::remove(marker);
    };
    if (stored) {
        unmark();
        return first.done(note);
    }
    if (!pictureIn) {
        // Nothing is in the folder: a marker renamed into place before its flush failed names
        // a file that is not there.
        unmark();
        return first.failed(stored.failure());
    }
    // The index's count was renamed into place but a flush after it failed: the picture is
    // stored, and its file must stay in the folder.
    if (listedOnDisk(session.homeDir(), folder, fullIn)) {
        unmark();
        return first.failed(fail(stored.kind(), joined(stored.error(), note)));
    }
    // The index could not be written: the file goes back where it came from, so the folder
    // lists what it held before and the operator's file is not left unlisted in it.
    if (!thumbIn.isEmpty())
        QFile::remove(thumbIn);
    if (platform::Result<QString> back =
            platform::moveFileNoReplace(fullIn, source, platform::MaxPictureFileBytes);
        !back)
        // The marker stays: the file is stored before anything else is written to the folder.
        return first.failed(
            fail(stored.kind(), QStringLiteral("%1\nthe picture stays in the folder as %2; it is "
                                               "stored there before the next picture")
                                    .arg(stored.error(), QDir::toNativeSeparators(fullIn))));
    unmark();
    return first.failed(stored.failure());
}

bool startReplace(Session &session)
{
    if (session.state().folderNumber() == 0) {
        session.showMessage(QStringLiteral("SELECT A FOLDER"));
        return false;
    }
    // "directoy" is the message's own spelling; it stays, with its two blanks.
    session.showMessage(
        QStringLiteral("select the new picture using the directoy  then hit continue and enter "
                       "the number of the picture you are going to replace"));
    session.state().replacePending = true;
    return true;
}

QString replaceNumberPrompt()
{
    // "tobe" and "prgram" are the prompt's own spelling; they stay.
    return QStringLiteral("enter the number of the picture tobe replaced ..the new picture must "
                          "not be from any folders in this prgram");
}

platform::Result<QString> replacePicture(Session &session)
{
    MainState &state = session.state();
    if (state.index.pictureCount.isEmpty())
        return fail(QStringLiteral("ERROR NO PICTURE TO REPLACE"));
    const int folder = state.folderNumber();
    if (folder < 1 || folder > store::FolderCount)
        return fail(QStringLiteral("SELECT A FOLDER then hit replace picture to start over"));
    const QString number = session.dialogs().askText(replaceNumberPrompt());
    if (number.size() < 2)
        return fail(QStringLiteral("enter a 2 digit number...03,21  ect."));
    if (fromPictureFolder(session.homeDir(), state.outsideDir, state.outsideFile))
        return fail(refusalFromFolders());
    platform::BusyPointer busy;
    // What a stopped move left in the folder comes before anything else.
    platform::Result<QString> settled = settleStoppedMove(session, folder);
    if (!settled)
        return settled.failure();
    const SaidFirst first{*settled};

    // Everything is checked before anything is written: the number names a picture the index
    // on disk lists, and the new file is an ordinary file holding a readable picture.
    const store::FolderIndex onDisk = store::readFolderIndex(session.homeDir(), folder);
    const int k = storedPicture(onDisk, number);
    if (k == 0)
        return first.failed(
            fail(QStringLiteral("there is no picture %1 in folder %2").arg(number).arg(folder)));
    const QString thumbPath =
        store::pictureFilePath(session.homeDir(), folder, onDisk.thumbName(k));
    const QString fullPath = store::pictureFilePath(session.homeDir(), folder, onDisk.fullName(k));
    const QString folderPath = store::folderDir(session.homeDir(), folder);
    const QString source = state.outsideFile;
    platform::Result<OutsideFile> outside = readOutside(source, folderPath);
    if (!outside)
        return first.failed(outside.failure());
    platform::IncomingFile &incoming = outside->incoming;
    // A link of the stored file itself would be renamed onto itself: nothing would change.
    if (incoming.isLinkedAs(fullPath))
        return first.failed(fail(platform::FailureKind::Refused,
                           QStringLiteral("%1 is picture %2 of folder %3 itself (another name of "
                                          "%4): nothing was replaced")
                               .arg(QDir::toNativeSeparators(source), number)
                               .arg(folder)
                               .arg(QDir::toNativeSeparators(fullPath))));

    // The new thumbnail under a temporary name, the new file moved over the old full-size
    // file, then the thumbnail renamed over the old one: at every moment the folder holds a
    // thumbnail and a full-size file for picture k. Between the two renames the thumbnail is
    // still the old picture's: the folder's replace marker, on the disk before the first
    // rename and removed after the second, names picture k, so that a program stopped between
    // them draws its thumbnail afresh at the next start (finishStoppedReplaces).
    const QImage thumbnail = drawThumbnail(state.workBox, replaceThumbnailBox, outside->picture);
    platform::Result<platform::TempFile> thumbTemp = thumbnailFile(thumbnail, thumbPath);
    if (!thumbTemp)
        return first.failed(thumbTemp.failure());
    const QString marker = replaceMarkerPath(session.homeDir(), folder);
    if (platform::Status marked = platform::writeFileAtomic(
            marker, number.toLatin1() + QByteArrayLiteral("\r\n"), platform::Replace::Durably);
        !marked) {
        // A marker renamed into place before a flush failed names a pair nothing has changed.
        QFile::remove(marker);
        return first.failed(marked.failure());
    }
    platform::Result<QString> moved = incoming.commit(fullPath, platform::Overwrite::Replace);
    if (!moved) {
        QFile::remove(marker);
        return first.failed(moved.failure());
    }
    if (platform::Status renamed = thumbTemp->commit(); !renamed) {
        // What the next start would do is done at once when the disk lets it: the thumbnail
        // drawn afresh from the new file and the marker removed. Otherwise the marker stays and
        // the next start draws it.
        if (finishStoppedReplace(session.homeDir(), folder))
            return first.done(*moved);
        return first.failed(fail(
            renamed.kind(),
            QStringLiteral("the new picture is %1, but its thumbnail %2 cannot be written")
                .arg(QDir::toNativeSeparators(fullPath), QDir::toNativeSeparators(thumbPath))));
    }
    QFile::remove(marker);
    return first.done(*moved);
}

QString replaceMarkerPath(const QString &homeDir, int folder)
{
    return store::folderDir(homeDir, folder) + QStringLiteral("/.zimvel-replacing");
}

namespace {

// Finishes the replace the folder's marker names, if there is one: see finishStoppedReplaces.
platform::Status finishStoppedReplace(const QString &homeDir, int folder)
{
    const QString marker = replaceMarkerPath(homeDir, folder);
    if (!platform::isOrdinaryFile(marker))
        return {};
    platform::Result<QByteArray> named =
        platform::readFileLimited(marker, 64, QStringLiteral("replace marker"));
    const QString number = named ? QString::fromLatin1(named->trimmed()) : QString();
    const int k = storedPicture(store::readFolderIndex(homeDir, folder), number);
    if (k != 0) {
        const QString fullPath =
            store::pictureFilePath(homeDir, folder, number + QStringLiteral(".jpg"));
        // A full-size file that cannot be read has no thumbnail to draw; the folder shows it as
        // it shows any unreadable picture.
        if (platform::Result<QImage> picture = platform::loadPicture(fullPath); picture) {
            WorkBox work;
            const QImage thumbnail = drawThumbnail(work, replaceThumbnailBox, *picture);
            if (platform::Status put = putThumbnail(
                    thumbnail,
                    store::pictureFilePath(homeDir, folder, number + QStringLiteral(".bmp")));
                !put)
                return put;
        }
    }
    if (!QFile::remove(marker))
        return fail(QStringLiteral("cannot remove %1").arg(QDir::toNativeSeparators(marker)));
    return {};
}

} // namespace

platform::Status finishStoppedReplaces(const QString &homeDir)
{
    for (int folder = 1; folder <= store::FolderCount; ++folder) {
        if (platform::Status finished = finishStoppedReplace(homeDir, folder); !finished)
            return finished;
    }
    return {};
}

QString moveMarkerPath(const QString &homeDir, int folder)
{
    return store::folderDir(homeDir, folder) + QStringLiteral("/.zimvel-moving");
}

QString rescueDir(const QString &homeDir)
{
    return store::homePath(homeDir, QStringLiteral("rescued"));
}

namespace {

bool present(const QString &path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

// The number a marker's text names exactly as the folder's files are named ("03", "100"),
// from 1 to MaxPictures; 0 otherwise.
int markedNumber(const QString &text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok && n >= 1 && n <= store::MaxPictures && store::twoDigitName(n) == text ? n : 0;
}

// Moves a file a stopped move left in a folder, which the folder cannot store, to the
// program folder's "rescued" folder as folderF-NN.jpg (or folderF-NN-2.jpg, ...): the text
// for the operator says why and where it is.
platform::Result<QString> rescueLeftover(const QString &homeDir, int folder,
                                         const QString &fullPath, const QString &reason)
{
    const QString dir = rescueDir(homeDir);
    if (!QDir().mkpath(dir))
        return fail(platform::FailureKind::Io,
                    QStringLiteral("cannot create %1 to keep %2 in")
                        .arg(QDir::toNativeSeparators(dir), QDir::toNativeSeparators(fullPath)));
    const QString stem = QFileInfo(fullPath).completeBaseName();
    for (int i = 1; i <= 100; ++i) {
        const QString to = dir + QStringLiteral("/folder%1-%2%3.jpg")
                                     .arg(folder)
                                     .arg(stem, i == 1 ? QString() : QStringLiteral("-%1").arg(i));
        if (present(to))
            continue;
        platform::Result<QString> moved =
            platform::moveFileNoReplace(fullPath, to, platform::MaxPictureFileBytes);
        if (!moved && present(to))
            continue; // taken meanwhile
        if (!moved)
            return moved.failure();
        return joined(QStringLiteral("%1, left by a move into folder %2 that did not finish, "
                                     "cannot be stored there (%3): it was moved to %4")
                          .arg(QDir::toNativeSeparators(fullPath))
                          .arg(folder)
                          .arg(reason, QDir::toNativeSeparators(to)),
                      *moved);
    }
    return fail(QStringLiteral("cannot keep %1: %2 holds no free name for it")
                    .arg(QDir::toNativeSeparators(fullPath), QDir::toNativeSeparators(dir)));
}

} // namespace

platform::Result<StoppedMove> settleStoppedMove(const QString &homeDir, int folder)
{
    const QString marker = moveMarkerPath(homeDir, folder);
    if (!present(marker))
        return StoppedMove{};
    auto unmark = [&]() -> platform::Result<StoppedMove> {
        if (!QFile::remove(marker) && present(marker))
            return fail(platform::FailureKind::Io,
                        QStringLiteral("cannot remove %1").arg(QDir::toNativeSeparators(marker)));
        return StoppedMove{};
    };
    platform::Result<QByteArray> named =
        platform::readFileLimited(marker, 64, QStringLiteral("move marker"));
    const int n = named ? markedNumber(QString::fromLatin1(named->trimmed())) : 0;
    const QString fullPath =
        n == 0 ? QString()
               : store::pictureFilePath(homeDir, folder,
                                        store::twoDigitName(n) + QStringLiteral(".jpg"));
    // A marker that names nothing, or a file the move never put there (a move brings in
    // ordinary files only), leaves nothing to keep.
    if (n == 0 || !platform::isOrdinaryFile(fullPath))
        return unmark();
    platform::Result<store::FolderIndex> index = store::readFolderIndexChecked(homeDir, folder);
    if (!index)
        return index.failure(); // nothing is written to a damaged folder; the marker stays
    for (int k = 1; k <= index->count(); ++k) {
        if (index->fullName(k) == QFileInfo(fullPath).fileName())
            return unmark(); // the move reached its commit
    }
    // The operator's file, in the folder and not listed: stored as the folder's next picture,
    // with its thumbnail, as the move would have stored it.
    QString reason;
    if (n == index->count() + 1) {
        platform::Result<QImage> picture = platform::loadPicture(fullPath);
        if (picture && picture->size() == movie::rxSizeCheck().expected) {
            WorkBox work;
            const QImage thumbnail = drawThumbnail(work, moveThumbnailBox, *picture);
            auto writeThumbnail = [&](const QString &thumbPath,
                                      const QString &newFull) -> platform::Status {
                if (newFull != fullPath)
                    return fail(QStringLiteral("%1 is no longer the next picture of folder %2")
                                    .arg(QDir::toNativeSeparators(fullPath))
                                    .arg(folder));
                return putThumbnail(thumbnail, thumbPath);
            };
            store::FolderIndex stored;
            if (platform::Result<int> appended =
                    store::appendPicture(homeDir, folder, stored, writeThumbnail);
                !appended)
                return appended.failure(); // the marker stays: it is tried again
            (void)unmark(); // a marker left names a listed picture: the next look removes it
            return StoppedMove{true, QString()};
        }
        reason = picture ? QStringLiteral("it is %1 x %2 pixels")
                               .arg(picture->width())
                               .arg(picture->height())
                         : picture.error();
    } else if (index->count() >= store::MaxPictures) {
        reason = store::folderFullMessage(folder);
    } else {
        reason = QStringLiteral("the folder's next picture is %1")
                     .arg(store::twoDigitName(index->count() + 1));
    }
    platform::Result<QString> rescued = rescueLeftover(homeDir, folder, fullPath, reason);
    if (!rescued)
        return rescued.failure();
    (void)unmark();
    return StoppedMove{true, *rescued};
}

platform::Result<QString> settleStoppedMove(Session &session, int folder)
{
    platform::Result<StoppedMove> settled = settleStoppedMove(session.homeDir(), folder);
    if (!settled)
        return settled.failure();
    if (settled->changed && session.state().folderNumber() == folder)
        session.selectFolder(folder);
    return settled->note;
}

platform::Result<QString> finishStoppedMoves(const QString &homeDir)
{
    QString notes;
    for (int folder = 1; folder <= store::FolderCount; ++folder) {
        platform::Result<StoppedMove> settled = settleStoppedMove(homeDir, folder);
        if (!settled)
            return fail(settled.kind(), joined(notes, settled.error()));
        notes = joined(notes, settled->note);
    }
    return notes;
}

} // namespace housekeeping
