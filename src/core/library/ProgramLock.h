#pragma once

#include "core/io/Result.h"

#include <QString>

#include <memory>

class QLockFile;

namespace store {

// One program per program folder: two copies saving into the same folders would overwrite each
// other's pictures. The lock is the file ".zimvel.lock" in homeDir, held while the program
// runs. A lock left by a program that was killed or crashed is stale and taken over.
class ProgramLock
{
public:
    ~ProgramLock();
    ProgramLock(ProgramLock &&) noexcept;
    ProgramLock &operator=(ProgramLock &&) noexcept;

    // Takes homeDir's lock. Fails when another running program holds it ("another zimvel is
    // running on the program folder ..."), or when the lock file cannot be made.
    static platform::Result<ProgramLock> acquire(const QString &homeDir);

    static QString lockFilePath(const QString &homeDir);

private:
    explicit ProgramLock(std::unique_ptr<QLockFile> lock);
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace store
