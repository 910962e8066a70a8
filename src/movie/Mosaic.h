#pragma once

#include "platform/Result.h"

#include <QImage>
#include <QRect>
#include <QString>

struct Desk;

namespace movie {

// A mosaic is one 640 x 496 picture carrying 16 frames of 160 x 124 in a 4 x 4 grid. Frame 1
// is the bottom-left cell, frame 4 the bottom-right, frame 13 the top-left and frame 16 the
// top-right: rows from the bottom up, each row from left to right.
constexpr int MosaicWidth = 640;
constexpr int MosaicHeight = 496;
constexpr int CellWidth = 160;
constexpr int CellHeight = 124;
constexpr int FramesPerMosaic = 16;
constexpr int MaxMultiPictures = 20;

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
