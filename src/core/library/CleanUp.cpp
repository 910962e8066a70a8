#include "core/library/CleanUp.h"

#include "core/io/DirListing.h"
#include "core/io/FileIo.h"
#include "core/session/BusyPointer.h"
#include "core/session/Session.h"

#include <QDir>

#include <optional>

namespace housekeeping {

namespace {
// Enough lines to name the problem; a whole write-protected capture folder is not listed.
constexpr int maxNamedFiles = 10;
} // namespace

platform::Result<platform::DeleteReport> cleanDirectory(const QString &dir)
{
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
    lines << report.refused.mid(0, maxNamedFiles);
    if (report.refused.size() > maxNamedFiles)
        lines << QStringLiteral("and %1 more").arg(report.refused.size() - maxNamedFiles);
    return lines.join(QLatin1Char('\n'));
}

bool cleanUp(Session &session, const QString &dir)
{
    std::optional<platform::BusyPointer> busy(std::in_place);
    const platform::Result<platform::DeleteReport> report = cleanDirectory(dir);
    busy.reset();
    if (!report) {
        // Nothing could be deleted (the directory cannot be read or written): no "complete".
        session.showMessage(report.error());
        return false;
    }
    if (const QString refused = refusedFilesMessage(*report); !refused.isEmpty())
        session.showMessage(refused);
    session.showMessage(cleanUpCompleteMessage());
    return true;
}

bool cleanUpProgramFolder(Session &session)
{
    if (platform::Status removed = platform::removeProgramTempFiles(session.homeDir()); !removed)
        session.showMessage(removed.error());
    return cleanUp(session, session.homeDir());
}

} // namespace housekeeping
