#include "core/station/ReceiveFolderWatch.h"

#include "core/io/FileIo.h"
#include "core/movie/Mosaic.h"
#include "core/pictures/PictureFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <utility>
#include <vector>

namespace movie {

namespace {

// Full reads of new pictures in one turn of the event loop stop after this long; the rest are
// read in the next turns, so a flood of arrivals never keeps the window from its input.
constexpr qint64 ReadBudgetMs = 25;

// A folder's modification time is kept in the file system's coarse clock: a change made within
// this long after a listing may leave the same time, so a folder changed so recently is listed
// again at the next look.
constexpr qint64 CoarseClockNs = 2'000'000'000;

QString fileNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The real path of a folder: links followed, "/." and a trailing "/" gone.
QString realFolder(const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(folder).absolutePath()) : canonical;
}

// realPath is folder or lies inside it; both are real paths.
bool inside(const QString &realPath, const QString &folder)
{
    if (folder.isEmpty() || realPath.isEmpty())
        return false;
    if (folder == QLatin1String("/"))
        return true;
    return realPath == folder || realPath.startsWith(folder + QLatin1Char('/'));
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
    qRegisterMetaType<movie::FolderChanges>();
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this,
            &ReceiveFolderWatch::folderChanged);
    connect(&m_tick, &QTimer::timeout, this, &ReceiveFolderWatch::checkPending);
    connect(&m_rescan, &QTimer::timeout, this, &ReceiveFolderWatch::look);
    m_tick.setInterval(qMax(10, m_settleMs / 3));
    m_rescan.setInterval(DefaultRescanMs);
    m_lister = new FolderLister;
    m_lister->moveToThread(&m_listThread);
    connect(this, &ReceiveFolderWatch::listingWanted, m_lister, &FolderLister::list);
    connect(m_lister, &FolderLister::listed, this, &ReceiveFolderWatch::listed);
}

ReceiveFolderWatch::~ReceiveFolderWatch()
{
    m_listThread.quit();
    m_listThread.wait();
    delete m_lister; // its thread has ended
}

bool ReceiveFolderWatch::Age::newerThan(const Age &other) const
{
    if (modified != other.modified)
        return modified > other.modified;
    return name > other.name;
}

void ReceiveFolderWatch::setOwnFolder(const QString &folder)
{
    m_ownFolder = folder.isEmpty() ? QString() : realFolder(folder);
}

platform::Status ReceiveFolderWatch::follow(const QString &folder)
{
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.exists())
        return platform::fail(platform::FailureKind::NotFound,
                              QStringLiteral("the receive folder %1 does not exist")
                                  .arg(platform::shownPath(folder)));
    if (!info.isDir())
        return platform::fail(platform::FailureKind::Refused,
                              QStringLiteral("cannot follow %1: it is not a folder. Follow the "
                                             "folder where the SSTV program saves the pictures "
                                             "it receives.")
                                  .arg(platform::shownPath(folder)));
    if (inside(realFolder(folder), m_ownFolder))
        return platform::fail(
            platform::FailureKind::Refused,
            QStringLiteral("cannot follow %1: it is this program's folder %2 or "
                           "a folder inside it, where zimvel writes its own "
                           "frames. Follow the folder where the SSTV program "
                           "saves the pictures it receives.")
                .arg(platform::shownPath(folder), platform::shownPath(m_ownFolder)));
    stop();
    m_passedOver = 0;
    m_vanished = 0;
    m_otherSize.reset();
    m_folder = info.absoluteFilePath();
    // The names alone, here: what is there now is taken as seen. Their sizes and times are
    // read with the first listing, on the lister's thread.
    m_startedNs = clockNowNs();
    m_present = folderNames(m_folder);
    if (!m_listThread.isRunning())
        m_listThread.start();
    updateWatches();
    m_rescan.start();
    requestListing();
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
    ++m_generation; // a listing still on its way is not used
    m_listing = false;
    m_relist = false;
    m_present.clear();
    m_listedStamp.reset();
    m_newest.clear();
    m_folder.clear();
    m_known.clear();
    m_pending.clear();
    m_waiting.clear();
    m_taken.reset();
}

