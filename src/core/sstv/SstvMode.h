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

// What a scan's channels carry.
enum class ScanColours
{
    // Two picture lines: channel 0 is Y of the first, 1 R-Y and 2 B-Y (each the mean of the two
    // lines), 3 Y of the second.
    YCrCbTwoLines,
    // One picture line: channels 0, 1, 2 are red, green and blue.
    Rgb,
};

// One part of a scan, in the order it is sent.
struct ScanPart
{
    enum class Kind
    {
        Sync,    // the sync pulse (SyncHz), syncTicks long
        Porch,   // black (BlackHz), porchTicks long
        Channel, // a channel's 640 pixels, pixelTicks each
    };
    Kind kind;
    int channel = -1; // for a Channel: which of the scan's channels
};

// How a scan is laid out: its parts in the order sent, and what its channels carry. The sender
// walks it to make the sound and the receiver to find each channel on the line.
struct ScanLayout
{
    const ScanPart *parts;
    int partCount;
    ScanColours colours;

    int channels() const { return colours == ScanColours::YCrCbTwoLines ? 4 : 3; }
    int linesPerScan() const { return colours == ScanColours::YCrCbTwoLines ? 2 : 1; }
};

inline constexpr ScanPart PdParts[] = {
    {ScanPart::Kind::Sync},       {ScanPart::Kind::Porch},      {ScanPart::Kind::Channel, 0},
    {ScanPart::Kind::Channel, 1}, {ScanPart::Kind::Channel, 2}, {ScanPart::Kind::Channel, 3},
};
inline constexpr ScanPart PasokonParts[] = {
    {ScanPart::Kind::Sync},       {ScanPart::Kind::Porch},      {ScanPart::Kind::Channel, 0},
    {ScanPart::Kind::Porch},      {ScanPart::Kind::Channel, 1}, {ScanPart::Kind::Porch},
    {ScanPart::Kind::Channel, 2}, {ScanPart::Kind::Porch},
};
inline constexpr ScanLayout PdScan{PdParts, 6, ScanColours::YCrCbTwoLines};
inline constexpr ScanLayout PasokonScan{PasokonParts, 8, ScanColours::Rgb};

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
    long long porchTicks;
    long long pixelTicks;
    const ScanLayout *scan;

    int linesPerScan() const { return scan->linesPerScan(); }
    int scanCount() const { return PictureHeight / linesPerScan(); }
    long long partTicks(const ScanPart &part) const
    {
        switch (part.kind) {
        case ScanPart::Kind::Sync:
            return syncTicks;
        case ScanPart::Kind::Porch:
            return porchTicks;
        case ScanPart::Kind::Channel:
            break;
        }
        return PictureWidth * pixelTicks;
    }
    // The ticks of one scan: all its parts.
    long long scanTicks() const
    {
        long long ticks = 0;
        for (int i = 0; i < scan->partCount; ++i)
            ticks += partTicks(scan->parts[i]);
        return ticks;
    }
    // Where the sync pulse ends, in ticks from the scan's start: the receiver's clock on a line.
    long long syncEndTicks() const
    {
        long long ticks = 0;
        for (int i = 0; i < scan->partCount; ++i) {
            ticks += partTicks(scan->parts[i]);
            if (scan->parts[i].kind == ScanPart::Kind::Sync)
                break;
        }
        return ticks;
    }
    // Where a channel begins, in ticks after the sync pulse's end (before it: negative).
    long long channelOffsetTicks(int channel) const
    {
        long long ticks = 0;
        for (int i = 0; i < scan->partCount; ++i) {
            if (scan->parts[i].kind == ScanPart::Kind::Channel && scan->parts[i].channel == channel)
                break;
            ticks += partTicks(scan->parts[i]);
        }
        return ticks - syncEndTicks();
    }
    // The picture's sound without the VIS header, in seconds.
    double pictureSeconds() const { return double(scanTicks()) * scanCount() / double(tickRate); }
};

inline constexpr std::array<Mode, 6> modes{{
    {"PD120", "pd120", 95, Family::PD, 1'000'000, 20'000, 2'080, 190, &PdScan},
    {"PD180", "pd180", 96, Family::PD, 1'000'000, 20'000, 2'080, 286, &PdScan},
    {"PD240", "pd240", 97, Family::PD, 1'000'000, 20'000, 2'080, 382, &PdScan},
    {"P3", "p3", 113, Family::Pasokon, 4'800, 25, 5, 1, &PasokonScan},
    {"P5", "p5", 114, Family::Pasokon, 3'200, 25, 5, 1, &PasokonScan},
    {"P7", "p7", 115, Family::Pasokon, 2'400, 25, 5, 1, &PasokonScan},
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
