#include "core/io/FileIo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

const QString tempPrefix = QStringLiteral(".zimvel-tmp-");

std::atomic<int> g_failAt{0};
std::atomic<bool> g_staysFull{false};
std::atomic<int> g_steps{0};

// One write step of the file layer. False when the test seam says this step meets a full disk
// (the caller fails it with ENOSPC).
bool writeStep()
{
    const int n = ++g_steps;
    const int failAt = g_failAt.load();
    return failAt == 0 || n < failAt || (n > failAt && !g_staysFull.load());
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// The name the operator knows a file by: a temporary file is shown as the file it will become.
QString shownName(const QString &path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (isProgramTempFile(name)) {
        const qsizetype dash = name.lastIndexOf(QLatin1Char('-'));
        if (dash > tempPrefix.size())
            return shownPath(info.path() + QLatin1Char('/') +
                             name.mid(tempPrefix.size(), dash - tempPrefix.size()));
    }
    return shownPath(path);
}

Failure writeFailure(const QString &path, int error)
{
    return fail(failureKindOf(error),
                QStringLiteral("cannot write %1: %2").arg(shownName(path), systemReason(error)));
}

enum class Missing
{
    Fails,
    ReadsEmpty,
};

} // namespace

// missingIsEmpty: a missing file gives a file that is not open instead of a failure.
Result<ReadableFile> ReadableFile::openChecked(const QString &path, qint64 maxBytes,
                                               const QString &kind, bool missingIsEmpty)
{
    const QString what = (kind.isEmpty() ? QString() : kind + QLatin1Char(' ')) + shownPath(path);
    auto failWith = [&](FailureKind failureKind, const QString &reason) -> Result<ReadableFile> {
        return fail(failureKind, QStringLiteral("cannot read %1: %2").arg(what, reason));
    };
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT && missingIsEmpty)
            return ReadableFile(path, what, -1, 0);
        return failWith(failureKindOf(error), systemReason(error));
    }
    ReadableFile file(path, what, fd, 0);
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return failWith(FailureKind::Io, systemReason(errno));
    if (S_ISDIR(info.st_mode))
        return failWith(FailureKind::Failed, QStringLiteral("it is a directory"));
    if (!S_ISREG(info.st_mode))
        return failWith(FailureKind::Failed, QStringLiteral("it is not a regular file"));
    if (info.st_size > maxBytes)
        return failWith(FailureKind::TooLarge,
                        QStringLiteral("it is %1 bytes, too large to read (at most %2)")
                            .arg(qint64(info.st_size))
                            .arg(maxBytes));
    // A regular file: reads never wait anyway, and a reader given the descriptor expects a
    // blocking one.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.m_size = qint64(info.st_size);
    return file;
}

namespace {

Result<QByteArray> readBounded(const QString &path, qint64 maxBytes, const QString &kind,
                               Missing missing)
{
    Result<ReadableFile> file = missing == Missing::ReadsEmpty
                                    ? ReadableFile::openIfPresent(path, maxBytes, kind)
                                    : ReadableFile::open(path, maxBytes, kind);
    if (!file)
        return file.failure();
    if (!file->isOpen())
        return QByteArray(); // missing, and that reads as empty
    const int fd = file->fd();
    auto failWith = [&](FailureKind failureKind, const QString &reason) -> Result<QByteArray> {
        return fail(failureKind, QStringLiteral("cannot read %1: %2").arg(file->shownAs(), reason));
    };
    try {
        QByteArray bytes(qsizetype(file->size()), Qt::Uninitialized);
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return failWith(FailureKind::Io, systemReason(errno));
            }
            if (n == 0)
                break; // the file shrank since it was measured
            got += n;
        }
        // What the file may have grown by since it was measured is not read.
        bytes.truncate(got);
        return bytes;
    } catch (const std::bad_alloc &) {
        return failWith(FailureKind::Failed, QStringLiteral("not enough memory"));
    }
}