void ReceiveFolderWatch::setHeld(bool held)
{
    m_held = held;
    if (!m_held) {
        m_taken.reset(); // the movie has ended: what arrives now is taken whatever its age
        scheduleDelivery();
    }
}

void ReceiveFolderWatch::countVanished()
{
    ++m_vanished;
    emit tallyChanged();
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

void ReceiveFolderWatch::folderChanged()
{
    if (!isFollowing())
        return;
    updateWatches();
    requestListing();
}

// Between listings: the folder's stamp, and the newest files for a picture rewritten in place.
// A few calls of stat, whatever the size of the folder.
void ReceiveFolderWatch::look()
{
    if (!isFollowing())
        return;
    updateWatches();
    const std::optional<FolderStamp> stamp = folderStampOf(m_folder);
    const qint64 nowNs = QDateTime::currentMSecsSinceEpoch() * 1'000'000;
    if (stamp != m_listedStamp ||
        (m_listedStamp && nowNs - m_listedStamp->modifiedNs < CoarseClockNs))
        requestListing();
    for (auto it = m_newest.begin(); it != m_newest.end(); ++it) {
        const QString path = m_folder + QLatin1Char('/') + it.key();
        const std::optional<Signature> now = fileStampOf(path);
        if (!now || *now == it.value())
            continue;
        it.value() = *now;
        consider(path, *now);
    }
    if (!m_pending.isEmpty() && !m_tick.isActive())
        m_tick.start();
}

void ReceiveFolderWatch::requestListing()
{
    if (!isFollowing())
        return;
    if (m_listing) {
        m_relist = true; // once this listing is in, the folder is listed again
        return;
    }
    m_listing = true;
    emit listingWanted(m_folder, m_generation, std::exchange(m_present, {}), m_startedNs);
}

void ReceiveFolderWatch::listed(const FolderChanges &changes)
{
    if (changes.generation != m_generation || !isFollowing())
        return; // the listing of an earlier following
    m_listing = false;
    m_listedStamp = changes.isFolder ? std::optional<FolderStamp>(changes.stamp) : std::nullopt;
    if (changes.isFolder)
        m_newest = changes.newest;
    for (auto it = changes.changed.constBegin(); it != changes.changed.constEnd(); ++it)
        consider(m_folder + QLatin1Char('/') + it.key(), it.value());
    updateWatches();
    if (m_relist) {
        m_relist = false;
        requestListing();
    }
    if (!m_pending.isEmpty() && !m_tick.isActive())
        m_tick.start();
}

void ReceiveFolderWatch::consider(const QString &path, const Signature &now)
{
    if (m_pending.contains(path))
        return; // checkPending follows its changes
    const auto known = m_known.constFind(path);
    if (known != m_known.constEnd() && *known == now)
        return;
    if (isOwnFile(path))
        return;
    Pending pending;
    pending.signature = now;
    pending.steady.start();
    m_pending.insert(path, pending);
}

void ReceiveFolderWatch::checkPending()
{
    struct Settled
    {
        QString path;
        Signature signature;
        Age age;
    };
    std::vector<Settled> settled;
    const QStringList paths = m_pending.keys();
    for (const QString &path : paths) {
        const auto it = m_pending.find(path);
        if (it == m_pending.end())
            continue;
        const std::optional<Signature> stamp = fileStampOf(path);
        if (!stamp) {
            m_pending.erase(it);
            continue;
        }
        const Signature now = *stamp;
        if (now != it->signature) {
            it->signature = now;
            it->failedReads = 0;
            it->steady.start();
            continue;
        }
        if (it->steady.elapsed() < m_settleMs)
            continue;
        settled.push_back({path, now, {now.modifiedNs, fileNameOf(path)}});
    }
    // The newest first: once it is read whole, the older ones are only passed over.
    std::sort(settled.begin(), settled.end(),
              [](const Settled &a, const Settled &b) { return a.age.newerThan(b.age); });

    QElapsedTimer budget;
    budget.start();
    bool tallied = false;
    for (const Settled &file : settled) {
        if (isOwnFile(file.path)) { // became a link into the program folder meanwhile
            m_pending.remove(file.path);
            continue;
        }
        if (olderThanKept(file.age)) {
            if (headerOfWantedSize(file.path)) {
                ++m_passedOver;
                tallied = true;
            }
            finish(file.path, file.signature);
            continue;
        }
        if (budget.elapsed() >= ReadBudgetMs)
            continue; // read in a later turn
        QSize otherSize;
        switch (inspect(file.path, file.signature, otherSize)) {
        case Verdict::Whole:
            finish(file.path, file.signature);
            tallied = enqueue(file.path, file.age) || tallied;
            break;
        case Verdict::PassOver:
            finish(file.path, file.signature);
            if (otherSize.isValid()) {
                m_otherSize = OtherSize{QFileInfo(file.path).fileName(), otherSize};
                tallied = true;
            }
            break;
        case Verdict::NotYet: {
            Pending &pending = m_pending[file.path];
            if (++pending.failedReads >= MaxReadAttempts)
                finish(file.path, file.signature); // given up until the file changes again
            else
                pending.steady.start();
            break;
        }
        }
    }
    if (m_pending.isEmpty())
        m_tick.stop();
    if (tallied)
        emit tallyChanged();
}

bool ReceiveFolderWatch::isOwnFile(const QString &path) const
{
    const QFileInfo info(path);
    if (platform::isProgramTempFile(info.fileName()))
        return true;
    return inside(info.canonicalFilePath(), m_ownFolder);
}

// A picture waits, or a movie of one reported plays, and age is not newer.
bool ReceiveFolderWatch::olderThanKept(const Age &age) const
{
    if (!m_waiting.isEmpty() && !age.newerThan(m_waitingAge))
        return true;
    return m_held && m_taken && !age.newerThan(*m_taken);
}

bool ReceiveFolderWatch::headerOfWantedSize(const QString &path) const
{
    QImageReader header(path);
    header.setDecideFormatFromContent(true);
    const QSize size = header.size();
    return size.isValid() && (m_pictureSize.isEmpty() || size == m_pictureSize);
}

ReceiveFolderWatch::Verdict
ReceiveFolderWatch::inspect(const QString &path, const Signature &signature, QSize &otherSize) const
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
        if (!m_pictureSize.isEmpty() && size != m_pictureSize) {
            otherSize = size;
            return Verdict::PassOver;
        }
    }
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || !jpegEnded(file))
            return Verdict::NotYet;
    }
    if (!platform::loadPicture(path))
        return Verdict::NotYet;
    // Written to while it was being read: wait for it to settle again.
    if (fileStampOf(path) != std::optional<Signature>(signature))
        return Verdict::NotYet;
    return Verdict::Whole;
}

