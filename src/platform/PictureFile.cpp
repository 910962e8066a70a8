#include "platform/PictureFile.h"

#include "platform/TextFile.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace platform {

namespace {

void putLe16(char *p, quint16 v)
{
    p[0] = char(v & 0xff);
    p[1] = char(v >> 8);
}

void putLe32(char *p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xff);
}

} // namespace

QImage loadPicture(const QString &path, QString *error)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        if (error)
            *error = QStringLiteral("picture file %1 not found").arg(shown);
        return {};
    }
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QImage picture = reader.read();
    if (picture.isNull() && error)
        *error = QStringLiteral("cannot read picture %1: %2").arg(shown, reader.errorString());
    return picture;
}

QByteArray encodeBmp24(const QImage &picture)
{
    const QImage src = picture.format() == QImage::Format_RGB32
                           ? picture
                           : picture.convertToFormat(QImage::Format_RGB32);
    const int w = src.width();
    const int h = src.height();
    const int rowBytes = (w * 3 + 3) & ~3;
    const quint32 dataSize = quint32(rowBytes) * quint32(h);
    constexpr int headerSize = 54;

    QByteArray out(headerSize + qsizetype(dataSize), '\0');
    char *d = out.data();
    d[0] = 'B';
    d[1] = 'M';
    putLe32(d + 2, headerSize + dataSize);
    putLe32(d + 10, headerSize);
    putLe32(d + 14, 40);
    putLe32(d + 18, quint32(w));
    putLe32(d + 22, quint32(h));
    putLe16(d + 26, 1);
    putLe16(d + 28, 24);
    putLe32(d + 30, 0); // BI_RGB, uncompressed
    putLe32(d + 34, dataSize);
    putLe32(d + 38, 2835); // 72 dpi
    putLe32(d + 42, 2835);

    for (int y = 0; y < h; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        auto *row = reinterpret_cast<uchar *>(d + headerSize + qsizetype(h - 1 - y) * rowBytes);
        for (int x = 0; x < w; ++x) {
            const QRgb p = line[x];
            *row++ = uchar(qBlue(p));
            *row++ = uchar(qGreen(p));
            *row++ = uchar(qRed(p));
        }
    }
    return out;
}

bool savePicture(const QImage &picture, const QString &path, QString *error)
{
    if (picture.isNull()) {
        if (error)
            *error = QStringLiteral("no picture to write to %1").arg(QDir::toNativeSeparators(path));
        return false;
    }
    return writeFileAtomic(path, encodeBmp24(picture), error);
}

} // namespace platform
