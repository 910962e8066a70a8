#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

namespace platform {

// Scales a picture to size with smooth filtering; a picture already of that size is returned
// as it is, pixel for pixel.
QImage scaledPicture(const QImage &picture, QSize size);

// The clip-and-stretch service: the clip rectangle of source, scaled to fit the stretch size.
// A stretch size equal to the clip size gives an exact pixel copy. Parts of the clip rectangle
// outside the source come out black.
QImage clipPicture(const QImage &source, const QRect &clip, QSize stretch);

// Persistent drawing onto a drawing surface: picture scaled (smoothly; pixel for pixel when the
// sizes match) into target, in surface coordinates, over surface; what lies beyond the surface
// is cut off. A null surface, or one of another size, starts as a blank one of that size.
QImage drawScaled(QImage surface, QSize surfaceSize, const QImage &picture, const QRect &target);

} // namespace platform
