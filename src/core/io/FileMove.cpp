#include "core/io/FileMove.h"

#include "core/io/FileIo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <new>

#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool isOrdinaryFile(const QString &path)
{
    struct stat st;
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 &&
           S_ISREG(st.st_mode);
}

namespace {

FileIdentity identityOf(const struct stat &st)
{
    return {quint64(st.st_dev),        quint64(st.st_ino),         qint64(st.st_size),
            qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec), unsigned(st.st_mode & 07777)};
}

Failure notOrdinary(const QString &from)
{
    return fail(FailureKind::Refused,
                QStringLiteral("%1 is not an ordinary file").arg(shownPath(from)));
}

} // namespace

IncomingFile::IncomingFile(QString from, QString targetDir)
    : m_from(std::move(from)), m_targetDir(std::move(targetDir))
{
}

Failure IncomingFile::changed() const
{
    return fail(FailureKind::Refused,
                QStringLiteral("%1 changed after it was checked: nothing was moved")
                    .arg(shownPath(m_from)));
}

Result<IncomingFile> IncomingFile::prepare(const QString &from, const QString &targetDir,
                                           qint64 maxBytes)
{
    if (!isOrdinaryFile(from))
        return notOrdinary(from);
    const QString sourceDir = QFileInfo(from).absolutePath();
    // The source is removed from its directory in the end: check first that it can be.
    if (::access(QFile::encodeName(sourceDir).constData(), W_OK) != 0) {
        const int error = errno;
        return fail(failureKindOf(error),
                    QStringLiteral("cannot move %1: %2").arg(shownPath(from), systemReason(error)));
    }
    struct stat target;
    if (::stat(QFile::encodeName(targetDir).constData(), &target) != 0) {
        const int error = errno;
        return fail(failureKindOf(error),
                    QStringLiteral("cannot move %1 to %2: %3")
                        .arg(shownPath(from), shownPath(targetDir), systemReason(error)));
    }
    // Opened once: a link is not followed, a FIFO put in its place is not waited on.
    const int fd = ::open(QFile::encodeName(from).constData(),
                          O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP)
            return notOrdinary(from);
        return fail(failureKindOf(error),
                    QStringLiteral("cannot read %1: %2").arg(shownPath(from), systemReason(error)));
    }
    const FdCloser closer(fd);
    struct stat before, after;
    if (::fstat(fd, &before) != 0) {
        const int error = errno;
        return fail(FailureKind::Io,
                    QStringLiteral("cannot read %1: %2").arg(shownPath(from), systemReason(error)));
    }
    if (!S_ISREG(before.st_mode))
        return notOrdinary(from);
    if (before.st_size > maxBytes)
        return fail(FailureKind::TooLarge,
                    QStringLiteral("cannot read %1: it is %2 bytes, too large to read (at most %3)")
                        .arg(shownPath(from))
                        .arg(qint64(before.st_size))
                        .arg(maxBytes));
    IncomingFile incoming(from, targetDir);
    try {
        incoming.m_bytes = QByteArray(qsizetype(before.st_size), Qt::Uninitialized);
    } catch (const std::bad_alloc &) {
        return fail(FailureKind::Failed,
                    QStringLiteral("cannot read %1: not enough memory").arg(shownPath(from)));
    }
    qsizetype got = 0;
    while (got < incoming.m_bytes.size()) {
        const ssize_t n =
            ::read(fd, incoming.m_bytes.data() + got, size_t(incoming.m_bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            return fail(
                FailureKind::Io,
                QStringLiteral("cannot read %1: %2").arg(shownPath(from), systemReason(error)));
        }
        if (n == 0)
            break;
        got += n;
    }
    // A file written to while it was read is not the file checked.
    if (::fstat(fd, &after) != 0 || identityOf(before) != identityOf(after) ||
        got != incoming.m_bytes.size())
        return incoming.changed();
    incoming.m_identity = identityOf(before);
    incoming.m_across = before.st_dev != target.st_dev;
    return incoming;
}

bool IncomingFile::isSameFileAs(const QString &path) const
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           identityOf(st) == m_identity;
}

bool IncomingFile::isLinkedAs(const QString &path) const
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 &&
           quint64(st.st_dev) == m_identity.device && quint64(st.st_ino) == m_identity.inode;
}

Status IncomingFile::copyAcross()
{
    // The copy's final name is chosen at the commit; until then it is the move's temporary
    // file in targetDir (".zimvel-tmp-move-..."), which the next start removes after a kill.
    // It is written from the bytes read, so it is the file checked.
    Result<TempFile> copy = TempFile::copyOfBytes(m_from, m_bytes, m_identity.permissions,
                                                  m_targetDir + QStringLiteral("/move"));
    if (!copy)
        return copy.failure();
    m_copy.emplace(std::move(copy).value());
    return {};
}

Result<QString> IncomingFile::commit(const QString &to, Overwrite mode)
{
    // The name must still lead to the file read, right before it is moved.
    if (!isSameFileAs(m_from))
        return changed();
    if (m_across && !m_copy) {
        if (Status copied = copyAcross(); !copied)
            return copied.failure();
    }
    if (!m_copy) {
        Result<Renamed> renamed = renameFile(m_from, to, mode);
        if (!renamed)
            return renamed.failure();
        if (*renamed == Renamed::Done) {
            if (isSameFileAs(to))
                return QString();
            // Another file took the name between the check and the rename: it goes back where
            // it came from when it can, and the move is refused.
            if (mode == Overwrite::Never && renameFile(to, m_from, Overwrite::Never))
                return changed();
            return fail(FailureKind::Refused,
                        QStringLiteral("%1 changed while it was moved: %2 is not the file "
                                       "checked")
                            .arg(shownPath(m_from), shownPath(to)));
        }
        // One device number, two mounts (a bind mount): copy after all.
        if (Status copied = copyAcross(); !copied)
            return copied.failure();
    }
    return m_copy->completeMove(to, mode);
}

Result<QString> moveFileNoReplace(const QString &from, const QString &to, qint64 maxBytes)
{
    Result<IncomingFile> incoming =
        IncomingFile::prepare(from, QFileInfo(to).absolutePath(), maxBytes);
    if (!incoming)
        return incoming.failure();
    return incoming->commit(to, Overwrite::Never);
}

} // namespace platform
