#pragma once

#include <QSize>

namespace pictures {

// A picture box has an outer size and a 2-pixel border on every side; what it draws lies on the
// drawing surface inside the border, so a 644 x 500 box draws 640 x 496 and a 164 x 124 box
// draws 160 x 120.
constexpr int BoxBorder = 2;

constexpr QSize surfaceFor(QSize outer)
{
    return QSize(outer.width() - 2 * BoxBorder, outer.height() - 2 * BoxBorder);
}

constexpr QSize outerFor(QSize surface)
{
    return QSize(surface.width() + 2 * BoxBorder, surface.height() + 2 * BoxBorder);
}

} // namespace pictures
