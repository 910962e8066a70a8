/*
 * Moves a file by renaming it when both paths share a file system, and otherwise by copying it.
 * Only a rename that fails with EXDEV falls back to copyDurably, which streams the source into a
 * TempFile beside the target, flushes it, renames it into place and flushes the target's
 * directory. Only after all of that succeeds does moveFile remove the source, so a failed step
 * leaves the source where it was.
 */
#include "core/io/FileOps.h"

#include "core/io/FileIo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Turns an errno value into the system's message text, decoded from the local encoding.
QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Copies from into a temporary file beside to, flushes it to disk and renames it into place:
// the copy is whole and lasting before the caller removes the source.
Status copyDurably(const QString &from, const QString &to)
{
    const QString shownFrom = QDir::toNativeSeparators(from);
    // O_NONBLOCK keeps the open from waiting when a FIFO stands at from; the fstat below then
    // rejects anything that is not a regular file.
    const int in =
        ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (in < 0)
        return fail(QStringLiteral("cannot read %1: %2").arg(shownFrom, reason(errno)));
    struct stat info;
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(in);
        return fail(QStringLiteral("cannot read %1: it is not a regular file").arg(shownFrom));
    }
    Result<TempFile> temp = TempFile::create(to);
    if (!temp) {
        ::close(in);
        return fail(temp.error());
    }
    // The file is read in 1 MiB chunks, so memory use does not grow with the file's size.
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, chunk.data(), size_t(chunk.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(in);
            return fail(QStringLiteral("cannot read %1: %2").arg(shownFrom, reason(error)));
        }
        if (n == 0)
            break;
        if (Status written = temp->write(QByteArray::fromRawData(chunk.constData(), n)); !written) {
            ::close(in);
            return written;
        }
    }
    ::close(in);
    // The copy's bytes reach the disk before its rename, so after a crash the target name never
    // leads to a partly written file; the directory is flushed afterwards so that the rename
    // itself lasts.
    if (Status flushed = flushToDisk({temp->path()}); !flushed)
        return flushed;
    if (Status renamed = temp->commit(); !renamed)
        return renamed;
    return flushToDisk({directoryOf(to)});
}

} // namespace

Status moveFile(const QString &from, const QString &to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return {};
    // errno is saved here because the QString work below can change it.
    const int renameErrno = errno;
    const QString shownFrom = QDir::toNativeSeparators(from);
    const QString shownTo = QDir::toNativeSeparators(to);
    if (renameErrno != EXDEV)
        return fail(QStringLiteral("cannot move %1 to %2: %3")
                        .arg(shownFrom, shownTo, reason(renameErrno)));
    // Another file system: a lasting copy beside the target first, then drop the source.
    if (Status copied = copyDurably(from, to); !copied)
        return copied;
    QFile source(from);
    if (!source.remove())
        return fail(QStringLiteral("%1 was copied to %2 but cannot be removed: %3")
                        .arg(shownFrom, shownTo, source.errorString()));
    return {};
}

} // namespace platform
