/*
 * Finds and reads the readme.txt help text. helpTextCandidates lists the copy in the home
 * directory, then the copies beside the executable and in its share folder. readHelpText takes the
 * first candidate that is a regular file, and when none is, it reports every path it tried.
 */
#include "mainwindow/HelpText.h"

#include "store/HomeDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace mainwindow {

namespace {
const QString helpName = QStringLiteral("readme.txt");
constexpr qint64 MaxHelpBytes = 4 * 1024 * 1024;
} // namespace

QStringList helpTextCandidates(const QString &homeDir)
{
    QStringList paths{store::homePath(homeDir, helpName)};
    // Without an application object, only the home copy is tried.
    if (QCoreApplication::instance()) {
        const QString appDir = QCoreApplication::applicationDirPath();
        paths << QDir(appDir).filePath(helpName)
              << QDir::cleanPath(appDir + QStringLiteral("/../share/zimvel/") + helpName);
    }
    // Drops a path listed twice, for example when the home directory is the application's
    // directory.
    paths.removeDuplicates();
    return paths;
}

platform::Result<QString> readHelpText(const QString &homeDir)
{
    const QStringList candidates = helpTextCandidates(homeDir);
    for (const QString &path : candidates) {
        const QFileInfo info(path);
        if (!info.isFile())
            continue;
        const QString shown = QDir::toNativeSeparators(path);
        // A file that exists but is too large ends the search with an error; later candidates are
        // not tried.
        if (info.size() > MaxHelpBytes)
            return platform::fail(
                QStringLiteral("the help text %1 is too large to read").arg(shown));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return platform::fail(
                QStringLiteral("cannot read the help text %1: %2").arg(shown, file.errorString()));
        // Read as Latin-1, at most MaxHelpBytes of it.
        return QString::fromLatin1(file.read(MaxHelpBytes));
    }
    QStringList shown;
    for (const QString &path : candidates)
        shown << QDir::toNativeSeparators(path);
    return platform::fail(
        QStringLiteral("the help text readme.txt was not found; looked for it as ") +
        shown.join(QStringLiteral(", ")));
}

} // namespace mainwindow
