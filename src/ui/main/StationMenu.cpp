#include "ui/main/StationMenu.h"

#include "core/movie/GifExport.h"
#include "core/movie/RxProcess.h"
#include "core/session/BusyPointer.h"
#include "core/session/Dialogs.h"
#include "core/station/StationFolders.h"
#include "core/session/Session.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QWidget>

#include <optional>

namespace {
const QString pictureFilter =
    QStringLiteral("Pictures (*.png *.bmp *.jpg *.jpeg *.gif *.PNG *.BMP *.JPG *.JPEG *.GIF);;"
                   "All files (*)");
} // namespace

StationMenu::StationMenu(Session &session, QWidget *playBox, QWidget *window,
                         std::function<void(const QString &)> openPicture,
                         std::function<void()> play)
    : QObject(window), m_session(session), m_window(window), m_title(window->windowTitle()),
      m_openPicture(std::move(openPicture)), m_play(std::move(play))
{
    m_open = new QAction(QStringLiteral("Open picture\u2026"), this);
    m_follow = new QAction(QStringLiteral("Follow receive folder\u2026"), this);
    m_follow->setCheckable(true);
    m_export = new QAction(QStringLiteral("Export movie as GIF\u2026"), this);
    playBox->setContextMenuPolicy(Qt::ActionsContextMenu);
    playBox->addActions({m_open, m_follow, m_export});
    connect(m_open, &QAction::triggered, this, &StationMenu::openPicture);
    connect(m_follow, &QAction::triggered, this, &StationMenu::toggleFollowing);
    connect(m_export, &QAction::triggered, this, &StationMenu::exportGif);
    connect(&m_watch, &movie::ReceiveFolderWatch::pictureReady, this, &StationMenu::pictureArrived);
    connect(&m_watch, &movie::ReceiveFolderWatch::tallyChanged, this, &StationMenu::showFollowing);
    // The program writes its frames into its own folder: following it would feed on itself.
    m_watch.setOwnFolder(session.homeDir());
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
    const QString folder =
        m_session.dialogs().askDirectory(QStringLiteral("Follow receive folder"),
                                    platform::existingOrHome(platform::sstvReceiveFolder()));
    if (folder.isEmpty())
        showFollowing(); // cancelled: the item shows that nothing is followed
    else
        follow(folder);
}

void StationMenu::follow(const QString &folder)
{
    if (const platform::Status following = m_watch.follow(folder); !following)
        m_session.dialogs().message(following.error());
    showFollowing();
}

void StationMenu::stopFollowing()
{
    m_watch.stop();
    showFollowing();
}

void StationMenu::showFollowing()
{
    m_follow->setChecked(m_watch.isFollowing());
    m_window->setWindowTitle(followingTitle(m_title, m_watch));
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
