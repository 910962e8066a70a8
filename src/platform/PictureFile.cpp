/*
 * Reads and writes pictures. Loading first tries a quick decoder for the program's own 24-bit BMP
 * layout, then falls back to the toolkit reader chosen by content, and rejects uncompressed BMPs
 * that are shorter than their header says. Writing always produces that same BMP layout through
 * encodeBmp24, or a PNG, and hands the bytes to writeFileAtomic. The little-endian helpers read
 * and write header fields at fixed offsets.
 */
#include "platform/PictureFile.h"

#include "platform/TextFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

#include <cstring>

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

// Reads four bytes from at onward as an unsigned little-endian number; both callers check for at
// least 54 bytes before reading fields below offset 34.
quint32 le32(const QByteArray &bytes, int at)
{
    return quint32(uchar(bytes[at])) | quint32(uchar(bytes[at + 1])) << 8 |
           quint32(uchar(bytes[at + 2])) << 16 | quint32(uchar(bytes[at + 3])) << 24;
}

// The toolkit's BMP reader fills what a cut-off file lacks with garbage; an uncompressed BMP
// with a full information header tells exactly how long it must be.
bool bmpTruncated(QFile &file)
{
    // A file that cannot be rewound counts as truncated, which turns the load into a failure.
    if (!file.seek(0))
        return true;
    const QByteArray header = file.read(54);
    // Offset 14 holds the information header size (40 or more for a full one), and offset 30 holds
    // the compression, 0 for none.
    if (header.size() < 54 || le32(header, 14) < 40 || le32(header, 30) != 0)
        return false; // another header kind or a compressed BMP: the reader's word stands
    const qint64 width = qint32(le32(header, 18));
    // A negative height marks top-down rows; only its size matters for the length.
    const qint64 height = qAbs(qint32(le32(header, 22)));
    const qint64 bits = uchar(header[28]) | uchar(header[29]) << 8;
    // Rows are padded to whole 32-bit words: width 5 at 24 bits is 120 bits, (120 + 31) / 32 = 4
    // words, so 16 bytes.
    const qint64 rowBytes = ((width * bits + 31) / 32) * 4;
    // Offset 10 holds where pixel data starts; the file must reach that point plus every row.
    return file.size() < qint64(le32(header, 10)) + rowBytes * height;
}

quint16 le16(const QByteArray &bytes, int at)
{
    return quint16(uchar(bytes[at]) | uchar(bytes[at + 1]) << 8);
}

// The program's own BMP layout (54-byte header, 24 bits, uncompressed) read directly: frames,
// thumbnails and stored pictures are all in it, and this is several times quicker than the
// general decoder. Anything else, a cut-off file included, gives a null image and is left to
// the general decoder.
QImage decodeOwnBmp(const QByteArray &bytes)
{
    constexpr int maxSide = 16384;
    // Accepts only the 'BM' signature, a 40-byte information header, one plane, 24 bits and no
    // compression.
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M' || le32(bytes, 14) != 40 ||
        le16(bytes, 26) != 1 || le16(bytes, 28) != 24 || le32(bytes, 30) != 0)
        return {};
    const qint32 width = qint32(le32(bytes, 18));
    const qint32 signedHeight = qint32(le32(bytes, 22));
    const qint32 height = signedHeight < 0 ? -signedHeight : signedHeight;
    // Bounding each side bounds the QImage allocation before any pixel is read.
    if (width <= 0 || width > maxSide || height <= 0 || height > maxSide)
        return {};
    // The same padding counted in bytes: width 5 gives 15 bytes, rounded up to 16.
    const qint64 rowBytes = (qint64(width) * 3 + 3) & ~qint64(3);
    const qint64 offset = le32(bytes, 10);
    // The data offset plus every row must lie inside the bytes read; this is how a cut-off file is
    // turned away.
    if (offset < 54 || offset + rowBytes * height > bytes.size())
        return {};
    QImage picture(width, height, QImage::Format_RGB32);
    // A picture too large to allocate comes back null.
    if (picture.isNull())
        return {};
    for (int y = 0; y < height; ++y) {
        const int fileRow = signedHeight > 0 ? height - 1 - y : y; // bottom-up unless negative
        const auto *in =
            reinterpret_cast<const uchar *>(bytes.constData() + offset + fileRow * rowBytes);
        auto *out = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < width; ++x, in += 3)
            out[x] = qRgb(in[2], in[1], in[0]);
    }
    return picture;
}

} // namespace

