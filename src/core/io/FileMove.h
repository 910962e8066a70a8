#pragma once

#include "core/io/FileIo.h"
#include "core/io/Result.h"

#include <QString>

#include <optional>

namespace platform {

// True when path is a regular file itself: not a link, a directory, a device or a socket.
bool isOrdinaryFile(const QString &path);

// An outside file on its way into a directory, moved as `mv` moves: within one file system a
// rename, so the file is at its old place or at the new one and never copied; across file
// systems (a USB stick, another partition) it is first copied to a temporary name in the
// target directory and flushed to the disk (TempFile::copyOf), then renamed into place, and
// only then is the source removed. The file keeps its own bytes either way.
class IncomingFile
{
public:
    // Checks that from is an ordinary file whose directory lets it be removed, and makes the
    // copy when targetDir lies on another file system. Nothing is visible in targetDir yet.
    static Result<IncomingFile> prepare(const QString &from, const QString &targetDir);

    IncomingFile(IncomingFile &&other) noexcept = default;
    IncomingFile &operator=(IncomingFile &&) = delete;
    IncomingFile(const IncomingFile &) = delete;
    ~IncomingFile() = default; // a copy that was never committed is removed with it

    // Puts the file at to (a path in targetDir). A refused commit leaves the source where it
    // was and to as it was. On success the value is empty, or a note when the file is in place
    // but the source could not be removed afterwards (the operator then has two copies).
    Result<QString> commit(const QString &to, Overwrite mode);

private:
    IncomingFile(QString from, QString targetDir);
    Status copyAcross();

    QString m_from;
    QString m_targetDir;
    std::optional<TempFile> m_copy; // the copy in targetDir; none within one file system
};

// Moves an ordinary file to a new name that must not exist yet (prepare, then commit with
// Overwrite::Never). A note about a source left behind comes back as the value.
Result<QString> moveFileNoReplace(const QString &from, const QString &to);

} // namespace platform
