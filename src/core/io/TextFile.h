#pragma once

#include "core/io/FileIo.h"
#include "core/io/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

// Text files of the program are single-byte text with every line ended by CR LF. They are read
// back as items: an item ends at a comma or at a line end (CR LF, LF or CR). Items are returned
// as they stand, leading blanks included.

// The items of a text file of at most maxBytes. A missing file reads as no items; a file that
// exists but cannot be read (no permission, a directory, too large) is a failure naming it.
Result<QStringList> readItemsLimited(const QString &path, qint64 maxBytes = MaxTextFileBytes);

// As readItemsLimited, for callers to whom any file that cannot be read is simply empty: a
// missing, unreadable or too large file reads as no items.
QStringList readItems(const QString &path);

// Splits file content into items as readItems does.
QStringList splitItems(const QByteArray &content);

// The bytes of a text file holding these lines, each ended by CR LF (no lines: 0 bytes).
QByteArray linesContent(const QStringList &lines);

// Creates the file empty when it is missing; an existing file keeps its content. Never creates
// a file through a symbolic link.
Status createIfMissing(const QString &path);

enum class Replace
{
    // As Atomically, and flushed to disk: the new file's data before the rename, its directory
    // after. Once the call returns the new file survives a power loss. For files written alone
    // that must last (an emptied index file); a commit of several files flushes them together
    // itself (see store::appendPicture).
    Durably,
    // The old file stays in place until the new one is complete and renamed over it: a killed
    // program leaves one or the other. Not flushed to disk by this call.
    Atomically,
    // The old file is removed just before the complete new one is renamed into place. Still
    // never half-written, but much quicker on file systems that flush the data of a file renamed
    // over another; a crash between the two steps leaves the file missing. For frames, the
    // probe file and the TX picture: working files the program writes many of at a time.
    ScratchFile,
};

// Replaces the file with one line per entry, each ended by CR LF (no entries: 0 bytes).
Status writeLinesAtomic(const QString &path, const QStringList &lines,
                        Replace mode = Replace::Atomically);

// Writes data to an exclusive temporary file beside path (see TempFile) and renames it to path,
// so a reader never sees a half-written file and a failed write leaves the old file as it was.
// A failure carries the system's reason ("No space left on device").
Status writeFileAtomic(const QString &path, const QByteArray &data,
                       Replace mode = Replace::Atomically);

} // namespace platform
