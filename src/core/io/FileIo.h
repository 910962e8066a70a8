#pragma once

#include "core/io/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

// The one file layer: the read path, the temporary file every writer goes through, the flush,
// the rename and the copy. Nothing else in the program opens a file for writing or renames one.
//
// Reads: every file is read with a size limit that is checked before anything is read; a file
// that is not a regular file (a directory, a FIFO, a device) is refused without waiting on it.
//
// Writes: a file is replaced by writing a temporary file beside it, created exclusively under an
// unpredictable name and never through a symbolic link, then renamed over the target. Whether
// and when it is flushed to disk is the caller's choice: a commit of several files (a picture
// and its index entries) flushes them together and renames them in the order that makes the
// last rename the commit point.
//
// Failures carry their kind: Io when the system refused a call (its reason in the message),
// NotFound for a missing file, TooLarge for a file over the read limit, Refused for a target in
// the way of a rename that must not replace it.

// Text files of the program (index files, the first-run marker, counters) are tiny; this bounds
// what a damaged or planted one can make the program read.
constexpr qint64 MaxTextFileBytes = 1024 * 1024;

// Reads the whole of a regular file of at most maxBytes. Fails with a message naming the file
// ("cannot read picture /home/op/zimvel/folder1/01.jpg: it is a directory") when the file is
// missing, is not a regular file, cannot be read, or is larger than maxBytes ("it is 3221225472
// bytes, too large to read (at most 1048576)"). kind, when given, names what the file is in the
// message ("picture", "index file").
Result<QByteArray> readFileLimited(const QString &path, qint64 maxBytes, const QString &kind = {});

// As readFileLimited, but a missing file (nothing at path, or a dangling link) reads as empty.
Result<QByteArray> readFileIfPresent(const QString &path, qint64 maxBytes,
                                     const QString &kind = {});

// A file open for reading, for readers that take a file descriptor (a sound file library): opened
// as readFileLimited opens it (a regular file only, without waiting on a FIFO; its size checked
// against maxBytes before anything is read; the same failures and messages), and closed when it
// goes. What is read from fd() is the reader's own business.
class ReadableFile
{
public:
    static Result<ReadableFile> open(const QString &path, qint64 maxBytes,
                                     const QString &kind = {});
    // As open, but a missing file (nothing at path, or a dangling link) gives a file that is not
    // open.
    static Result<ReadableFile> openIfPresent(const QString &path, qint64 maxBytes,
                                              const QString &kind = {});

    ReadableFile(ReadableFile &&other) noexcept;
    ReadableFile &operator=(ReadableFile &&other) noexcept;
    ReadableFile(const ReadableFile &) = delete;
    ReadableFile &operator=(const ReadableFile &) = delete;
    ~ReadableFile();

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // The size when it was opened.
    qint64 size() const { return m_size; }
    const QString &path() const { return m_path; }
    // How messages name it: its kind and native path ("recording /home/op/night.wav").
    const QString &shownAs() const { return m_shownAs; }

private:
    ReadableFile(QString path, QString shownAs, int fd, qint64 size);
    static Result<ReadableFile> openChecked(const QString &path, qint64 maxBytes,
                                            const QString &kind, bool missingIsEmpty);

    QString m_path;
    QString m_shownAs;
    int m_fd = -1;
    qint64 m_size = 0;
};

// The system's wording of an errno value ("No space left on device"): the reason every message
// of a refused system call gives.
QString systemReason(int error);

// The kind of failure a refused system call makes: a file that is not there is NotFound, the
// rest Io.
FailureKind failureKindOf(int error);

// A path as a message shows it to the operator.
QString shownPath(const QString &path);

// Whether a rename may take the place of a file that already has the target name.
enum class Overwrite
{
    Never,   // a target that exists is refused (kind Refused); nothing changes
    Replace, // the target is replaced in one step: a reader sees the old file or the new one
};

// A temporary file beside a target, open for writing. Its name starts with the program's own
// prefix (see isProgramTempFile), carries the target's name and random letters, and it is created
// exclusively (O_EXCL, O_NOFOLLOW): a file or link planted beside the target is never opened.
// Until it is committed the target is untouched; a TempFile dropped without a commit removes its
// file. Its failures name the file the operator knows: the target ("cannot write
// /home/op/zimvel/file1c: No space left on device"), or for a copy the file it copies.
class TempFile
{
public:
    static Result<TempFile> create(const QString &target);

    // The durable copy: the bytes and permission bits of the regular file from, in a new
    // temporary file beside target, flushed to disk, so that it is whole and lasting before the
    // caller removes the source. Failures read "cannot read FROM: reason" and "cannot copy FROM
    // to DIR: reason" (DIR: target's directory); committing the copy fails with "cannot move
    // FROM to TO: reason".
    static Result<TempFile> copyOf(const QString &from, const QString &target);
    // The same durable copy of bytes already read from the file from (the file checked is the
    // file copied, whatever lies at from meanwhile), with the permission bits given.
    static Result<TempFile> copyOfBytes(const QString &from, const QByteArray &bytes,
                                        unsigned permissions, const QString &target);