// rename(2) that never replaces an existing target. File systems without the flag (some
// network and FAT file systems) fall back to a hard link, and those without hard links to a
// check before the rename. 0, or the errno of the failure.
int renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return 0;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP)
        return errno;
    // FIXME: a file created between the check and the rename would be replaced; only on file
    // systems that have neither the no-replace rename nor hard links.
    struct stat st;
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

// The one rename of the program, a write step of the full-disk seam. 0, or the errno of the
// failure.
int renameCounted(const QString &from, const QString &to, Overwrite mode)
{
    if (!writeStep())
        return ENOSPC;
    const QByteArray source = encoded(from);
    const QByteArray target = encoded(to);
    if (mode == Overwrite::Never)
        return renameNoReplace(source, target);
    // rename(2) replaces the target in one step; QFile::rename refuses to replace a file.
    return std::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
}

// Flushes files and directories to disk, all at the same time (see flushToDisk): 0, or the
// errno of the first path that failed, whose index is set in failed.
int flushAll(const QStringList &paths, qsizetype &failed)
{
    // The steps are counted before any flush starts, so a test sees the same order every time.
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (!writeStep()) {
            failed = i;
            return ENOSPC;
        }
    }
    std::vector<int> errors(size_t(paths.size()), 0);
    auto flushOne = [&](qsizetype i) {
        const int fd =
            ::open(encoded(paths.at(i)).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            errors[size_t(i)] = errno;
            return;
        }
        if (::fsync(fd) != 0)
            errors[size_t(i)] = errno;
        ::close(fd);
    };
    // Flushes issued together share the disk's work (one journal commit, one cache flush),
    // where one after the other each would wait for its own.
    std::vector<std::thread> helpers;
    for (qsizetype i = 1; i < paths.size(); ++i) {
        try {
            helpers.emplace_back(flushOne, i);
        } catch (const std::system_error &) {
            flushOne(i); // no thread to spare: flush it here
        }
    }
    if (!paths.isEmpty())
        flushOne(0);
    for (std::thread &helper : helpers)
        helper.join();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (errors[size_t(i)] != 0) {
            failed = i;
            return errors[size_t(i)];
        }
    }
    return 0;
}

Failure targetInTheWay(const QString &to)
{
    return fail(FailureKind::Refused,
                QStringLiteral("%1 already exists: nothing was moved").arg(shownPath(to)));
}

} // namespace

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

FailureKind failureKindOf(int error)
{
    return error == ENOENT ? FailureKind::NotFound : FailureKind::Io;
}

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

ReadableFile::ReadableFile(QString path, QString shownAs, int fd, qint64 size)
    : m_path(std::move(path)), m_shownAs(std::move(shownAs)), m_fd(fd), m_size(size)
{
}

ReadableFile::ReadableFile(ReadableFile &&other) noexcept
    : m_path(std::move(other.m_path)), m_shownAs(std::move(other.m_shownAs)),
      m_fd(std::exchange(other.m_fd, -1)), m_size(other.m_size)
{
}

ReadableFile &ReadableFile::operator=(ReadableFile &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_path = std::move(other.m_path);
        m_shownAs = std::move(other.m_shownAs);
        m_fd = std::exchange(other.m_fd, -1);
        m_size = other.m_size;
    }
    return *this;
}

ReadableFile::~ReadableFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Result<ReadableFile> ReadableFile::open(const QString &path, qint64 maxBytes, const QString &kind)
{
    return openChecked(path, maxBytes, kind, false);
}

Result<ReadableFile> ReadableFile::openIfPresent(const QString &path, qint64 maxBytes,
                                                 const QString &kind)
{
    return openChecked(path, maxBytes, kind, true);
}

Result<QByteArray> readFileLimited(const QString &path, qint64 maxBytes, const QString &kind)
{
    return readBounded(path, maxBytes, kind, Missing::Fails);
}

