#pragma once

#include "core/sstv/Listener.h"
#include "core/sstv/ReceiverSnapshot.h"
#include "core/station/ReceiveFolderWatch.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QTimer;
class QWidget;
class Session;

namespace station {
class ReceiveWindow;
}

// What a Linux SSTV station adds to the play box: its right-click menu (Shift+F10 and the Menu
// key open it too) with "Open picture…", "Follow receive folder…", "Receive SSTV from sound
// card", "Show receive window", "Decode SSTV recording…", "Export movie as GIF…", "Save received
// picture to folder" and "Try a demo movie", their shortcuts shown beside them; the following of
// the SSTV program's receive folder, where the newest finished 640 x 496 picture is processed and
// played as "PROCESS RX PIC." and "play" would (the program folder is refused as the folder to
// follow); and the receiving of SSTV itself, from the sound card (a Listener, its ReceiveWindow)
// or from a recording: each picture received is kept in received/ and, once the program is idle,
// taken down the same road, its incomplete frames named in the window's title and marked as they
// play.
class StationMenu : public QObject
{
    Q_OBJECT
public:
    // openPicture takes a picture file the way "load for play" does; play plays the frame run
    // (holding the folder watch while the movie runs); window shows what is followed in its
    // title.
    // whenIdle runs an action now, or once a movie playing has ended.
    StationMenu(Session &session, QWidget *playBox, QWidget *window,
                std::function<void(const QString &path)> openPicture, std::function<void()> play,
                std::function<void(std::function<void()>)> whenIdle);
    ~StationMenu() override;

    QAction *openAction() const { return m_open; }
    QAction *followAction() const { return m_follow; }
    QAction *exportAction() const { return m_export; }
    QAction *receiveAction() const { return m_receive; }
    QAction *showReceiveAction() const { return m_showReceive; }
    QAction *decodeAction() const { return m_decode; }
    QAction *saveReceivedAction() const { return m_saveReceived; }
    QAction *demoAction() const { return m_demo; }
    movie::ReceiveFolderWatch &watch() { return m_watch; }
    sstv::Listener &listener() { return m_listener; }
    // The receive window, once receiving has been started; null before.
    station::ReceiveWindow *receiveWindow() const;

    // "Open picture…": a file chooser starting in the receive folder.
    void openPicture();
    // "Follow receive folder…": choose a folder and follow it; when following, stop. Whether
    // a folder is followed, and which, is remembered for the next start.
    void toggleFollowing();
    void follow(const QString &folder);
    void stopFollowing();
    // At the program's start: following again the folder followed at the end of the last run.
    void restoreFollowing();
    // "Export movie as GIF…": the current frame run at the selected speed.
    void exportGif();
    // "Save received picture to folder": the last whole picture taken down the receive road,
    // stored in the selected folder as "save" stores one (movie::saveLastReceivedPicture).
    void saveReceivedPicture();
    // "Try a demo movie": the program's own demo movie and its SSTV recording written into
    // homeDir/demo (station::makeDemo); the movie is processed and played, and the operator told
    // where the recording is, for "Decode SSTV recording…", whose chooser then starts there.
    void tryDemo();

    // "Receive SSTV from sound card": starts listening on the input the settings name (and
    // shows the receive window), or stops; remembered for the next start.
    void toggleReceiving();
    [[nodiscard]] platform::Status startReceiving(const QString &deviceId);
    void stopReceiving();
    // "Show receive window": the receive window shown again (made, when it was never shown),
    // beside the main window; the listening goes on as it was.
    void showReceiveWindow();
    // At the program's start: listening again when it was on at the end of the last run.
    void restoreReceiving();
    // At the program's start: the station as it was left, following and then receiving.
    void restore();
    // A picture the listener or a recording gave: kept in received/, then, once the program is
    // idle, processed and played.
    void pictureReceived(const sstv::ReceivedPicture &picture);

    // "Decode SSTV recording…": a sound file read on a thread of its own, the receive window
    // following it (decodeProgress); every picture found is kept, the last one processed.
    // A picture kept from the same recording before (the same sound, the picture at the same
    // place in it) is not stored again. decodeFinished follows.
    void decodeRecording();
    void decodeFile(const QString &path);
    bool isDecoding() const { return m_decoder != nullptr; }

    // The window's title line: title, the folder followed, how many pictures were passed over
    // for a newer one or were gone before they could be read, and the last one passed over for
    // its size.
    static QString followingTitle(const QString &title, const movie::ReceiveFolderWatch &watch);

signals:
    // Emitted from the decoder's thread (so received queued) as a recording is read: its file
    // name, how far (0 to 100), and the receiver at work.
    void decodeProgress(const QString &fileName, int percent,
                        const sstv::ReceiverSnapshot &snapshot);
    // A recording has been read: its pictures kept and the last one processed, or a message
    // shown.
    void decodeFinished();

private:
    struct Decoding;
    void pictureArrived(const QString &path);
    void showFollowing();
    void updateTitle();
    void decodeDone();
    station::ReceiveWindow *ensureReceiveWindow(const QString &deviceId);
    QString statusTitle() const;

    Session &m_session;
    QWidget *m_window;
    QString m_title;
    std::function<void(const QString &)> m_openPicture;
    std::function<void()> m_play;
    std::function<void(std::function<void()>)> m_whenIdle;
    movie::ReceiveFolderWatch m_watch;
    sstv::Listener m_listener;
    QPointer<station::ReceiveWindow> m_receiveWindow;
    std::unique_ptr<Decoding> m_decoding;
    QThread *m_decoder = nullptr;
    QTimer *m_decodeTick = nullptr; // the title follows the decoding's progress
    QAction *m_open = nullptr;
    QAction *m_follow = nullptr;
    QAction *m_receive = nullptr;
    QAction *m_showReceive = nullptr;
    QAction *m_decode = nullptr;
    QAction *m_export = nullptr;
    QAction *m_saveReceived = nullptr;
    QAction *m_demo = nullptr;
    QString m_recordingFolder; // where "Decode SSTV recording…" starts; the home folder when empty
    // The pictures decoded from recordings in this run: where each was kept, by the recording's
    // sound (a hash) and the picture's start in it.
    QHash<QString, QString> m_decoded;
};
