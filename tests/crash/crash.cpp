// The crash test of the picture library: a driver that stores pictures in a loop exactly as the
// program does, killed with SIGKILL at random moments, and a checker of every folder after each
// kill.
//
//   zimvel_crash run [--mode save|move|replace|move-save] [--kills N] [--work DIR] [--outside DIR]
//                    [--max-delay-us U] [--seed S]
//       The harness: starts the driver on a program folder under DIR, waits until it stores,
//       lets it run for a random number of microseconds (0 to U, default 300000: several
//       pictures, so the kill falls at any moment of an operation) and kills it, then checks
//       every folder (and, for move and replace, every outside file). The next round starts the
//       driver again on the same program folder, which must go on over whatever the kill left;
//       a folder that fills up is replaced by a fresh program folder. The outside directories
//       of move and replace lie in --outside (default DIR; another file system makes the move
//       a copy). Exit status 0 when no folder was ever found inconsistent, no outside file was
//       lost and no operation was refused after a kill.
//   zimvel_crash save HOMEDIR [FOLDER]
//       The driver of "save": takes the program folder's lock and removes leftovers as the
//       program does at start, makes the program's session (no window), prints "ready" and
//       stores numbered mosaics in FOLDER (default 1) until it is killed (exit 3 when the folder
//       is full, 2 when a save is refused).
//   zimvel_crash move HOMEDIR OUTSIDEDIR JOURNAL
//       The driver of "move to the selected folder in this program": writes numbered outside
//       files into OUTSIDEDIR (JPEG and BMP in turn), each flushed to disk and then logged in
//       JOURNAL, and moves each into folder 1 (exit 3 when it is full, 2 when a move is
//       refused).
//   zimvel_crash replace HOMEDIR OUTSIDEDIR JOURNAL
//       The driver of the replace: fills folder 1 with five saved pictures, then puts a new
//       numbered outside file (logged as for move, with the number it replaces) in the place
//       of a random stored picture, again and again.
//   zimvel_crash move-save HOMEDIR OUTSIDEDIR JOURNAL
//       A save, a move, a save, a move... into folder 1, starting with a save: a move killed
//       inside its commit is followed by a save, which must store the file the move left
//       before its own picture, never write over it. Every other start leaves the settling of
//       stopped moves to that save instead of doing it at start as the program does. The
//       checker finds every outside file at its old place, in the folder or in the rescued
//       folder.
//   zimvel_crash check HOMEDIR [move|replace|move-save OUTSIDEDIR JOURNAL]
//       The checker alone (exit 1 and the reasons when a folder is inconsistent or an outside
//       file is lost).
//   zimvel_crash hold-lock HOMEDIR
//       Takes the program folder's lock, prints "locked" and waits to be killed (for the tests
//       of the lock).

#include "CoreSupport.h"

#include "core/io/FileIo.h"
#include "core/library/FolderIndex.h"
#include "core/library/HomeDir.h"
#include "core/library/OutsidePicture.h"
#include "core/library/ProgramLock.h"
#include "core/movie/SavePicture.h"
#include "core/pictures/PictureFile.h"
#include "core/session/Session.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Picture k of a run: the test mosaic with k written twice, lowest bit first, white for a 1 bit
// and black for a 0: in its top row (16 blocks of 8 x 2 pixels), which the checker reads from a
// full-size file, and in a band of 16 blocks of 40 x 60 pixels across the picture, coarse
// enough to survive the scaling into a thumbnail. A listed name that holds another picture, or
// a thumbnail that belongs to another picture than its full-size file, then shows.
constexpr int numberBits = 16;
constexpr int blockWidth = 8;
constexpr int bandBlockWidth = 40;
constexpr int bandTop = 40;
constexpr int bandHeight = 60;

QImage numberedMosaic(int k)
{
    QImage mosaic = testsupport::makeMosaic(k);
    QPainter painter(&mosaic);
    for (int bit = 0; bit < numberBits; ++bit) {
        const QColor colour = (k >> bit) & 1 ? Qt::white : Qt::black;
        painter.fillRect(QRect(bit * blockWidth, 0, blockWidth, 2), colour);
        painter.fillRect(QRect(bit * bandBlockWidth, bandTop, bandBlockWidth, bandHeight), colour);
    }
    return mosaic;
}

int numberOf(const QImage &picture)
{
    int k = 0;
    for (int bit = 0; bit < numberBits; ++bit) {
        if (qGray(picture.pixel(bit * blockWidth + blockWidth / 2, 0)) > 128)
            k |= 1 << bit;
    }
    return k;
}

