/*
 * Lists the places readme.txt may be found and reads the first one that exists. The candidate list
 * is built by helpTextCandidates; readHelpText walks it in order and reads the file with a size
 * limit. If no candidate exists, the error message names every place that was searched.
 */
#include "ui/main/HelpText.h"

#include "core/io/FileIo.h"
#include "core/library/HomeDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace mainwindow {

namespace {
const QString helpName = QStringLiteral("readme.txt");
constexpr qint64 MaxHelpBytes = 4 * 1024 * 1024;
} // namespace

QStringList helpTextCandidates(const QString &homeDir)
{
    QStringList paths{store::homePath(homeDir, helpName)};
    // applicationDirPath needs an application object; without one, only the homeDir path is a
    // candidate.
    if (QCoreApplication::instance()) {
        const QString appDir = QCoreApplication::applicationDirPath();
        paths << QDir(appDir).filePath(helpName)
              << QDir::cleanPath(appDir + QStringLiteral("/../share/zimvel/") + helpName);
    }
    // When homeDir is the executable's directory, the first two paths are the same;
    // removeDuplicates keeps the first of them.
    paths.removeDuplicates();
    return paths;
}

platform::Result<QString> readHelpText(const QString &homeDir)
{
    const QStringList candidates = helpTextCandidates(homeDir);
    for (const QString &path : candidates) {
        // Only a missing file moves the search on; a file that exists but cannot be read ends the
        // search with that error.
        if (!QFileInfo::exists(path))
            continue;
        const platform::Result<QByteArray> text =
            platform::readFileLimited(path, MaxHelpBytes, QStringLiteral("the help text"));
        if (!text)
            return platform::fail(text.error());
        // fromLatin1 maps each byte to one character, so no byte is lost or merged.
        return QString::fromLatin1(*text);
    }
    QStringList shown;
    for (const QString &path : candidates)
        shown << QDir::toNativeSeparators(path);
    return platform::fail(
        QStringLiteral("the help text readme.txt was not found; looked for it as ") +
        shown.join(QStringLiteral(", ")));
}

} // namespace mainwindow
