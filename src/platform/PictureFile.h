#pragma once

#include "platform/TextFile.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace platform {

// Reads any picture format the toolkit knows, decided by the file's content, not its name:
// a stored NN.jpg may hold BMP data. Returns a null image and fills *error (naming the file)
// when the file is missing, not a picture, truncated or too large.
QImage loadPicture(const QString &path, QString *error = nullptr);

// The BMP encoding every picture the program writes uses: a 14-byte file header, a 40-byte
// BITMAPINFOHEADER, 24 bits a pixel, rows bottom-up and padded to four bytes. The size probe
// reads width and height back from fixed offsets of this header.
QByteArray encodeBmp24(const QImage &picture);

// Writes the picture as a 24-bit BMP, whatever the extension of path, replacing an existing
// file (see Replace). Returns false and fills *error when the picture is null or the write fails.
bool savePicture(const QImage &picture, const QString &path, QString *error = nullptr,
                 Replace mode = Replace::Atomically);

} // namespace platform
