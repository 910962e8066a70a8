#pragma once

#include "core/io/FileIo.h"
#include "core/io/Result.h"

#include <QString>

#include <optional>

namespace platform {

// True when path is a regular file itself: not a link, a directory, a device or a socket.
bool isOrdinaryFile(const QString &path);

// The largest file moved: as large as the largest picture file read (an uncompressed 32-bit
// BMP of 8192 x 8192 pixels and its headers).
constexpr qint64 MaxMovedFileBytes = qint64(8192) * 8192 * 4 + 1024 * 1024;

// Who a file is: what lstat and fstat tell of it that changes when another file takes its name
// or its content is written.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 mtimeSeconds = 0;
    qint64 mtimeNanoseconds = 0;
    unsigned permissions = 0;

    bool operator==(const FileIdentity &) const = default;
};

// An outside file on its way into a directory, moved as `mv` moves: within one file system a
// rename, so the file is at its old place or at the new one and never copied; across file
// systems (a USB stick, another partition) it is first copied to a temporary name in the
// target directory and flushed to the disk, then renamed into place, and only then is the
// source removed. The file keeps its own bytes either way.
//
// The file is opened once, without following a link and without waiting on a FIFO, and read
// whole (at most maxBytes): the caller checks those bytes, and the commit moves the file only if
// the name still leads to that same file (same device, inode, size and modification time), so
// that a file swapped in under the name after the check is never moved in its place. A copy
// across file systems is written from the bytes read.
class IncomingFile
{
public:
    // Reads from, an ordinary file whose directory lets it be removed. Nothing is written
    // anywhere yet. Refused (kind Refused) when from is not an ordinary file or changed while it
    // was read; TooLarge over maxBytes.
    static Result<IncomingFile> prepare(const QString &from, const QString &targetDir,
                                        qint64 maxBytes = MaxMovedFileBytes);

    IncomingFile(IncomingFile &&other) noexcept = default;
    IncomingFile &operator=(IncomingFile &&) = delete;
    IncomingFile(const IncomingFile &) = delete;
    ~IncomingFile() = default; // a copy that was never committed is removed with it

    // The file's bytes as read by prepare: what the caller checks.
    const QByteArray &bytes() const { return m_bytes; }
    const FileIdentity &identity() const { return m_identity; }
    // True when path (not followed when it is a link) is the file read.
    bool isSameFileAs(const QString &path) const;
    // True when path (followed) is the file read under another name: a hard link of it.
    bool isLinkedAs(const QString &path) const;

    // Puts the file at to (a path in targetDir): renamed, or across file systems the copy
    // written, flushed and renamed into place before the source is removed. A refused commit leaves
    // the source where it was and to as it was; a source that is no longer the file read is refused
    // (kind Refused, "FROM changed after it was checked: nothing was moved"). On success the value
    // is empty, or a note when the file is in place but the source could not be removed afterwards
    // (the operator then has two copies).
    Result<QString> commit(const QString &to, Overwrite mode);

private:
    IncomingFile(QString from, QString targetDir);
    Status copyAcross();
    Failure changed() const;

    QString m_from;
    QString m_targetDir;
    QByteArray m_bytes;
    FileIdentity m_identity;
    bool m_across = false;          // targetDir lies on another file system
    std::optional<TempFile> m_copy; // the copy in targetDir; none within one file system
};

// Moves an ordinary file to a new name that must not exist yet (prepare, then commit with
// Overwrite::Never). A note about a source left behind comes back as the value.
Result<QString> moveFileNoReplace(const QString &from, const QString &to,
                                  qint64 maxBytes = MaxMovedFileBytes);

} // namespace platform
