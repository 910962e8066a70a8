#include "core/station/StationFolders.h"

#include "core/io/FileIo.h"
#include "core/io/TimeStampedName.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace platform {

namespace {

// The SSTV program's settings file holds a few hundred lines; a larger one is not its own.
constexpr qint64 MaxSettingsFileBytes = 256 * 1024;

// The value of the key named name in whichever group of settings holds it; the program has
// moved keys between groups over its versions.
QString pathValue(const QSettings &settings, const QString &name)
{
    const QStringList keys = settings.allKeys();
    for (const QString &key : keys) {
        if (key == name || key.endsWith(QLatin1Char('/') + name)) {
            const QString value = settings.value(key).toString().trimmed();
            if (!value.isEmpty() && QDir::isAbsolutePath(value))
                return QDir::cleanPath(value);
        }
    }
    return {};
}

} // namespace

QString sstvSettingsFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("ON4QZ/qsstv_9.0.conf"));
}

SstvFolders sstvFoldersFrom(const QString &settingsFile, const QString &home)
{
    SstvFolders folders{QDir(home).filePath(QStringLiteral("qsstv/rx_sstv")),
                        QDir(home).filePath(QStringLiteral("qsstv/tx_stock"))};
    // Read through the file layer first: a regular file of a settings file's size, or nothing.
    // Qt's own reader then parses it the way the program that wrote it did (its quoting and
    // escapes included).
    const Result<QByteArray> bytes = readFileIfPresent(settingsFile, MaxSettingsFileBytes);
    if (!bytes || bytes->isEmpty())
        return folders;
    const QSettings settings(settingsFile, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return folders;
    if (const QString rx = pathValue(settings, QStringLiteral("rxSSTVImagesPath")); !rx.isEmpty())
        folders.receive = rx;
    if (const QString stock = pathValue(settings, QStringLiteral("txStockImagesPath"));
        !stock.isEmpty())
        folders.stock = stock;
    return folders;
}

QString sstvReceiveFolder()
{
    return sstvFoldersFrom(sstvSettingsFile(), QDir::homePath()).receive;
}

QString sstvStockFolder()
{
    return sstvFoldersFrom(sstvSettingsFile(), QDir::homePath()).stock;
}

QString existingOrHome(const QString &folder)
{
    return QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

QString txPictureSuggestion(const QDateTime &when)
{
    return QDir(existingOrHome(sstvStockFolder()))
        .filePath(QStringLiteral("zimvel_tx_%1.png").arg(platform::fileTimeStamp(when)));
}

} // namespace platform
