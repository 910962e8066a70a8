/*
 * Deletes files by wildcard and moves files. A move falls back to copy-and-rename when a plain
 * rename cannot cross file systems, and failures come back as -1 or as Status messages naming the
 * files.
 */
#include "platform/FileOps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

int deleteMatching(const QString &dir, const QString &pattern)
{
    QDir d(dir);
    d.setNameFilters({pattern});
    // Only files are listed, hidden and system ones included; subdirectories are never removed.
    d.setFilter(QDir::Files | QDir::Hidden | QDir::System);
    d.setSorting(QDir::Name | QDir::IgnoreCase);
    int deleted = 0;
    bool failed = false;
    // QDir name filters ignore case unless QDir::CaseSensitive is set.
    for (const QString &name : d.entryList()) {
        if (d.remove(name))
            ++deleted;
        else
            failed = true;
    }
    // Every match is tried even after a failure, so -1 can follow a partial deletion.
    return failed ? -1 : deleted;
}

Status moveFile(const QString &from, const QString &to)
{
    // On one file system, rename replaces an existing target in a single step.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return {};
    // errno is saved at once because the string building below may change it.
    const int renameErrno = errno;
    const QString shownFrom = QDir::toNativeSeparators(from);
    const QString shownTo = QDir::toNativeSeparators(to);
    // EXDEV means the two names lie on different file systems; any other error is final.
    if (renameErrno != EXDEV)
        return fail(
            QStringLiteral("cannot move %1 to %2: %3")
                .arg(shownFrom, shownTo, QString::fromLocal8Bit(std::strerror(renameErrno))));
    // Another file system: copy beside the target, rename into place, then drop the source.
    const QString temp = QFileInfo(to).absolutePath() + QStringLiteral("/.") +
                         QFileInfo(to).fileName() + QStringLiteral(".part");
    // QFile::copy does not overwrite, so a temp file left by an earlier failed move would block
    // it.
    QFile::remove(temp);
    if (!QFile::copy(from, temp) ||
        std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(to).constData()) != 0) {
        QFile::remove(temp);
        return fail(QStringLiteral("cannot move %1 to %2").arg(shownFrom, shownTo));
    }
    QFile source(from);
    // At this point the target already holds the full copy; a failure only means both files now
    // exist.
    if (!source.remove())
        return fail(QStringLiteral("%1 was copied to %2 but cannot be removed: %3")
                        .arg(shownFrom, shownTo, source.errorString()));
    return {};
}

} // namespace platform
