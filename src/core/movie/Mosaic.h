#pragma once

#include "core/io/Result.h"
#include "core/movie/MovieFormat.h"

#include <QImage>
#include <QRect>
#include <QString>

class Session;
struct WorkBox;

namespace movie {

// The cell of frame k (1 to 16) in mosaic coordinates: frame 1 is the bottom-left cell, frame 16
// the top-right. Defined here, so that the receiver reads its frames without the movie's
// operations.
inline QRect mosaicCell(int k)
{
    const int row = (k - 1) / 4;    // 0 is the bottom row
    const int column = (k - 1) % 4; // 0 is the left column
    return QRect(CellWidth * column, (MosaicHeight - CellHeight) - CellHeight * row, CellWidth,
                 CellHeight);
}

// Cuts a mosaic into frames first .. first + 15 in homeDir (frame files 001.bmp on). The mosaic is
// the picture the caller has on the clipboard (passed in, so a picture owned by another program is
// not fetched twice). Each cell is stretched to the work box's outer size (160 x 124 unless an
// operation resized the box) and the work box is left holding the last frame cut. No picture, one
// smaller than a mosaic, or a run past frame 999 is refused before any frame is written.
platform::Status splitMosaic(const QString &homeDir, WorkBox &work, int first,
                             const QImage &mosaic);

// Makes the speed "9" the selected one, as every split does, and clears the marks of the run
// before (Session::setRunMarks).
void selectSplitSpeed(Session &session);

// The multi-part split: the full-size files of the multi-part run's entries 1 .. total become one
// run, 16 frames a picture. An entry that gives no picture ends it with a message; frames of the
// earlier pictures stay.
void splitChosenPictures(Session &session);

} // namespace movie
