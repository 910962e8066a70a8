#pragma once

#include "core/io/Result.h"
#include "core/io/WildcardDelete.h"

#include <QString>

namespace housekeeping {

// The clean-up of a directory: every ordinary .bmp and .pre file directly in it is deleted,
// framed by the empty placeholders emty.bmp and emty.pre, which stay afterwards.
// Subdirectories (the picture folders among them), links and hidden dot files are never
// touched. Files the file system refuses to delete are reported, the rest still go.
platform::Result<platform::DeleteReport> cleanDirectory(const QString &dir);

// "deleting all bmp files in " and the pattern, the directory shown in native form.
QString cleanUpPatternMessage(const QString &dir);
// The message after every clean-up.
QString cleanUpCompleteMessage();
// One message naming the files the file system kept; empty when there were none.
QString refusedFilesMessage(const platform::DeleteReport &report);

} // namespace housekeeping