// The number a thumbnail shows. A thumbnail is the picture stretched to its work box (the
// thumbnail's size and the 2-pixel border on each side) and cut to the box's drawing surface.
int thumbnailNumberOf(const QImage &thumbnail)
{
    const double sx = (thumbnail.width() + 4) / 640.0;
    const double sy = (thumbnail.height() + 4) / 496.0;
    const int y = int((bandTop + bandHeight / 2) * sy);
    int k = 0;
    for (int bit = 0; bit < numberBits; ++bit) {
        const int x = int((bit * bandBlockWidth + bandBlockWidth / 2) * sx);
        if (x < thumbnail.width() && qGray(thumbnail.pixel(x, y)) > 128)
            k |= 1 << bit;
    }
    return k;
}

// The outside file of number k as the move and replace drivers write it: a JPEG for odd
// numbers, a 24-bit BMP for even ones, named "pic<k>.jpg" / "pic<k>.bmp".
QString outsideName(int k)
{
    return QStringLiteral("pic%1.%2")
        .arg(k)
        .arg(k % 2 ? QStringLiteral("jpg") : QStringLiteral("bmp"));
}

QByteArray outsideBytes(int k)
{
    const QImage picture = numberedMosaic(k);
    if (k % 2 == 0)
        return platform::encodeBmp24(picture);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", 95);
    return bytes;
}

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

constexpr qint64 maxPictureBytes = 16 << 20;

// The hash of a file's bytes; empty when it is missing or cannot be read.
QByteArray fileHash(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return {};
    platform::Result<QByteArray> bytes = platform::readFileLimited(path, maxPictureBytes);
    return bytes ? sha256(*bytes) : QByteArray();
}

// --- the journal of outside files ---------------------------------------------------------------

// The driver writes every outside file whole, flushes it to disk, and only then appends its line
// to the journal and flushes that, before it starts the move or replace: every file the checker
// finds in the journal was complete at its old place once. A line: number, file name, SHA-256
// of the bytes, and the picture number it is to replace (0 for a move).
struct JournalEntry
{
    int number = 0;
    QString name;
    QByteArray hash;
    int target = 0;
};

std::vector<JournalEntry> readJournal(const QString &path)
{
    std::vector<JournalEntry> entries;
    platform::Result<QByteArray> bytes = platform::readFileIfPresent(path, 64 << 20);
    if (!bytes)
        return entries;
    // A line cut by the kill has no line end and was never acted on.
    const QList<QByteArray> lines = bytes->split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).split(' ');
        if (fields.size() != 4)
            continue;
        entries.push_back({fields.at(0).toInt(), QString::fromLatin1(fields.at(1)), fields.at(2),
                           fields.at(3).toInt()});
    }
    return entries;
}

bool writeAllDurably(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        left -= n;
    }
    return ::fsync(fd) == 0;
}

