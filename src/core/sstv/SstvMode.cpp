/*
 * Looks a mode up in the modes table by key, letter case ignored, or by VIS code, first match or
 * none, and labels a mode with its picture time.
 */
#include "core/sstv/SstvMode.h"

#include <cmath>

namespace sstv {

std::optional<Mode> modeNamed(const QString &name)
{
    for (const Mode &mode : modes) {
        if (name.compare(QLatin1String(mode.key), Qt::CaseInsensitive) == 0)
            return mode;
    }
    return std::nullopt;
}

std::optional<Mode> modeOfVis(int vis)
{
    for (const Mode &mode : modes) {
        if (mode.vis == vis)
            return mode;
    }
    return std::nullopt;
}

QString modeWithTime(const Mode &mode)
{
    // Rounds to whole seconds before splitting: PD120's 126.1 s becomes 126, shown as 2 min 6 s.
    const long long seconds = std::llround(mode.pictureSeconds());
    return QStringLiteral("%1 \u2014 %2 min %3 s")
        .arg(QLatin1String(mode.name))
        .arg(seconds / 60)
        .arg(seconds % 60);
}

} // namespace sstv
