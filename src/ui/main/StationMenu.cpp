#include "ui/main/StationMenu.h"

#include "core/io/TimeStampedName.h"
#include "core/movie/GifExport.h"
#include "core/movie/RxProcess.h"
#include "core/movie/SavePicture.h"
#include "core/session/BusyPointer.h"
#include "core/session/Dialogs.h"
#include "core/session/Session.h"
#include "core/sstv/SoundFile.h"
#include "core/sstv/StationSettings.h"
#include "core/station/DemoMovie.h"
#include "core/station/ReceivedPictures.h"
#include "core/station/StationFolders.h"
#include "ui/widgets/WindowPlace.h"
#include "ui/windows/ReceiveWindow.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>

namespace {
const QString pictureFilter =
    QStringLiteral("Pictures (*.png *.bmp *.jpg *.jpeg *.gif *.PNG *.BMP *.JPG *.JPEG *.GIF);;"
                   "All files (*)");
const QString recordingFilter =
    QStringLiteral("Sound recordings (*.wav *.flac *.ogg *.oga *.WAV *.FLAC *.OGG);;"
                   "All files (*)");
} // namespace

// How often, at most, the receive window is shown a recording's reading (and whenever the
// receiver turns from listening to receiving or back).
constexpr qint64 DecodeShownEveryMs = 100;
// The last samples shown to the receive window's spectrum: a fifth of a second.
constexpr int SpectrumSamplesPerSecond = 5;

// A recording being read on the decoder's thread: what it reads, how far it has come, whether
// it is to stop, and what came of it: the pictures, and the sound's identity (a hash of the
// samples read and their rate), which tells the same recording read again.
struct StationMenu::Decoding
{
    QString path;
    std::atomic<int> percent{0};
    std::atomic<bool> stop{false};
    std::optional<platform::Result<sstv::DecodedRecording>> result;
    QByteArray identity;
};

StationMenu::StationMenu(Session &session, QWidget *playBox, QWidget *window,
                         std::function<void(const QString &)> openPicture,
                         std::function<void()> play,
                         std::function<void(std::function<void()>)> whenIdle)
    : QObject(window), m_session(session), m_window(window), m_title(window->windowTitle()),
      m_openPicture(std::move(openPicture)), m_play(std::move(play)),
      m_whenIdle(std::move(whenIdle)), m_listener(session.station())
{
    m_open = new QAction(QStringLiteral("Open picture\u2026"), this);
    m_follow = new QAction(QStringLiteral("Follow receive folder\u2026"), this);
    m_follow->setCheckable(true);
    m_receive = new QAction(QStringLiteral("Receive SSTV from sound card"), this);
    m_receive->setCheckable(true);
    m_showReceive = new QAction(QStringLiteral("Show receive window"), this);
    m_decode = new QAction(QStringLiteral("Decode SSTV recording\u2026"), this);
    m_export = new QAction(QStringLiteral("Export movie as GIF\u2026"), this);
    m_saveReceived = new QAction(QStringLiteral("Save received picture to folder"), this);
    m_demo = new QAction(QStringLiteral("Try a demo movie"), this);
    // Shortcuts of the main window, shown in the menu beside their items.
    m_open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    m_export->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    m_receive->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    m_decode->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    for (QAction *action : {m_open, m_receive, m_decode, m_export})
        action->setShortcutVisibleInContextMenu(true);
    playBox->setContextMenuPolicy(Qt::ActionsContextMenu);
    playBox->addActions(
        {m_open, m_follow, m_receive, m_showReceive, m_decode, m_export, m_saveReceived, m_demo});
    platform::contextMenuOnKeys(window, playBox);
    connect(m_open, &QAction::triggered, this, &StationMenu::openPicture);
    connect(m_follow, &QAction::triggered, this, &StationMenu::toggleFollowing);
    connect(m_receive, &QAction::triggered, this, &StationMenu::toggleReceiving);
    connect(m_showReceive, &QAction::triggered, this, &StationMenu::showReceiveWindow);
    connect(m_decode, &QAction::triggered, this, &StationMenu::decodeRecording);
    connect(m_export, &QAction::triggered, this, &StationMenu::exportGif);
    connect(m_saveReceived, &QAction::triggered, this, &StationMenu::saveReceivedPicture);
    connect(m_demo, &QAction::triggered, this, &StationMenu::tryDemo);
    // The sender's colour range as the ham last said it, for every listening.
    m_listener.setColourRange(sstv::loadStationSettings().receiveRange);
    connect(&m_listener, &sstv::Listener::pictureReceived, this, &StationMenu::pictureReceived);
    // A lost input is tried again by the listener; the title says so meanwhile.
    connect(&m_listener, &sstv::Listener::changed, this, &StationMenu::updateTitle);
    connect(&session, &Session::runMarksChanged, this, &StationMenu::updateTitle);
    // The station does not listen to itself: from the keying until the last sample has played.
    connect(&session, &Session::onAirChanged, this, [this] {
        m_listener.setSending(!m_session.sendingMode().isEmpty());
        updateTitle();
    });
    m_decodeTick = new QTimer(this);
    m_decodeTick->setInterval(500);
    connect(m_decodeTick, &QTimer::timeout, this, &StationMenu::updateTitle);
    connect(&m_watch, &movie::ReceiveFolderWatch::pictureReady, this, &StationMenu::pictureArrived);
    connect(&m_watch, &movie::ReceiveFolderWatch::tallyChanged, this, &StationMenu::showFollowing);
    // The program writes its frames into its own folder: following it would feed on itself.
    m_watch.setOwnFolder(session.homeDir());
}

