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

// The placeholder-framed wildcard delete: for each extension ("bmp", "pre") an empty
// placeholder emty.EXT is created in dir (an existing one emptied), so that every pattern
// matches at least one file; then every ordinary file matching *.EXT is deleted, extension by
// extension; then the placeholders are created again. Afterwards dir holds the empty
// placeholders and no other ordinary *.EXT file but those reported as refused.
Result<DeleteReport> deleteFramed(const QString &dir, const QStringList &extensions);

// The placeholder's file name for an extension: "emty.bmp".
QString placeholderName(const QString &extension);

} // namespace platform
