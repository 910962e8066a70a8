#pragma once

#include <QImage>
#include <QString>

#include <vector>

namespace movie {

// An SSTV program may save a picture before it has all arrived and fill the rows it never got:
// with one flat colour, or with what it decoded from the noise after the signal ended. Such a
// mosaic is told by its bottom rows, measured across the whole width, one frame cell column at a
// time:
// - a flat row has every pixel (but for a few) of the bottom row's colour; flat rows are taken
//   for unreceived only when they fill at least one whole row of cells, since a movie on a plain
//   background has plain rows at the bottom of its cells;
// - a noise row differs from the row above it as much as from that row shifted sideways, in
//   every cell column, and by a wide step: the lines of a picture are alike, the lines decoded
//   from noise are not; noise rows count from a quarter of a cell's height.
// The frames (1 = bottom-left cell to 16 = top-right) with at least an eighth of their rows in
// that band, ascending; none for a picture that is not 640 x 496.
std::vector<int> unreceivedFrames(const QImage &mosaic);

// The words the operator reads: "frames 1–8 look unreceived"; empty for no frames.
QString unreceivedText(const std::vector<int> &frames);

} // namespace movie
