#include "core/movie/FrameFiles.h"

#include "core/io/FileIo.h"
#include "core/io/TextFile.h"
#include "core/io/TimeStampedName.h"
#include "core/library/HomeDir.h"
#include "core/pictures/PictureFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace movie {

QString frameFileName(int n)
{
    return QStringLiteral("%1.bmp").arg(n, 3, 10, QLatin1Char('0'));
}

QString frameFilePath(const QString &homeDir, int n)
{
    return store::homePath(homeDir, frameFileName(n));
}

int frameRunLength(const QString &dir)
{
    int n = 0;
    while (n < MaxFrames && QFileInfo::exists(frameFilePath(dir, n + 1)))
        ++n;
    return n;
}

bool frameRunPresent(const QString &homeDir)
{
    const QString path = frameFilePath(homeDir, 1);
    // A run that cannot even be created is absent: the test below says so.
    (void)platform::createIfMissing(path);
    // Only a regular file can hold a frame; a FIFO or a directory planted as 001.bmp is no run,
    // and is never opened (a FIFO would wait for a writer forever).
    const QFileInfo info(path);
    return info.isFile() && info.size() > 0;
}

RunStamp stampRun(const QString &homeDir)
{
    RunStamp stamp;
    const int length = frameRunLength(homeDir);
    for (int n = 1; n <= length; ++n) {
        struct stat st
        {
        };
        const QByteArray path = QFile::encodeName(frameFilePath(homeDir, n));
        if (::lstat(path.constData(), &st) != 0) {
            stamp.files.push_back({-1, -1, -1, -1});
            continue;
        }
        stamp.files.push_back({qint64(st.st_dev), qint64(st.st_ino), qint64(st.st_size),
                               qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec});
    }
    return stamp;
}

QString keptFramesDir(const QString &homeDir)
{
    return store::homePath(homeDir, QStringLiteral("kept-frames"));
}

platform::Result<QString> keepFrameRun(const QString &homeDir, const QDateTime &now)
{
    // Every frame read first: a run that cannot be read whole is kept nowhere half.
    std::vector<QByteArray> frames;
    const int length = frameRunLength(homeDir);
    for (int n = 1; n <= length; ++n) {
        platform::Result<QByteArray> bytes =
            platform::readFileLimited(frameFilePath(homeDir, n), platform::MaxPictureFileBytes);
        if (!bytes)
            return bytes.failure();
        frames.push_back(std::move(*bytes));
    }
    const QString parent = keptFramesDir(homeDir);
    if (!QFileInfo(parent).isDir() && !QDir().mkpath(parent))
        return platform::fail(
            platform::FailureKind::Io,
            QStringLiteral("cannot make the folder %1").arg(QDir::toNativeSeparators(parent)));
    const QString stem = platform::fileTimeStamp(now);
    for (int attempt = 1; attempt <= platform::MaxNamesASecond; ++attempt) {
        const QString name = platform::numberedName(stem, attempt);
        // mkdir makes it only when nothing has that name: a folder of this program's own.
        if (!QDir(parent).mkdir(name))
            continue;
        const QString folder = QDir(parent).filePath(name);
        for (int n = 1; n <= length; ++n) {
            const platform::Result<bool> written = platform::writeNewFile(
                QDir(folder).filePath(frameFileName(n)), frames[size_t(n - 1)]);
            if (!written)
                return written.failure();
            if (!*written)
                return platform::fail(platform::FailureKind::Refused,
                                      QStringLiteral("cannot keep the frames in %1: a file "
                                                     "appeared there")
                                          .arg(QDir::toNativeSeparators(folder)));
        }
        if (platform::Status flushed = platform::flushToDisk({folder, parent}); !flushed)
            return flushed.failure();
        return folder;
    }
    return platform::fail(platform::FailureKind::Refused,
                          QStringLiteral("cannot keep the frames in %1: too many kept this second")
                              .arg(QDir::toNativeSeparators(parent)));
}

QString probeFilePath(const QString &homeDir)
{
    return store::homePath(homeDir, QStringLiteral("0001.bmp"));
}

platform::Result<QSize> probePictureSize(const QString &homeDir, const QImage &picture)
{
    const QString path = probeFilePath(homeDir);
    if (platform::Status saved =
            platform::savePicture(picture, path, platform::Replace::ScratchFile);
        !saved)
        return saved.failure();
    // The picture's own size is the answer: the header's 16-bit fields would name a picture
    // 66176 pixels wide 640 wide, and no size check may pass it.
    return picture.size();
}

SizeCheck rxSizeCheck()
{
    return {QStringLiteral("WRONG SIZE PICTURE "), QSize(640, 496),
            QStringLiteral(" SHOULD BE 640 X 496")};
}

SizeCheck saveSizeCheck()
{
    // "0N" (with a zero) is how this message has always read; it stays.
    return {QStringLiteral("WRONG SIZE PICTURE 0N CLIPBOARD "), QSize(640, 496),
            QStringLiteral(" SHOULD BE 640 X 496")};
}

QString wrongSizeMessage(const SizeCheck &check, QSize probed)
{
    return check.firstText + QString::number(probed.width()) + QStringLiteral(" X ") +
           QString::number(probed.height()) + check.lastText;
}

} // namespace movie
