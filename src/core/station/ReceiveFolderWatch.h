#pragma once

#include "core/io/Result.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace movie {

// Follows the folder where an SSTV program puts the pictures it receives, and reports each new
// or changed picture once it is completely written.
//
// Files already there when following starts are taken as seen. A new or changed file is taken
// when its size and time have stayed the same for the settle time and it reads as a whole
// picture; a file still growing or not yet readable is tried again a settle time later (up to
// MaxReadAttempts times; a file that changes again starts afresh). Hidden files and sub-folders
// are ignored. Pictures of another size than pictureSize() are passed over silently.
//
// Following survives the folder being emptied, removed or renamed away and created again: the
// nearest existing folder above it is watched too, and pictures that appear in the new folder
// are reported. A file with the same name, size and time as one already seen (a folder renamed
// back) is not reported again.
//
// While held (a movie is playing), finished pictures wait in arrival order; they are reported
// one at a time from the event loop once released. Reports never come from inside follow(),
// stop() or setHeld().
class ReceiveFolderWatch : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultSettleMs = 150;
    static constexpr int DefaultRescanMs = 2000;
    static constexpr int MaxReadAttempts = 20;
    static constexpr qint64 MaxPictureBytes = 64 * 1024 * 1024;

    explicit ReceiveFolderWatch(QObject *parent = nullptr);

    // Starts following folder (an existing directory), after stopping any earlier following.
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

    // How often the folder is listed again, which finds files rewritten in place.
    void setRescanInterval(int ms);
    int rescanInterval() const { return m_rescan.interval(); }

    // Paths of finished pictures waiting to be reported (while held).
    QStringList waiting() const { return m_waiting; }

signals:
    // A completely written picture of the wanted size; path is absolute.
    void pictureReady(const QString &path);

private:
    // What a file looked like when last seen: a change of either means new content.
    struct Signature
    {
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const Signature &) const = default;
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

    void scan();
    void updateWatches();
    void checkPending();
    Verdict inspect(const QString &path, const Signature &signature) const;
    void finish(const QString &path, const Signature &signature);
    void enqueue(const QString &path);
    void scheduleDelivery();
    void deliverOne();

    QFileSystemWatcher m_watcher;
    QTimer m_tick;   // runs while files are pending
    QTimer m_rescan; // catches files rewritten in place, which the folder watch does not report
    QString m_folder;
    QHash<QString, Signature> m_known;
    QHash<QString, Pending> m_pending;
    QStringList m_waiting;
    QSize m_pictureSize;
    int m_settleMs = DefaultSettleMs;
    bool m_held = false;
    bool m_deliveryScheduled = false;
};

} // namespace movie
