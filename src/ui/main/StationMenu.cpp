#include "ui/main/StationMenu.h"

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
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <optional>

namespace {
const QString pictureFilter =
    QStringLiteral("Pictures (*.png *.bmp *.jpg *.jpeg *.gif *.PNG *.BMP *.JPG *.JPEG *.GIF);;"
                   "All files (*)");
const QString recordingFilter =
    QStringLiteral("Sound recordings (*.wav *.flac *.ogg *.oga *.WAV *.FLAC *.OGG);;"
                   "All files (*)");
} // namespace

// A recording being read on the decoder's thread: what it reads, how far it has come, whether
// it is to stop, and what came of it.
struct StationMenu::Decoding
{
    QString path;
    std::atomic<int> percent{0};
    std::atomic<bool> stop{false};
    std::optional<platform::Result<sstv::DecodedRecording>> result;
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
    m_decode = new QAction(QStringLiteral("Decode SSTV recording\u2026"), this);
    m_export = new QAction(QStringLiteral("Export movie as GIF\u2026"), this);
    m_saveReceived = new QAction(QStringLiteral("Save received picture to folder"), this);
    m_demo = new QAction(QStringLiteral("Try a demo movie"), this);
    // Shortcuts of the main window, shown in the menu beside their items.
    m_open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    m_export->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    for (QAction *action : {m_open, m_export})
        action->setShortcutVisibleInContextMenu(true);
    playBox->setContextMenuPolicy(Qt::ActionsContextMenu);
    playBox->addActions({m_open, m_follow, m_receive, m_decode, m_export, m_saveReceived, m_demo});
    connect(m_open, &QAction::triggered, this, &StationMenu::openPicture);
    connect(m_follow, &QAction::triggered, this, &StationMenu::toggleFollowing);
    connect(m_receive, &QAction::triggered, this, &StationMenu::toggleReceiving);
    connect(m_decode, &QAction::triggered, this, &StationMenu::decodeRecording);
    connect(m_export, &QAction::triggered, this, &StationMenu::exportGif);
    connect(m_saveReceived, &QAction::triggered, this, &StationMenu::saveReceivedPicture);
    connect(m_demo, &QAction::triggered, this, &StationMenu::tryDemo);
    connect(&m_listener, &sstv::Listener::pictureReceived, this, &StationMenu::pictureReceived);
    connect(&m_listener, &sstv::Listener::failed, this, [this](const QString &message) {
        m_receive->setChecked(false);
        updateTitle();
        m_session.dialogs().message(message);
    });
    connect(&session, &Session::runMarksChanged, this, &StationMenu::updateTitle);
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
    if (m_listener.isListening())
        line += QStringLiteral(" - receiving SSTV");
    if (m_decoding)
        line += QStringLiteral(" - decoding %1 (%2%)")
                    .arg(QFileInfo(m_decoding->path).fileName())
                    .arg(m_decoding->percent.load());
    // A received picture that did not arrive whole is never played without saying so.
    if (const RunMarks &marks = m_session.state().runMarks; !marks.isEmpty())
        line += QStringLiteral(" - ") + marks.missingText;
    return line;
}

void StationMenu::updateTitle()
{
    m_window->setWindowTitle(statusTitle());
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
            .filePath(
                QStringLiteral("zimvel_movie_%1.gif")
                    .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")))),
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
    if (!m_receiveWindow) {
        m_receiveWindow = new station::ReceiveWindow(
            m_listener, m_session.station().inputs(), deviceId,
            [this](const QString &id) {
                if (platform::Status moved = startReceiving(id); !moved)
                    m_session.dialogs().message(moved.error());
            },
            m_window);
    }
    platform::showCentred(m_receiveWindow);
    return {};
}

void StationMenu::stopReceiving()
{
    m_listener.stop();
    m_receive->setChecked(false);
    sstv::StationSettings settings = sstv::loadStationSettings();
    settings.receiving = false;
    sstv::saveStationSettings(settings);
    if (m_receiveWindow)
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
    if (!stored) {
        m_session.dialogs().message(stored.error());
        return;
    }
    // Taken as a followed folder's picture is: once a movie playing has ended.
    m_whenIdle([this, path = *stored, picture] {
        if (station::processReceived(m_session, path, picture))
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
    // Read on a thread of its own: an hour of sound takes a while, and the program stays usable.
    m_decoder = QThread::create([decoding] {
        decoding->result = sstv::decodeRecording(
            decoding->path, std::nullopt, [decoding](double done, double total) {
                decoding->percent = total > 0 ? int(100.0 * std::min(1.0, done / total)) : 0;
                return !decoding->stop.load();
            });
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
    const platform::Result<sstv::DecodedRecording> &result = *decoding->result;
    // A recording cut short (or longer than its header says) is read as far as it goes: said
    // first, then what was found in it.
    if (result && !result->read.note.isEmpty())
        m_session.dialogs().message(result->read.note);
    if (!result) {
        m_session.dialogs().message(result.error());
    } else if (result->pictures.empty()) {
        m_session.dialogs().message(QStringLiteral("no SSTV picture found in %1")
                                        .arg(QDir::toNativeSeparators(decoding->path)));
    } else {
        // Every picture kept, the last one taken down the receive road.
        QString last;
        for (const sstv::ReceivedPicture &picture : result->pictures) {
            const platform::Result<QString> stored = station::storeReceived(
                m_session.homeDir(), picture, QDateTime::currentDateTimeUtc());
            if (!stored) {
                m_session.dialogs().message(stored.error());
                last.clear();
                break;
            }
            last = *stored;
        }
        if (!last.isEmpty()) {
            m_whenIdle([this, last, picture = result->pictures.back()] {
                if (station::processReceived(m_session, last, picture))
                    m_play();
            });
        }
    }
    emit decodeFinished();
}
