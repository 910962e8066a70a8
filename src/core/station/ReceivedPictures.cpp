/*
 * Keeps a picture received over the air in the received folder as a PNG with its note beside it,
 * and hands a received picture to the movie code to be cut into frames. storeReceived first checks
 * everything that can fail without writing: the picture encodes, and the folder is there or can be
 * made. It then walks numbered names from the stem until one is free for both files, writes the
 * PNG and then the note as new files, and flushes the folder before returning the PNG's path.
 * processReceived runs its three steps in order.
 */
#include "core/station/ReceivedPictures.h"

#include "core/io/FileIo.h"
#include "core/io/TimeStampedName.h"
#include "core/library/HomeDir.h"
#include "core/movie/MovieFormat.h"
#include "core/movie/Playback.h"
#include "core/movie/RxProcess.h"
#include "core/session/Session.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>

namespace station {

namespace {

using platform::fail;
using platform::FailureKind;

// More pictures of one mode ending in one second than this is not a station receiving.

QByteArray pngBytes(const QImage &picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // An empty array is the failure sign: storeReceived treats it exactly like a null picture, as
    // NotPicture.
    if (!picture.convertToFormat(QImage::Format_RGB32).save(&buffer, "PNG"))
        return {};
    return bytes;
}

} // namespace

QString receivedFolder(const QString &homeDir)
{
    return store::receivedDir(homeDir);
}

QString receivedStem(const sstv::ReceivedPicture &picture, const QDateTime &endUtc)
{
    // endUtc is converted to UTC here too, so a local time given by the caller still yields the
    // same UTC stamp in the name.
    return QStringLiteral("%1_%2").arg(QLatin1String(picture.mode.name),
                                       platform::fileTimeStamp(endUtc.toUTC()));
}

platform::Result<QString>
storeReceived(const QString &homeDir, const sstv::ReceivedPicture &picture, const QDateTime &endUtc)
{
    const QString folder = receivedFolder(homeDir);
    const QString stem = receivedStem(picture, endUtc);
    const QString shownPicture =
        QDir::toNativeSeparators(QDir(folder).filePath(stem + QStringLiteral(".png")));
    // Everything that can fail before a file is written: the picture encodes, the folder is there.
    const QByteArray png = picture.picture.isNull() ? QByteArray() : pngBytes(picture.picture);
    if (png.isEmpty())
        return fail(
            FailureKind::NotPicture,
            QStringLiteral("cannot write %1: the picture cannot be encoded").arg(shownPicture));
    const QByteArray note = picture.noteText().toUtf8();
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir())
        return fail(FailureKind::Refused,
                    QStringLiteral("cannot keep the received picture %1: %2 is not a folder")
                        .arg(shownPicture, QDir::toNativeSeparators(folder)));
    // Only made when nothing is at that path; a file standing there was refused just above.
    if (!info.exists() && !QDir(homeDir).mkpath(QStringLiteral("received")))
        return fail(
            FailureKind::Io,
            QStringLiteral("cannot make the folder %1").arg(QDir::toNativeSeparators(folder)));

    // The numbers are tried from 1 upward, and the first name whose picture and note are both
    // absent is used. For example, with the first two names taken, n = 3 gives the third name.
    for (int n = 1; n <= platform::MaxNamesASecond; ++n) {
        const QString name = platform::numberedName(stem, n);
        const QString picturePath = QDir(folder).filePath(name + QStringLiteral(".png"));
        const QString notePath = QDir(folder).filePath(name + QStringLiteral(".txt"));
        // A name whose note is there already (its picture removed by hand) is passed over too.
        if (QFileInfo::exists(picturePath) || QFileInfo::exists(notePath))
            continue;
        // A false value means the file appeared between the check and the write. That is not an
        // error: the loop moves on to the next number.
        const platform::Result<bool> placed = platform::writeNewFile(picturePath, png);
        if (!placed)
            return placed.failure();
        if (!*placed)
            continue; // taken meanwhile: the next name
        const platform::Result<bool> noted = platform::writeNewFile(notePath, note);
        if (!noted)
            return noted.failure();
        if (!*noted)
            return fail(FailureKind::Refused,
                        QStringLiteral("cannot keep the note %1: a file of that name appeared")
                            .arg(QDir::toNativeSeparators(notePath)));
        // Flushing the folder makes the two new directory entries durable before the path is
        // reported to the caller.
        if (platform::Status flushed = platform::flushToDisk({folder}); !flushed)
            return flushed.failure();
        return picturePath;
    }
    return fail(FailureKind::Refused,
                QStringLiteral("cannot keep the received picture %1: %2 pictures of that second "
                               "are there already")
                    .arg(shownPicture)
                    .arg(platform::MaxNamesASecond));
}

bool processReceived(Session &session, const sstv::ReceivedPicture &picture)
{
    // The operator's frames are set aside before the picture is cut; if that fails, nothing is
    // processed and the session is left as it was.
    if (!movie::keepOperatorFrames(session))
        return false;
    if (!movie::processPicture(session, picture.picture))
        return false;
    // The receiver knows which lines it got: its word replaces what the picture looks like.
    movie::markRun(session, picture.incompleteFrames(), picture.missingText());
    return true;
}

} // namespace station
