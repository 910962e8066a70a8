#pragma once

#include "core/io/Result.h"

#include <QList>
#include <QSize>
#include <QString>

class Session;

namespace movie {

// GIF counts a frame's delay in hundredths of a second. Browsers show anything shorter than
// 2 hundredths as a much longer pause, so no frame is given less than that.
constexpr int GifMinDelay = 2;
constexpr int GifMaxDelay = 65535;

// No frame of an exported movie is larger than a mosaic.
constexpr QSize GifMaxFrameSize(640, 496);

// The GIF delay for a playback pause given in steps of 100 ns, rounded to the nearest
// hundredth and raised to GifMinDelay: speed "9" (750,000 steps) gives 8, "1" gives 65,
// "20" (3,000 steps) gives 2.
int gifDelayCentiseconds(qint64 pauseSteps);

// The size every frame of an exported movie is scaled to: that of the largest frame (by area,
// the first of equals), shrunk to fit GifMaxFrameSize with its shape kept when it is larger.
QSize gifFrameSize(const QList<QSize> &frameSizes);

// Writes frames 001.bmp .. frameCount of homeDir as an animated GIF that loops forever, every
// frame shown delayCentiseconds (clamped to GifMinDelay .. GifMaxDelay) and scaled smoothly to
// gifFrameSize. One palette of at most 256 colours, built from every frame, serves the whole
// movie, so colours do not flicker between frames; frames are dithered onto it. The frames are
// read and put on the palette on every core; the file is the same whatever their number.
//
// Every frame is read before the target is touched: a missing or unreadable frame is refused
// with a message naming it and no file is written. The GIF is written to a fresh temporary file
// beside target and renamed over it when complete.
platform::Status exportGif(const QString &homeDir, int frameCount, int delayCentiseconds,
                           const QString &target);

// "Export movie as GIF…": the session's frame run (16 frames, or the whole multi-part run while
// it is on) written as above, every frame shown as long as the selected speed pauses.
platform::Status exportMovie(const Session &session, const QString &target);

} // namespace movie
