#pragma once

#include "core/sstv/SstvMode.h"

#include <QImage>
#include <QString>

#include <array>
#include <vector>

namespace sstv {

// One picture as it was received: the picture, which of its lines arrived, and how clean each
// frame came through.
struct ReceivedPicture
{
    Mode mode = modes[0];
    QImage picture; // 640 x 496, RGB32; lines that never arrived are black
    std::array<bool, PictureHeight> linesArrived{}; // line y (0 is the top) arrived
    std::array<double, 16> frameSnrDb{};            // frame k (1 is the bottom-left cell) at k-1
    ColourRange range = ColourRange::Studio;        // the sender's colour range used
    bool rangeTold = false;    // the range was set by the ham, not recognised from the picture
    double tuningHz = 0.0;     // the sync's measured frequency against 1200 Hz
    double clockPpm = 0.0;     // the sound card's clock against the sender's
    bool visHeard = false;     // false: the mode came from the sync pulses or was forced
    double startSeconds = 0.0; // where the picture's first scan began in the sound

    bool complete() const;
    // The missing lines, counted from 1 at the top.
    std::vector<int> missingLines() const;
    // The frames (1 to 16) that hold a missing line.
    std::vector<int> incompleteFrames() const;
    // "complete", or "incomplete: lines 310–496 missing".
    QString arrivalText() const;
    // "lines 310–496 missing: frames 1–8 incomplete"; empty when the picture is complete.
    QString missingText() const;
    // "frame 1: 24.5 dB" for each frame, one a line.
    QString qualityText() const;
    // The small text file written beside the saved picture: mode, arrival, tuning, clock, range
    // and every frame's quality.
    QString noteText() const;
};

// "1–3, 7, 9–10": numbers in runs.
QString numberRuns(const std::vector<int> &numbers);

} // namespace sstv
