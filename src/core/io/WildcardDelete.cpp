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

// What stands in the place of a placeholder when it is not an ordinary file.
QString specialFileKind(mode_t mode)
{
    if (S_ISLNK(mode))
        return QStringLiteral("a link");
    if (S_ISDIR(mode))
        return QStringLiteral("a directory");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("a device");
}

Status checkPlaceholderName(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return fail(FailureKind::Refused,
                    QStringLiteral("cannot make the empty placeholder %1: it is %2, not an "
                                   "ordinary file")
                        .arg(QDir::toNativeSeparators(path), specialFileKind(st.st_mode)));
    return {};
}

// Puts a new empty placeholder in place: an empty temporary file renamed over the name, as
// every file is written. An existing placeholder is never opened: a hard link of it to another
// file leaves that file as it was, and nothing can make the rename wait.
Status writePlaceholder(const QString &dir, const QString &name)
{
    const QString path = dir + QLatin1Char('/') + name;
    if (Status checked = checkPlaceholderName(path); !checked)
        return checked;
    Result<TempFile> temp = TempFile::create(path);
    if (!temp)
        return temp.failure();
    return temp->commit(Overwrite::Replace);
}

} // namespace

QString placeholderName(const QString &extension)
{
    return QStringLiteral("emty.") + extension;
}

Status checkPlaceholders(const QString &dir, const QStringList &extensions)
{
    for (const QString &ext : extensions) {
        if (Status checked = checkPlaceholderName(dir + QLatin1Char('/') + placeholderName(ext));
            !checked)
            return checked;
    }
    return {};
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
    // A placeholder that cannot be made stops the clean-up before anything is deleted.
    if (Status placed = writePlaceholders(); !placed)
        return fail(placed.kind(), placed.error() + QStringLiteral("; nothing was deleted"));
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
