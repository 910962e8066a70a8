#include "core/station/StationFolders.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

QString sstvReceiveFolder()
{
    return QDir::home().filePath(QStringLiteral("qsstv/rx_sstv"));
}

QString sstvStockFolder()
{
    return QDir::home().filePath(QStringLiteral("qsstv/tx_stock"));
}

QString existingOrHome(const QString &folder)
{
    return QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

QString txPictureSuggestion(const QDateTime &when)
{
    return QDir(existingOrHome(sstvStockFolder()))
        .filePath(QStringLiteral("zimvel_tx_%1.png")
                      .arg(when.toString(QStringLiteral("yyyyMMdd_HHmmss"))));
}

} // namespace platform
