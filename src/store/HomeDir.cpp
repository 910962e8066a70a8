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
    if (QFileInfo(appDir).isWritable())
        return appDir;
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dataDir);
    return dataDir;
}

QString homePath(const QString &homeDir, const QString &name)
{
    return homeDir + QLatin1Char('/') + name;
}

bool firstRunCheck(const QString &homeDir, QString *error)
{
    const QString marker = homePath(homeDir, markerName);
    if (!platform::createIfMissing(marker, error))
        return false;
    const QStringList items = platform::readItems(marker);
    if (!items.isEmpty() && items.last() == markerValue)
        return true;

    QDir home(homeDir);
    for (int n = 1; n <= FolderCount; ++n) {
        const QString name = QStringLiteral("folder%1").arg(n);
        if (!home.exists(name) && !home.mkdir(name)) {
            if (error)
                *error = QStringLiteral("cannot create the picture folder %1")
                             .arg(QDir::toNativeSeparators(homePath(homeDir, name)));
            return false;
        }
    }
    for (int n = 1; n <= FolderCount; ++n) {
        for (IndexFile kind : allIndexFiles) {
            if (!platform::createIfMissing(indexFilePath(homeDir, n, kind), error))
                return false;
        }
    }
    return platform::writeLinesAtomic(marker, {markerValue}, error);
}

} // namespace store
