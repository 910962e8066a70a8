#pragma once

#include "core/io/Result.h"
#include "core/movie/MovieFormat.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <functional>
#include <vector>

namespace txcompose {

// A zoom movie is cut from one 320 x 256 still: sixteen clip rectangles, one a frame, each
// written at its own size without scaling. The player and the TX picture scale every frame to
// one size, so a shrinking rectangle looks like a zoom in, a growing one like a zoom out and a
// moving one like a pan.
constexpr int StillWidth = 320;
constexpr int StillHeight = 256;
constexpr int MovieFrames = movie::FramesPerMosaic;

// count rectangles: rectangle i (from 0) is (x + i dx, y + i dy, w + i dw, h + i dh).
struct ZoomPhase
{
    int count = 0;
    int x = 0, y = 0, w = 0, h = 0;
    int dx = 0, dy = 0, dw = 0, dh = 0;
};

enum class LastFrame : bool
{
    OwnRectangle, // frame 16 is the effect's own 16th rectangle
    WholePicture, // frame 16 is replaced by the whole still
};

struct ZoomEffect
{
    const char *name;      // the button's name, "Command1" to "Command12"
    const char *caption;   // the button's caption
    const char *shortName; // the command line's name for the effect: "in", "out", "pan-left"...
    QPoint button;         // the button's top-left corner in the window; every button is 73 x 41
    std::array<ZoomPhase, 2> phases; // a second phase with count 0 is unused
    LastFrame last;
};

constexpr int ZoomButtonWidth = 73;
constexpr int ZoomButtonHeight = 41;

// The twelve effects of the zoom-movie window, in button order.
constexpr std::array<ZoomEffect, 12> zoomEffects = {{
    {"Command1",
     "zoom to lower right corner",
     "lower-right",
     {8, 8},
     {{{16, 0, 0, 160, 128, 0, 0, 10, 8}}},
     LastFrame::WholePicture},
    {"Command2",
     "zoom to lower left corner",
     "lower-left",
     {248, 8},
     {{{15, 160, 0, 160, 128, -10, 0, 10, 8}}},
     LastFrame::WholePicture},
    {"Command3",
     "zoom to upper right corner",
     "upper-right",
     {8, 200},
     {{{16, 0, 128, 160, 128, 0, -8, 10, 8}}},
     LastFrame::WholePicture},
    {"Command4",
     "zoom to upper left corner",
     "upper-left",
     {248, 200},
     {{{16, 160, 128, 160, 128, -10, -8, 10, 8}}},
     LastFrame::WholePicture},
    {"Command5",
     "zoom left center to right",
     "left-center",
     {8, 72},
     {{{16, 0, 64, 160, 128, 0, -4, 10, 8}}},
     LastFrame::WholePicture},
    {"Command6",
     "zoom right center to left",
     "right-center",
     {248, 72},
     {{{16, 160, 64, 160, 128, -10, -4, 10, 8}}},
     LastFrame::WholePicture},
    {"Command7",
     "pan right then zoom left",
     "pan-right",
     {8, 128},
     {{{8, 0, 64, 160, 128, 20, 0, 0, 0}, {7, 140, 56, 180, 136, -20, -8, 20, 16}}},
     LastFrame::WholePicture},
    {"Command8",
     "pan left then zoom right",
     "pan-left",
     {248, 128},
     {{{8, 160, 64, 160, 128, -20, 0, 0, 0}, {7, 0, 64, 160, 128, 0, -8, 20, 16}}},
     LastFrame::WholePicture},
    {"Command9",
     "zoom top center down",
     "top-center",
     {128, 8},
     {{{16, 80, 0, 160, 128, -5, 0, 10, 8}}},
     LastFrame::WholePicture},
    {"Command10",
     "zoom out from center",
     "out",
     {128, 104},
     {{{16, 80, 64, 160, 128, -5, -4, 10, 8}}},
     LastFrame::WholePicture},
    {"Command11",
     "zoom bottom center up",
     "bottom-center",
     {128, 200},
     {{{16, 80, 128, 160, 128, -5, -8, 10, 8}}},
     LastFrame::WholePicture},
    {"Command12",
     "zoom in to center",
     "in",
     {128, 152},
     {{{16, 0, 0, 319, 255, 5, 4, -10, -8}}},
     LastFrame::OwnRectangle},
}};

namespace detail {
constexpr bool sameText(const char *a, const char *b)
{
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}
constexpr bool shortNamesDistinct()
{
    for (size_t i = 0; i < zoomEffects.size(); ++i) {
        for (size_t j = i + 1; j < zoomEffects.size(); ++j) {
            if (sameText(zoomEffects[i].shortName, zoomEffects[j].shortName))
                return false;
        }
    }
    return true;
}
} // namespace detail
// A short name given twice would leave one effect out of reach of the command line.
static_assert(detail::shortNamesDistinct(), "two zoom effects share a short name");

// The effect of that short name, or null when no effect has it.
const ZoomEffect *zoomEffectNamed(const QString &shortName);

// The effect's clip rectangles in frame order.
std::vector<QRect> effectRectangles(const ZoomEffect &effect);

// Called with each frame as it is cut, for the preview.
using FramePreview = std::function<void(const QImage &frame)>;

// Whether a still of that size can be cut: the refusal "WRONG SIZE PICTURE 640 X 496 SHOULD BE
// 320 X 256" (kind WrongSize) for any other size than 320 x 256.
platform::Status checkStillSize(QSize size);

// The effect's frames cut from still and written as frames 001.bmp and on in dir, each 1:1;
// with LastFrame::WholePicture the whole still then replaces 016.bmp. A still that is not
// 320 x 256 is refused before anything is written; a frame that cannot be written ends the run
// with a message naming it. Nothing else is written in dir.
platform::Status writeEffectFrames(const QString &dir, const QImage &still,
                                   const ZoomEffect &effect, const FramePreview &preview = {});

// The effect run of the zoom-movie window: the still (the clipboard's picture, null when it
// holds none) is probed through 0001.bmp in homeDir, as every size check is, and its frames
// written there by writeEffectFrames.
platform::Status runZoomEffect(const QString &homeDir, const QImage &still,
                               const ZoomEffect &effect, const FramePreview &preview = {});

} // namespace txcompose
