#include "core/io/WildcardDelete.h"

#include "core/io/FileIo.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Creates the empty placeholder, or empties an existing one. A link of that name is not
// followed: the file it points to is never emptied.
Status writePlaceholder(const QString &dir, const QString &name)
{
    const QString path = dir + QLatin1Char('/') + name;
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int error = errno;
        return fail(FailureKind::Io, QStringLiteral("cannot create %1: %2")
                                         .arg(QDir::toNativeSeparators(path), systemReason(error)));
    }
    ::close(fd);
    return {};
}

} // namespace

QString placeholderName(const QString &extension)
{
    return QStringLiteral("emty.") + extension;
}

Result<DeleteReport> deleteOrdinaryMatching(const QString &dir, const QString &pattern)
{
    const QString shownDir = QDir::toNativeSeparators(dir);
    DIR *stream = ::opendir(QFile::encodeName(dir).constData());
    if (!stream) {
        const int error = errno;
        return fail(error == ENOENT ? FailureKind::NotFound : FailureKind::Io,
                    QStringLiteral("cannot list %1: %2").arg(shownDir, systemReason(error)));
    }
    const int dirFd = ::dirfd(stream);
    const QByteArray wildcard = QFile::encodeName(pattern);
    // The names are collected first and deleted afterwards: a directory changed while it is
    // being read may show an entry twice or not at all.
    std::vector<QByteArray> matching;
    while (const dirent *entry = ::readdir(stream)) {
        if (::fnmatch(wildcard.constData(), entry->d_name, FNM_CASEFOLD | FNM_PERIOD) != 0)
            continue;
        bool ordinary = entry->d_type == DT_REG;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st;
            ordinary = ::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                       S_ISREG(st.st_mode);
        }
        if (ordinary)
            matching.emplace_back(entry->d_name);
    }
    DeleteReport report;
    for (const QByteArray &name : matching) {
        // unlinkat never follows a link: had the name become one meanwhile, only the link
        // would go, never the file it points to.
        if (::unlinkat(dirFd, name.constData(), 0) == 0) {
            ++report.deleted;
            continue;
        }
        if (const int error = errno; error != ENOENT)
            report.refused << QStringLiteral("%1: %2").arg(
                QDir::toNativeSeparators(dir + QLatin1Char('/') + QFile::decodeName(name)),
                systemReason(error));
    }
    ::closedir(stream);
    return report;
}

Result<DeleteReport> deleteFramed(const QString &dir, const QStringList &extensions)
{
    auto writePlaceholders = [&]() -> Status {
        for (const QString &ext : extensions) {
            if (Status written = writePlaceholder(dir, placeholderName(ext)); !written)
                return written;
        }
        return {};
    };
    if (Status placed = writePlaceholders(); !placed)
        return placed.failure();
    DeleteReport total;
    for (const QString &ext : extensions) {
        Result<DeleteReport> report = deleteOrdinaryMatching(dir, QStringLiteral("*.") + ext);
        if (!report)
            return report;
        total.deleted += report->deleted;
        total.refused << report->refused;
    }
    if (Status placed = writePlaceholders(); !placed)
        return placed.failure();
    return total;
}

} // namespace platform
