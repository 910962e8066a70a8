#pragma once

#include "core/io/Result.h"

#include <QImage>
#include <QString>

namespace station {

// The demo for an operator without a radio: a movie the program draws itself (a ball bouncing
// across a meadow under a sky, a sixteen-step clock in the corner), and the sound the
// transmitter makes of it, so that the receiver can be tried on a real SSTV recording.

// The sixteen frames as one 640 x 496 mosaic, frame 1 the bottom-left cell. Always the same.
QImage drawDemoMosaic();

// Where the demo's files are kept: homeDir/demo.
QString demoFolder(const QString &homeDir);

struct DemoFiles
{
    QString picture;   // demo/zimvel_demo.png, the mosaic
    QString recording; // demo/zimvel_demo_PD120.wav, its PD120 sound at 11025 samples a second
};

// Writes the demo's mosaic and its recording into demoFolder (made when missing), each to a
// temporary file renamed into place over an earlier demo's. The recording is made before
// anything is written.
[[nodiscard]] platform::Result<DemoFiles> makeDemo(const QString &homeDir);

} // namespace station
