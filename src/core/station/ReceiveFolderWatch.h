#pragma once

#include "core/io/Result.h"
#include "core/station/FolderLister.h"

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <optional>

namespace movie {

// Follows the folder where an SSTV program puts the pictures it receives, and reports each new
// or changed picture once it is completely written.
//
// Files already there when following starts are taken as seen. A new or changed file is taken
// when its size and time have stayed the same for the settle time and it reads as a whole
// picture; a file still growing or not yet readable is tried again a settle time later (up to
// MaxReadAttempts times; a file that changes again starts afresh). Hidden files and sub-folders
// are ignored. Pictures of another size than pictureSize() are passed over; the last of them is
// kept (lastOtherSize) for the window to name.
//
// Following survives the folder being emptied, removed or renamed away and created again: the
// nearest existing folder above it is watched too, and pictures that appear in the new folder
// are reported. A file with the same name, size and time as one already seen (a folder renamed
// back) is not reported again.
//
// A station wants the latest movie, not a backlog: one finished picture at most waits to be
// reported, the newest (by modification time, then name). While held (a movie is playing) or
// while a picture waits, an older arrival is passed over and counted, and a newer one takes the
// waiting one's place, which is counted as passed over. Older arrivals are told from their
// header alone, so a flood costs one whole read. The waiting picture is reported from the event
// loop once released; a file gone before then is counted, not reported. Reports never come from
// inside follow(), stop() or setHeld().
//
// A folder of tens of thousands of pictures costs nothing while nothing arrives: it is listed
// again only when it changed (the folder watch says so, or its own stamp changed since the last
// listing), and every listing runs on a thread of its own, which hands back only the files that
// are new or changed. Between listings the few most recently modified files are looked at, for
// a program that rewrites its last picture in place (which changes nothing of the folder).
//
// The program folder (setOwnFolder) is never followed, nor any folder inside it, by real path,
// and no file inside it is ever reported, even through a link: the program writes its frames
// there, and taking them would feed on itself. The program's own temporary files are ignored.
class ReceiveFolderWatch : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultSettleMs = 150;
    static constexpr int DefaultRescanMs = 2000;
    static constexpr int MaxReadAttempts = 20;
    static constexpr qint64 MaxPictureBytes = 64 * 1024 * 1024;

    explicit ReceiveFolderWatch(QObject *parent = nullptr);
    ~ReceiveFolderWatch() override;
    ReceiveFolderWatch(const ReceiveFolderWatch &) = delete;
    ReceiveFolderWatch &operator=(const ReceiveFolderWatch &) = delete;

    // The program folder (homeDir): refused as a folder to follow, and its files never reported.
    void setOwnFolder(const QString &folder);

    // Starts following folder (an existing directory), after stopping any earlier following.
    // Fails with NotFound when nothing is there, and is refused (FailureKind::Refused) for
    // anything that is not a folder (a file, a FIFO) and for the program folder or a folder
    // inside it.
    platform::Status follow(const QString &folder);
    // Stops following and forgets pictures waiting to be reported.
    void stop();
    bool isFollowing() const { return !m_folder.isEmpty(); }
    // The folder followed, absolute; empty when not following.
    QString folder() const { return m_folder; }

    void setHeld(bool held);
    bool isHeld() const { return m_held; }

    // The picture size reported: 640 x 496 (a mosaic) unless set; an empty size takes any.
    void setPictureSize(QSize size) { m_pictureSize = size; }
    QSize pictureSize() const { return m_pictureSize; }

    // How long a file must stay unchanged before it is read.
    void setSettleTime(int ms);
    int settleTime() const { return m_settleMs; }

    // How often the folder's stamp and its newest files are looked at, which finds changes the
    // folder watch does not report (a file rewritten in place, a folder on a network).
    void setRescanInterval(int ms);
    int rescanInterval() const { return m_rescan.interval(); }

    // The path of the finished picture waiting to be reported (while held): one at most.
    QStringList waiting() const { return m_waiting; }

    // Since following started: whole pictures passed over for a newer one, and pictures gone
    // before they could be read (counted here, or by the receiver through countVanished).
    int passedOver() const { return m_passedOver; }
    int vanished() const { return m_vanished; }
    // The receiver found a reported picture gone before it could read it.
    void countVanished();
    // The last picture passed over for its size since following started: its file name and size.
    struct OtherSize
    {
        QString name;
        QSize size;
    };
    const std::optional<OtherSize> &lastOtherSize() const { return m_otherSize; }

signals:
    // A completely written picture of the wanted size; path is absolute.
    void pictureReady(const QString &path);
    // passedOver(), vanished() or lastOtherSize() changed.
    void tallyChanged();
    // To the lister's thread: list the folder (see FolderLister::list).
    void listingWanted(const QString &folder, quint64 generation, const QSet<QByteArray> &present,
                       qint64 startedNs);

private:
    using Signature = FileStamp;
    // Which of two pictures is the newer: the later modification time, then the later name.
    struct Age
    {
        qint64 modified = 0; // nanoseconds since the epoch

        QString name;
        bool newerThan(const Age &other) const;
    };
    struct Pending
    {
        Signature signature;
        QElapsedTimer steady; // since the signature last changed or the last failed read
        int failedReads = 0;
    };
    enum class Verdict
    {
        Whole,    // a whole picture of the wanted size
        PassOver, // a whole picture of another size, or too large to be one
        NotYet,   // still being written, or not a picture (yet)
    };

    void folderChanged();
    void look();
    void requestListing();
    void listed(const movie::FolderChanges &changes);
    // A file new or changed since it was last seen becomes pending, unless it is known as it is.
    void consider(const QString &path, const Signature &now);
    void updateWatches();
    void checkPending();
    bool isOwnFile(const QString &path) const;
    bool olderThanKept(const Age &age) const;
    bool headerOfWantedSize(const QString &path) const;
    // size is set to the header's size when the picture is passed over for it.
    Verdict inspect(const QString &path, const Signature &signature, QSize &size) const;
    void finish(const QString &path, const Signature &signature);
    // True when a waiting picture was passed over for this one.
    bool enqueue(const QString &path, const Age &age);
    void scheduleDelivery();
    void deliverOne();

    QFileSystemWatcher m_watcher;
    QTimer m_tick;   // runs while files are pending
    QTimer m_rescan; // looks at the folder's stamp and its newest files
    QThread m_listThread;
    FolderLister *m_lister = nullptr; // lives on m_listThread
    quint64 m_generation = 0;         // a listing of an earlier following is not used
    bool m_listing = false;           // a listing is on its way
    bool m_relist = false;            // and the folder changed again since it was asked for
    QSet<QByteArray> m_present;       // names there when following started, until first listed
    qint64 m_startedNs = 0;           // when following started, by the file system's clock
    std::optional<FolderStamp> m_listedStamp; // the folder's stamp at its last listing
    QHash<QString, Signature> m_newest;       // the newest files by name, as last seen
    QString m_folder;
    QHash<QString, Signature> m_known; // files taken or passed over, by path, as they were
    QHash<QString, Pending> m_pending;
    QStringList m_waiting; // one at most
    Age m_waitingAge;
    std::optional<Age> m_taken; // the picture reported last, while the watch is held after it
    QString m_ownFolder;        // real path of the program folder; empty when not set
    int m_passedOver = 0;
    int m_vanished = 0;
    std::optional<OtherSize> m_otherSize;
    QSize m_pictureSize;
    int m_settleMs = DefaultSettleMs;
    bool m_held = false;
    bool m_deliveryScheduled = false;
};

} // namespace movie
