#pragma once

#include "core/io/Result.h"
#include "core/io/TextFile.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

namespace platform {

// The largest picture the program reads, from a file or from the clipboard: its width and
// height are checked from the header before it is decoded.
constexpr int MaxPictureSide = 8192;
// The toolkit's own limit on the memory of one decoded picture, set to match: an 8192 x 8192
// picture of 32 bits a pixel.
constexpr int PictureAllocationLimitMb =
    int(qint64(MaxPictureSide) * MaxPictureSide * 4 / (1024 * 1024));
// The largest picture file read: an uncompressed 32-bit BMP of the largest picture, with room
// for its headers and palette. A larger file is refused before anything of it is read.
constexpr qint64 MaxPictureFileBytes = qint64(MaxPictureSide) * MaxPictureSide * 4 + 1024 * 1024;

// Reads any picture format the toolkit knows, decided by the file's content, not its name:
// a stored NN.jpg may hold BMP data. Fails with a message naming the file when the file is
// missing, not a regular file, not a picture, truncated, or too large (a file over
// MaxPictureFileBytes, a picture wider or higher than MaxPictureSide).
Result<QImage> loadPicture(const QString &path);

// Decodes the content of a picture file as loadPicture does. what names the picture in a
// failure: "cannot read <what>: <reason>" ("picture /home/op/zimvel/001.bmp",
// "the picture on the clipboard").
Result<QImage> decodePicture(const QByteArray &bytes, const QString &what);

// The reason given for a picture over MaxPictureSide: "it is 30000 x 30000 pixels, too large to
// read (at most 8192 x 8192)".
QString tooLargeReason(qint64 width, qint64 height);

// The BMP encoding every picture the program writes uses: a 14-byte file header, a 40-byte
// BITMAPINFOHEADER, 24 bits a pixel, rows bottom-up and padded to four bytes. The size probe
// reads width and height back from fixed offsets of this header. A picture whose file would
// pass the format's 4 GB limit gives empty bytes.
QByteArray encodeBmp24(const QImage &picture);
// The same into a buffer the caller keeps, reused when it is large enough already.
void encodeBmp24(const QImage &picture, QByteArray &out);
// The area of the picture alone (clipped to the picture), encoded straight from its rows.
void encodeBmp24(const QImage &picture, const QRect &area, QByteArray &out);

// Writes the picture as a 24-bit BMP, whatever the extension of path, replacing an existing
// file (see Replace). Fails when the picture is null, too large for the format, or the write
// fails.
Status savePicture(const QImage &picture, const QString &path,
                   Replace mode = Replace::Atomically);

// Writes the picture as a PNG (for other programs: the SSTV program's stock folder), replaced
// atomically.
Status savePng(const QImage &picture, const QString &path);

} // namespace platform
