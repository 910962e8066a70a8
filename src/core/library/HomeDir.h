#pragma once

#include "core/io/Result.h"

#include <QString>

namespace store {

// Where the program keeps its data, and the one message a start owes the operator about it.
struct HomeChoice
{
    QString homeDir;
    // Empty when homeDir is the program folder; else says that the program folder cannot be
    // written and names the folder used instead.
    QString notice;
};

// The program keeps all its data in one directory, homeDir. It is programDir, the directory that
// holds the executable, so the program folder is portable; when that directory cannot be
// written it is dataDir, the per-user data directory, created here, and the choice says so.
// An installed program (its readme.txt in ../share/zimvel, none beside the executable) uses
// dataDir without a notice.
HomeChoice chooseHomeDir(const QString &programDir, const QString &dataDir);

// The environment variable that names the program folder, for a program folder away from the
// executable (scripts/run.sh lays the program out there too).
inline constexpr char ProgramDirVariable[] = "ZIMVEL_DIR";

// homeDir as ZIMVEL_DIR names it (value; a relative path from the current folder), created with
// its parents when missing. Fails, naming the folder and ZIMVEL_DIR, when it names something
// that is not a folder (kind Refused), a folder this user cannot write (Refused), or a folder
// that cannot be made (Io): the operator asked for that folder, so no other is used instead.
platform::Result<HomeChoice> namedHomeDir(const QString &value);

// homeDir for the running program: the folder ZIMVEL_DIR names when it is set and not empty
// (namedHomeDir), else chooseHomeDir over its executable's directory and the per-user data
// directory.
platform::Result<HomeChoice> resolveHome();

// The path of a file or directory directly in homeDir ("dumb", "folder1", "001.bmp").
QString homePath(const QString &homeDir, const QString &name);

// The folders in homeDir of the pictures received over the air and of the demo movie.
QString receivedDir(const QString &homeDir);
QString demoDir(const QString &homeDir);

// The first-run check. The marker file "dumb" holds the single line "zimvel" once the store is
// set up; when its last item is anything else (missing, empty, "ZIMVEL", another word on a
// later line) the four picture folders and the sixteen index files are created, keeping any
// that exist with their content, and the marker is written. Fails when homeDir cannot be
// written or the marker cannot be read.
platform::Status firstRunCheck(const QString &homeDir);

// Removes the temporary files a killed program left in homeDir, the four picture folders,
// received/ and demo/; nothing else. Only while this program holds homeDir's lock (see
// ProgramLock).
platform::Status removeLeftoverTempFiles(const QString &homeDir);

} // namespace store
