#include "core/station/FolderLister.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace movie {

namespace {

qint64 nanoseconds(const struct timespec &time)
{
    return qint64(time.tv_sec) * 1'000'000'000 + qint64(time.tv_nsec);
}

// Closes a directory stream on every way out.
struct DirCloser
{
    DIR *dir;
    ~DirCloser()
    {
        if (dir)
            ::closedir(dir);
    }
};

DIR *openFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    DIR *dir = ::fdopendir(fd);
    if (!dir)
        ::close(fd);
    return dir;
}

bool hidden(const char *name)
{
    return name[0] == '.'; // ".", ".." and hidden files
}

} // namespace

std::optional<FileStamp> fileStampOf(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileStamp{qint64(info.st_size), nanoseconds(info.st_mtim)};
}

std::optional<FolderStamp> folderStampOf(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return FolderStamp{quint64(info.st_dev), quint64(info.st_ino), nanoseconds(info.st_mtim),
                       nanoseconds(info.st_ctim)};
}

QSet<QByteArray> folderNames(const QString &folder)
{
    QSet<QByteArray> names;
    DirCloser dir{openFolder(folder)};
    if (!dir.dir)
        return names;
    while (const dirent *entry = ::readdir(dir.dir)) {
        if (names.size() >= FolderLister::MaxListedFiles)
            break;
        if (!hidden(entry->d_name))
            names.insert(QByteArray(entry->d_name));
    }
    return names;
}

qint64 clockNowNs()
{
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

void FolderLister::list(const QString &folder, quint64 generation, const QSet<QByteArray> &present,
                        qint64 startedNs)
{
    FolderChanges changes;
    changes.generation = generation;
    const bool fresh = generation != m_generation;
    if (fresh) {
        m_generation = generation;
        m_seen.clear();
    }
    // The folder's stamp before its entries: a change made while they are read shows as a
    // newer stamp at the next look, and the folder is listed again then.
    const std::optional<FolderStamp> stamp = folderStampOf(folder);
    DirCloser dir{stamp ? openFolder(folder) : nullptr};
    if (!dir.dir) {
        // Gone (or unreadable) for now: what was seen stays seen, for a folder renamed back.
        emit listed(changes);
        return;
    }
    changes.isFolder = true;
    changes.stamp = *stamp;
    const int dirFd = ::dirfd(dir.dir);
    QHash<QString, FileStamp> now;
    now.reserve(m_seen.size() + 16);
    std::vector<std::pair<qint64, QString>> byAge;
    while (const dirent *entry = ::readdir(dir.dir)) {
        if (now.size() >= MaxListedFiles)
            break;
        if (hidden(entry->d_name))
            continue;
        struct stat info;
        // A link is followed; a FIFO or a device is only looked at, never opened.
        if (::fstatat(dirFd, entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode))
            continue;
        const FileStamp file{qint64(info.st_size), nanoseconds(info.st_mtim)};
        const bool seenAtStart = fresh && file.modifiedNs <= startedNs &&
                                 present.contains(QByteArray::fromRawData(
                                     entry->d_name, qsizetype(std::strlen(entry->d_name))));
        const QString name = QFile::decodeName(entry->d_name);
        now.insert(name, file);
        byAge.emplace_back(file.modifiedNs, name);
        if (seenAtStart)
            continue; // there when following started, and not changed since: seen
        const auto seen = m_seen.constFind(name);
        if (seen == m_seen.constEnd() || *seen != file)
            changes.changed.insert(name, file);
    }
    const auto kept = std::min<size_t>(byAge.size(), NewestKept);
    std::partial_sort(byAge.begin(), byAge.begin() + qsizetype(kept), byAge.end(),
                      [](const auto &a, const auto &b) { return a > b; });
    for (size_t i = 0; i < kept; ++i)
        changes.newest.insert(byAge[i].second, now.value(byAge[i].second));
    // Files removed are forgotten only while the folder is there: a file that comes back with
    // its old name, size and time is not new.
    if (m_seen.size() + now.size() > 2 * qsizetype(MaxListedFiles))
        m_seen = now; // a bound on what is remembered: the names gone longest are forgotten
    else
        for (auto it = now.constBegin(); it != now.constEnd(); ++it)
            m_seen.insert(it.key(), it.value());
    emit listed(changes);
}

} // namespace movie
