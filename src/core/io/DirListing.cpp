#include "core/io/DirListing.h"

#include "core/io/FileIo.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

namespace {

// Closes a directory stream on every way out.
struct DirStream
{
    DIR *dir;
    ~DirStream()
    {
        if (dir)
            ::closedir(dir);
    }
};

// True when the text names the file of these bytes: the name is valid UTF-8, so nothing of it
// was replaced in the decoding.
bool namedExactly(const char *bytes, const QString &text)
{
    const char *c = bytes;
    while (*c != '\0' && static_cast<unsigned char>(*c) < 0x80)
        ++c;
    return *c == '\0' || QFile::encodeName(text) == QByteArrayView(bytes);
}

} // namespace

void sortNames(QStringList &names)
{
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a.compare(b, Qt::CaseSensitive) < 0;
    });
}

Result<DirEntries> listDirectory(const QString &dir, HiddenEntries hidden)
{
    const QByteArray encodedDir = QFile::encodeName(dir);
    DirStream stream{::opendir(encodedDir.constData())};
    if (!stream.dir) {
        const int error = errno;
        return fail(error == ENOENT ? FailureKind::NotFound : FailureKind::Io,
                    QStringLiteral("cannot list %1: %2")
                        .arg(QDir::toNativeSeparators(dir), systemReason(error)));
    }
    const int dirFd = ::dirfd(stream.dir);
    DirEntries entries;
    errno = 0;
    while (const dirent *entry = ::readdir(stream.dir)) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (hidden == HiddenEntries::Skip || name[1] == '\0' ||
                               (name[1] == '.' && name[2] == '\0')))
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN || type == DT_LNK) {
            // The listing does not tell the kind, or the entry is a link: ask the file system.
            // A link counts as a directory when it leads to one, never as an ordinary file.
            struct stat st;
            if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISLNK(st.st_mode))
                type = ::fstatat(dirFd, name, &st, 0) == 0 && S_ISDIR(st.st_mode) ? DT_DIR : DT_LNK;
            else
                type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
        }
        if (type == DT_REG || type == DT_DIR) {
            const QString shown = QFile::decodeName(name);
            if (namedExactly(name, shown))
                (type == DT_REG ? entries.files : entries.dirs) << shown;
            else if (type == DT_REG)
                entries.unnamable << shown;
        }
        errno = 0;
    }
    if (const int error = errno; error != 0)
        return fail(FailureKind::Io, QStringLiteral("cannot list %1: %2")
                                         .arg(QDir::toNativeSeparators(dir), systemReason(error)));
    sortNames(entries.files);
    sortNames(entries.dirs);
    sortNames(entries.unnamable);
    return entries;
}

QString joinPath(const QString &dir, const QString &name)
{
    if (dir.isEmpty())
        return name;
    return dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name;
}

QString browseStartDir()
{
    return QDir::homePath();
}

} // namespace platform
