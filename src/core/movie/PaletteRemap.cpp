#include "core/movie/PaletteRemap.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>

namespace movie {

GifPalette::GifPalette(const QList<QRgb> &colours)
{
    for (qsizetype i = 0; i < colours.size() && i < 256; ++i)
        m_colours.push_back(colours.at(i) | 0xff000000u);
    if (m_colours.empty())
        m_colours.push_back(qRgb(0, 0, 0));
}

NearestCache::NearestCache(const GifPalette &palette, Lookup lookup)
    : m_palette(palette), m_binned(lookup == Lookup::Binned),
      m_bins(m_binned ? size_t(1) << 18 : 0, 0)
{
    for (int i = 0; i < palette.size(); ++i) {
        const QRgb c = palette.colour(i);
        m_all.push_back({uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c)), uint8_t(i)});
    }
    for (int level = 0; level < Levels; ++level) {
        const size_t cells = size_t(1) << (3 * (8 - Shift[size_t(level)]));
        m_levels[size_t(level)].start.assign(cells, 0);
        m_levels[size_t(level)].count.assign(cells, 0);
    }
}

// The candidates of the cell of (r, g, b) at level, chosen among those of its enclosing cell
// (the whole palette for the largest cells), which hold every palette colour that can be
// nearest to any colour inside it.
void NearestCache::fill(int level, size_t cell, int r, int g, int b)
{
    const Candidate *from = m_all.data();
    const Candidate *fromEnd = from + m_all.size();
    if (level > 0) {
        const size_t outer = cellOf(level - 1, r, g, b);
        const Cells &enclosing = m_levels[size_t(level - 1)];
        if (enclosing.count[outer] == 0)
            fill(level - 1, outer, r, g, b);
        from = enclosing.candidates.data() + enclosing.start[outer];
        fromEnd = from + enclosing.count[outer];
    }
    const int shift = Shift[size_t(level)];
    const int lo[3] = {r >> shift << shift, g >> shift << shift, b >> shift << shift};
    const int side = (1 << shift) - 1;
    // The greatest distance from a candidate to the cell, least over the candidates: the
    // nearest colour of any colour in the cell is no farther than that. Each candidate's least
    // distance to the cell is kept for the choice below.
    std::array<int, 256> least{};
    int bound = INT_MAX;
    for (const Candidate *c = from; c != fromEnd; ++c) {
        const int v[3] = {c->r, c->g, c->b};
        int far = 0;
        int near = 0;
        for (int k = 0; k < 3; ++k) {
            const int below = lo[k] - v[k];   // > 0: the colour is below the cell
            const int above = v[k] - lo[k] - side; // > 0: above it
            const int d = std::max(std::abs(below), std::abs(above));
            const int outside = std::max({below, above, 0});
            far += d * d;
            near += outside * outside;
        }
        least[size_t(c - from)] = near;
        bound = std::min(bound, far);
    }
    Cells &cells = m_levels[size_t(level)]; // from lies in another level's list
    cells.start[cell] = quint32(cells.candidates.size());
    for (const Candidate *c = from; c != fromEnd; ++c) {
        if (least[size_t(c - from)] <= bound)
            cells.candidates.push_back(*c);
    }
    cells.count[cell] = uint16_t(cells.candidates.size() - cells.start[cell]);
}

void remapDithered(const QImage &pixels, NearestCache &cache, uint8_t *indices)
{
    const int width = pixels.width();
    const int height = pixels.height();
    std::array<std::array<int, 3>, 256> palette{}; // beyond the palette's size: never taken
    for (int i = 0; i < cache.paletteSize(); ++i) {
        const QRgb c = cache.colourOf(uint8_t(i));
        palette[size_t(i)] = {qRed(c), qGreen(c), qBlue(c)};
    }
    // The error waiting for each pixel of this row and the next, per channel, in 1/256 of a
    // level; one spare pixel at either end takes what falls off the edge. The error for the
    // next pixel of the row is carried on its own.
    std::vector<int> thisRow(size_t(width + 2) * 3, 0);
    std::vector<int> nextRow(size_t(width + 2) * 3, 0);
    for (int y = 0; y < height; ++y) {
        const uchar *line = pixels.constScanLine(y);
        uint8_t *out = indices + size_t(y) * size_t(width);
        const bool forward = (y % 2) == 0;
        const int step = forward ? 1 : -1;
        int x = forward ? 0 : width - 1;
        std::fill(nextRow.begin(), nextRow.end(), 0);
        int carried[3] = {0, 0, 0};
        for (int i = 0; i < width; ++i, x += step) {
            const int *waiting = &thisRow[size_t(x + 1) * 3];
            const uchar *source = line + 4 * x;
            int want[3];
            for (int c = 0; c < 3; ++c)
                want[c] = std::clamp(source[c] + ((waiting[c] + carried[c] + 128) >> 8), 0, 255);
            const uint8_t index = cache.remapColour(want[0], want[1], want[2]);
            out[x] = index;
            const std::array<int, 3> &got = palette[index];
            int *below = &nextRow[size_t(x + 1) * 3];
            int *belowBehind = below - 3 * step;
            int *belowAhead = below + 3 * step;
            for (int c = 0; c < 3; ++c) {
                const int e = (want[c] - got[size_t(c)]) * 13; // 13/16 of it, in 1/16
                carried[c] = e * 7;
                belowBehind[c] += e * 3;
                below[c] += e * 5;
                belowAhead[c] += e;
            }
        }
        std::swap(thisRow, nextRow);
    }
}

} // namespace movie
