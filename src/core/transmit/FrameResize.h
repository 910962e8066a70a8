#pragma once

#include "core/io/Result.h"

#include <QString>

struct WorkBox;

namespace txcompose {

// "resize": frames 001.bmp to 016.bmp become 160 x 124, the cell size of the TX picture. Each
// frame is drawn scaled to 164 x 128 into the work box (outer size 164 x 128, so a 160 x 124
// surface): the last 4 columns and rows of the scaled frame are cut off. The work box keeps that
// outer size, so frames split later come out 164 x 128. Running it twice scales twice.
// All sixteen frames are read and checked first; a missing or unreadable one refuses the whole
// resize with a message naming it, and nothing is rewritten. No frame is ever half-written.
platform::Status resizeFrames(const QString &homeDir, WorkBox &workBox);

} // namespace txcompose
