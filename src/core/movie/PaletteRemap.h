#pragma once

#include <QImage>
#include <QList>
#include <QRgb>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <vector>

namespace movie {

// The colours of a GIF palette: 1 to 256, opaque.
class GifPalette
{
public:
    explicit GifPalette(const QList<QRgb> &colours); // the first 256 are used; none gives black
    int size() const { return int(m_colours.size()); }
    QRgb colour(int index) const { return m_colours[size_t(index)]; }

private:
    std::vector<QRgb> m_colours;
};

// The nearest palette colour of a colour (least squared distance over red, green and blue,
// the lowest index of equals), fast for the many colours of a photograph. Two
// tables, both filled lazily, each entry computed once:
// - nearest: exact. The colour cube is cut into cells of 8 x 8 x 8 levels, each holding the
//   few palette colours that can be nearest to some colour inside it (those whose least
//   distance to the cell is within the greatest distance of some palette colour to it), and a
//   colour is compared with its cell's candidates only. A cell is filled from the candidates
//   of its enclosing cell of 16 x 16 x 16 levels, that from its cell of 32 x 32 x 32 levels,
//   filled from the whole palette: filling costs little more than the colours it serves.
// - nearestOfBin: one entry for each bin of 4 x 4 x 4 levels (6 bits a channel, 512 KB),
//   holding the exact nearest of the bin's middle colour.
// remapColour is the remap's lookup: nearestOfBin for a palette made for a photograph, nearest
// (once for a run of one colour) for one that holds exactly the colours of a movie (two of
// them may share a bin).
// Not shared between threads: one a thread.
class NearestCache
{
public:
    enum class Lookup { Exact, Binned };
    NearestCache(const GifPalette &palette, Lookup lookup);

    uint8_t remapColour(int r, int g, int b)
    {
        if (m_binned)
            return nearestOfBin(r, g, b);
        // A movie of few colours comes in runs of one colour.
        const int colour = r << 16 | g << 8 | b;
        if (colour != m_lastColour) {
            m_lastColour = colour;
            m_lastIndex = nearest(r, g, b);
        }
        return m_lastIndex;
    }
    uint8_t nearest(QRgb colour) { return nearest(qRed(colour), qGreen(colour), qBlue(colour)); }

    // The nearest palette colour of the middle of the colour's bin, (4i + 2, 4j + 2, 4k + 2).
    // The remap passes on the difference to the colour taken, so the bin costs a received
    // photograph some 0.05 dB and saves a third of the remap's work.
    uint8_t nearestOfBin(int r, int g, int b)
    {
        const size_t bin = size_t(r >> 2) << 12 | size_t(g >> 2) << 6 | size_t(b >> 2);
        uint16_t &entry = m_bins[bin];
        if (entry == 0)
            entry = uint16_t(0x100 | nearest((r & ~3) | 2, (g & ~3) | 2, (b & ~3) | 2));
        return uint8_t(entry & 0xff);
    }

    uint8_t nearest(int r, int g, int b)
    {
        const size_t cell = cellOf(Fine, r, g, b);
        Cells &fine = m_levels[Fine];
        if (fine.count[cell] == 0)
            fill(Fine, cell, r, g, b);
        const Candidate *c = fine.candidates.data() + fine.start[cell];
        const Candidate *end = c + fine.count[cell];
        // The distance above the index: the least is the nearest, the lowest index of equals.
        int best = INT_MAX;
        for (; c != end; ++c) {
            const int dr = c->r - r, dg = c->g - g, db = c->b - b;
            best = std::min(best, (dr * dr + dg * dg + db * db) << 8 | c->index);
        }
        return uint8_t(best & 0xff);
    }
    QRgb colourOf(uint8_t index) const { return m_palette.colour(index); }
    int paletteSize() const { return m_palette.size(); }

private:
    // The levels of cells, largest first: cells of 32, 16 and 8 levels a channel.
    static constexpr int Levels = 3;
    static constexpr int Fine = Levels - 1;
    static constexpr std::array<int, Levels> Shift{5, 4, 3};
    static size_t cellOf(int level, int r, int g, int b)
    {
        const int shift = Shift[size_t(level)];
        const int bits = 8 - shift;
        return size_t((r >> shift) << (2 * bits) | (g >> shift) << bits | (b >> shift));
    }
    struct Candidate
    {
        uint8_t r, g, b, index;
    };
    struct Cells
    {
        std::vector<quint32> start;  // where a cell's candidates start in candidates
        std::vector<uint16_t> count; // how many; 0: not filled yet (every cell has one at least)
        std::vector<Candidate> candidates;
    };
    void fill(int level, size_t cell, int r, int g, int b);

    const GifPalette &m_palette;
    const bool m_binned;
    int m_lastColour = -1; // the colour remapColour looked up last, and its index
    uint8_t m_lastIndex = 0;
    std::vector<Candidate> m_all; // the palette in index order
    std::array<Cells, Levels> m_levels;
    std::vector<uint16_t> m_bins; // per bin 0x100 | its index, 0 while not looked up
};

// Puts a picture on the palette as indices, row after row without padding (indices holds
// width x height bytes): Floyd-Steinberg error diffusion, the rows walked in turn left to right
// and right to left, 13/16 of each pixel's error passed on so that it does not pile up on flat
// areas (the share that keeps received photographs as close to their frames as the
// quantizer's own dithering did). A picture made of palette colours only comes out exactly;
// the result depends on the picture and the palette only. pixels is Format_RGBA8888 (alpha
// ignored).
void remapDithered(const QImage &pixels, NearestCache &cache, uint8_t *indices);

} // namespace movie
