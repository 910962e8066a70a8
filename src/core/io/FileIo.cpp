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
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

const QString tempPrefix = QStringLiteral(".zimvel-tmp-");

std::atomic<int> g_failAt{0};
std::atomic<int> g_steps{0};

// One write step of the file layer. False (errno ENOSPC) when the test seam says this step
// meets a full disk.
bool writeStep()
{
    const int n = ++g_steps;
    const int failAt = g_failAt.load();
    if (failAt != 0 && n == failAt) {
        errno = ENOSPC;
        return false;
    }
    return true;
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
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
            return QDir::toNativeSeparators(info.path() + QLatin1Char('/') +
                                            name.mid(tempPrefix.size(), dash - tempPrefix.size()));
    }
    return QDir::toNativeSeparators(path);
}

Failure writeFailure(const QString &path, int error)
{
    return fail(QStringLiteral("cannot write %1: %2").arg(shownName(path), systemReason(error)));
}

class FdCloser
{
public:
    explicit FdCloser(int fd) : m_fd(fd) {}
    ~FdCloser() { ::close(m_fd); }
    FdCloser(const FdCloser &) = delete;
    FdCloser &operator=(const FdCloser &) = delete;

private:
    int m_fd;
};

enum class Missing
{
    Fails,
    ReadsEmpty,
};

Result<QByteArray> readBounded(const QString &path, qint64 maxBytes, const QString &kind,
                               Missing missing)
{
    const QString what =
        (kind.isEmpty() ? QString() : kind + QLatin1Char(' ')) + QDir::toNativeSeparators(path);
    auto failWith = [&](const QString &reason) -> Result<QByteArray> {
        return fail(QStringLiteral("cannot read %1: %2").arg(what, reason));
    };
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT && missing == Missing::ReadsEmpty)
            return QByteArray();
        return failWith(systemReason(error));
    }
    const FdCloser closer(fd);
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return failWith(systemReason(errno));
    if (S_ISDIR(info.st_mode))
        return failWith(QStringLiteral("it is a directory"));
    if (!S_ISREG(info.st_mode))
        return failWith(QStringLiteral("it is not a regular file"));
    if (info.st_size > maxBytes)
        return failWith(QStringLiteral("it is %1 bytes, too large to read (at most %2)")
                            .arg(qint64(info.st_size))
                            .arg(maxBytes));
    try {
        QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return failWith(systemReason(errno));
            }
            if (n == 0)
                break; // the file shrank since it was measured
            got += n;
        }
        // What the file may have grown by since it was measured is not read.
        bytes.truncate(got);
        return bytes;
    } catch (const std::bad_alloc &) {
        return failWith(QStringLiteral("not enough memory"));
    }
}

} // namespace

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

bool isProgramTempFile(const QString &fileName)
{
    return fileName.startsWith(tempPrefix);
}

TempFile::TempFile(QString target, QString path, int fd)
    : m_target(std::move(target)), m_path(std::move(path)), m_fd(fd)
{
}

TempFile::TempFile(TempFile &&other) noexcept
    : m_target(std::move(other.m_target)), m_path(std::move(other.m_path)), m_fd(other.m_fd)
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

Result<TempFile> TempFile::create(const QString &target)
{
    const QString prefix = directoryOf(target) + QLatin1Char('/') + tempPrefix +
                           QFileInfo(target).fileName() + QLatin1Char('-');
    // A name already taken (by a leftover or by something planted) is never opened: O_EXCL fails
    // on any existing name, a link included, and another random name is tried.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString path =
            prefix + QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16,
                                              QLatin1Char('0'));
        if (!writeStep())
            return writeFailure(target, errno);
        const int fd =
            ::open(encoded(path).constData(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0)
            return TempFile(target, path, fd);
        if (errno != EEXIST)
            return writeFailure(target, errno);
    }
    return writeFailure(target, EEXIST);
}

Status TempFile::write(const QByteArray &data)
{
    if (m_fd < 0)
        return writeFailure(m_target, EBADF);
    qsizetype done = 0;
    while (done < data.size()) {
        if (!writeStep())
            return writeFailure(m_target, errno);
        const ssize_t n = ::write(m_fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return writeFailure(m_target, errno);
        }
        done += n;
    }
    return {};
}

Status TempFile::commit()
{
    if (m_fd < 0)
        return writeFailure(m_target, EBADF);
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (closed != 0)
        return writeFailure(m_target, errno);
    if (!writeStep())
        return writeFailure(m_target, errno);
    // rename(2) replaces the target in one step; QFile::rename refuses to replace a file.
    if (std::rename(encoded(m_path).constData(), encoded(m_target).constData()) != 0)
        return writeFailure(m_target, errno);
    m_path.clear();
    return {};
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
            failed << QDir::toNativeSeparators(d.filePath(name));
    }
    if (!failed.isEmpty())
        return fail(QStringLiteral("cannot remove the leftover temporary files %1")
                        .arg(failed.join(QStringLiteral(", "))));
    return {};
}

Status flushToDisk(const QStringList &paths)
{
    // The steps are counted before any flush starts, so a test sees the same order every time.
    for (const QString &path : paths) {
        if (!writeStep())
            return writeFailure(path, errno);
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
        if (errors[size_t(i)] != 0)
            return writeFailure(paths.at(i), errors[size_t(i)]);
    }
    return {};
}

Status renameDurably(const QString &from, const QString &to)
{
    if (!writeStep())
        return writeFailure(to, errno);
    if (std::rename(encoded(from).constData(), encoded(to).constData()) != 0)
        return fail(QStringLiteral("cannot move %1 to %2: %3")
                        .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to),
                             systemReason(errno)));
    QStringList dirs{directoryOf(to)};
    if (directoryOf(from) != dirs.first())
        dirs << directoryOf(from);
    return flushToDisk(dirs);
}

namespace faults {

void failWriteStepAt(int k)
{
    g_steps = 0;
    g_failAt = k;
}

int writeSteps()
{
    return g_steps.load();
}

} // namespace faults

} // namespace platform
