#pragma once

#include <QString>

namespace housekeeping {

// A capture file's name cut into the parts that number a run: "cap0007.bmp" is head "cap",
// digits "0007", tail "" and extension ".bmp". The name is read from the left: after the first
// "." everything, digits included, belongs to the extension; before it every digit 0 to 9
// belongs to the digits, also when other characters stand between them, and every other
// character to the head until the first digit and to the tail after it. So "a1b2.bmp" is head
// "a", digits "12", tail "b", extension ".bmp", and "clip.0001.bmp" has no digits at all.
struct SequenceName
{
    static constexpr int MaxWidth = 4; // runs of up to four digits are numbered

    QString head;
    QString digits;
    QString tail;
    QString ext;

    static SequenceName cut(const QString &fileName);

    // head + digits + tail + extension: the name of the file the digits stand for.
    QString fileName() const { return head + digits + tail + ext; }
    // The four parts joined by single blanks; an empty part keeps its blanks ("cap 0007  .bmp").
    QString partsText() const;
    // True when the digits can be counted up: one to four of them.
    bool numbered() const { return !digits.isEmpty() && digits.size() <= MaxWidth; }
};

// The digits of the next file of a run: the number plus one, with leading zeros up to width
// ("0099" -> "0100", "09" -> "10", "9" -> "10", "99" -> "100").
QString nextDigits(const QString &digits, int width);

} // namespace housekeeping
