#include "core/library/ProgramLock.h"

#include "core/io/FileIo.h"
#include "core/library/HomeDir.h"

#include <QDir>
#include <QFile>
#include <QLockFile>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace store {

ProgramLock::ProgramLock(std::unique_ptr<QLockFile> lock) : m_lock(std::move(lock)) {}
ProgramLock::~ProgramLock() = default;
ProgramLock::ProgramLock(ProgramLock &&) noexcept = default;
ProgramLock &ProgramLock::operator=(ProgramLock &&) noexcept = default;

QString ProgramLock::lockFilePath(const QString &homeDir)
{
    return homePath(homeDir, QStringLiteral(".zimvel.lock"));
}

platform::Result<ProgramLock> ProgramLock::acquire(const QString &homeDir)
{
    const QString shown = QDir::toNativeSeparators(homeDir);
    const QString path = lockFilePath(homeDir);
    auto cannotLock = [&](platform::FailureKind kind, const QString &reason) {
        return platform::fail(
            kind, QStringLiteral("cannot lock the program folder %1: %2").arg(shown, reason));
    };
    // The lock file of a running program is read to learn its process: anything but an ordinary
    // file in its place (a FIFO would make that read wait for good) is refused unread.
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return cannotLock(platform::FailureKind::Refused,
                          QStringLiteral("%1 is not an ordinary file; remove it if no zimvel is "
                                         "running")
                              .arg(QDir::toNativeSeparators(path)));

    auto lock = std::make_unique<QLockFile>(path);
    // Never stale by age: a program may run for days. A lock is stale only when the process
    // that wrote it is gone (the toolkit checks its process id; a lock held by a live process is
    // also guarded by a system lock on the file).
    lock->setStaleLockTime(0);
    errno = 0;
    if (lock->tryLock(0))
        return ProgramLock(std::move(lock));
    // The system's reason of the refused creation of the lock file, when the toolkit kept it.
    const int error = errno;
    if (lock->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host, app;
        if (lock->getLockInfo(&pid, &host, &app))
            return platform::fail(
                platform::FailureKind::Refused,
                QStringLiteral("Another zimvel is running on the program folder %1 (process "
                               "%2). Only one may use it at a time: this one ends.")
                    .arg(shown, QString::number(pid)));
        // A lock file that names no process never turns stale by itself.
        return cannotLock(platform::FailureKind::Refused,
                          QStringLiteral("its lock file %1 names no running program; remove it "
                                         "if no zimvel is running")
                              .arg(QDir::toNativeSeparators(path)));
    }
    if (error != 0)
        return cannotLock(error == ENOENT ? platform::FailureKind::NotFound
                                          : platform::FailureKind::Io,
                          platform::systemReason(error));
    // Without the system's word: what the folder itself tells.
    if (::access(QFile::encodeName(homeDir).constData(), W_OK | X_OK) != 0) {
        const int denied = errno;
        return cannotLock(denied == ENOENT ? platform::FailureKind::NotFound
                                           : platform::FailureKind::Io,
                          platform::systemReason(denied));
    }
    return cannotLock(platform::FailureKind::Io,
                      lock->error() == QLockFile::PermissionError
                          ? QStringLiteral("it cannot be written")
                          : QStringLiteral("its lock file %1 cannot be made")
                                .arg(QDir::toNativeSeparators(path)));
}

} // namespace store
