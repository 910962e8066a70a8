#pragma once

#include "mainwindow/FolderStrip.h"
#include "mainwindow/MainState.h"
#include "movie/MovieDesk.h"

#include <QWidget>

#include <memory>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollBar;

namespace platform {
class Clipboard;
class Dialogs;
class PictureBox;
class StretchImageView;
} // namespace platform

// The main window "ZIMVEL MOVIE" (zimvelv1): 620 x 448, no close box, a button for every
// operation. Controls carry their names as object names ("process", "List1", "Picture4").
// The window builds the controls and routes their events to the store and movie operations.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize ClientSize{620, 448};

    MainWindow(QString homeDir, platform::Clipboard &clipboard, platform::Dialogs &dialogs,
               QWidget *parent = nullptr);
    ~MainWindow() override;

    const QString &homeDir() const { return m_homeDir; }
    MainState &state() { return m_state; }
    movie::MovieDesk &desk() { return *m_desk; }
    FolderStrip &strip() { return *m_strip; }

    // Playback's wait between frames; tests record the pauses instead of waiting.
    void setPauseFunction(movie::PauseFn pause);

    // ZOOM: the full-size box shows the last whole picture at full size over the window's
    // upper part, with eighteen controls hidden. A click on the picture brings them back.
    void showFullSize();
    void backFromFullSize();

    void setPlayBoxLarge(bool large);

signals:
    // The "exit" button: the program ends.
    void exitRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildControls();
    void connectControls();
    void loadStep();
    void resetFolderClicked(int folder);
    QPushButton *addButton(const char *name, const QString &caption, const QString &tip,
                           QRect geometry);
    template <class W> W *place(W *widget, const char *name, QRect geometry);

    QString m_homeDir;
    platform::Clipboard &m_clipboard;
    platform::Dialogs &m_dialogs;
    MainState m_state;

    platform::PictureBox *m_workBox = nullptr;         // Picture4
    platform::PictureBox *m_fullBox = nullptr;         // Picture6
    platform::StretchImageView *m_playBox = nullptr;   // Image2
    platform::StretchImageView *m_workImage = nullptr; // Image1
    std::array<platform::PictureBox *, 3> m_thumbBoxes{};
    std::array<QLineEdit *, 3> m_thumbNames{};
    std::array<QPushButton *, 4> m_folderButtons{};
    std::array<QPushButton *, 4> m_resetButtons{};
    QListWidget *m_speedList = nullptr;
    QScrollBar *m_scrollBar = nullptr;
    std::vector<QWidget *> m_hiddenByZoom;

    std::unique_ptr<movie::MovieDesk> m_desk;
    std::unique_ptr<FolderStrip> m_strip;
    bool m_exiting = false;
};