Result<QByteArray> readFileIfPresent(const QString &path, qint64 maxBytes, const QString &kind)
{
    return readBounded(path, maxBytes, kind, Missing::ReadsEmpty);
}

QString directoryOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

FdCloser::~FdCloser()
{
    ::close(m_fd);
}

bool isProgramTempFile(const QString &fileName)
{
    return fileName.startsWith(tempPrefix);
}

TempFile::TempFile(QString target, QString path, int fd)
    : m_target(std::move(target)), m_path(std::move(path)), m_fd(fd)
{
}

TempFile::TempFile(TempFile &&other) noexcept
    : m_target(std::move(other.m_target)), m_path(std::move(other.m_path)),
      m_source(std::move(other.m_source)), m_fd(other.m_fd)
{
    other.m_path.clear();
    other.m_fd = -1;
}

TempFile &TempFile::operator=(TempFile &&other) noexcept
{
    if (this != &other) {
        discard();
        m_target = std::move(other.m_target);
        m_path = std::move(other.m_path);
        m_source = std::move(other.m_source);
        m_fd = other.m_fd;
        other.m_path.clear();
        other.m_fd = -1;
    }
    return *this;
}

TempFile::~TempFile()
{
    discard();
}

void TempFile::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_path.isEmpty())
        ::unlink(encoded(m_path).constData());
    m_path.clear();
}

