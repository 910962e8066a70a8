#pragma once

#include <QRect>
#include <QSize>

namespace movie {

// A movie picture (mosaic) is one 640 x 496 picture carrying 16 frames of 160 x 124 in a 4 x 4
// grid. Frame 1 is the bottom-left cell, frame 4 the bottom-right, frame 13 the top-left and
// frame 16 the top-right: rows from the bottom up, each row from left to right.
constexpr int MosaicWidth = 640;
constexpr int MosaicHeight = 496;
constexpr QSize MosaicSize{MosaicWidth, MosaicHeight};
constexpr int CellWidth = 160;
constexpr int CellHeight = 124;
constexpr QSize CellSize{CellWidth, CellHeight};
constexpr int GridColumns = 4;
constexpr int FramesPerMosaic = 16;

// The cell of frame k (1 to 16) in mosaic coordinates.
constexpr QRect mosaicCell(int k)
{
    const int row = (k - 1) / 4;    // 0 is the bottom row
    const int column = (k - 1) % 4; // 0 is the left column
    return QRect(CellWidth * column, (MosaicHeight - CellHeight) - CellHeight * row, CellWidth,
                 CellHeight);
}

// A frame run on disk is at most 999 frames long; a multi-part movie joins at most 20 pictures.
constexpr int MaxFrames = 999;
constexpr int MaxMultiPictures = 20;

// Playback speeds run from 1 (slowest) to 20; every split selects speed 9.
constexpr int SpeedCount = 20;
constexpr int DefaultSpeed = 9;

} // namespace movie
