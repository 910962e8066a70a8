#pragma once

#include "core/io/Result.h"

#include <QString>
#include <QStringList>

namespace platform {

// What a wildcard delete did.
struct DeleteReport
{
    int deleted = 0;
    QStringList refused; // "path: reason" for every matching file the file system kept
};

// Deletes the ordinary files directly in dir whose names match the wildcard pattern ("*.bmp"),
// letter case ignored. As the shell's *.bmp, a name beginning with a dot never matches; links
// (whatever they point to), subdirectories and other special files are never touched. A file
// the file system refuses to delete is reported and the others are still deleted. Fails when
// dir cannot be listed.
Result<DeleteReport> deleteOrdinaryMatching(const QString &dir, const QString &pattern);

// The placeholder-framed wildcard delete: for each extension ("bmp", "pre") a new empty
// placeholder emty.EXT is put in dir, so that every pattern matches at least one file; then
// every ordinary file matching *.EXT is deleted, extension by extension; then the placeholders
// are put in place again. Afterwards dir holds the empty placeholders and no other ordinary
// *.EXT file but those reported as refused. A placeholder is an empty temporary file renamed
// over the name: an existing one is never opened, so a hard link of it keeps its other file's
// bytes and a FIFO cannot make it wait. A placeholder's name taken by a link, a FIFO, a
// directory or a device is left as it is and the delete refused (kind Refused) before anything
// is deleted. Nothing in dir is ever opened.
Result<DeleteReport> deleteFramed(const QString &dir, const QStringList &extensions);

// Refuses (kind Refused) when the name of one of dir's placeholders is taken by anything but an
// ordinary file, as deleteFramed does: a caller that writes before deleteFramed checks first.
Status checkPlaceholders(const QString &dir, const QStringList &extensions);

// The placeholder's file name for an extension: "emty.bmp".
QString placeholderName(const QString &extension);

} // namespace platform
