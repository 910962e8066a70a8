#include "core/movie/FrameFiles.h"

#include "core/io/TextFile.h"
#include "core/library/HomeDir.h"
#include "core/pictures/PictureFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
