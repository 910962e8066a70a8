#include "core/library/ProgramLock.h"

#include "core/library/HomeDir.h"

#include <QDir>
#include <QLockFile>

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
    auto lock = std::make_unique<QLockFile>(lockFilePath(homeDir));
    // Never stale by age: a program may run for days. A lock is stale only when the process
    // that wrote it is gone (the toolkit checks its process id; a lock held by a live process is
    // also guarded by a system lock on the file).
    lock->setStaleLockTime(0);
    if (lock->tryLock(0))
        return ProgramLock(std::move(lock));
    const QString shown = QDir::toNativeSeparators(homeDir);
    switch (lock->error()) {
    case QLockFile::LockFailedError: {
        qint64 pid = 0;
        QString host, app;
        const bool known = lock->getLockInfo(&pid, &host, &app);
        return platform::fail(
            QStringLiteral("Another zimvel is running on the program folder %1%2. Only one may "
                           "use it at a time: this one ends.")
                .arg(shown, known ? QStringLiteral(" (process %1)").arg(pid) : QString()));
    }
    case QLockFile::PermissionError:
        return platform::fail(QStringLiteral("cannot lock the program folder %1: it cannot be "
                                             "written")
                                  .arg(shown));
    default:
        return platform::fail(QStringLiteral("cannot lock the program folder %1").arg(shown));
    }
}

} // namespace store
