/*
 * Turns one received picture's per-line arrival flags and per-frame SNR into numbers and readable
 * text. missingLines and incompleteFrames both read linesArrived. numberRuns folds their ascending
 * numbers into runs, and arrivalText, missingText and noteText build on these; noteText also
 * writes the mode, VIS, tuning, clock and colour range.
 */
#include "core/sstv/ReceivedPicture.h"

#include "core/movie/MovieFormat.h"

#include <QStringList>

#include <algorithm>

namespace sstv {

// ---- the received picture ----

bool ReceivedPicture::complete() const
{
    // True only when every line's flag is set; every text below asks this first and skips the
    // missing-line parts when it holds.
    return std::all_of(linesArrived.begin(), linesArrived.end(), [](bool b) { return b; });
}

std::vector<int> ReceivedPicture::missingLines() const
{
    std::vector<int> lines;
    for (int y = 0; y < PictureHeight; ++y) {
        if (!linesArrived[size_t(y)])
            lines.push_back(y + 1);
    }
    return lines;
}

std::vector<int> ReceivedPicture::incompleteFrames() const
{
    std::vector<int> frames;
    // A frame is incomplete when any row of its mosaic cell is missing; the break lists each frame
    // once, and frames come out in order 1 to 16, as numberRuns needs.
    for (int k = 1; k <= 16; ++k) {
        const QRect cell = movie::mosaicCell(k);
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            if (!linesArrived[size_t(y)]) {
                frames.push_back(k);
                break;
            }
        }
    }
    return frames;
}

// Expects ascending numbers: {1, 2, 3, 7, 9, 10} goes i=0 to j=2 ("1–3"), then i=3 ("7"), then i=4
// to j=5 ("9–10"), giving "1–3, 7, 9–10". An empty list gives an empty string, and a repeated
// number starts a new run.
QString numberRuns(const std::vector<int> &numbers)
{
    QStringList runs;
    for (size_t i = 0; i < numbers.size();) {
        size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
            ++j;
        runs << (j == i ? QString::number(numbers[i])
                        : QStringLiteral("%1\u2013%2").arg(numbers[i]).arg(numbers[j]));
        i = j + 1;
    }
    return runs.join(QStringLiteral(", "));
}

QString ReceivedPicture::arrivalText() const
{
    if (complete())
        return QStringLiteral("complete");
    return QStringLiteral("incomplete: lines %1 missing").arg(numberRuns(missingLines()));
}

QString ReceivedPicture::missingText() const
{
    if (complete())
        return {};
    return QStringLiteral("lines %1 missing: frames %2 incomplete")
        .arg(numberRuns(missingLines()), numberRuns(incompleteFrames()));
}

QString ReceivedPicture::qualityText() const
{
    QStringList lines;
    for (int k = 1; k <= 16; ++k)
        lines << QStringLiteral("frame %1: %2 dB").arg(k).arg(frameSnrDb[size_t(k - 1)], 0, 'f', 1);
    return lines.join(QLatin1Char('\n'));
}

QString ReceivedPicture::noteText() const
{
    QString text;
    text += QStringLiteral("mode: %1\n").arg(QLatin1String(mode.name));
    text += QStringLiteral("arrival: %1\n").arg(arrivalText());
    if (!complete())
        text += QStringLiteral("frames incomplete: %1\n").arg(numberRuns(incompleteFrames()));
    text += QStringLiteral("VIS: %1\n")
                .arg(visHeard ? QStringLiteral("heard") : QStringLiteral("not heard"));
    // The plus sign is added only for zero and above, because the formatted number carries its own
    // minus: 2.0 gives "+2.0 Hz", -1.5 gives "-1.5 Hz".
    text += QStringLiteral("tuning: %1%2 Hz\n")
                .arg(tuningHz >= 0 ? QStringLiteral("+") : QString())
                .arg(tuningHz, 0, 'f', 1);
    text += QStringLiteral("clock: %1%2 ppm\n")
                .arg(clockPpm >= 0 ? QStringLiteral("+") : QString())
                .arg(clockPpm, 0, 'f', 0);
    text += QStringLiteral("colour range: %1%2\n")
                .arg(range == ColourRange::Full ? QStringLiteral("full (0-255)")
                                                : QStringLiteral("studio (16-235)"),
                     rangeTold ? QStringLiteral(", as set") : QStringLiteral(", as recognised"));
    text += QStringLiteral("SNR a frame (frame 1 is the bottom-left cell):\n");
    text += qualityText() + QLatin1Char('\n');
    return text;
}

} // namespace sstv
