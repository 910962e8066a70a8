#pragma once

#include "core/io/Result.h"

#include <QString>
#include <QStringList>

namespace mainwindow {

// The help text readme.txt is looked for in homeDir first, then beside the executable, then in
// the installed share directory (../share/zimvel from the executable): homeDir is the per-user
// data directory when the program folder cannot be written, and an installed program keeps its
// readme there.
QStringList helpTextCandidates(const QString &homeDir);

// Reads the help text byte for byte as single-byte text, line ends kept. A missing file is a
// message naming where it was looked for.
platform::Result<QString> readHelpText(const QString &homeDir);

} // namespace mainwindow
