#pragma once

#include "core/io/Result.h"

#include <QString>
#include <QStringList>

namespace platform {

// Whether names that begin with a dot (hidden files on Linux) are listed.
enum class HiddenEntries
{
    Skip,
    List,
};

// What a directory holds directly, each list sorted by name (letter case ignored first, then
// heeded, so "a.bmp" and "A.bmp" keep a fixed order).
struct DirEntries
{
    QStringList files; // ordinary files: regular files, no links, devices or sockets
    QStringList dirs;  // subdirectories, links to directories included
    // Ordinary files whose names are not valid UTF-8, shown with a stand-in for the bytes that
    // are not. They are never used by that name: a path made of it would lead to another file
    // (one named with the stand-in itself) or to none. Subdirectories so named are left out.
    QStringList unnamable;
};

// One pass over a directory with the plain directory listing: quick on a capture folder of
// thousands of frames, since a file's kind comes from the listing itself without a stat call
// where the file system tells it. Fails with a message naming the directory when it cannot be
// read.
Result<DirEntries> listDirectory(const QString &dir, HiddenEntries hidden);

// Sorts names as the lists show them.
void sortNames(QStringList &names);

// dir and name joined by one separator, also when dir is the root "/" or ends with one.
QString joinPath(const QString &dir, const QString &name);

// Where the directory and file lists start: the user's home directory.
QString browseStartDir();

} // namespace platform
