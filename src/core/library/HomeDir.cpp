/*
 * Picks and prepares the one directory that holds all the program's data. resolveHome uses the
 * folder the environment variable names, checked by namedHomeDir, and otherwise lets chooseHomeDir
 * pick between the executable's folder and the per-user data folder. firstRunCheck then creates
 * the picture folders and index files in that directory, writing a marker file last to record that
 * setup finished. removeLeftoverTempFiles clears temporary files from the same folders plus
 * received/ and demo/.
 */
#include "core/library/HomeDir.h"

#include "core/io/FileIo.h"
#include "core/io/TextFile.h"
#include "core/library/FolderIndex.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace store {

namespace {
// The marker file read by firstRunCheck; setup counts as done only when its last item equals
// markerValue.
const QString markerName = QStringLiteral("dumb");
const QString markerValue = QStringLiteral("zimvel");
} // namespace

HomeChoice chooseHomeDir(const QString &programDir, const QString &dataDir)
{
    // An installed program (bin/zimvel with share/zimvel/readme.txt beside bin/, no readme.txt
    // beside the executable) keeps its pictures in the per-user data directory, as a desktop
    // program should, even where the user may write into bin/ (root).
    const QDir programFolder(programDir);
    // Both tests must hold: a readme.txt beside the executable keeps the folder portable even when
    // the share copy also exists.
    const bool installed =
        !QFileInfo(programFolder.filePath(QStringLiteral("readme.txt"))).isFile() &&
        QFileInfo(programFolder.filePath(QStringLiteral("../share/zimvel/readme.txt"))).isFile();
    if (installed) {
        // mkpath's result is not checked; dataDir is returned whether or not it could be created.
        QDir().mkpath(dataDir);
        return {dataDir, QString()};
    }
    const QFileInfo program(programDir);
    if (program.isDir() && program.isWritable())
        return {programDir, QString()};
    QDir().mkpath(dataDir);
    return {dataDir,
            QStringLiteral("The program folder %1 cannot be written, so zimvel keeps its pictures "
                           "in %2 instead.")
                .arg(QDir::toNativeSeparators(programDir), QDir::toNativeSeparators(dataDir))};
}

platform::Result<HomeChoice> namedHomeDir(const QString &value)
{
    // A relative value resolves against the current folder, and cleanPath drops "." and "..", so
    // "pics/../x" becomes "<cwd>/x".
    const QString dir = QDir::cleanPath(QDir(value).absolutePath());
    auto unusable = [&](platform::FailureKind kind, const QString &why) {
        return platform::fail(
            kind, QStringLiteral("The program folder %1 that %2 names cannot be "
                                 "used: %3. Set %2 to a folder you may write, "
                                 "or unset it to keep the pictures beside the "
                                 "program.")
                      .arg(QDir::toNativeSeparators(dir), QLatin1String(ProgramDirVariable), why));
    };
    QFileInfo info(dir);
    // A dangling link fails exists() but passes isSymLink(), so mkpath is not tried over it; it
    // then fails isDir below with the "leads nowhere" reason.
    if (!info.exists() && !info.isSymLink()) {
        if (!QDir().mkpath(dir))
            return unusable(platform::FailureKind::Io, QStringLiteral("it cannot be created"));
        // QFileInfo caches what it read, so without refresh the new folder would still look
        // missing.
        info.refresh();
    }
    if (!info.isDir())
        return unusable(platform::FailureKind::Refused,
                        info.exists() ? QStringLiteral("it is not a folder")
                                      : QStringLiteral("it is a link that leads nowhere"));
    if (!info.isWritable())
        return unusable(platform::FailureKind::Refused, QStringLiteral("it cannot be written"));
    return HomeChoice{dir, QString()};
}

platform::Result<HomeChoice> resolveHome()
{
    const QString named = qEnvironmentVariable(ProgramDirVariable);
    // An empty value counts as unset.
    if (!named.isEmpty())
        return namedHomeDir(named);
    return chooseHomeDir(QCoreApplication::applicationDirPath(),
                         QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString homePath(const QString &homeDir, const QString &name)
{
    return homeDir + QLatin1Char('/') + name;
}

platform::Status firstRunCheck(const QString &homeDir)
{
    const QString marker = homePath(homeDir, markerName);
    if (platform::Status created = platform::createIfMissing(marker); !created)
        return created;
    const platform::Result<QStringList> items = platform::readItemsLimited(marker);
    if (!items)
        return platform::fail(items.error());
    // Only the last item is compared, so earlier lines do not matter.
    if (!items->isEmpty() && items->last() == markerValue)
        return {};

    QDir home(homeDir);
    for (int n = 1; n <= FolderCount; ++n) {
        const QString name = QStringLiteral("folder%1").arg(n);
        // A folder that already exists is kept with its content; mkdir creates one level only, so
        // homeDir must already exist.
        if (!home.exists(name) && !home.mkdir(name))
            return platform::fail(QStringLiteral("cannot create the picture folder %1")
                                      .arg(QDir::toNativeSeparators(homePath(homeDir, name))));
    }
    for (int n = 1; n <= FolderCount; ++n) {
        for (IndexFile kind : allIndexFiles) {
            // An index file that already exists keeps its content.
            if (platform::Status created =
                    platform::createIfMissing(indexFilePath(homeDir, n, kind));
                !created)
                return created;
        }
    }
    // The folders and index files must be on disk before the marker says they are.
    QStringList made{homeDir};
    for (int n = 1; n <= FolderCount; ++n)
        made << folderDir(homeDir, n);
    if (platform::Status flushed = platform::flushToDisk(made); !flushed)
        return flushed;
    // A stop before this line leaves the marker unmatched, so the next start runs setup again;
    // that is harmless because every step keeps what already exists.
    return platform::writeLinesAtomic(marker, {markerValue}, platform::Replace::Durably);
}

QString receivedDir(const QString &homeDir)
{
    return homePath(homeDir, QStringLiteral("received"));
}

QString demoDir(const QString &homeDir)
{
    return homePath(homeDir, QStringLiteral("demo"));
}

platform::Status removeLeftoverTempFiles(const QString &homeDir)
{
    QStringList dirs{homeDir};
    for (int n = 1; n <= FolderCount; ++n)
        dirs << folderDir(homeDir, n);
    // The received pictures and the demo are written through temporary files too.
    dirs << receivedDir(homeDir) << demoDir(homeDir);
    for (const QString &dir : dirs) {
        // A folder that does not exist yet, such as received/ before anything arrives, is skipped
        // instead of failing.
        if (!QFileInfo(dir).isDir())
            continue;
        // The first failure returns at once, and later folders are not cleaned.
        if (platform::Status removed = platform::removeProgramTempFiles(dir); !removed)
            return removed;
    }
    return {};
}

} // namespace store
