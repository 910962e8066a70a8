#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace movie {

// What a file in a followed folder looked like when last seen: a change of either means new
// content. The time is the modification time in nanoseconds since the epoch.
struct FileStamp
{
    qint64 size = -1;
    qint64 modifiedNs = 0;
    bool operator==(const FileStamp &) const = default;
};

// The followed folder itself: a change of any of these means its entries may have changed.
struct FolderStamp
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool operator==(const FolderStamp &) const = default;
};

// The stamp of the regular file at path (a link followed); nothing when there is none.
std::optional<FileStamp> fileStampOf(const QString &path);
// The stamp of the folder at path; nothing when it is not a folder.
std::optional<FolderStamp> folderStampOf(const QString &path);

// Now, by the clock the file system stamps files with. A file changed after this call has a
// later time, but for a change within the file system's tick (a few ms) of it when that keeps
// coarse times: a file written before it never has a later one, whether its time is coarse or
// fine.
qint64 clockNowNs();

// The names of the visible entries of a folder (no stat of any of them: a quick look, for the
// files present when following starts). Empty when it cannot be read.
QSet<QByteArray> folderNames(const QString &folder);

// What one listing of the followed folder found that the one before it did not: new files and
// files whose stamp changed. Removed files are not named (the watch finds them gone itself).
struct FolderChanges
{
    quint64 generation = 0;
    bool isFolder = false;             // the folder was there and could be read
    FolderStamp stamp;                 // the folder's, taken before its entries were read
    QHash<QString, FileStamp> changed; // by file name
    // The most recently modified files of the whole folder, by file name: the watch looks at
    // these between listings, for a picture rewritten in place (which changes no folder stamp).
    QHash<QString, FileStamp> newest;
};

// Lists the followed folder on a thread of its own, so a folder of tens of thousands of files
// never holds up the window, and passes on only what changed since its last listing. Hidden
// entries are skipped, links are followed, and only regular files are named; at most
// MaxListedFiles are listed.
class FolderLister : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxListedFiles = 1'000'000;
    static constexpr int NewestKept = 8;

public slots:
    // Lists folder. A new generation starts afresh: the files named in present (the folder's
    // names when following started, at startedNs by clockNowNs) are taken as seen unless they
    // were modified after that.
    void list(const QString &folder, quint64 generation, const QSet<QByteArray> &present,
              qint64 startedNs);

signals:
    void listed(const movie::FolderChanges &changes);

private:
    quint64 m_generation = 0;
    QHash<QString, FileStamp> m_seen;
};

} // namespace movie

Q_DECLARE_METATYPE(movie::FolderChanges)
