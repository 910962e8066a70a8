#include "core/pictures/PictureClip.h"

#include <QPainter>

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

QImage drawScaled(QImage surface, QSize surfaceSize, const QImage &picture, const QRect &target)
{
    // A picture that covers the whole surface leaves nothing of it: cut the scaled picture.
    if (target.contains(QRect(QPoint(0, 0), surfaceSize)))
        return scaledPicture(picture, target.size())
            .copy(QRect(-target.topLeft(), surfaceSize))
            .convertToFormat(QImage::Format_RGB32);
    if (surface.size() != surfaceSize || surface.format() != QImage::Format_RGB32) {
        QImage blank(surfaceSize, QImage::Format_RGB32);
        blank.fill(Qt::white);
        if (!surface.isNull()) {
            QPainter painter(&blank);
            painter.drawImage(0, 0, surface);
        }
        surface = blank;
    }
    QPainter painter(&surface);
    painter.drawImage(target.topLeft(), scaledPicture(picture, target.size()));
    painter.end();
    return surface;
}

} // namespace platform
