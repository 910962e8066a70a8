#pragma once

#include <QString>

namespace platform {

// Deletes the plain files directly in dir whose names match the wildcard pattern ("*.bmp"),
// ignoring case as the program's users expect of picture extensions. Returns how many were
// deleted, or -1 when one of them could not be deleted.
int deleteMatching(const QString &dir, const QString &pattern);

// Moves a file to a new name, replacing an existing target. Works across file systems (copy,
// then delete the source). Returns false and fills *error when it fails; the source is kept then.
bool moveFile(const QString &from, const QString &to, QString *error = nullptr);

} // namespace platform
