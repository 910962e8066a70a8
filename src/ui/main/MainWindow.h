#pragma once

#include "core/movie/Playback.h"
#include "core/session/MainState.h"
#include "core/session/Session.h"
#include "ui/main/FolderStrip.h"
#include "ui/main/OutsidePanel.h"
#include "ui/main/StationMenu.h"
#include "ui/windows/CleanUpWindow.h"
#include "ui/windows/SequenceWindow.h"
#include "ui/windows/SlideCopyWindow.h"
#include "ui/windows/TxPictureWindow.h"
#include "ui/windows/ZoomMovieWindow.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;

namespace platform {
class Clipboard;
class Dialogs;
class DirectoryList;
class DriveList;
class FileList;
class PictureBox;
class StretchImageView;
} // namespace platform

// The main window "ZIMVEL MOVIE" (zimvelv1): 620 x 448, no close box, a button for every
// operation. Controls carry their names as object names ("process", "List1") for tests and
// tools; the window itself reaches them through its typed members. It builds the controls,
// owns the secondary windows and routes events to the store, movie and transmit operations.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    // "exit", Ctrl+Q and the signals that end a program (SIGTERM, SIGHUP, SIGINT): the movie and
    // the station stop, the program ends.
    void exitNow();
    static constexpr QSize ClientSize{620, 448};

    MainWindow(QString homeDir, platform::Clipboard &clipboard, platform::Dialogs &dialogs,
               QWidget *parent = nullptr);
    ~MainWindow() override;

    const QString &homeDir() const { return m_homeDir; }
    MainState &state() { return m_session->state(); }
    Session &session() { return *m_session; }
    FolderStrip &strip() { return *m_strip; }

    // Playback's pauses between frames: tests record them, and the whole movie then plays
    // within the click; an empty function gives back the real pauses.
    void setPauseFunction(PauseFn pause);
    bool moviePlaying() const { return m_player->isPlaying(); }

    // ZOOM: the full-size box shows the last whole picture at full size over the window's
    // upper part, with eighteen controls hidden. A click on the picture brings them back.
    void showFullSize();
    void backFromFullSize();

    void setPlayBoxLarge(bool large);

    // "info": the help text over the window's upper part; a double-click puts it away.
    void showHelp();
    void hideHelp();

    // The play box's right-click menu and the following of a receive folder.
    StationMenu &station() { return *m_station; }

    // The secondary windows, created at their first opening; null before.
    txcompose::TxPictureWindow *txPictureWindow() const { return m_txPicture; }
    txcompose::ZoomMovieWindow *zoomMovieWindow() const { return m_zoomMovie; }
    housekeeping::SequenceWindow *sequenceWindow() const { return m_sequenceWindow; }
    housekeeping::SlideCopyWindow *slideCopyWindow() const { return m_slideCopy; }
    housekeeping::CleanUpWindow *cleanUpWindow() const { return m_cleanUp; }

    // The browsing controls of outside pictures and the replace.
    housekeeping::OutsidePanel &outsidePanel() { return *m_outside; }
    platform::DriveList &driveList() { return *m_driveList; }
    platform::DirectoryList &directoryList() { return *m_dirList; }
    platform::FileList &fileList() { return *m_fileList; }

signals:
    // The "exit" button: the program ends, whatever windows are open.
    void exitRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void buildControls();  // from the layout table, mainControls in ui/main/MainLayout.h
    void observeSession(); // what the session tells, the controls show
    void connectControls();
    void loadStep();
    void resetFolderClicked(int folder);
    void openTxPicture();
    void openZoomMovie();
    void openSequence();
    void openSlideCopy();
    void openCleanUp();
    void resizeFrames();
    void playHeld();
    // While a movie plays, a click waits until it has ended (the window's clicks are handled in
    // the order made); only "exit" and the following of a receive folder act at once.
    void whenIdle(std::function<void()> click);
    void runHeldClicks();
    void takeDrop(bool onStrip, const QList<QUrl> &urls, const QImage &picture);
    QRect stripArea() const; // the three thumbnail boxes and their names

    QString m_homeDir;
    platform::Clipboard &m_clipboard;
    platform::Dialogs &m_dialogs;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<movie::MoviePlayer> m_player;
    std::vector<std::function<void()>> m_heldClicks; // made while a movie played

    // Buttons, top to bottom as the window is laid out.
    QPushButton *m_fdelete = nullptr;    // cmd_fdelete "F"
    QPushButton *m_info = nullptr;       // cmd_info
    QPushButton *m_replay = nullptr;     // "play"
    QPushButton *m_zoom = nullptr;       // "ZOOM"
    QPushButton *m_save = nullptr;       // "save"
    QPushButton *m_exit = nullptr;       // "exit"
    QAction *m_quit = nullptr;           // Ctrl+Q, as "exit"
    QPushButton *m_process = nullptr;    // "PROCESS RX PIC."
    QPushButton *m_sequence = nullptr;   // cmd_sequence
    QPushButton *m_multi = nullptr;      // "multi part pictures"
    QPushButton *m_replace = nullptr;    // "replace picture"
    QPushButton *m_mkmovie = nullptr;    // cmd_mkmovie
    QPushButton *m_assemble = nullptr;   // "assemble   tx pic"
    QPushButton *m_continue = nullptr;   // "continue"
    QPushButton *m_multiEnd = nullptr;   // "END MULTI"
    QPushButton *m_load = nullptr;       // "load"
    QPushButton *m_resize = nullptr;     // cmd_resize
    QPushButton *m_normal = nullptr;     // "normal"
    QPushButton *m_large = nullptr;      // "large"
    QPushButton *m_sstvcopy = nullptr;   // cmd_sstvcopy
    QPushButton *m_delete = nullptr;     // cmd_delete
    QPushButton *m_replayLoad = nullptr; // "load for play"
    QPushButton *m_moveCopy = nullptr;   // "move to the selected folder in this program"
    QPushButton *m_cancel = nullptr;     // "cancel"
    std::array<QPushButton *, 4> m_folderButtons{};
    std::array<QPushButton *, 4> m_resetButtons{};

    platform::PictureBox *m_fullBox = nullptr;       // Picture6
    platform::StretchImageView *m_playBox = nullptr; // Image2
    QPlainTextEdit *m_help = nullptr;                // Text4
    std::array<platform::PictureBox *, 3> m_thumbBoxes{};
    std::array<QLineEdit *, 3> m_thumbNames{};
    QListWidget *m_speedList = nullptr;           // List1
    QScrollBar *m_scrollBar = nullptr;            // HScroll1
    QLabel *m_selectFolderLabel = nullptr;        // Label1
    QLabel *m_selectFileLabel = nullptr;          // Label2
    platform::DriveList *m_driveList = nullptr;   // Drive1
    platform::DirectoryList *m_dirList = nullptr; // Dir1
    platform::FileList *m_fileList = nullptr;     // File1
    std::vector<QWidget *> m_hiddenByZoom;
    std::vector<QWidget *> m_hiddenByHelp;

    std::unique_ptr<FolderStrip> m_strip;
    StationMenu *m_station = nullptr;
    std::unique_ptr<housekeeping::OutsidePanel> m_outside;

    QPointer<txcompose::TxPictureWindow> m_txPicture; // discarded by its close box
    QPointer<txcompose::ZoomMovieWindow> m_zoomMovie;
    QPointer<housekeeping::SequenceWindow> m_sequenceWindow; // discarded by its close box
    QPointer<housekeeping::SlideCopyWindow> m_slideCopy;
    QPointer<housekeeping::CleanUpWindow> m_cleanUp; // discarded by its close box
    bool m_exiting = false;
};
