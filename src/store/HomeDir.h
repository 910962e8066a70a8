#pragma once

#include "platform/Result.h"

#include <QString>

namespace store {

// The program keeps all its data in one directory, homeDir. It is the directory that holds the
// executable, so the program folder is portable; when that directory cannot be written it is
// the per-user data directory, created here.
QString resolveHomeDir();

// The path of a file or directory directly in homeDir ("dumb", "folder1", "001.bmp").
QString homePath(const QString &homeDir, const QString &name);

// The first-run check. The marker file "dumb" holds the single line "zimvel" once the store is
// set up; when its last item is anything else (missing, empty, "ZIMVEL", another word on a
// later line) the four picture folders and the sixteen index files are created, keeping any
// that exist with their content, and the marker is written. Fails when homeDir cannot be
// written.
platform::Status firstRunCheck(const QString &homeDir);

} // namespace store