    TempFile(TempFile &&other) noexcept;
    TempFile &operator=(TempFile &&other) noexcept;
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    ~TempFile();

    const QString &path() const { return m_path; }
    const QString &target() const { return m_target; }

    // Writes all of data; a failure carries the system's reason ("No space left on device").
    Status write(const QByteArray &data);
    // Gives the file the permission bits of the file at path when there is one there, as a file
    // written over keeps its own. Best effort: the file keeps its own bits otherwise.
    void keepPermissionsOf(const QString &path);
    // Flushes the file's data to disk (fsync).
    Status flush();
    // Closes the file and renames it over the target (atomic: a reader sees the old file or the
    // new one). Flushes nothing: see flush, flushToDisk and commitDurably. With Overwrite::Never
    // a target that exists is refused: "TARGET already exists: nothing was moved".
    Status commit(Overwrite mode = Overwrite::Replace);
    // flush, commit, then a flush of the directory: once it returns the new file survives a
    // power loss.
    Status commitDurably();
    // Ends the move of the file a copyOf copy was made of: the copy is renamed to `to` (in the
    // directory it was made in), the directory flushed so that the new name lasts, and only then
    // is the source removed. A refused rename leaves the source and `to` as they were. On
    // success the value is empty, or a note when the copy is in place but the source could not
    // be removed ("FROM was copied to TO but cannot be removed: reason"): the operator then has
    // two copies.
    Result<QString> completeMove(const QString &to, Overwrite mode);

private:
    TempFile(QString target, QString path, int fd);
    static int open(const QString &target, QString &path);
    // A copy's temporary file beside target, with the permission bits given; nothing written.
    static Result<TempFile> startCopy(const QString &from, unsigned permissions,
                                      const QString &target);
    int writeAll(const char *data, qint64 size);
    int flushData();
    int rename(const QString &to, Overwrite mode);
    Failure failure(int error) const;
    Failure renameFailure(const QString &to, Overwrite mode, int error) const;
    void discard();

    QString m_target;
    QString m_path;
    QString m_source; // the file this is a copy of; empty when it is not a copy
    int m_fd = -1;
};

// Closes a file descriptor on every way out of a scope.
class FdCloser
{
public:
    explicit FdCloser(int fd) : m_fd(fd) {}
    ~FdCloser();
    FdCloser(const FdCloser &) = delete;
    FdCloser &operator=(const FdCloser &) = delete;

private:
    int m_fd;
};

// Writes bytes as a new file at path through a temporary file, flushed, never over a file: false
// when the name is taken (by a file there before or one that appeared meanwhile), and then
// nothing is written.
Result<bool> writeNewFile(const QString &path, const QByteArray &bytes);

// Checks a file the program is about to write at a name the user gave (a command line's
// output), before anything is written: nothing there yet, or a regular file the user may write
// that is none of the inputs. Refused (kind Refused, the message naming target): a link, a
// FIFO, a device, a socket or a folder at target (the write would replace it, or never end), a
// read-only file (no write permission for anyone, or none for this user), and a file that is
// one of inputs by device and inode (a hard link or another name for it included), which the
// write would destroy before it is read. An input that does not exist is no match.
Status checkWriteTarget(const QString &target, const QStringList &inputs = {});

// True for the names of the program's temporary files (".zimvel-tmp-..."). A killed program can
// leave them behind; nothing else is ever named so.
bool isProgramTempFile(const QString &fileName);

// Removes the program's leftover temporary files directly in dir; the user's files stay. With
// targetPrefix, only those written for targets whose names begin with it ("file1" for the
// index files of folder 1). Only safe while this program holds the program folder's lock.
Status removeProgramTempFiles(const QString &dir, const QString &targetPrefix = {});

// Flushes files and directories to disk (fsync), all of them at the same time: the caller's
// next step may rely on every one of them surviving a power loss. A directory is flushed to make
// the renames and new names in it durable.
Status flushToDisk(const QStringList &paths);

// The parent directory of path, for flushing after a rename in it.
QString directoryOf(const QString &path);

// How a rename that did not fail ended.
enum class Renamed
{
    Done,            // from now has the name to
    OtherFileSystem, // the two names lie on different file systems: nothing changed
};

// rename(2) of from to to, one write step of the full-disk seam; with Overwrite::Never it never
// takes the place of an existing file. Flushes nothing. Failures read "TO already exists:
// nothing was moved" (kind Refused) and "cannot move FROM to TO: reason".
Result<Renamed> renameFile(const QString &from, const QString &to, Overwrite mode);

// Test seam: a full disk at a chosen moment. Every write step of the file layer (creating a
// temporary file, each write to it, each flush, each rename) is counted; failWriteStepAt(k)
// makes the k-th step from now fail with ENOSPC, as a full disk does that has room again at
// once, failWriteStepsFrom(k) that step and every later one, as a disk that stays full, and
// failWriteStepAt(0) turns it off. writeSteps() tells how many steps were taken since the last
// failWriteStepAt or failWriteStepsFrom.
namespace faults {
void failWriteStepAt(int k);
void failWriteStepsFrom(int k);
int writeSteps();
} // namespace faults

} // namespace platform
