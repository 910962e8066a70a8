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
    return failed ? -1 : deleted;
}

bool moveFile(const QString &from, const QString &to, QString *error)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    const int renameErrno = errno;
    const QString shownFrom = QDir::toNativeSeparators(from);
    const QString shownTo = QDir::toNativeSeparators(to);
    if (renameErrno != EXDEV) {
        if (error)
            *error =
                QStringLiteral("cannot move %1 to %2: %3")
                    .arg(shownFrom, shownTo, QString::fromLocal8Bit(std::strerror(renameErrno)));
        return false;
    }
    // Another file system: copy beside the target, rename into place, then drop the source.
    const QString temp = QFileInfo(to).absolutePath() + QStringLiteral("/.") +
                         QFileInfo(to).fileName() + QStringLiteral(".part");
    QFile::remove(temp);
    if (!QFile::copy(from, temp) ||
        std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(to).constData()) != 0) {
        QFile::remove(temp);
        if (error)
            *error = QStringLiteral("cannot move %1 to %2").arg(shownFrom, shownTo);
        return false;
    }
    QFile::remove(from);
    return true;
}

} // namespace platform