void ReceiveFolderWatch::finish(const QString &path, const Signature &signature)
{
    m_pending.remove(path);
    m_known.insert(path, signature);
}

bool ReceiveFolderWatch::enqueue(const QString &path, const Age &age)
{
    const bool replaced = !m_waiting.isEmpty() && m_waiting.first() != path;
    if (replaced)
        ++m_passedOver;
    m_waiting = QStringList{path};
    m_waitingAge = age;
    scheduleDelivery();
    return replaced;
}

void ReceiveFolderWatch::scheduleDelivery()
{
    if (m_deliveryScheduled || m_held || m_waiting.isEmpty())
        return;
    m_deliveryScheduled = true;
    QTimer::singleShot(0, this, &ReceiveFolderWatch::deliverOne);
}

// From the event loop: the receiver may play a movie (and hold the watch) in its slot before
// the next picture comes.
void ReceiveFolderWatch::deliverOne()
{
    m_deliveryScheduled = false;
    if (m_held || m_waiting.isEmpty())
        return;
    const QString path = m_waiting.takeFirst();
    if (!QFileInfo(path).isFile()) {
        countVanished(); // removed before it could be taken: counted, never a message box
        return;
    }
    if (isOwnFile(path))
        return;
    m_taken = m_waitingAge;
    emit pictureReady(path);
    scheduleDelivery();
}

} // namespace movie
