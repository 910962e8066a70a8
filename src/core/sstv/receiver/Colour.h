#pragma once

#include "core/sstv/SstvMode.h"

#include <QRgb>

#include <algorithm>
#include <cmath>

namespace sstv::rx {

inline int toByte(double v)
{
    return std::clamp(int(std::lround(v)), 0, 255);
}

// RGB of PD's Y, R-Y and B-Y levels (0..255 as sent) in the sender's colour range.
inline QRgb rgbOf(double y, double cr, double cb, ColourRange range)
{
    double yy = y, r = cr - 128.0, b = cb - 128.0;
    if (range == ColourRange::Studio) {
        yy = (y - 16.0) * 255.0 / 219.0;
        r *= 255.0 / 224.0;
        b *= 255.0 / 224.0;
    }
    return qRgb(toByte(yy + 1.402 * r), toByte(yy - 0.344136 * b - 0.714136 * r),
                toByte(yy + 1.772 * b));
}

} // namespace sstv::rx
