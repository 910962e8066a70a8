#pragma once

#include <QString>

#include <array>

class QLineEdit;
class QPushButton;
class QScrollBar;
class Session;

namespace platform {
class PictureBox;
}

// The three-thumbnail strip of the main window, a view of the session's selected folder:
// Picture1..3 show the thumbnails of the pictures the session put in the strip, with their names
// in Text1..3; the folder buttons' captions show which folder is selected, and the scroll bar
// moves the strip.
class FolderStrip
{
public:
    FolderStrip(Session &session, std::array<platform::PictureBox *, 3> boxes,
                std::array<QLineEdit *, 3> names, std::array<QPushButton *, 4> folderButtons,
                QScrollBar *scrollBar);

    // A folder was selected: its first thumbnails are shown. The selected folder's button turns
    // to capitals only when the folder holds pictures. The scroll bar is left alone.
    void showFolder(int n);

    // The scroll bar was moved: its position is the picture number shown in Picture1.
    void scrollChanged();

    static QString buttonCaption(int folder, bool selected);

private:
    void showEntry(int box, int picture);

    Session &m_session;
    std::array<platform::PictureBox *, 3> m_boxes;
    std::array<QLineEdit *, 3> m_names;
    std::array<QPushButton *, 4> m_folderButtons;
    QScrollBar *m_scrollBar;
};
