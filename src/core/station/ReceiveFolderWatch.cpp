#include "core/station/ReceiveFolderWatch.h"

#include "core/movie/Mosaic.h"
#include "core/pictures/PictureFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace movie {

namespace {

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// A JPEG whose writer has not finished yet still decodes (the missing part comes out grey), so
// its end-of-image marker must be there. It is looked for near the end, past any padding a
// writer may add after it.
bool jpegEnded(QFile &file)
{
    if (!file.seek(0) || file.read(2) != QByteArray("\xff\xd8", 2))
        return true; // not a JPEG: the decoder's word stands
    constexpr qint64 tail = 1024;
    if (!file.seek(qMax<qint64>(0, file.size() - tail)))
        return false;
    return file.read(tail).contains(QByteArray("\xff\xd9", 2));
}

} // namespace

ReceiveFolderWatch::ReceiveFolderWatch(QObject *parent)
    : QObject(parent), m_pictureSize(MosaicWidth, MosaicHeight)
{
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &ReceiveFolderWatch::scan);
    connect(&m_tick, &QTimer::timeout, this, &ReceiveFolderWatch::checkPending);
    connect(&m_rescan, &QTimer::timeout, this, &ReceiveFolderWatch::scan);
    m_tick.setInterval(qMax(10, m_settleMs / 3));
    m_rescan.setInterval(DefaultRescanMs);
}

platform::Status ReceiveFolderWatch::follow(const QString &folder)
{
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir())
        return platform::fail(
            QStringLiteral("the receive folder %1 does not exist").arg(shown(folder)));
    stop();
    m_folder = info.absoluteFilePath();
    const QFileInfoList present = QDir(m_folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo &file : present)
        m_known.insert(file.absoluteFilePath(), {file.size(), file.lastModified()});
    updateWatches();
    m_rescan.start();
    return {};
}

void ReceiveFolderWatch::stop()
{
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    m_tick.stop();
    m_rescan.stop();
    m_folder.clear();
    m_known.clear();
    m_pending.clear();
    m_waiting.clear();
}

void ReceiveFolderWatch::setHeld(bool held)
{
    m_held = held;
    if (!m_held)
        scheduleDelivery();
}

void ReceiveFolderWatch::setSettleTime(int ms)
{
    m_settleMs = qMax(0, ms);
    m_tick.setInterval(qMax(10, m_settleMs / 3));
}

void ReceiveFolderWatch::setRescanInterval(int ms)
{
    m_rescan.setInterval(qMax(10, ms));
}

// The folder itself when it exists, and the nearest existing folder above it, which reports the
// folder being created again after it was removed or renamed away.
void ReceiveFolderWatch::updateWatches()
{
    QStringList wanted;
    if (QFileInfo(m_folder).isDir())
        wanted << m_folder;
    QDir above(m_folder);
    while (above.cdUp()) {
        if (above.exists()) {
            wanted << above.absolutePath();
            break;
        }
    }
    const QStringList watched = m_watcher.directories();
    for (const QString &path : watched) {
        if (!wanted.contains(path))
            m_watcher.removePath(path);
    }
    for (const QString &path : wanted) {
        if (!watched.contains(path))
            m_watcher.addPath(path);
    }
}

void ReceiveFolderWatch::scan()
{
    if (!isFollowing())
        return;
    updateWatches();
    const QFileInfoList present = QDir(m_folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo &file : present) {
        const QString path = file.absoluteFilePath();
        const Signature now{file.size(), file.lastModified()};
        if (m_pending.contains(path))
            continue; // checkPending follows its changes
        const auto known = m_known.constFind(path);
        if (known != m_known.constEnd() && *known == now)
            continue;
        Pending pending;
        pending.signature = now;
        pending.steady.start();
        m_pending.insert(path, pending);
    }
    if (!m_pending.isEmpty() && !m_tick.isActive())
        m_tick.start();
}

void ReceiveFolderWatch::checkPending()
{
    const QStringList paths = m_pending.keys();
    for (const QString &path : paths) {
        const auto it = m_pending.find(path);
        if (it == m_pending.end())
            continue;
        const QFileInfo info(path);
        if (!info.isFile()) {
            m_pending.erase(it);
            continue;
        }
        const Signature now{info.size(), info.lastModified()};
        if (now != it->signature) {
            it->signature = now;
            it->failedReads = 0;
            it->steady.start();
            continue;
        }
        if (it->steady.elapsed() < m_settleMs)
            continue;
        switch (inspect(path, now)) {
        case Verdict::Whole:
            finish(path, now);
            enqueue(path);
            break;
        case Verdict::PassOver:
            finish(path, now);
            break;
        case Verdict::NotYet:
            if (++it->failedReads >= MaxReadAttempts)
                finish(path, now); // given up until the file changes again
            else
                it->steady.start();
            break;
        }
    }
    if (m_pending.isEmpty())
        m_tick.stop();
}

ReceiveFolderWatch::Verdict ReceiveFolderWatch::inspect(const QString &path,
                                                        const Signature &signature) const
{
    if (signature.size > MaxPictureBytes)
        return Verdict::PassOver;
    {
        // The size from the header first: a picture of another size is not decoded at all.
        QImageReader header(path);
        header.setDecideFormatFromContent(true);
        const QSize size = header.size();
        if (!size.isValid())
            return Verdict::NotYet;
        if (!m_pictureSize.isEmpty() && size != m_pictureSize)
            return Verdict::PassOver;
    }
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || !jpegEnded(file))
            return Verdict::NotYet;
    }
    if (!platform::loadPicture(path))
        return Verdict::NotYet;
    // Written to while it was being read: wait for it to settle again.
    const QFileInfo after(path);
    if (Signature{after.size(), after.lastModified()} != signature)
        return Verdict::NotYet;
    return Verdict::Whole;
}

void ReceiveFolderWatch::finish(const QString &path, const Signature &signature)
{
    m_pending.remove(path);
    m_known.insert(path, signature);
}

void ReceiveFolderWatch::enqueue(const QString &path)
{
    if (!m_waiting.contains(path))
        m_waiting << path;
    scheduleDelivery();
}

void ReceiveFolderWatch::scheduleDelivery()
{
    if (m_deliveryScheduled || m_held || m_waiting.isEmpty())
        return;
    m_deliveryScheduled = true;
    QTimer::singleShot(0, this, &ReceiveFolderWatch::deliverOne);
}

// One picture a turn of the event loop: the receiver may play a movie (and hold the watch) in
// its slot before the next one comes.
void ReceiveFolderWatch::deliverOne()
{
    m_deliveryScheduled = false;
    if (m_held || m_waiting.isEmpty())
        return;
    const QString path = m_waiting.takeFirst();
    emit pictureReady(path);
    scheduleDelivery();
}

} // namespace movie
