#include "core/io/FileMove.h"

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

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Closes a file descriptor on every way out.
struct Fd
{
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// Makes a rename inside dir last through a crash.
bool syncDirectory(const QString &dir)
{
    Fd d{::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    return d.fd >= 0 && ::fsync(d.fd) == 0;
}

// A new, empty file with an unpredictable name in dir, opened for writing. Its path is set
// in path. The name carries the prefix of the program's temporary files, so that what a killed
// program leaves is removed at the next start (and by a reset of the folder).
int createTemporary(const QString &dir, QString &path)
{
    QByteArray pattern = QFile::encodeName(dir) + "/.zimvel-tmp-move-XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0)
        path = QFile::decodeName(pattern);
    return fd;
}

// rename(2) that never replaces an existing target. File systems without the flag (some
// network and FAT file systems) fall back to a hard link, and those without hard links to a
// check before the rename.
int renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return -1;
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return 0;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP)
        return -1;
    // FIXME: a file created between the check and the rename would be replaced; only on file
    // systems that have neither the no-replace rename nor hard links.
    struct stat st;
    if (::lstat(to.constData(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.constData(), to.constData());
}

int renameWith(Overwrite mode, const QByteArray &from, const QByteArray &to)
{
    return mode == Overwrite::Never ? renameNoReplace(from, to)
                                    : ::rename(from.constData(), to.constData());
}

} // namespace

bool isOrdinaryFile(const QString &path)
{
    struct stat st;
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 &&
           S_ISREG(st.st_mode);
}

Result<QString> writeTemporaryFile(const QString &dir, const QByteArray &data)
{
    QString path;
    Fd file{createTemporary(dir, path)};
    if (file.fd < 0)
        return fail(
            QStringLiteral("cannot write a new file in %1: %2").arg(shown(dir), errnoText(errno)));
    if (!writeAll(file.fd, data.constData(), data.size())) {
        const int error = errno;
        ::unlink(QFile::encodeName(path).constData());
        return fail(QStringLiteral("cannot write %1: %2").arg(shown(path), errnoText(error)));
    }
    return path;
}

IncomingFile::IncomingFile(QString from, QString targetDir, QString copy)
    : m_from(std::move(from)), m_targetDir(std::move(targetDir)), m_copy(std::move(copy))
{
}

IncomingFile::IncomingFile(IncomingFile &&other) noexcept
    : m_from(std::move(other.m_from)), m_targetDir(std::move(other.m_targetDir)),
      m_copy(std::move(other.m_copy)), m_done(other.m_done)
{
    other.m_copy.clear();
    other.m_done = true;
}

IncomingFile::~IncomingFile()
{
    if (!m_done && !m_copy.isEmpty())
        ::unlink(QFile::encodeName(m_copy).constData());
}

Result<IncomingFile> IncomingFile::prepare(const QString &from, const QString &targetDir)
{
    if (!isOrdinaryFile(from))
        return fail(QStringLiteral("%1 is not an ordinary file").arg(shown(from)));
    const QString sourceDir = QFileInfo(from).absolutePath();
    // The source is removed from its directory in the end: check first that it can be.
    if (::access(QFile::encodeName(sourceDir).constData(), W_OK) != 0)
        return fail(QStringLiteral("cannot move %1: %2").arg(shown(from), errnoText(errno)));
    struct stat source, target;
    if (::stat(QFile::encodeName(from).constData(), &source) != 0 ||
        ::stat(QFile::encodeName(targetDir).constData(), &target) != 0)
        return fail(QStringLiteral("cannot move %1 to %2: %3")
                        .arg(shown(from), shown(targetDir), errnoText(errno)));
    IncomingFile incoming(from, targetDir, QString());
    if (source.st_dev != target.st_dev) {
        if (Status copied = incoming.copyAcross(); !copied)
            return fail(copied.error());
    }
    return incoming;
}

Status IncomingFile::copyAcross()
{
    QFile source(m_from);
    if (!source.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(shown(m_from), source.errorString()));
    QString path;
    Fd copy{createTemporary(m_targetDir, path)};
    if (copy.fd < 0)
        return fail(QStringLiteral("cannot copy %1 to %2: %3")
                        .arg(shown(m_from), shown(m_targetDir), errnoText(errno)));
    m_copy = path;
    struct stat st;
    if (::fstat(source.handle(), &st) == 0)
        ::fchmod(copy.fd, st.st_mode & 07777); // the copy keeps the source's permissions
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 got = source.read(buffer.data(), buffer.size());
        if (got < 0)
            return fail(
                QStringLiteral("cannot read %1: %2").arg(shown(m_from), source.errorString()));
        if (got == 0)
            break;
        if (!writeAll(copy.fd, buffer.constData(), got))
            return fail(QStringLiteral("cannot copy %1 to %2: %3")
                            .arg(shown(m_from), shown(m_targetDir), errnoText(errno)));
    }
    // The copy must be on the disk before the source can go.
    if (::fsync(copy.fd) != 0)
        return fail(QStringLiteral("cannot copy %1 to %2: %3")
                        .arg(shown(m_from), shown(m_targetDir), errnoText(errno)));
    return {};
}

Result<QString> IncomingFile::commit(const QString &to, Overwrite mode)
{
    const QByteArray target = QFile::encodeName(to);
    auto refused = [&](int error) -> Result<QString> {
        if (error == EEXIST)
            return fail(QStringLiteral("%1 already exists: nothing was moved").arg(shown(to)));
        return fail(QStringLiteral("cannot move %1 to %2: %3")
                        .arg(shown(m_from), shown(to), errnoText(error)));
    };
    if (m_copy.isEmpty()) {
        if (renameWith(mode, QFile::encodeName(m_from), target) == 0) {
            m_done = true;
            return QString();
        }
        if (errno != EXDEV)
            return refused(errno);
        // One device number, two mounts (a bind mount): copy after all.
        if (Status copied = copyAcross(); !copied)
            return fail(copied.error());
    }
    if (renameWith(mode, QFile::encodeName(m_copy), target) != 0)
        return refused(errno);
    m_done = true;
    // The new name must last before the old file goes.
    if (!syncDirectory(m_targetDir) || ::unlink(QFile::encodeName(m_from).constData()) != 0)
        return QStringLiteral("%1 was copied to %2 but cannot be removed: %3")
            .arg(shown(m_from), shown(to), errnoText(errno));
    return QString();
}

Result<QString> moveFileNoReplace(const QString &from, const QString &to)
{
    Result<IncomingFile> incoming = IncomingFile::prepare(from, QFileInfo(to).absolutePath());
    if (!incoming)
        return fail(incoming.error());
    return incoming->commit(to, Overwrite::Never);
}

} // namespace platform
