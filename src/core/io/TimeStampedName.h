#pragma once

#include <QDateTime>
#include <QString>

namespace platform {

// The time in the name of a file the program makes (a received picture, a TX picture, a
// recording, a kept frame run): 20261214_035547, local time unless `when` is given in UTC.
inline QString fileTimeStamp(const QDateTime &when)
{
    return when.toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

// How many files of one name and second there may be: stem, stem_2 .. stem_99.
constexpr int MaxNamesASecond = 99;

// The n-th name of a second, n from 1: stem, then stem_2, stem_3 ...
inline QString numberedName(const QString &stem, int n)
{
    return n == 1 ? stem : QStringLiteral("%1_%2").arg(stem).arg(n);
}

} // namespace platform
