#pragma once

#include "core/io/Result.h"
#include "core/movie/MovieFormat.h"

#include <QImage>
#include <QRect>
#include <QString>

struct Desk;

namespace movie {

// The cell of frame k (1 to 16) in mosaic coordinates.
QRect mosaicCell(int k);

// Cuts a mosaic into frames first .. first + 15 in homeDir. The mosaic is the picture the
// caller has on the clipboard (passed in, so a picture owned by another program is not fetched
// twice). Each cell is stretched to the work box's outer size (160 x 124 unless an operation
// resized the box) and the work box is left holding the last frame cut. No picture, one smaller
// than a mosaic, or a run past frame 999 is refused before any frame is written.
platform::Status splitMosaic(Desk &desk, int first, const QImage &mosaic);

// Makes the speed "9" the selected one, as every split does.
void selectSplitSpeed(Desk &desk);

// The multi-part split: the full-size files of multiList entries 1 .. multiTotal become one run,
// 16 frames a picture. An entry that gives no picture ends it with a message; frames of the
// earlier pictures stay.
void splitChosenPictures(Desk &desk);

} // namespace movie
