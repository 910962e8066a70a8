#include "platform/PictureClip.h"

namespace platform {

QImage scaledPicture(const QImage &picture, QSize size)
{
    if (picture.size() == size)
        return picture;
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage clipPicture(const QImage &source, const QRect &clip, QSize stretch)
{
    QImage cell = source.copy(clip);
    if (!source.rect().contains(clip)) {
        // copy() leaves the outside transparent; a frame has no alpha, so make it black.
        cell = cell.convertToFormat(QImage::Format_RGB32);
    }
    return scaledPicture(cell, stretch);
}

} // namespace platform
