#include "core/pictures/PictureFile.h"

#include "core/io/FileIo.h"
#include "core/io/TextFile.h"
#include "core/pictures/JpegCheck.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

#include <cstring>
#include <limits>
#include <new>
#include <optional>

namespace platform {

namespace {

constexpr qint64 bmpHeaderSize = 54;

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

quint32 le32(const QByteArray &bytes, int at)
{
    return quint32(uchar(bytes[at])) | quint32(uchar(bytes[at + 1])) << 8 |
           quint32(uchar(bytes[at + 2])) << 16 | quint32(uchar(bytes[at + 3])) << 24;
}

quint16 le16(const QByteArray &bytes, int at)
{
    return quint16(uchar(bytes[at]) | uchar(bytes[at + 1]) << 8);
}

// Header values are read as 64-bit numbers: a hostile height of -2147483648 has a magnitude that
// a 32-bit number cannot hold.
qint64 signed32(const QByteArray &bytes, int at)
{
    return qint64(qint32(le32(bytes, at)));
}

bool tooLarge(qint64 width, qint64 height)
{
    return width > MaxPictureSide || height > MaxPictureSide;
}

// The toolkit's BMP reader fills what a cut-off file lacks with garbage; an uncompressed BMP
// with a full information header tells exactly how long it must be.
bool bmpTruncated(const QByteArray &bytes)
{
    if (bytes.size() < bmpHeaderSize || le32(bytes, 14) < 40 || le32(bytes, 30) != 0)
        return false; // another header kind or a compressed BMP: the reader's word stands
    const qint64 width = qAbs(signed32(bytes, 18));
    const qint64 height = qAbs(signed32(bytes, 22));
    const qint64 bits = le16(bytes, 28);
    if (tooLarge(width, height))
        return false; // refused by size before this is asked
    const qint64 rowBytes = ((width * bits + 31) / 32) * 4;
    return bytes.size() < qint64(le32(bytes, 10)) + rowBytes * height;
}

// The program's own BMP layout (54-byte header, 24 bits, uncompressed) read directly: frames,
// thumbnails and stored pictures are all in it, and this is several times quicker than the
// general decoder. No value: not this layout (the general decoder decides). A failure: this
// layout, refused (too large, cut off).
std::optional<Result<QImage>> decodeOwnBmp(const QByteArray &bytes, const QString &what)
{
    if (bytes.size() < bmpHeaderSize || bytes[0] != 'B' || bytes[1] != 'M' ||
        le32(bytes, 14) != 40 || le16(bytes, 26) != 1 || le16(bytes, 28) != 24 ||
        le32(bytes, 30) != 0)
        return std::nullopt;
    const qint64 width = signed32(bytes, 18);
    const qint64 signedHeight = signed32(bytes, 22);
    const qint64 height = qAbs(signedHeight);
    if (width <= 0 || height == 0)
        return std::nullopt;
    auto refuse = [&](const QString &reason, FailureKind kind = FailureKind::NotPicture)
        -> std::optional<Result<QImage>> {
        return Result<QImage>(fail(kind, QStringLiteral("cannot read %1: %2").arg(what, reason)));
    };
    if (tooLarge(width, height))
        return refuse(tooLargeReason(width, height), FailureKind::TooLarge);
    const qint64 rowBytes = (width * 3 + 3) & ~qint64(3);
    const qint64 offset = le32(bytes, 10);
    if (offset < bmpHeaderSize)
        return std::nullopt;
    if (offset + rowBytes * height > bytes.size())
        return refuse(QStringLiteral("the file is truncated"));
    QImage picture(int(width), int(height), QImage::Format_RGB32);
    if (picture.isNull())
        return refuse(QStringLiteral("not enough memory"), FailureKind::TooLarge);
    for (qint64 y = 0; y < height; ++y) {
        const qint64 fileRow = signedHeight > 0 ? height - 1 - y : y; // bottom-up unless negative
        const auto *in =
            reinterpret_cast<const uchar *>(bytes.constData() + offset + fileRow * rowBytes);
        auto *out = reinterpret_cast<QRgb *>(picture.scanLine(int(y)));
        for (qint64 x = 0; x < width; ++x, in += 3)
            out[x] = qRgb(in[2], in[1], in[0]);
    }
    return Result<QImage>(std::move(picture));
}

Result<QImage> decodeGeneral(const QByteArray &bytes, const QString &what)
{
    auto refuse = [&](const QString &reason,
                      FailureKind kind = FailureKind::NotPicture) -> Result<QImage> {
        return fail(kind, QStringLiteral("cannot read %1: %2").arg(what, reason));
    };
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return refuse(buffer.errorString());
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    // The header's size, where the format tells it, is checked before any pixel is decoded.
    const QSize declared = reader.size();
    if (declared.isValid() && tooLarge(declared.width(), declared.height()))
        return refuse(tooLargeReason(declared.width(), declared.height()), FailureKind::TooLarge);
    QImage picture = reader.read();
    if (picture.isNull())
        return refuse(reader.errorString());
    if (tooLarge(picture.width(), picture.height()))
        return refuse(tooLargeReason(picture.width(), picture.height()), FailureKind::TooLarge);
    if ((format == "bmp" && bmpTruncated(bytes)) || (format == "jpeg" && !jpegComplete(bytes)))
        return refuse(QStringLiteral("the file is truncated"));
    return picture;
}

} // namespace

QString tooLargeReason(qint64 width, qint64 height)
{
    return QStringLiteral("it is %1 x %2 pixels, too large to read (at most %3 x %3)")
        .arg(width)
        .arg(height)
        .arg(MaxPictureSide);
}

Result<QImage> decodePicture(const QByteArray &bytes, const QString &what)
{
    // The toolkit refuses to allocate a decoded picture above this; set once, for every reader.
    static const bool limitSet = [] {
        QImageReader::setAllocationLimit(PictureAllocationLimitMb);
        return true;
    }();
    Q_UNUSED(limitSet);
    try {
        if (std::optional<Result<QImage>> own = decodeOwnBmp(bytes, what))
            return std::move(*own);
        return decodeGeneral(bytes, what);
    } catch (const std::bad_alloc &) {
        return fail(FailureKind::TooLarge,
                    QStringLiteral("cannot read %1: not enough memory").arg(what));
    }
}

Result<QImage> loadPicture(const QString &path)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return fail(FailureKind::NotFound, QStringLiteral("picture file %1 not found").arg(shown));
    const QString kind = QStringLiteral("picture");
    Result<QByteArray> bytes = readFileLimited(path, MaxPictureFileBytes, kind);
    if (!bytes)
        return bytes.failure();
    return decodePicture(*bytes, kind + QLatin1Char(' ') + shown);
}