StationMenu::~StationMenu()
{
    // A recording still being read is stopped at its next second, and waited for.
    if (m_decoder) {
        m_decoding->stop = true;
        m_decoder->disconnect(this);
        m_decoder->wait();
        delete m_decoder;
    }
}

station::ReceiveWindow *StationMenu::receiveWindow() const
{
    return m_receiveWindow;
}

void StationMenu::openPicture()
{
    const QString path = m_session.dialogs().askOpenFile(
        QStringLiteral("Open picture"), platform::existingOrHome(platform::sstvReceiveFolder()),
        pictureFilter);
    if (!path.isEmpty())
        m_openPicture(path);
}

void StationMenu::toggleFollowing()
{
    if (m_watch.isFollowing()) {
        stopFollowing();
        return;
    }
    // The chooser starts in the folder followed last, else in the SSTV program's receive folder.
    const QString kept = sstv::loadStationSettings().followedFolder;
    const QString start = !kept.isEmpty() && QFileInfo(kept).isDir()
                              ? kept
                              : platform::existingOrHome(platform::sstvReceiveFolder());
    const QString folder =
        m_session.dialogs().askDirectory(QStringLiteral("Follow receive folder"), start);
    if (folder.isEmpty())
        showFollowing(); // cancelled: the item shows that nothing is followed
    else
        follow(folder);
}

void StationMenu::follow(const QString &folder)
{
    if (const platform::Status following = m_watch.follow(folder); !following) {
        m_session.dialogs().message(following.error());
    } else {
        sstv::StationSettings settings = sstv::loadStationSettings();
        settings.following = true;
        settings.followedFolder = m_watch.folder();
        sstv::saveStationSettings(settings);
    }
    showFollowing();
}

void StationMenu::stopFollowing()
{
    m_watch.stop();
    // The folder stays kept: the chooser starts there the next time.
    sstv::StationSettings settings = sstv::loadStationSettings();
    settings.following = false;
    sstv::saveStationSettings(settings);
    showFollowing();
}

void StationMenu::restoreFollowing()
{
    // A folder missing now (a disk not mounted yet) is said so; the setting stays on for the
    // next start.
    if (const sstv::StationSettings settings = sstv::loadStationSettings(); settings.following)
        follow(settings.followedFolder);
}

void StationMenu::restore()
{
    restoreFollowing();
    restoreReceiving();
}

void StationMenu::showFollowing()
{
    m_follow->setChecked(m_watch.isFollowing());
    updateTitle();
}