Result<QImage> loadPicture(const QString &path)
{
    const QString shown = QDir::toNativeSeparators(path);
    // An empty path or a directory fails here with the not-found message.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return fail(QStringLiteral("picture file %1 not found").arg(shown));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read picture %1: %2").arg(shown, file.errorString()));
    {
        // The whole file is read once for the quick decoder; file.seek(0) below rewinds it for the
        // general reader.
        QImage own = decodeOwnBmp(file.readAll());
        if (!own.isNull())
            return own;
        file.seek(0);
    }
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    // The format is requested before read(), so the truncation check below knows whether the data
    // was BMP.
    const QByteArray format = reader.format();
    QImage picture = reader.read();
    if (picture.isNull())
        return fail(QStringLiteral("cannot read picture %1: %2").arg(shown, reader.errorString()));
    // bmpTruncated seeks back to the start itself, after the reader has consumed the file.
    if (format == "bmp" && bmpTruncated(file))
        return fail(QStringLiteral("cannot read picture %1: the file is truncated").arg(shown));
    return picture;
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
    // Only 32-bit formats are read directly as QRgb rows; any other format is converted to RGB32
    // first.
    const bool direct =
        picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32;
    const QImage src = direct ? picture : picture.convertToFormat(QImage::Format_RGB32);
    // An area wholly outside the picture gives width and height 0, which yields a header-only file
    // of 54 bytes.
    const QRect part = area.intersected(src.rect());
    const int w = part.width();
    const int h = part.height();
    // Example: width 5 gives 15 bytes, rounded up to 16 with one padding byte.
    const int rowBytes = (w * 3 + 3) & ~3;
    const quint32 dataSize = quint32(rowBytes) * quint32(h);
    constexpr int headerSize = 54;

    // Every byte after the resize is overwritten, header and padding included, so a reused buffer
    // carries nothing over.
    out.resize(headerSize + qsizetype(dataSize));
    char *d = out.data();
    std::memset(d, 0, headerSize);
    d[0] = 'B';
    d[1] = 'M';
    // Offset 2 holds the whole file size, and offset 10 holds where pixel data starts.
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

    // Rows bottom-up; each pixel's blue, green and red bytes, then zero padding to 4 bytes.
    const int padding = rowBytes - 3 * w;
    for (int y = 0; y < h; ++y) {
        const QRgb *line =
            reinterpret_cast<const QRgb *>(src.constScanLine(part.top() + y)) + part.left();
        // Row y of the area becomes file row h - 1 - y.
        auto *row = reinterpret_cast<uchar *>(d + headerSize + qsizetype(h - 1 - y) * rowBytes);
        int x = 0;
        // Four pixels make three little-endian words: B0 G0 R0 B1 | G1 R1 B2 G2 | R2 B3 G3 R3.
        for (; x + 4 <= w; x += 4, row += 12) {
            // The mask drops alpha and keeps blue, green and red in the low three bytes, which
            // little-endian order writes out as B, G, R.
            const quint32 p0 = line[x] & 0xffffff, p1 = line[x + 1] & 0xffffff,
                          p2 = line[x + 2] & 0xffffff, p3 = line[x + 3] & 0xffffff;
            // p1 << 24 puts B1 in the top byte of the first word; the rest of p1 goes into the
            // next word.
            qToLittleEndian<quint32>(p0 | (p1 << 24), row);
            qToLittleEndian<quint32>((p1 >> 8) | (p2 << 16), row + 4);
            qToLittleEndian<quint32>((p2 >> 16) | (p3 << 8), row + 8);
        }
        // Writes the last one to three pixels when w is not a multiple of four.
        for (; x < w; ++x) {
            const QRgb p = line[x];
            *row++ = uchar(qBlue(p));
            *row++ = uchar(qGreen(p));
            *row++ = uchar(qRed(p));
        }
        for (int i = 0; i < padding; ++i)
            *row++ = 0;
    }
}

Status savePicture(const QImage &picture, const QString &path, Replace mode)
{
    // A null picture fails before any file is touched; mode is passed on to writeFileAtomic
    // unchanged.
    if (picture.isNull())
        return fail(
            QStringLiteral("no picture to write to %1").arg(QDir::toNativeSeparators(path)));
    return writeFileAtomic(path, encodeBmp24(picture), mode);
}

Status savePng(const QImage &picture, const QString &path)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (picture.isNull())
        return fail(QStringLiteral("no picture to write to %1").arg(shown));
    // Encoding into memory first means nothing is written when PNG encoding fails; the RGB32
    // conversion drops alpha, and the file is always replaced atomically.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.convertToFormat(QImage::Format_RGB32).save(&buffer, "PNG"))
        return fail(QStringLiteral("cannot write %1: the picture cannot be encoded").arg(shown));
    return writeFileAtomic(path, bytes);
}

} // namespace platform
