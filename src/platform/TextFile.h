#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

// Text files of the program are single-byte text with every line ended by CR LF. They are read
// back as items: an item ends at a comma or at a line end (CR LF, LF or CR). Items are returned
// as they stand, leading blanks included. A missing or unreadable file reads as no items.
QStringList readItems(const QString &path);

// Splits file content into items as readItems does.
QStringList splitItems(const QByteArray &content);

// Creates the file empty when it is missing; an existing file keeps its content.
Status createIfMissing(const QString &path);

// Replaces the file with one line per entry, each ended by CR LF (no entries: 0 bytes).
Status writeLinesAtomic(const QString &path, const QStringList &lines);

enum class Replace
{
    // The old file stays in place until the new one is complete and renamed over it: a crash at
    // any moment leaves one or the other. For stored pictures and index files.
    Atomically,
    // The old file is removed just before the complete new one is renamed into place. Still
    // never half-written, but much quicker on file systems that flush the data of a file renamed
    // over another; a crash between the two steps leaves the file missing. For frames, the
    // probe file and the TX picture: working files the program writes many of at a time.
    ScratchFile,
};

// Writes data to a temporary file beside path and renames it to path, so a reader never sees a
// half-written file and a failed write leaves the old file as it was.
Status writeFileAtomic(const QString &path, const QByteArray &data,
                       Replace mode = Replace::Atomically);

} // namespace platform
