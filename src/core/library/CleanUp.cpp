#include "core/library/CleanUp.h"

#include "core/io/DirListing.h"

#include <QDir>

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

} // namespace housekeeping
