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

} // namespace platform
