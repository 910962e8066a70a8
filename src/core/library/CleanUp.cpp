/*
 * Deletes the .bmp and .pre files of a directory for the clean-up commands and turns each outcome
 * into session messages. cleanDirectory hands the work to platform::deleteFramed. cleanUp runs it
 * under a busy pointer, then names the refused files and says "complete". cleanUpOther first asks
 * checkOtherTarget what the directory is: a picture folder is refused, and the program folder goes
 * to cleanUpProgramFolder, which removes the program's leftover temporary files before the same
 * clean-up. Directories are compared only after realDir resolves them, so different spellings of
 * one folder count as the same.
 */
#include "core/library/CleanUp.h"

#include "core/io/DirListing.h"
#include "core/io/FileIo.h"
#include "core/library/FolderIndex.h"
#include "core/session/BusyPointer.h"
#include "core/session/Session.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace housekeeping {

namespace {
// Enough lines to name the problem; a whole write-protected capture folder is not listed.
constexpr int maxNamedFiles = 10;

// The real path of a directory: links resolved, "." and ".." and trailing separators gone. A
// path that does not lead anywhere keeps its cleaned absolute form.
QString realDir(const QString &path)
{
    // canonicalFilePath gives the empty text for a path that does not exist, so the fallback still
    // yields a form that can be compared, such as "a/./b/" becoming the absolute ".../a/b".
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(path).absolutePath()) : canonical;
}
} // namespace

platform::Result<platform::DeleteReport> cleanDirectory(const QString &dir)
{
    // An empty path would otherwise be handed to the delete and read as some directory; it is
    // refused here, before any placeholder is written.
    if (dir.isEmpty())
        return platform::fail(QStringLiteral("no directory is selected"));
    return platform::deleteFramed(dir, {QStringLiteral("bmp"), QStringLiteral("pre")});
}

QString cleanUpPatternMessage(const QString &dir)
{
    return QStringLiteral("deleting all bmp files in ") +
           QDir::toNativeSeparators(platform::joinPath(dir, QStringLiteral("*.bmp")));
}

QString cleanUpCompleteMessage()
{
    return QStringLiteral("deleting complete");
}

QString refusedFilesMessage(const platform::DeleteReport &report)
{
    if (report.refused.isEmpty())
        return {};
    QStringList lines = {QStringLiteral("these files could not be deleted:")};
    // With 14 refused files the message holds the heading, the first ten "path: reason" lines and
    // "and 4 more".
    lines << report.refused.mid(0, maxNamedFiles);
    if (report.refused.size() > maxNamedFiles)
        lines << QStringLiteral("and %1 more").arg(report.refused.size() - maxNamedFiles);
    return lines.join(QLatin1Char('\n'));
}

bool cleanUp(Session &session, const QString &dir)
{
    // The optional lets the busy pointer end right after the delete, before any message is shown,
    // rather than at the end of the function.
    std::optional<platform::BusyPointer> busy(std::in_place);
    const platform::Result<platform::DeleteReport> report = cleanDirectory(dir);
    busy.reset();
    if (!report) {
        // Nothing could be deleted (the directory cannot be read or written): no "complete".
        session.showMessage(report.error());
        return false;
    }
    // Refused files do not make the clean-up fail: their message comes before "deleting complete",
    // and the result stays true.
    if (const QString refused = refusedFilesMessage(*report); !refused.isEmpty())
        session.showMessage(refused);
    session.showMessage(cleanUpCompleteMessage());
    return true;
}

platform::Result<OtherTarget> checkOtherTarget(const QString &homeDir, const QString &dir)
{
    if (dir.isEmpty())
        return platform::fail(QStringLiteral("no directory is selected"));
    const QString target = realDir(dir);
    // Each picture folder is compared on real paths, so "folder2/." or a link to folder2 is
    // refused just as folder2 is.
    for (int folder = 1; folder <= store::FolderCount; ++folder) {
        const QString pictures = store::folderDir(homeDir, folder);
        if (target == realDir(pictures))
            return platform::fail(
                platform::FailureKind::Refused,
                QStringLiteral("%1 is picture folder %2 of zimvel: its pictures and thumbnails "
                               "are not deleted here (\"F\", then \"f%2\" empties the folder)")
                    .arg(QDir::toNativeSeparators(pictures), QString::number(folder)));
    }
    return target == realDir(homeDir) ? OtherTarget::ProgramFolder : OtherTarget::Directory;
}

bool cleanUpOther(Session &session, const QString &dir)
{
    const platform::Result<OtherTarget> target = checkOtherTarget(session.homeDir(), dir);
    if (!target) {
        session.showMessage(target.error());
        return false;
    }
    return *target == OtherTarget::ProgramFolder ? cleanUpProgramFolder(session)
                                                 : cleanUp(session, dir);
}

bool cleanUpProgramFolder(Session &session)
{
    // A failure to remove the leftover temporary files is only shown; the .bmp and .pre files are
    // still cleaned.
    if (platform::Status removed = platform::removeProgramTempFiles(session.homeDir()); !removed)
        session.showMessage(removed.error());
    return cleanUp(session, session.homeDir());
}

} // namespace housekeeping
