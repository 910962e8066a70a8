#pragma once

#include <QString>

#include <array>

class QLineEdit;
class QPushButton;
class QScrollBar;
struct MainState;

namespace platform {
class PictureBox;
}

// Folder selection and the three-thumbnail strip of the main window: the folder buttons select
// a folder, whose index is read into the main-window state; Picture1..3 show three of its
// thumbnails with their names in Text1..3, and the scroll bar moves the strip.
class FolderStrip
{
public:
    FolderStrip(QString homeDir, MainState &state, std::array<platform::PictureBox *, 3> boxes,
                std::array<QLineEdit *, 3> names, std::array<QPushButton *, 4> folderButtons,
                QScrollBar *scrollBar);

    // Reads folder n's index and shows its first three thumbnails. The selected folder's button
    // turns to capitals only when the folder holds pictures. The scroll bar is left alone.
    void selectFolder(int n);

    // The scroll bar was moved: its position is the picture number shown in Picture1.
    void scrollChanged();

    static QString buttonCaption(int folder, bool selected);

private:
    void showEntry(int box, int picture);

    QString m_homeDir;
    MainState &m_state;
    std::array<platform::PictureBox *, 3> m_boxes;
    std::array<QLineEdit *, 3> m_names;
    std::array<QPushButton *, 4> m_folderButtons;
    QScrollBar *m_scrollBar;
};
