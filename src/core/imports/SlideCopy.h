#pragma once

#include "core/io/Result.h"

#include <QImage>
#include <QString>

namespace housekeeping {

// The slide counter of the slide-copy window: the file "file5" in homeDir holds the number of
// the last frame copied, one line of a blank and the digits, ended by CR LF (" 7"). Opening
// the window sets it to 0, so the first slide copied after a start of the program is 001.bmp.
constexpr int SlideCounterStart = 0;
QString slideCounterPath(const QString &homeDir);

// Writes the counter's start value.
platform::Status startSlideCounter(const QString &homeDir);

// The number of the next slide: the counter's value plus one (a missing or unreadable counter
// file counts as 0).
int nextSlideNumber(const QString &homeDir);

// Saves picture as frame n (n written with three digits: 001.bmp ... 099.bmp, 100.bmp) at its
// own size and then sets the counter to n. No picture is "NO PICTURE ON CLIPBOARD"; a frame
// number past the last a run may have is refused too. Either way nothing is written, so the
// next copy tries the same number.
platform::Status copySlide(const QString &homeDir, int n, const QImage &picture);

} // namespace housekeeping
