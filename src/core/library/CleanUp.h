#pragma once

#include "core/io/Result.h"
#include "core/io/WildcardDelete.h"

#include <QString>

class Session;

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

// A clean-up as the clean-up window runs it: the directory cleaned under the busy pointer,
// then the files the file system kept named and "deleting complete" shown. A directory that
// cannot be cleaned at all is said so instead, without "complete". True when it was cleaned.
[[nodiscard]] bool cleanUp(Session &session, const QString &dir);
// "yes": the program folder is cleaned, and the program's own temporary files a killed program
// left go too; the user's other files stay.
[[nodiscard]] bool cleanUpProgramFolder(Session &session);

// What "other" cleans, decided on real paths ("folder1/.", a trailing "/", a link to the
// folder all name the folder they lead to).
enum class OtherTarget
{
    Directory,     // any directory outside the library: cleaned as cleanUp does
    ProgramFolder, // homeDir itself: cleaned as "yes" cleans it (cleanUpProgramFolder)
};

// Refuses a picture folder (folder1..folder4 of homeDir) with kind Refused and a message that
// names it: its thumbnails and full-size pictures are the library's, emptied only by the
// folder's reset.
platform::Result<OtherTarget> checkOtherTarget(const QString &homeDir, const QString &dir);

// "delete" after "other": a picture folder is refused with checkOtherTarget's message, the
// program folder is cleaned as "yes" cleans it, any other directory as cleanUp does. True when
// it was cleaned.
[[nodiscard]] bool cleanUpOther(Session &session, const QString &dir);

} // namespace housekeeping