QString StationMenu::statusTitle() const
{
    QString line = followingTitle(m_title, m_watch);
    // A transmitter that may be left keyed comes first: it is what the operator must act on.
    if (!m_session.pttNotReleased().isEmpty())
        line += QStringLiteral(" - PUSH-TO-TALK NOT RELEASED: ") + m_session.pttNotReleased();
    if (!m_session.sendingMode().isEmpty())
        line += QStringLiteral(" - sending ") + m_session.sendingMode();
    const sstv::ReceiverStatus status = m_listener.status();
    const bool pictureComing =
        status.state == sstv::ReceiverStatus::State::Receiving && status.mode.has_value();
    // While the station sends it hears itself: nothing is received meanwhile.
    const bool sending = !m_session.sendingMode().isEmpty();
    if (m_listener.isListening() && !m_listener.lost().isEmpty())
        line += QStringLiteral(" - receiving SSTV: sound input lost, trying again");
    else if (pictureComing && !sending)
        line += QStringLiteral(" - receiving a %1 picture").arg(QLatin1String(status.mode->name));
    else if (m_listener.isListening() && !sending)
        line += QStringLiteral(" - receiving SSTV");
    if (m_decoding)
        line += QStringLiteral(" - decoding %1 (%2%)")
                    .arg(QFileInfo(m_decoding->path).fileName())
                    .arg(m_decoding->percent.load());
    // A received picture that did not arrive whole is never played without saying so; while a
    // new one comes in, what is named is the last picture's.
    if (const RunMarks &marks = m_session.state().runMarks; !marks.isEmpty())
        line += (pictureComing || m_decoding ? QStringLiteral(" - last picture: ")
                                             : QStringLiteral(" - ")) +
                marks.missingText;
    return line;
}

void StationMenu::updateTitle()
{
    if (const QString title = statusTitle(); title != m_window->windowTitle())
        m_window->setWindowTitle(title);
}

QString StationMenu::followingTitle(const QString &title, const movie::ReceiveFolderWatch &watch)
{
    if (!watch.isFollowing())
        return title;
    QString line =
        title + QStringLiteral(" - following ") + QDir::toNativeSeparators(watch.folder());
    // Counts instead of a message box for each: a station's folder fills and empties by itself.
    if (const int n = watch.passedOver(); n > 0)
        line += n == 1 ? QStringLiteral(" - 1 older picture passed over")
                       : QStringLiteral(" - %1 older pictures passed over").arg(n);
    if (const int n = watch.vanished(); n > 0)
        line += n == 1 ? QStringLiteral(" - 1 picture gone before it was read")
                       : QStringLiteral(" - %1 pictures gone before they were read").arg(n);
    if (const auto &other = watch.lastOtherSize())
        line += QStringLiteral(" - passed over %1: %2 x %3")
                    .arg(other->name)
                    .arg(other->size.width())
                    .arg(other->size.height());
    return line;
}

void StationMenu::pictureArrived(const QString &path)
{
    // Processed and played as "PROCESS RX PIC." and "play" would.
    switch (movie::processArrivedPicture(m_session, path)) {
    case movie::Arrival::Cut:
        m_play();
        break;
    case movie::Arrival::Gone:
        m_watch.countVanished();
        break;
    case movie::Arrival::Refused:
        break;
    }
}

void StationMenu::exportGif()
{
    const QString path = m_session.dialogs().askSaveFile(
        QStringLiteral("Export movie as GIF"),
        QDir(QDir::homePath())
            .filePath(QStringLiteral("zimvel_movie_%1.gif")
                          .arg(platform::fileTimeStamp(QDateTime::currentDateTime()))),
        QStringLiteral("GIF movies (*.gif)"));
    if (path.isEmpty())
        return;
    std::optional<platform::BusyPointer> busy(std::in_place);
    const platform::Status exported = movie::exportMovie(m_session, path);
    busy.reset();
    if (!exported)
        m_session.dialogs().message(exported.error());
}

void StationMenu::saveReceivedPicture()
{
    // After the movie playing: the save selects the folder again, which the strip shows.
    m_whenIdle([this] { movie::saveLastReceivedPicture(m_session); });
}

void StationMenu::tryDemo()
{
    m_whenIdle([this] {
        std::optional<platform::BusyPointer> busy(std::in_place);
        const platform::Result<station::DemoFiles> demo = station::makeDemo(m_session.homeDir());
        busy.reset();
        if (!demo) {
            m_session.dialogs().message(demo.error());
            return;
        }
        m_recordingFolder = QFileInfo(demo->recording).absolutePath();
        if (!movie::processPictureFile(m_session, demo->picture))
            return;
        m_session.dialogs().message(
            QStringLiteral("the demo movie is %1 and its SSTV sound %2: try the receiver on it "
                           "with \"Decode SSTV recording\u2026\" in this menu")
                .arg(QDir::toNativeSeparators(demo->picture),
                     QDir::toNativeSeparators(demo->recording)));
        m_play();
    });
}

void StationMenu::toggleReceiving()
{
    if (m_listener.isListening()) {
        stopReceiving();
        return;
    }
    if (platform::Status started = startReceiving(sstv::loadStationSettings().inputDevice);
        !started)
        m_session.dialogs().message(started.error());
}

