/*
 * Finds the directory that holds the program's data, builds paths inside it, and sets up the
 * picture store the first time the program runs. firstRunCheck uses homePath for the marker file
 * and the picture folders, and indexFilePath for the index files. The marker is written only after
 * every folder and index file exists, so a run that fails partway repeats the whole setup next
 * time.
 */
#include "store/HomeDir.h"

#include "platform/TextFile.h"
#include "store/FolderIndex.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace store {

namespace {
const QString markerName = QStringLiteral("dumb");
const QString markerValue = QStringLiteral("zimvel");
} // namespace

QString resolveHomeDir()
{
    const QString appDir = QCoreApplication::applicationDirPath();
    // The executable's own directory wins whenever it can be written; otherwise the per-user
    // AppDataLocation is used.
    if (QFileInfo(appDir).isWritable())
        return appDir;
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The data directory is made here so that firstRunCheck can create files in it.
    QDir().mkpath(dataDir);
    return dataDir;
}

QString homePath(const QString &homeDir, const QString &name)
{
    // Qt accepts '/' on every platform, so homePath("/a", "dumb") gives "/a/dumb" even on Windows.
    return homeDir + QLatin1Char('/') + name;
}

platform::Status firstRunCheck(const QString &homeDir)
{
    const QString marker = homePath(homeDir, markerName);
    // The marker is created empty first so that readItems has a file to read; if it cannot be
    // created, the store cannot be set up and that status is returned.
    if (platform::Status created = platform::createIfMissing(marker); !created)
        return created;
    const QStringList items = platform::readItems(marker);
    // Only the last item decides, so an earlier "zimvel" followed by another line still leads to
    // setup.
    if (!items.isEmpty() && items.last() == markerValue)
        return {};

    QDir home(homeDir);
    for (int n = 1; n <= FolderCount; ++n) {
        const QString name = QStringLiteral("folder%1").arg(n);
        // Folders that already exist are kept as they are; mkdir runs only for the missing ones.
        if (!home.exists(name) && !home.mkdir(name))
            return platform::fail(QStringLiteral("cannot create the picture folder %1")
                                      .arg(QDir::toNativeSeparators(homePath(homeDir, name))));
    }
    for (int n = 1; n <= FolderCount; ++n) {
        for (IndexFile kind : allIndexFiles) {
            if (platform::Status created =
                    platform::createIfMissing(indexFilePath(homeDir, n, kind));
                !created)
                return created;
        }
    }
    return platform::writeLinesAtomic(marker, {markerValue});
}

} // namespace store
