/*
 * Cuts a capture file's name in one pass, from the left, joins its parts for the message shown at
 * a start, and counts a run's digits up; importSequence cuts the first name once and then replaces
 * only the digits, so head, tail and extension stay fixed through a run.
 */
#include "core/imports/SequenceName.h"

namespace housekeeping {

SequenceName SequenceName::cut(const QString &fileName)
{
    SequenceName name;
    bool digitSeen = false;
    bool dotSeen = false;
    for (const QChar c : fileName) {
        if (dotSeen) {
            name.ext += c;
        } else if (c == QLatin1Char('.')) {
            dotSeen = true;
            name.ext += c;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            name.digits += c;
            digitSeen = true;
        } else if (digitSeen) {
            name.tail += c;
        } else {
            name.head += c;
        }
    }
    return name;
}

QString SequenceName::partsText() const
{
    return head + QLatin1Char(' ') + digits + QLatin1Char(' ') + tail + QLatin1Char(' ') + ext;
}

QString nextDigits(const QString &digits, int width)
{
    // Only digits 0 to 9 reach here, and only as many as a run counts up from four of them.
    qulonglong value = 0;
    for (const QChar c : digits)
        value = value * 10 + qulonglong(c.unicode() - '0');
    // The field width only pads and never cuts, so a run may outgrow its width: "99" with width 2
    // gives 100, shown as "100".
    return QStringLiteral("%1").arg(value + 1, width, 10, QLatin1Char('0'));
}

} // namespace housekeeping
