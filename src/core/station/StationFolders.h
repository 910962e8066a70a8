#pragma once

#include <QDateTime>
#include <QString>

namespace platform {

// The folders of the SSTV program most hams run on Linux. It keeps them in its own settings
// file (an INI file of Qt's, ~/.config/ON4QZ/qsstv_9.0.conf): received pictures under the key
// rxSSTVImagesPath, the stock pictures it offers to send under txStockImagesPath. Without that
// file, or without a usable path in it, they are its defaults under the home directory:
// ~/qsstv/rx_sstv and ~/qsstv/tx_stock.
struct SstvFolders
{
    QString receive;
    QString stock;
};

// The SSTV program's settings file: qsstv_9.0.conf in ON4QZ/ of the user's configuration
// directory ($XDG_CONFIG_HOME, else ~/.config).
QString sstvSettingsFile();

// The folders as the settings file at settingsFile gives them, each falling back to its
// default under home when the file is missing, unreadable, too large to be a settings file, or
// holds no absolute path for it. Never blocks: a FIFO or device at settingsFile is not opened.
SstvFolders sstvFoldersFrom(const QString &settingsFile, const QString &home);

// The folders of this user (sstvFoldersFrom the user's settings file and home directory),
// read again at each call: the SSTV program may have changed them meanwhile.
QString sstvReceiveFolder();
QString sstvStockFolder();

// The folder when it exists, else the user's home directory.
QString existingOrHome(const QString &folder);

// The name offered for a saved TX picture: zimvel_tx_<date>_<time>.png in the stock folder (or
// the home directory), as zimvel_tx_20261213_214501.png.
QString txPictureSuggestion(const QDateTime &when);

} // namespace platform
