#pragma once

#include "core/io/Result.h"

#include <QByteArray>
#include <QString>

namespace platform {

// Whether a move may take the place of a file that already has the target name.
enum class Overwrite
{
    Never,   // a target that exists is refused; nothing changes
    Replace, // the target is replaced in one step: a reader sees the old file or the new one
};

// True when path is a regular file itself: not a link, a directory, a device or a socket.
bool isOrdinaryFile(const QString &path);

// Writes data to a new file with an unpredictable name in dir, created exclusively (no existing
// file or link is ever opened). Like the program's other picture writes it is not forced to the
// disk. The result is its path. The caller renames it into place or removes it.
// FIXME: share the temporary-file primitive of the data-safety work once it is merged.
Result<QString> writeTemporaryFile(const QString &dir, const QByteArray &data);

// An outside file on its way into a directory, moved as `mv` moves: within one file system a
// rename, so the file is at its old place or at the new one and never copied; across file
// systems (a USB stick, another partition) it is first copied to a temporary name in the
// target directory and flushed to the disk, then renamed into place, and only then is the
// source removed. The file keeps its own bytes either way.
class IncomingFile
{
public:
    // Checks that from is an ordinary file whose directory lets it be removed, and makes the
    // copy when targetDir lies on another file system. Nothing is visible in targetDir yet.
    static Result<IncomingFile> prepare(const QString &from, const QString &targetDir);

    IncomingFile(IncomingFile &&other) noexcept;
    IncomingFile &operator=(IncomingFile &&) = delete;
    IncomingFile(const IncomingFile &) = delete;
    ~IncomingFile(); // removes a copy that was never committed

    // Puts the file at to (a path in targetDir). A refused commit leaves the source where it
    // was and to as it was. On success the value is empty, or a note when the file is in place
    // but the source could not be removed afterwards (the operator then has two copies).
    Result<QString> commit(const QString &to, Overwrite mode);

private:
    IncomingFile(QString from, QString targetDir, QString copy);
    Status copyAcross();

    QString m_from;
    QString m_targetDir;
    QString m_copy; // the temporary copy in targetDir; empty within one file system
    bool m_done = false;
};

// Moves an ordinary file to a new name that must not exist yet (prepare, then commit with
// Overwrite::Never). A note about a source left behind comes back as the value.
Result<QString> moveFileNoReplace(const QString &from, const QString &to);

} // namespace platform
