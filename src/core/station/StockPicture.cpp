/*
 * Builds the text that names the SSTV modes for a movie picture, and writes a TX picture into the
 * SSTV program's stock folder. sendToStockFolder first checks the folder and encodes the PNG in
 * memory. It then tries numbered names of one time stamp until writeNewFile creates one, so no
 * existing file is ever replaced.
 */
#include "core/station/StockPicture.h"

#include "core/io/FileIo.h"
#include "core/io/TimeStampedName.h"
#include "core/sstv/SstvMode.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace station {

namespace {

using platform::fail;
using platform::FailureKind;

// More sends in one second than this is not an operator clicking.

} // namespace

QString moviePictureModes()
{
    QStringList names;
    for (const sstv::Mode &mode : sstv::modes)
        names << QLatin1String(mode.name); // every mode sends the whole 640 x 496 picture
    // Joins every name but the last with commas and puts "or" before the last: names A, B, C give
    // "A, B or C", and a single name is returned alone.
    const QString last = names.takeLast();
    return names.isEmpty() ? last
                           : names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

platform::Result<QString> sendToStockFolder(const QImage &picture, const QString &stockFolder,
                                            const QDateTime &when)
{
    const QString shownFolder = QDir::toNativeSeparators(stockFolder);
    if (stockFolder.isEmpty() || !QFileInfo(stockFolder).isDir())
        return fail(FailureKind::NotFound,
                    QStringLiteral("the SSTV program's stock folder %1 is not there: start the "
                                   "SSTV program once, or use \"Save TX picture as\u2026\"")
                        .arg(shownFolder));
    // Everything that can fail before a file is written: the picture encodes.
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // A null picture or a failed encode leaves png empty, which is caught below before any
        // file is touched. The RGB32 conversion stores the picture without an alpha channel.
        if (picture.isNull() || !picture.convertToFormat(QImage::Format_RGB32).save(&buffer, "PNG"))
            png.clear();
    }
    if (png.isEmpty())
        return fail(FailureKind::NotPicture,
                    QStringLiteral("cannot write the TX picture into %1: it cannot be encoded")
                        .arg(shownFolder));

    const QString stem = QStringLiteral("zimvel_tx_%1").arg(platform::fileTimeStamp(when));
    // n = 1 is tried first. writeNewFile gives false for a name already taken and true once it has
    // written the file; any other failure ends the loop at once.
    for (int n = 1; n <= platform::MaxNamesASecond; ++n) {
        const QString name = platform::numberedName(stem, n);
        const QString path = QDir(stockFolder).filePath(name + QStringLiteral(".png"));
        const platform::Result<bool> written = platform::writeNewFile(path, png);
        if (!written)
            return written.failure();
        if (!*written)
            continue; // taken: the next name
        return path;
    }
    // Reached only when all MaxNamesASecond names of this second are taken.
    return fail(FailureKind::Refused,
                QStringLiteral("cannot write the TX picture into %1: %2 pictures of that second "
                               "are there already")
                    .arg(shownFolder)
                    .arg(platform::MaxNamesASecond));
}

} // namespace station