bool syncDir(const QString &dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// Writes outside file k into dir, flushed, then its journal line, flushed. False on a failure.
bool writeOutsideFile(const QString &dir, const QString &journal, int k, int target)
{
    const QByteArray bytes = outsideBytes(k);
    // The test's own reading of what it wrote: the picture must carry its number.
    QImage check;
    if (!check.loadFromData(bytes) || numberOf(check) != k ||
        thumbnailNumberOf(check.scaled(156, 120)) != k)
        return false;
    const QString path = QDir(dir).filePath(outsideName(k));
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = writeAllDurably(fd, bytes);
    ::close(fd);
    if (!written || !syncDir(dir))
        return false;
    const QByteArray line = QByteArray::number(k) + ' ' + outsideName(k).toLatin1() + ' ' +
                            sha256(bytes) + ' ' + QByteArray::number(target) + '\n';
    const int j = ::open(QFile::encodeName(journal).constData(),
                         O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (j < 0)
        return false;
    const bool logged = writeAllDurably(j, line);
    ::close(j);
    return logged;
}

// --- the checker -------------------------------------------------------------------------------

enum class Mode
{
    Save,
    Move,
    Replace,
    MoveSave, // saves and moves in turn
};

std::optional<Mode> modeNamed(const std::string &name)
{
    if (name == "save")
        return Mode::Save;
    if (name == "move")
        return Mode::Move;
    if (name == "replace")
        return Mode::Replace;
    if (name == "move-save")
        return Mode::MoveSave;
    return std::nullopt;
}

struct FolderState
{
    bool consistent = true;
    bool trace = false;           // the files or list lines of one uncommitted picture
    bool replaceToFinish = false; // a replace marker the next start finishes
    int count = 0;
    QStringList problems;
};

// A folder is consistent when its count is a whole number from 0 to 125, each list holds a name
// for every picture in use (and at most one line more: the trace of a save that did not
// commit), every listed name is the picture's own, both files of every listed picture are
// present and readable at their sizes, and each thumbnail shows the number of its full-size
// picture (except the one a stopped replace's marker names: the next start draws it afresh).
// Saved pictures carry their place in the folder; for those the last two are also compared by
// number. No temporary file is left that the program's start would not remove.
FolderState checkFolder(const QString &home, int folder, Mode mode)
{
    FolderState state;
    auto problem = [&](const QString &text) {
        state.consistent = false;
        state.problems << QStringLiteral("folder %1: %2").arg(folder).arg(text);
    };
    platform::Result<store::FolderIndex> index = store::readFolderIndexChecked(home, folder);
    if (!index) {
        problem(index.error());
        return state;
    }
    state.count = index->count();
    // A replace stopped between its two renames names its picture in the folder's marker; the
    // next start draws that thumbnail afresh.
    const QString marker = housekeeping::replaceMarkerPath(home, folder);
    int marked = 0;
    if (platform::Result<QByteArray> named = platform::readFileIfPresent(marker, 64); named)
        marked = named->trimmed().toInt();
    state.replaceToFinish = marked != 0;
    for (int k = 1; k <= state.count; ++k) {
        const QString stem = store::twoDigitName(k);
        if (index->thumbName(k) != stem + QStringLiteral(".bmp") ||
            index->fullName(k) != stem + QStringLiteral(".jpg")) {
            problem(QStringLiteral("entry %1 names %2 and %3")
                        .arg(k)
                        .arg(index->thumbName(k), index->fullName(k)));
            continue;
        }
        const platform::Result<QImage> thumb =
            platform::loadPicture(store::pictureFilePath(home, folder, index->thumbName(k)));
        const platform::Result<QImage> full =
            platform::loadPicture(store::pictureFilePath(home, folder, index->fullName(k)));
        // A moved-in picture's thumbnail keeps 156 x 120 of its work box, the others 160 x 120.
        const bool thumbSized =
            thumb && (thumb->size() == QSize(160, 120) || thumb->size() == QSize(156, 120));
        if (!thumbSized)
            problem(thumb ? QStringLiteral("thumbnail %1 is %2 x %3")
                                .arg(k)
                                .arg(thumb->width())
                                .arg(thumb->height())
                          : thumb.error());
        if (!full || full->size() != QSize(640, 496)) {
            problem(full ? QStringLiteral("picture %1 is %2 x %3")
                               .arg(k)
                               .arg(full->width())
                               .arg(full->height())
                         : full.error());
            continue;
        }
        if (mode == Mode::Save && k + 2 > state.count && numberOf(*full) != k)
            problem(
                QStringLiteral("%1 holds picture %2").arg(index->fullName(k)).arg(numberOf(*full)));
        if (thumbSized && thumbnailNumberOf(*thumb) != numberOf(*full) && k != marked)
            problem(QStringLiteral("thumbnail %1 shows picture %2, but %3 holds picture %4")
                        .arg(index->thumbName(k))
                        .arg(thumbnailNumberOf(*thumb))
                        .arg(index->fullName(k))
                        .arg(numberOf(*full)));
    }
    const QStringList lists[] = {
        platform::readItems(store::indexFilePath(home, folder, store::IndexFile::ThumbList)),
        platform::readItems(store::indexFilePath(home, folder, store::IndexFile::FullList))};
    for (const QStringList &list : lists)
        state.trace = state.trace || list.size() > state.count;
    const QString next = store::twoDigitName(state.count + 1);
    for (const char *ext : {".bmp", ".jpg"})
        state.trace =
            state.trace ||
            QFileInfo::exists(store::pictureFilePath(home, folder, next + QLatin1String(ext)));
    const QStringList hidden =
        QDir(store::folderDir(home, folder))
            .entryList({QStringLiteral(".zimvel*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : hidden) {
        // The markers of a stopped replace and a stopped move: the next start finishes them.
        if (!platform::isProgramTempFile(name) && name != QFileInfo(marker).fileName() &&
            name != QFileInfo(housekeeping::moveMarkerPath(home, folder)).fileName())
            problem(QStringLiteral("%1 is a temporary file the program never removes").arg(name));
    }
    return state;
}

struct HomeState
{
    bool consistent = true;
    bool trace = false;
    bool replaceToFinish = false;
    int pictures = 0;
    QStringList problems;
    // Where the outside file of the last journal line is: at its old place, in the folder, or
    // both (a copy from another file system put in place before the source was removed).
    bool lastOutside = false;
    bool lastInFolder = false;
};

// The pictures the move-save driver saves are numbered from here; outside files count from 1.
constexpr int firstSaved = 40000;

// The outside files of a move: every file in the journal is whole at its old place or is one
// of the folder's NN.jpg files (listed or the unlisted trace) or in the program folder's
// rescued folder, byte for byte; every listed picture of the folder is one of them (or, with
// saves in between, a saved picture), and none is listed twice.
void checkMovedFiles(const QString &home, const QString &outsideDir,
                     const std::vector<JournalEntry> &journal, HomeState &state,
                     bool withSaves = false)
{
    auto problem = [&](const QString &text) {
        state.consistent = false;
        state.problems << text;
    };
    const int folder = 1;
    const QDir dir(store::folderDir(home, folder));
    std::map<QByteArray, QString> inFolder; // hash -> name
    for (const QString &name : dir.entryList({QStringLiteral("*.jpg")}, QDir::Files)) {
        const QByteArray hash = fileHash(dir.filePath(name));
        if (!hash.isEmpty())
            inFolder[hash] = name;
    }
    const QDir rescued(housekeeping::rescueDir(home));
    for (const QString &name : rescued.entryList({QStringLiteral("*.jpg")}, QDir::Files)) {
        const QByteArray hash = fileHash(rescued.filePath(name));
        if (!hash.isEmpty())
            inFolder[hash] = rescued.filePath(name);
    }
    std::set<QByteArray> journalled;
    for (const JournalEntry &e : journal) {
        journalled.insert(e.hash);
        const bool outside = fileHash(QDir(outsideDir).filePath(e.name)) == e.hash;
        const bool moved = inFolder.count(e.hash) != 0;
        if (!outside && !moved)
            problem(QStringLiteral("LOST: outside file %1 is neither at its old place nor in "
                                   "folder %2 nor rescued")
                        .arg(e.name)
                        .arg(folder));
        if (&e == &journal.back()) {
            state.lastOutside = outside;
            state.lastInFolder = moved;
        }
    }
    const store::FolderIndex index = store::readFolderIndex(home, folder);
    std::set<QByteArray> listed;
    for (int k = 1; k <= index.count(); ++k) {
        const QString name = index.fullName(k);
        const QByteArray hash = fileHash(dir.filePath(name));
        if (withSaves && journalled.count(hash) == 0) {
            const platform::Result<QImage> saved = platform::loadPicture(dir.filePath(name));
            if (saved && numberOf(*saved) >= firstSaved)
                continue;
        }
        if (journalled.count(hash) == 0)
            problem(
                QStringLiteral("folder %1: %2 is none of the outside files").arg(folder).arg(name));
        else if (!listed.insert(hash).second)
            problem(QStringLiteral("folder %1: %2 is listed twice").arg(folder).arg(name));
    }
}

// The outside files of a replace. For each stored picture number, walking its journal lines
// from the newest: the files not yet in the folder are whole at their old places, until the
// one the picture's NN.jpg holds byte for byte; older ones were replaced in turn. When none
// matches, NN.jpg must still be the folder's first picture of that number and every file meant
// for it is still outside.
void checkReplacedFiles(const QString &home, const QString &outsideDir,
                        const std::vector<JournalEntry> &journal, HomeState &state)
{
    auto problem = [&](const QString &text) {
        state.consistent = false;
        state.problems << text;
    };
    const int folder = 1;
    std::map<int, std::vector<const JournalEntry *>> byTarget;
    for (const JournalEntry &e : journal)
        byTarget[e.target].push_back(&e);
    for (const auto &[target, entries] : byTarget) {
        const QString full =
            store::pictureFilePath(home, folder, store::twoDigitName(target) + ".jpg");
        const QByteArray stored = fileHash(full);
        bool found = false;
        for (auto it = entries.rbegin(); it != entries.rend() && !found; ++it) {
            const JournalEntry &e = **it;
            const bool outside = fileHash(QDir(outsideDir).filePath(e.name)) == e.hash;
            found = stored == e.hash;
            if (&e == &journal.back()) {
                state.lastOutside = outside;
                state.lastInFolder = found;
            }
            if (!found && !outside)
                problem(QStringLiteral("LOST: outside file %1 is neither at its old place nor "
                                       "%2")
                            .arg(e.name, QDir::toNativeSeparators(full)));
        }
        if (!found) {
            const platform::Result<QImage> picture = platform::loadPicture(full);
            if (!picture || numberOf(*picture) != target)
                problem(QStringLiteral("%1 is neither its first picture nor an outside file")
                            .arg(QDir::toNativeSeparators(full)));
        }
    }
}

HomeState checkHome(const QString &home, Mode mode, const QString &outsideDir = {},
                    const QString &journal = {})
{
    HomeState all;
    for (int folder = 1; folder <= store::FolderCount; ++folder) {
        const FolderState f = checkFolder(home, folder, mode);
        all.consistent = all.consistent && f.consistent;
        all.trace = all.trace || f.trace;
        all.replaceToFinish = all.replaceToFinish || f.replaceToFinish;
        all.pictures += f.count;
        all.problems << f.problems;
    }
    if (mode == Mode::Move || mode == Mode::MoveSave)
        checkMovedFiles(home, outsideDir, readJournal(journal), all, mode == Mode::MoveSave);
    else if (mode == Mode::Replace)
        checkReplacedFiles(home, outsideDir, readJournal(journal), all);
    return all;
}

// --- the driver --------------------------------------------------------------------------------

// Starts as the program does (the lock, taken over from a killed driver; then the leftovers of
// the killed driver removed, the program folder checked), makes the session the operations
// work on, with the folder selected, and runs the loop. No window is built: the drivers call
// the operations the buttons call.
using DriverLoop =
    std::function<int(Session &, platform::FakeClipboard &, platform::ScriptedDialogs &)>;

enum class StoppedMoves
{
    AtStart,      // settled at start, as the program does
    ByTheNextOne, // left to the next operation on the folder
};

int drive(const QString &home, int folder, const DriverLoop &loop,
          StoppedMoves stoppedMoves = StoppedMoves::AtStart)
{
    int argc = 1;
    char name[] = "zimvel_crash";
    char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    platform::Result<store::ProgramLock> lock = store::ProgramLock::acquire(home);
    if (!lock) {
        std::fprintf(stderr, "zimvel_crash: %s\n", qPrintable(lock.error()));
        return 2;
    }
    platform::Status cleaned = store::removeLeftoverTempFiles(home);
    if (cleaned)
        cleaned = housekeeping::finishStoppedReplaces(home);
    if (cleaned && stoppedMoves == StoppedMoves::AtStart) {
        platform::Result<QString> settled = housekeeping::finishStoppedMoves(home);
        if (!settled)
            cleaned = settled.failure();
        else if (!settled->isEmpty())
            std::fprintf(stderr, "zimvel_crash: at start: %s\n", qPrintable(*settled));
    }
    if (!cleaned) {
        std::fprintf(stderr, "zimvel_crash: %s\n", qPrintable(cleaned.error()));
        return 2;
    }
    if (platform::Status ready = store::firstRunCheck(home); !ready) {
        std::fprintf(stderr, "zimvel_crash: %s\n", qPrintable(ready.error()));
        return 2;
    }
    platform::FakeClipboard clipboard;
    platform::ScriptedDialogs dialogs;
    Session session(home, clipboard, dialogs);
    // A refusal reaches the scripted dialogs, as the main window shows it.
    QObject::connect(&session, &Session::messageShown,
                     [&dialogs](const QString &text) { dialogs.message(text); });
    session.selectFolder(folder);
    return loop(session, clipboard, dialogs);
}

void sayReady()
{
    std::printf("ready\n");
    std::fflush(stdout);
}

// One save of picture k, as the "save" button does. False (with the reason printed) when it
// is refused.
bool savePicture(Session &session, platform::FakeClipboard &clipboard,
                 platform::ScriptedDialogs &dialogs, int k)
{
    clipboard.setImage(numberedMosaic(k));
    movie::saveReceivedPicture(session);
    if (dialogs.messages.isEmpty())
        return true;
    std::fprintf(stderr, "zimvel_crash: save %d refused: %s\n", k,
                 qPrintable(dialogs.messages.join('\n')));
    return false;
}

int driveSaves(const QString &home, int folder)
{
    return drive(home, folder,
                 [&](Session &session, platform::FakeClipboard &clipboard,
                     platform::ScriptedDialogs &dialogs) {
                     sayReady();
                     for (;;) {
                         const int k = store::readFolderIndex(home, folder).count() + 1;
                         if (k > store::MaxPictures) {
                             std::printf("full\n");
                             return 3;
                         }
                         if (!savePicture(session, clipboard, dialogs, k))
                             return 2;
                     }
                 });
}

// The next number for an outside file: one past the journal's last.
int nextOutsideNumber(const QString &journal, int first)
{
    const std::vector<JournalEntry> entries = readJournal(journal);
    return entries.empty() ? first : std::max(first, entries.back().number + 1);
}

// Moves numbered outside files from outsideDir into folder 1, one after another, as "move to
// the selected folder in this program" does, until the folder is full (exit 3).
int driveMoves(const QString &home, const QString &outsideDir, const QString &journal)
{
    const int folder = 1;
    return drive(
        home, folder,
        [&](Session &session, platform::FakeClipboard &, platform::ScriptedDialogs &) {
            int k = nextOutsideNumber(journal, 1);
            sayReady();
            for (;; ++k) {
                if (store::readFolderIndex(home, folder).count() >= store::MaxPictures) {
                    std::printf("full\n");
                    return 3;
                }
                if (!writeOutsideFile(outsideDir, journal, k, 0)) {
                    std::fprintf(stderr, "zimvel_crash: cannot write outside file %d\n", k);
                    return 2;
                }
                housekeeping::recordOutsideFile(session.state(), outsideDir, outsideName(k));
                const platform::Result<QString> moved = housekeeping::moveIntoFolder(session);
                if (!moved && moved.error() == store::folderFullMessage(folder)) {
                    std::printf("full\n"); // the last was one a stopped move left
                    return 3;
                }
                if (!moved) {
                    std::fprintf(stderr, "zimvel_crash: move of %s refused: %s\n",
                                 qPrintable(outsideName(k)), qPrintable(moved.error()));
                    return 2;
                }
            }
        });
}

// A save, then a move, then a save... into folder 1 until it is full (exit 3). Saved pictures
// are numbered firstSaved + their place; outside files as for driveMoves.
int driveMovesAndSaves(const QString &home, const QString &outsideDir, const QString &journal)
{
    const int folder = 1;
    const StoppedMoves stoppedMoves = QRandomGenerator::global()->bounded(2) == 0
                                          ? StoppedMoves::AtStart
                                          : StoppedMoves::ByTheNextOne;
    return drive(
        home, folder,
        [&](Session &session, platform::FakeClipboard &clipboard,
            platform::ScriptedDialogs &dialogs) {
            int k = nextOutsideNumber(journal, 1);
            sayReady();
            for (;; ++k) {
                // A stopped move's file the save stores first can fill the folder.
                if (store::readFolderIndex(home, folder).count() >= store::MaxPictures - 2) {
                    std::printf("full\n");
                    return 3;
                }
                const int saved = firstSaved + store::readFolderIndex(home, folder).count() + 1;
                if (!savePicture(session, clipboard, dialogs, saved))
                    return 2;
                if (!writeOutsideFile(outsideDir, journal, k, 0)) {
                    std::fprintf(stderr, "zimvel_crash: cannot write outside file %d\n", k);
                    return 2;
                }
                housekeeping::recordOutsideFile(session.state(), outsideDir, outsideName(k));
                const platform::Result<QString> moved = housekeeping::moveIntoFolder(session);
                if (!moved) {
                    std::fprintf(stderr, "zimvel_crash: move of %s refused: %s\n",
                                 qPrintable(outsideName(k)), qPrintable(moved.error()));
                    return 2;
                }
            }
        },
        stoppedMoves);
}

// Fills folder 1 with its first pictures (picture k is number k), then replaces a random
// stored picture with a new numbered outside file, again and again, as "continue" does.
constexpr int replaceFolderSize = 5;
constexpr int firstReplacing = 1000;

int driveReplaces(const QString &home, const QString &outsideDir, const QString &journal)
{
    const int folder = 1;
    return drive(
        home, folder,
        [&](Session &session, platform::FakeClipboard &clipboard,
            platform::ScriptedDialogs &dialogs) {
            for (int count = store::readFolderIndex(home, folder).count();
                 count < replaceFolderSize; ++count) {
                if (!savePicture(session, clipboard, dialogs, count + 1))
                    return 2;
            }
            int k = nextOutsideNumber(journal, firstReplacing);
            sayReady();
            for (;; ++k) {
                const int count = store::readFolderIndex(home, folder).count();
                const int target = 1 + int(QRandomGenerator::global()->bounded(count));
                if (!writeOutsideFile(outsideDir, journal, k, target)) {
                    std::fprintf(stderr, "zimvel_crash: cannot write outside file %d\n", k);
                    return 2;
                }
                housekeeping::recordOutsideFile(session.state(), outsideDir, outsideName(k));
                dialogs.questions.clear();
                dialogs.textAnswers = {store::twoDigitName(target)};
                const platform::Result<QString> replaced = housekeeping::replacePicture(session);
                if (!replaced) {
                    std::fprintf(stderr, "zimvel_crash: replace of %d by %s refused: %s\n", target,
                                 qPrintable(outsideName(k)), qPrintable(replaced.error()));
                    return 2;
                }
            }
        });
}

int holdLock(const QString &home)
{
    platform::Result<store::ProgramLock> lock = store::ProgramLock::acquire(home);
    if (!lock) {
        std::printf("refused: %s\n", qPrintable(lock.error()));
        return 1;
    }
    std::printf("locked\n");
    std::fflush(stdout);
    for (;;)
        ::pause();
}

// --- the harness -------------------------------------------------------------------------------

struct Driver
{
    pid_t pid = -1;
    int output = -1; // the driver's stdout
};

Driver startDriver(const std::vector<std::string> &args)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        std::vector<char *> argv;
        static char self[] = "zimvel_crash";
        argv.push_back(self);
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::execv("/proc/self/exe", argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    return {pid, pipeFds[0]};
}

// Reads the driver's output until a whole line has come or it ends; empty on timeout or end.
std::string readLine(int fd, int timeoutMs)
{
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 deadline - std::chrono::steady_clock::now())
                                 .count());
        if (::poll(&p, 1, std::max(left, 1)) <= 0)
            continue;
        char c;
        const ssize_t n = ::read(fd, &c, 1);
        if (n <= 0)
            return {};
        if (c == '\n')
            return line;
        line += c;
    }
    return {};
}

struct Options
{
    Mode mode = Mode::Save;
    std::string modeName = "save";
    int kills = 50;
    QString work;
    QString outside; // where the outside directories of move and replace go; default the work dir
    int maxDelayUs = 300000;
    quint32 seed = 0;
};

bool sameFileSystem(const QString &a, const QString &b)
{
    struct stat sa, sb;
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

int runHarness(const Options &o)
{
    QDir().mkpath(o.work);
    const QString outsideRoot = o.outside.isEmpty() ? o.work : o.outside;
    QDir().mkpath(outsideRoot);
    QRandomGenerator random(o.seed != 0 ? o.seed : QRandomGenerator::system()->generate());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = QDir(o.work).filePath(QStringLiteral("xdg-runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    }
    int homeNumber = 0;
    QString home, outsideDir, journal;
    auto freshHome = [&] {
        for (const QString &dir : {home, outsideDir}) {
            if (!dir.isEmpty())
                QDir(dir).removeRecursively();
        }
        if (!journal.isEmpty())
            QFile::remove(journal);
        ++homeNumber;
        home = QDir(o.work).filePath(QStringLiteral("home%1").arg(homeNumber));
        outsideDir = QDir(outsideRoot).filePath(QStringLiteral("outside%1").arg(homeNumber));
        journal = QDir(o.work).filePath(QStringLiteral("journal%1").arg(homeNumber));
        for (const QString &dir : {home, outsideDir}) {
            QDir(dir).removeRecursively();
            QDir().mkpath(dir);
        }
        QFile::remove(journal);
    };
    freshHome();
    int killed = 0, rounds = 0, inconsistent = 0, refused = 0, traces = 0, stored = 0,
        lastPictures = 0;
    int lastOutside = 0, lastInFolder = 0, lastBoth = 0, toFinish = 0;
    const auto started = std::chrono::steady_clock::now();
    while (killed < o.kills) {
        ++rounds;
        std::vector<std::string> args = {o.modeName, home.toStdString()};
        if (o.mode != Mode::Save)
            args.insert(args.end(), {outsideDir.toStdString(), journal.toStdString()});
        const Driver driver = startDriver(args);
        if (driver.pid < 0) {
            std::fprintf(stderr, "zimvel_crash: cannot start the driver\n");
            return 2;
        }
        const std::string first = readLine(driver.output, 60000);
        bool killedThisRound = false;
        if (first == "ready") {
            const int delay = int(random.bounded(quint32(o.maxDelayUs) + 1));
            std::this_thread::sleep_for(std::chrono::microseconds(delay));
            killedThisRound = ::kill(driver.pid, SIGKILL) == 0;
        }
        int status = 0;
        ::waitpid(driver.pid, &status, 0);
        ::close(driver.output);
        const bool byKill = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        const bool full = WIFEXITED(status) && WEXITSTATUS(status) == 3;
        if (killedThisRound && byKill) {
            ++killed;
        } else if (!full && !byKill) {
            // The driver gave up before the kill (its reason is on stderr): an operation was
            // refused on what an earlier kill left. Counted; the check below still runs.
            ++refused;
            std::fprintf(stderr, "round %d: the driver ended with status %d before the kill\n",
                         rounds, WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status));
        }
        const HomeState state = checkHome(home, o.mode, outsideDir, journal);
        if (!state.consistent) {
            ++inconsistent;
            std::fprintf(stderr, "round %d: %s\n", rounds,
                         qPrintable(state.problems.join(QStringLiteral("\n  "))));
        }
        if (!state.consistent || (!byKill && !full)) {
            if (refused + inconsistent > 20) {
                std::fprintf(stderr, "zimvel_crash: too many failures, stopped\n");
                break;
            }
            freshHome(); // keep going on a clean one; the failure is counted
            lastPictures = 0;
            continue;
        }
        traces += state.trace ? 1 : 0;
        toFinish += state.replaceToFinish ? 1 : 0;
        if (killedThisRound && byKill) {
            lastOutside += state.lastOutside && !state.lastInFolder ? 1 : 0;
            lastInFolder += state.lastInFolder && !state.lastOutside ? 1 : 0;
            lastBoth += state.lastInFolder && state.lastOutside ? 1 : 0;
        }
        stored += std::max(0, state.pictures - lastPictures);
        lastPictures = state.pictures;
        if (full) {
            freshHome();
            lastPictures = 0;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("zimvel_crash: mode %s, %d kills in %d rounds (0 to %d us after the driver was "
                "ready), %.0f s, %d pictures stored, %d kills left the trace of an uncommitted "
                "picture, %d inconsistent folders, %d operations refused after a kill\n",
                o.modeName.c_str(), killed, rounds, o.maxDelayUs, seconds, stored, traces,
                inconsistent, refused);
    if (o.mode == Mode::Replace)
        std::printf("zimvel_crash: %d kills left a replace marker for the next start\n", toFinish);
    if (o.mode != Mode::Save)
        std::printf("zimvel_crash: the file in flight at the kill was at its old place %d "
                    "times, in the folder %d times, in both places %d times (outside "
                    "directory on %s file system)\n",
                    lastOutside, lastInFolder, lastBoth,
                    sameFileSystem(outsideRoot, o.work) ? "the same" : "another");
    return inconsistent == 0 && refused == 0 ? 0 : 1;
}

int usage()
{
    std::fprintf(stderr, "usage: zimvel_crash run [--mode save|move|replace|move-save] "
                         "[--kills N] [--work DIR] [--outside DIR] [--max-delay-us U] [--seed S]\n"
                         "       zimvel_crash save HOMEDIR [FOLDER]\n"
                         "       zimvel_crash move|replace|move-save HOMEDIR OUTSIDEDIR JOURNAL\n"
                         "       zimvel_crash check HOMEDIR [move|replace|move-save OUTSIDEDIR "
                         "JOURNAL]\n"
                         "       zimvel_crash hold-lock HOMEDIR\n");
    return 64;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    auto arg = [&](int i) { return QString::fromLocal8Bit(argv[i]); };
    if (command == "save" && argc >= 3)
        return driveSaves(arg(2), argc >= 4 ? std::atoi(argv[3]) : 1);
    if (command == "move" && argc == 5)
        return driveMoves(arg(2), arg(3), arg(4));
    if (command == "replace" && argc == 5)
        return driveReplaces(arg(2), arg(3), arg(4));
    if (command == "move-save" && argc == 5)
        return driveMovesAndSaves(arg(2), arg(3), arg(4));
    if (command == "hold-lock" && argc == 3)
        return holdLock(arg(2));
    if (command == "check" && (argc == 3 || argc == 6)) {
        const std::optional<Mode> mode = argc == 6 ? modeNamed(argv[3]) : Mode::Save;
        if (!mode)
            return usage();
        const HomeState state =
            argc == 6 ? checkHome(arg(2), *mode, arg(4), arg(5)) : checkHome(arg(2), *mode);
        for (const QString &p : state.problems)
            std::printf("%s\n", qPrintable(p));
        std::printf("%d pictures, %s\n", state.pictures,
                    state.consistent ? (state.trace ? "consistent, with a trace" : "consistent")
                                     : "INCONSISTENT");
        return state.consistent ? 0 : 1;
    }
    if (command == "run") {
        Options o;
        o.work = QDir::temp().filePath(QStringLiteral("zimvel-crash"));
        for (int i = 2; i + 1 < argc; i += 2) {
            const std::string key = argv[i];
            const char *value = argv[i + 1];
            if (key == "--mode") {
                const std::optional<Mode> mode = modeNamed(value);
                if (!mode)
                    return usage();
                o.mode = *mode;
                o.modeName = value;
            } else if (key == "--kills") {
                o.kills = std::atoi(value);
            } else if (key == "--work") {
                o.work = QString::fromLocal8Bit(value);
            } else if (key == "--outside") {
                o.outside = QString::fromLocal8Bit(value);
            } else if (key == "--max-delay-us") {
                o.maxDelayUs = std::atoi(value);
            } else if (key == "--seed") {
                o.seed = quint32(std::strtoul(value, nullptr, 10));
            } else {
                return usage();
            }
        }
        if ((argc - 2) % 2 != 0 || o.kills < 1 || o.maxDelayUs < 0)
            return usage();
        return runHarness(o);
    }
    return usage();
}