platform::Status StationMenu::startReceiving(const QString &deviceId)
{
    const platform::Status started = m_listener.start(deviceId);
    m_receive->setChecked(m_listener.isListening());
    updateTitle();
    if (!started)
        return started;
    sstv::StationSettings settings = sstv::loadStationSettings();
    settings.inputDevice = deviceId;
    settings.receiving = true;
    sstv::saveStationSettings(settings);
    platform::showBeside(ensureReceiveWindow(deviceId), m_window);
    return {};
}

station::ReceiveWindow *StationMenu::ensureReceiveWindow(const QString &deviceId)
{
    if (!m_receiveWindow) {
        m_receiveWindow = new station::ReceiveWindow(
            m_listener, m_session.station().inputs(), deviceId,
            [this](const QString &id) {
                if (platform::Status moved = startReceiving(id); !moved)
                    m_session.dialogs().message(moved.error());
            },
            m_window);
        // Emitted on the decoder's thread: queued to the window's.
        connect(this, &StationMenu::decodeProgress, m_receiveWindow,
                &station::ReceiveWindow::showDecoding);
        // The colour range chosen is the station's, for the next start too.
        connect(m_receiveWindow, &station::ReceiveWindow::rangeChosen, this,
                [](std::optional<sstv::ColourRange> range) {
                    sstv::StationSettings settings = sstv::loadStationSettings();
                    settings.receiveRange = range;
                    sstv::saveStationSettings(settings);
                });
    }
    return m_receiveWindow;
}

void StationMenu::showReceiveWindow()
{
    platform::showBeside(ensureReceiveWindow(sstv::loadStationSettings().inputDevice), m_window);
}

void StationMenu::stopReceiving()
{
    m_listener.stop();
    m_receive->setChecked(false);
    sstv::StationSettings settings = sstv::loadStationSettings();
    settings.receiving = false;
    sstv::saveStationSettings(settings);
    if (m_receiveWindow && !m_decoding)
        m_receiveWindow->hide();
    updateTitle();
}

void StationMenu::restoreReceiving()
{
    const sstv::StationSettings settings = sstv::loadStationSettings();
    if (!settings.receiving)
        return;
    // A device missing now may be back at the next start: the setting stays on.
    if (platform::Status started = startReceiving(settings.inputDevice); !started)
        m_session.dialogs().message(started.error());
}

void StationMenu::pictureReceived(const sstv::ReceivedPicture &picture)
{
    if (m_receiveWindow)
        m_receiveWindow->showReceived(picture);
    const platform::Result<QString> stored =
        station::storeReceived(m_session.homeDir(), picture, QDateTime::currentDateTimeUtc());
    // A picture that cannot be kept on disk (received/ full or not writable) is said so, and
    // still cut and played from memory: "Save received picture to folder" can keep it later.
    if (!stored)
        m_session.dialogs().message(stored.error());
    else if (m_receiveWindow)
        m_receiveWindow->showSaved(*stored);
    // Taken as a followed folder's picture is: once a movie playing has ended.
    m_whenIdle([this, picture] {
        if (station::processReceived(m_session, picture))
            m_play();
    });
}

void StationMenu::decodeRecording()
{
    if (m_decoder) {
        m_session.dialogs().message(QStringLiteral("a recording is being read already"));
        return;
    }
    const QString path = m_session.dialogs().askOpenFile(
        QStringLiteral("Decode SSTV recording"),
        m_recordingFolder.isEmpty() ? QDir::homePath()
                                    : platform::existingOrHome(m_recordingFolder),
        recordingFilter);
    if (!path.isEmpty())
        decodeFile(path);
}