int TempFile::open(const QString &target, QString &path)
{
    const QString prefix = directoryOf(target) + QLatin1Char('/') + tempPrefix +
                           QFileInfo(target).fileName() + QLatin1Char('-');
    // A name already taken (by a leftover or by something planted) is never opened: O_EXCL fails
    // on any existing name, a link included, and another random name is tried.
    for (int attempt = 0; attempt < 16; ++attempt) {
        path = prefix + QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16,
                                                 QLatin1Char('0'));
        if (!writeStep())
            return -ENOSPC;
        const int fd =
            ::open(encoded(path).constData(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            return -errno;
    }
    return -EEXIST;
}

Result<TempFile> TempFile::create(const QString &target)
{
    QString path;
    const int fd = open(target, path);
    if (fd < 0)
        return writeFailure(target, -fd);
    return TempFile(target, path, fd);
}

Result<TempFile> TempFile::copyOf(const QString &from, const QString &target)
{
    auto unreadable = [&](FailureKind kind, const QString &reason) -> Result<TempFile> {
        return fail(kind, QStringLiteral("cannot read %1: %2").arg(shownPath(from), reason));
    };
    const int in = ::open(encoded(from).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (in < 0) {
        const int error = errno;
        return unreadable(failureKindOf(error), systemReason(error));
    }
    const FdCloser closer(in);
    struct stat info;
    if (::fstat(in, &info) != 0)
        return unreadable(FailureKind::Io, systemReason(errno));
    if (!S_ISREG(info.st_mode))
        return unreadable(FailureKind::Failed, QStringLiteral("it is not a regular file"));
    Result<TempFile> started = startCopy(from, info.st_mode, target);
    if (!started)
        return started;
    TempFile copy = std::move(started).value();
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, chunk.data(), size_t(chunk.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return unreadable(FailureKind::Io, systemReason(errno));
        if (n == 0)
            break;
        if (const int error = copy.writeAll(chunk.constData(), n); error != 0)
            return copy.failure(error);
    }
    // The copy must be on the disk before the source can go.
    if (const int error = copy.flushData(); error != 0)
        return copy.failure(error);
    return copy;
}

Result<TempFile> TempFile::startCopy(const QString &from, unsigned permissions,
                                     const QString &target)
{
    QString path;
    const int fd = open(target, path);
    TempFile copy(target, fd >= 0 ? path : QString(), fd);
    copy.m_source = from;
    if (fd < 0)
        return copy.failure(-fd);
    ::fchmod(fd, mode_t(permissions & 07777)); // the copy keeps the source's permissions
    return copy;
}

Result<TempFile> TempFile::copyOfBytes(const QString &from, const QByteArray &bytes,
                                       unsigned permissions, const QString &target)
{
    Result<TempFile> started = startCopy(from, permissions, target);
    if (!started)
        return started;
    TempFile copy = std::move(started).value();
    if (const int error = copy.writeAll(bytes.constData(), bytes.size()); error != 0)
        return copy.failure(error);
    // The copy must be on the disk before the source can go.
    if (const int error = copy.flushData(); error != 0)
        return copy.failure(error);
    return copy;
}

Failure TempFile::failure(int error) const
{
    if (m_source.isEmpty())
        return writeFailure(m_target, error);
    return fail(
        failureKindOf(error),
        QStringLiteral("cannot copy %1 to %2: %3")
            .arg(shownPath(m_source), shownPath(directoryOf(m_target)), systemReason(error)));
}

Failure TempFile::renameFailure(const QString &to, Overwrite mode, int error) const
{
    if (error == EEXIST && (mode == Overwrite::Never || !m_source.isEmpty()))
        return targetInTheWay(to);
    if (m_source.isEmpty())
        return writeFailure(to, error);
    return fail(failureKindOf(error),
                QStringLiteral("cannot move %1 to %2: %3")
                    .arg(shownPath(m_source), shownPath(to), systemReason(error)));
}

int TempFile::writeAll(const char *data, qint64 size)
{
    if (m_fd < 0)
        return EBADF;
    while (size > 0) {
        if (!writeStep())
            return ENOSPC;
        const ssize_t n = ::write(m_fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        size -= n;
    }
    return 0;
}

int TempFile::flushData()
{
    if (m_fd < 0)
        return EBADF;
    if (!writeStep())
        return ENOSPC;
    return ::fsync(m_fd) == 0 ? 0 : errno;
}

// Closes the file and renames it to `to`: 0, or the errno of the failure. A file that was not
// renamed stays, to be removed when the TempFile goes.
int TempFile::rename(const QString &to, Overwrite mode)
{
    if (m_fd < 0)
        return EBADF;
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (closed != 0)
        return errno;
    if (const int error = renameCounted(m_path, to, mode); error != 0)
        return error;
    m_path.clear();
    return 0;
}

Status TempFile::write(const QByteArray &data)
{
    if (const int error = writeAll(data.constData(), data.size()); error != 0)
        return failure(error);
    return {};
}

void TempFile::keepPermissionsOf(const QString &path)
{
    struct stat info;
    if (m_fd >= 0 && ::stat(encoded(path).constData(), &info) == 0 && S_ISREG(info.st_mode))
        ::fchmod(m_fd, info.st_mode & 07777);
}

Status TempFile::flush()
{
    if (const int error = flushData(); error != 0)
        return failure(error);
    return {};
}

Status TempFile::commit(Overwrite mode)
{
    if (const int error = rename(m_target, mode); error != 0)
        return renameFailure(m_target, mode, error);
    return {};
}

Status TempFile::commitDurably()
{
    if (Status flushed = flush(); !flushed)
        return flushed;
    if (Status renamed = commit(); !renamed)
        return renamed;
    return flushToDisk({directoryOf(m_target)});
}

Result<QString> TempFile::completeMove(const QString &to, Overwrite mode)
{
    if (const int error = rename(to, mode); error != 0)
        return renameFailure(to, mode, error);
    if (m_source.isEmpty()) // not a copy: there is no source to remove
        return QString();
    // The new name must last before the old file goes.
    qsizetype failed = 0;
    int error = flushAll({directoryOf(to)}, failed);
    if (error == 0 && ::unlink(encoded(m_source).constData()) != 0)
        error = errno;
    if (error == 0)
        return QString();
    return QStringLiteral("%1 was copied to %2 but cannot be removed: %3")
        .arg(shownPath(m_source), shownPath(to), systemReason(error));
}

Status removeProgramTempFiles(const QString &dir, const QString &targetPrefix)
{
    QDir d(dir);
    d.setFilter(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    QStringList failed;
    for (const QString &name : d.entryList()) {
        if (!isProgramTempFile(name) || !name.mid(tempPrefix.size()).startsWith(targetPrefix))
            continue;
        if (::unlink(encoded(d.filePath(name)).constData()) != 0 && errno != ENOENT)
            failed << shownPath(d.filePath(name));
    }
    if (!failed.isEmpty())
        return fail(FailureKind::Io, QStringLiteral("cannot remove the leftover temporary files %1")
                                         .arg(failed.join(QStringLiteral(", "))));
    return {};
}

Status checkWriteTarget(const QString &target, const QStringList &inputs)
{
    auto refuse = [&](const QString &why) -> Status {
        return fail(FailureKind::Refused,
                    QStringLiteral("cannot write %1: %2").arg(shownPath(target), why));
    };
    const QByteArray name = encoded(target);
    struct stat info;
    if (::lstat(name.constData(), &info) != 0) {
        const int error = errno;
        if (error == ENOENT)
            return {}; // a new file
        return writeFailure(target, error);
    }
    if (S_ISLNK(info.st_mode))
        return refuse(QStringLiteral("it is a symbolic link; name the file it leads to"));
    if (S_ISDIR(info.st_mode))
        return refuse(QStringLiteral("it is a folder"));
    if (!S_ISREG(info.st_mode))
        return refuse(QStringLiteral("it is not a regular file (a device, a FIFO or a socket)"));
    // The bits first: root may write any file, but a file nobody may write is not meant to be
    // replaced.
    if ((info.st_mode & 0222) == 0 || ::access(name.constData(), W_OK) != 0)
        return refuse(QStringLiteral("it is read-only"));
    for (const QString &input : inputs) {
        struct stat read;
        if (::stat(encoded(input).constData(), &read) == 0 && read.st_dev == info.st_dev &&
            read.st_ino == info.st_ino)
            return refuse(QStringLiteral("it is the input %1 itself").arg(shownPath(input)));
    }
    return {};
}

Result<bool> writeNewFile(const QString &path, const QByteArray &bytes)
{
    if (QFileInfo::exists(path))
        return false;
    Result<TempFile> file = TempFile::create(path);
    if (!file)
        return file.failure();
    if (Status written = file->write(bytes); !written)
        return written.failure();
    if (Status flushed = file->flush(); !flushed)
        return flushed.failure();
    if (Status placed = file->commit(Overwrite::Never); !placed) {
        if (placed.kind() == FailureKind::Refused)
            return false; // taken meanwhile
        return placed.failure();
    }
    return true;
}

Status flushToDisk(const QStringList &paths)
{
    qsizetype failed = 0;
    if (const int error = flushAll(paths, failed); error != 0)
        return writeFailure(paths.at(failed), error);
    return {};
}

Result<Renamed> renameFile(const QString &from, const QString &to, Overwrite mode)
{
    const int error = renameCounted(from, to, mode);
    if (error == 0)
        return Renamed::Done;
    if (error == EXDEV)
        return Renamed::OtherFileSystem;
    if (error == EEXIST)
        return targetInTheWay(to);
    return fail(failureKindOf(error),
                QStringLiteral("cannot move %1 to %2: %3")
                    .arg(shownPath(from), shownPath(to), systemReason(error)));
}

namespace faults {

void failWriteStepAt(int k)
{
    g_steps = 0;
    g_staysFull = false;
    g_failAt = k;
}

void failWriteStepsFrom(int k)
{
    g_steps = 0;
    g_staysFull = true;
    g_failAt = k;
}

int writeSteps()
{
    return g_steps.load();
}

} // namespace faults

} // namespace platform