QByteArray encodeBmp24(const QImage &picture)
{
    QByteArray out;
    encodeBmp24(picture, out);
    return out;
}

void encodeBmp24(const QImage &picture, QByteArray &out)
{
    encodeBmp24(picture, picture.rect(), out);
}

void encodeBmp24(const QImage &picture, const QRect &area, QByteArray &out)
{
    const QRect part = area.intersected(picture.rect());
    const qint64 w = part.width();
    const qint64 h = part.height();
    const qint64 rowBytes = (w * 3 + 3) & ~qint64(3);
    const qint64 dataSize = rowBytes * h;
    // The file header holds the file's size in 32 bits.
    if (picture.isNull() || part.isEmpty() ||
        bmpHeaderSize + dataSize > std::numeric_limits<quint32>::max()) {
        out.clear();
        return;
    }
    const bool direct = picture.format() == QImage::Format_RGB32 ||
                        picture.format() == QImage::Format_ARGB32;
    const QImage src = direct ? picture : picture.convertToFormat(QImage::Format_RGB32);

    out.resize(qsizetype(bmpHeaderSize + dataSize));
    char *d = out.data();
    std::memset(d, 0, size_t(bmpHeaderSize));
    d[0] = 'B';
    d[1] = 'M';
    putLe32(d + 2, quint32(bmpHeaderSize + dataSize));
    putLe32(d + 10, quint32(bmpHeaderSize));
    putLe32(d + 14, 40);
    putLe32(d + 18, quint32(w));
    putLe32(d + 22, quint32(h));
    putLe16(d + 26, 1);
    putLe16(d + 28, 24);
    putLe32(d + 30, 0); // BI_RGB, uncompressed
    putLe32(d + 34, quint32(dataSize));
    putLe32(d + 38, 2835); // 72 dpi
    putLe32(d + 42, 2835);

    // Rows bottom-up; each pixel's blue, green and red bytes, then zero padding to 4 bytes.
    const qint64 padding = rowBytes - 3 * w;
    for (qint64 y = 0; y < h; ++y) {
        const QRgb *line =
            reinterpret_cast<const QRgb *>(src.constScanLine(part.top() + int(y))) + part.left();
        auto *row = reinterpret_cast<uchar *>(d + bmpHeaderSize + (h - 1 - y) * rowBytes);
        qint64 x = 0;
        // Four pixels make three little-endian words: B0 G0 R0 B1 | G1 R1 B2 G2 | R2 B3 G3 R3.
        for (; x + 4 <= w; x += 4, row += 12) {
            const quint32 p0 = line[x] & 0xffffff, p1 = line[x + 1] & 0xffffff,
                          p2 = line[x + 2] & 0xffffff, p3 = line[x + 3] & 0xffffff;
            qToLittleEndian<quint32>(p0 | (p1 << 24), row);
            qToLittleEndian<quint32>((p1 >> 8) | (p2 << 16), row + 4);
            qToLittleEndian<quint32>((p2 >> 16) | (p3 << 8), row + 8);
        }
        for (; x < w; ++x) {
            const QRgb p = line[x];
            *row++ = uchar(qBlue(p));
            *row++ = uchar(qGreen(p));
            *row++ = uchar(qRed(p));
        }
        for (qint64 i = 0; i < padding; ++i)
            *row++ = 0;
    }
}

Status savePicture(const QImage &picture, const QString &path, Replace mode)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (picture.isNull())
        return fail(QStringLiteral("no picture to write to %1").arg(shown));
    QByteArray bytes;
    try {
        encodeBmp24(picture, bytes);
    } catch (const std::bad_alloc &) {
        return fail(QStringLiteral("cannot write %1: not enough memory").arg(shown));
    }
    if (bytes.isEmpty())
        return fail(QStringLiteral("cannot write %1: a picture of %2 x %3 pixels is too large for "
                                   "a BMP file")
                        .arg(shown)
                        .arg(picture.width())
                        .arg(picture.height()));
    return writeFileAtomic(path, bytes, mode);
}

Status savePng(const QImage &picture, const QString &path)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (picture.isNull())
        return fail(QStringLiteral("no picture to write to %1").arg(shown));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.convertToFormat(QImage::Format_RGB32).save(&buffer, "PNG"))
        return fail(QStringLiteral("cannot write %1: the picture cannot be encoded").arg(shown));
    return writeFileAtomic(path, bytes);
}

} // namespace platform
