#pragma once

#include "platform/Result.h"
#include "platform/TextFile.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

namespace platform {

// Reads any picture format the toolkit knows, decided by the file's content, not its name:
// a stored NN.jpg may hold BMP data. Fails with a message naming the file when the file is
// missing, not a picture, truncated or too large.
Result<QImage> loadPicture(const QString &path);

// The BMP encoding every picture the program writes uses: a 14-byte file header, a 40-byte
// BITMAPINFOHEADER, 24 bits a pixel, rows bottom-up and padded to four bytes. The size probe
// reads width and height back from fixed offsets of this header.
QByteArray encodeBmp24(const QImage &picture);
// The same into a buffer the caller keeps, reused when it is large enough already.
void encodeBmp24(const QImage &picture, QByteArray &out);
// The area of the picture alone (clipped to the picture), encoded straight from its rows.
void encodeBmp24(const QImage &picture, const QRect &area, QByteArray &out);

// Writes the picture as a 24-bit BMP, whatever the extension of path, replacing an existing
// file (see Replace). Fails when the picture is null or the write fails.
Status savePicture(const QImage &picture, const QString &path, Replace mode = Replace::Atomically);

// Writes the picture as a PNG (for other programs: the SSTV program's stock folder), replaced
// atomically.
Status savePng(const QImage &picture, const QString &path);

} // namespace platform
