// The picture reader: the program's own BMP reader, and the toolkit's decoders behind the size
// checks, on any bytes. A picture read must be within the size limits.
#include "core/pictures/PictureFile.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const platform::Result<QImage> picture =
        platform::decodePicture(bytes, QStringLiteral("the input"));
    if (picture) {
        if (picture->isNull() || picture->width() > platform::MaxPictureSide ||
            picture->height() > platform::MaxPictureSide)
            std::abort();
    } else if (picture.error().isEmpty()) {
        std::abort();
    }
    return 0;
}
