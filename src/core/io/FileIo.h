#pragma once

#include "core/io/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

// The one read path and the write primitives every file of the program goes through.
//
// Reads: every file is read with a size limit that is checked before anything is read; a file
// that is not a regular file (a directory, a FIFO, a device) is refused without waiting on it.
//
// Writes: a file is replaced by writing a temporary file beside it, created exclusively under an
// unpredictable name and never through a symbolic link, then renamed over the target. Whether
// and when it is flushed to disk is the caller's choice: a commit of several files (a picture
// and its index entries) flushes them together and renames them in the order that makes the
// last rename the commit point.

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

// A temporary file beside a target, open for writing. Its name starts with the program's own
// prefix (see isProgramTempFile), carries the target's name and random letters, and it is created
// exclusively (O_EXCL, O_NOFOLLOW): a file or link planted beside the target is never opened.
// Until commit() the target is untouched; a TempFile dropped without commit() removes its file.
class TempFile
{
public:
    static Result<TempFile> create(const QString &target);

    TempFile(TempFile &&other) noexcept;
    TempFile &operator=(TempFile &&other) noexcept;
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    ~TempFile();

    const QString &path() const { return m_path; }
    const QString &target() const { return m_target; }

    // Writes all of data; a failure carries the system's reason ("No space left on device").
    Status write(const QByteArray &data);
    // Closes the file and renames it over the target (atomic: a reader sees the old file or the
    // new one). Flushes nothing: see flushToDisk.
    Status commit();

private:
    TempFile(QString target, QString path, int fd);
    void discard();

    QString m_target;
    QString m_path;
    int m_fd = -1;
};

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

// rename(2), then a flush of the target's directory (and of the source's, when it is another):
// once it returns, the file is under its new name on disk. The source must be on the same file
// system.
Status renameDurably(const QString &from, const QString &to);

// Test seam: a full disk at a chosen moment. Every write step of the file layer (creating a
// temporary file, each write to it, each flush, each rename) is counted; failWriteStepAt(k)
// makes the k-th step from now fail with ENOSPC, as a full disk does, and failWriteStepAt(0)
// turns it off. writeSteps() tells how many steps were taken since the last failWriteStepAt.
namespace faults {
void failWriteStepAt(int k);
int writeSteps();
} // namespace faults

} // namespace platform
