#pragma once

#include "core/station/ReceiveFolderWatch.h"

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QWidget;
class Session;

// What a Linux SSTV station adds to the play box: its right-click menu with "Open picture…",
// "Follow receive folder…" and "Export movie as GIF…", and the following of the SSTV program's
// receive folder, where the newest finished 640 x 496 picture is processed and played as
// "PROCESS RX PIC." and "play" would. The program folder is refused as the folder to follow.
class StationMenu : public QObject
{
    Q_OBJECT
public:
    // openPicture takes a picture file the way "load for play" does; play plays the frame run
    // (holding the folder watch while the movie runs); window shows what is followed in its
    // title.
    StationMenu(Session &session, QWidget *playBox, QWidget *window,
                std::function<void(const QString &path)> openPicture, std::function<void()> play);

    QAction *openAction() const { return m_open; }
    QAction *followAction() const { return m_follow; }
    QAction *exportAction() const { return m_export; }
    movie::ReceiveFolderWatch &watch() { return m_watch; }

    // "Open picture…": a file chooser starting in the receive folder.
    void openPicture();
    // "Follow receive folder…": choose a folder and follow it; when following, stop.
    void toggleFollowing();
    void follow(const QString &folder);
    void stopFollowing();
    // "Export movie as GIF…": the current frame run at the selected speed.
    void exportGif();

    // The window's title line: title, the folder followed, and how many pictures were passed
    // over for a newer one or were gone before they could be read.
    static QString followingTitle(const QString &title, const movie::ReceiveFolderWatch &watch);

private:
    void pictureArrived(const QString &path);
    void showFollowing();

    Session &m_session;
    QWidget *m_window;
    QString m_title;
    std::function<void(const QString &)> m_openPicture;
    std::function<void()> m_play;
    movie::ReceiveFolderWatch m_watch;
    QAction *m_open = nullptr;
    QAction *m_follow = nullptr;
    QAction *m_export = nullptr;
};
