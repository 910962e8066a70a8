#include "core/movie/UnreceivedRows.h"

#include "core/movie/Mosaic.h"
#include "core/movie/MovieFormat.h"
#include "core/sstv/SstvReceiver.h"

#include <algorithm>
#include <cstdlib>

namespace movie {

namespace {

// A channel of a flat row's pixel may stray this far from the band's colour (a JPEG's ringing,
// a dithered grey), and this many pixels in a thousand may stray further.
constexpr int FlatTolerance = 10;
constexpr int FlatOutliersPerMille = 20;
// A noise row steps at least this far in grey from the row above, on average, and at least this
// share of the step it makes to that row shifted by NoiseShift pixels inside the cell.
constexpr int MinNoiseStep = 20;
constexpr double NoiseLikeness = 0.8;
constexpr int NoiseShift = 61; // prime to the cell width: any pattern's phase is lost
// The band's top edge may hold a few rows that are neither.
constexpr int MaxGapRows = 2;
constexpr int MinNoiseRows = CellHeight / 4;
constexpr int MinFlatRows = CellHeight;
constexpr int MinRowsInFrame = CellHeight / 8;

bool flatRow(const QImage &mosaic, int y, QRgb colour)
{
    const auto *line = reinterpret_cast<const QRgb *>(mosaic.constScanLine(y));
    int strays = 0;
    for (int x = 0; x < MosaicWidth; ++x) {
        const QRgb p = line[x];
        if (std::abs(qRed(p) - qRed(colour)) > FlatTolerance ||
            std::abs(qGreen(p) - qGreen(colour)) > FlatTolerance ||
            std::abs(qBlue(p) - qBlue(colour)) > FlatTolerance)
            ++strays;
    }
    return strays * 1000 <= FlatOutliersPerMille * MosaicWidth;
}

bool noiseRow(const std::vector<int> &grey, int y)
{
    if (y == 0)
        return false;
    const int *row = grey.data() + size_t(y) * MosaicWidth;
    const int *above = row - MosaicWidth;
    for (int column = 0; column < GridColumns; ++column) {
        const int left = column * CellWidth;
        long step = 0;
        long shifted = 0;
        for (int i = 0; i < CellWidth; ++i) {
            const int x = left + i;
            step += std::abs(row[x] - above[x]);
            shifted += std::abs(row[x] - above[left + (i + NoiseShift) % CellWidth]);
        }
        if (step < long(MinNoiseStep) * CellWidth || double(step) < NoiseLikeness * double(shifted))
            return false;
    }
    return true;
}

// The top row of the run of rows of a kind that reaches the bottom (gaps of MaxGapRows allowed
// inside it); MosaicHeight when the bottom rows are not of that kind.
template <typename IsKind> int bandTop(IsKind isKind)
{
    int top = MosaicHeight;
    int gap = 0;
    for (int y = MosaicHeight - 1; y >= 0 && gap <= MaxGapRows; --y) {
        if (isKind(y)) {
            top = y;
            gap = 0;
        } else {
            ++gap;
        }
    }
    return top;
}

} // namespace

std::vector<int> unreceivedFrames(const QImage &picture)
{
    if (picture.size() != MosaicSize)
        return {};
    const QImage mosaic = picture.convertToFormat(QImage::Format_RGB32);
    std::vector<int> grey(size_t(MosaicWidth) * MosaicHeight);
    for (int y = 0; y < MosaicHeight; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(mosaic.constScanLine(y));
        for (int x = 0; x < MosaicWidth; ++x)
            grey[size_t(y) * MosaicWidth + size_t(x)] = qGray(line[x]);
    }

    // The band's colour: the bottom row's mean (a row that is not flat fails with any colour).
    const auto *last = reinterpret_cast<const QRgb *>(mosaic.constScanLine(MosaicHeight - 1));
    long sum[3] = {0, 0, 0};
    for (int x = 0; x < MosaicWidth; ++x) {
        sum[0] += qRed(last[x]);
        sum[1] += qGreen(last[x]);
        sum[2] += qBlue(last[x]);
    }
    const QRgb bottom =
        qRgb(int(sum[0] / MosaicWidth), int(sum[1] / MosaicWidth), int(sum[2] / MosaicWidth));
    const int flatTop = bandTop([&](int y) { return flatRow(mosaic, y, bottom); });
    const int noiseTop = bandTop([&](int y) { return noiseRow(grey, y); });
    int top = MosaicHeight;
    if (MosaicHeight - flatTop >= MinFlatRows)
        top = flatTop;
    if (MosaicHeight - noiseTop >= MinNoiseRows)
        top = std::min(top, noiseTop);
    if (top == MosaicHeight)
        return {};

    std::vector<int> frames;
    for (int k = 1; k <= FramesPerMosaic; ++k) {
        const QRect cell = mosaicCell(k);
        if (cell.bottom() + 1 - std::max(top, cell.top()) >= MinRowsInFrame)
            frames.push_back(k);
    }
    return frames;
}

QString unreceivedText(const std::vector<int> &frames)
{
    if (frames.empty())
        return {};
    return frames.size() == 1
               ? QStringLiteral("frame %1 looks unreceived").arg(frames.front())
               : QStringLiteral("frames %1 look unreceived").arg(sstv::numberRuns(frames));
}

} // namespace movie