void StationMenu::decodeFile(const QString &path)
{
    if (m_decoder)
        return;
    m_decoding = std::make_unique<Decoding>();
    m_decoding->path = path;
    Decoding *decoding = m_decoding.get();
    const QString name = QFileInfo(path).fileName();
    // The receive window follows the reading.
    platform::showBeside(ensureReceiveWindow(sstv::loadStationSettings().inputDevice), m_window);
    m_receiveWindow->showDecoding(name, 0, {});
    // Read on a thread of its own: an hour of sound takes a while, and the program stays usable.
    // The sender's colour range as the station has it set (automatic unless the ham chose one).
    const std::optional<sstv::ColourRange> range = sstv::loadStationSettings().receiveRange;
    m_decoder = QThread::create([this, decoding, name, range] {
        QCryptographicHash sound(QCryptographicHash::Sha256);
        QElapsedTimer clock;
        clock.start();
        qint64 shownAt = -DecodeShownEveryMs;
        bool wasReceiving = false;
        const auto watch = [&](const sstv::Receiver &receiver, const float *block, qint64 count) {
            if (shownAt < 0) // the first block: the rate is part of the sound's identity
                sound.addData(QByteArray::number(receiver.sampleRate()));
            sound.addData(QByteArrayView(reinterpret_cast<const char *>(block),
                                         count * qint64(sizeof(float))));
            sstv::ReceiverSnapshot snapshot;
            snapshot.status = receiver.status();
            const bool receiving = snapshot.status.state == sstv::ReceiverStatus::State::Receiving;
            const qint64 now = clock.elapsed();
            if (receiving == wasReceiving && now - shownAt < DecodeShownEveryMs)
                return;
            wasReceiving = receiving;
            shownAt = now;
            snapshot.pictureSoFar = receiver.pictureSoFar();
            snapshot.sampleRate = receiver.sampleRate();
            const qint64 kept =
                std::min(count, qint64(receiver.sampleRate() / SpectrumSamplesPerSecond));
            snapshot.recent.reserve(size_t(kept));
            for (qint64 i = count - kept; i < count; ++i)
                snapshot.recent.push_back(
                    qint16(std::lround(std::clamp(block[i], -1.0f, 1.0f) * 32767.0f)));
            emit decodeProgress(name, decoding->percent.load(), snapshot);
        };
        decoding->result = sstv::decodeRecording(
            decoding->path, std::nullopt,
            [decoding](double done, double total) {
                decoding->percent = total > 0 ? int(100.0 * std::min(1.0, done / total)) : 0;
                return !decoding->stop.load();
            },
            watch, range);
        decoding->identity = sound.result();
    });
    connect(m_decoder, &QThread::finished, this, &StationMenu::decodeDone);
    m_decode->setEnabled(false);
    m_decodeTick->start();
    updateTitle();
    m_decoder->start();
}

void StationMenu::decodeDone()
{
    m_decoder->wait();
    delete m_decoder;
    m_decoder = nullptr;
    m_decodeTick->stop();
    m_decode->setEnabled(true);
    const std::unique_ptr<Decoding> decoding = std::move(m_decoding);
    updateTitle();
    const QString name = QFileInfo(decoding->path).fileName();
    const platform::Result<sstv::DecodedRecording> &result = *decoding->result;
    // A recording cut short (or longer than its header says) is read as far as it goes: said
    // first, then what was found in it.
    if (result && !result->read.note.isEmpty())
        m_session.dialogs().message(result->read.note);
    if (!result) {
        if (m_receiveWindow)
            m_receiveWindow->showDecodeEnd(name, 0, result.error());
        m_session.dialogs().message(result.error());
    } else if (result->pictures.empty()) {
        if (m_receiveWindow)
            m_receiveWindow->showDecodeEnd(name, 0);
        m_session.dialogs().message(QStringLiteral("no SSTV picture found in %1")
                                        .arg(QDir::toNativeSeparators(decoding->path)));
    } else {
        // Every picture kept, the last one taken down the receive road (from memory, also when
        // it could not be kept on disk). A picture kept from the same sound before, at the same
        // place in it, is not kept again (unless it has gone since).
        const QString sound = QString::fromLatin1(decoding->identity.toHex());
        QString last;
        bool lastKeptBefore = false;
        for (const sstv::ReceivedPicture &picture : result->pictures) {
            const QString key = sound + QLatin1Char('@') +
                                QString::number(std::llround(picture.startSeconds * 1000.0));
            if (const QString kept = m_decoded.value(key);
                !kept.isEmpty() && QFileInfo(kept).isFile()) {
                last = kept;
                lastKeptBefore = true;
                continue;
            }
            const platform::Result<QString> stored = station::storeReceived(
                m_session.homeDir(), picture, QDateTime::currentDateTimeUtc());
            if (!stored) {
                m_session.dialogs().message(stored.error());
                break;
            }
            m_decoded.insert(key, *stored);
            last = *stored;
            lastKeptBefore = false;
        }
        if (m_receiveWindow) {
            m_receiveWindow->showReceived(result->pictures.back());
            if (!last.isEmpty())
                m_receiveWindow->showSaved(last, lastKeptBefore);
            m_receiveWindow->showDecodeEnd(name, int(result->pictures.size()));
        }
        m_whenIdle([this, picture = result->pictures.back()] {
            if (station::processReceived(m_session, picture))
                m_play();
        });
    }
    emit decodeFinished();
}
