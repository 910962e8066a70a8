#pragma once

#include <QString>

#include <array>
#include <optional>

namespace sstv {

// The six SSTV modes that carry a whole 640 x 496 movie picture. Every line of the picture is
// sent (the top 16 are the usual header band, picture all the same). Tones: 1200 Hz sync,
// 1500 Hz black, 2300 Hz white; the VIS header comes first.
//
// The PD modes send two picture lines a scan: sync, porch, then four channels of 640 pixels
// each: Y of the first line, R-Y and B-Y (each the mean of the two lines), Y of the second line.
// The colour is ITU-R BT.601 studio range (Y 16..235, chroma 16..240) laid linearly over
// 1500..2300 Hz as 0..255. The Pasokon modes send one line a scan in its own time unit: a sync
// of 25 units, then a porch of 5 units before each of red, green and blue (640 units each) and a
// last porch after blue, 1,965 units in all, full-range RGB.
enum class Family
{
    PD,
    Pasokon,
};

// The colour range a PD sender lays over black..white: studio range (Y 16..235, chroma 16..240,
// as the mode is defined) or full range (Y and chroma 0..255, as some SSTV programs send).
enum class ColourRange
{
    Studio,
    Full,
};

inline constexpr int PictureWidth = 640;
inline constexpr int PictureHeight = 496;

inline constexpr double SyncHz = 1200.0;
inline constexpr double BlackHz = 1500.0;
inline constexpr double WhiteHz = 2300.0;

struct Mode
{
    const char *name; // as the SSTV programs name it: "PD120"
    const char *key;  // on the command line and in the settings: "pd120"
    int vis;          // the 7-bit VIS code
    Family family;
    // The scan's times in ticks of tickRate a second, so that every boundary of the whole
    // picture is an exact fraction of a second and nothing is rounded per pixel.
    long long tickRate;
    long long syncTicks;
    long long porchTicks; // after the sync; for Pasokon also between and after the colours
    long long pixelTicks;

    int linesPerScan() const { return family == Family::PD ? 2 : 1; }
    int scanCount() const { return PictureHeight / linesPerScan(); }
    // The ticks of one scan: 4 channels of PD after sync and porch; 3 colours of Pasokon each
    // after a porch, a last porch, after the sync.
    long long scanTicks() const
    {
        return family == Family::PD
                   ? syncTicks + porchTicks + 4LL * PictureWidth * pixelTicks
                   : syncTicks + 4 * porchTicks + 3LL * PictureWidth * pixelTicks;
    }
    // The picture's sound without the VIS header, in seconds.
    double pictureSeconds() const
    {
        return double(scanTicks()) * scanCount() / double(tickRate);
    }
};

inline constexpr std::array<Mode, 6> modes{{
    {"PD120", "pd120", 95, Family::PD, 1'000'000, 20'000, 2'080, 190},
    {"PD180", "pd180", 96, Family::PD, 1'000'000, 20'000, 2'080, 286},
    {"PD240", "pd240", 97, Family::PD, 1'000'000, 20'000, 2'080, 382},
    {"P3", "p3", 113, Family::Pasokon, 4'800, 25, 5, 1},
    {"P5", "p5", 114, Family::Pasokon, 3'200, 25, 5, 1},
    {"P7", "p7", 115, Family::Pasokon, 2'400, 25, 5, 1},
}};

// The mode of a key or name, letter case ignored ("pd120", "PD120").
std::optional<Mode> modeNamed(const QString &name);
// The mode of a VIS code.
std::optional<Mode> modeOfVis(int vis);

// "PD120 — 2 min 6 s": the mode with the time its picture takes, rounded to the second.
QString modeWithTime(const Mode &mode);

// The VIS header: 300 ms 1900 Hz, 10 ms 1200 Hz, 300 ms 1900 Hz, a 30 ms 1200 Hz start bit,
// the seven bits least significant first and an even-parity bit (1100 Hz a one, 1300 Hz a
// zero), 30 ms each, and a 30 ms 1200 Hz stop bit.
inline constexpr int VisMilliseconds = 300 + 10 + 300 + 30 + 8 * 30 + 30;
inline constexpr double VisLeaderHz = 1900.0;
inline constexpr double VisOneHz = 1100.0;
inline constexpr double VisZeroHz = 1300.0;
// The parity bit that makes the count of ones even.
inline constexpr int visParity(int vis)
{
    int ones = 0;
    for (int bit = 0; bit < 7; ++bit)
        ones += (vis >> bit) & 1;
    return ones & 1;
}

} // namespace sstv
