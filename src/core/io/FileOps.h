#pragma once

#include "core/io/Result.h"

#include <QString>

namespace platform {

// Moves a file to a new name, replacing an existing target. Works across file systems: the copy
// is completed under an exclusive temporary name beside the target (see TempFile), flushed to
// disk and renamed into place before the source is removed. A move within one file system is a
// plain rename and flushes nothing (see renameDurably). Fails when any step fails; a source that
// cannot be removed after the copy is a failure too (the copy stays, the operator is told).
Status moveFile(const QString &from, const QString &to);

} // namespace platform
