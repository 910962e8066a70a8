#pragma once

#include "ui/widgets/PlaceControl.h"

#include <QWidget>

#include <array>

class QLineEdit;
class QPushButton;
class Session;

namespace platform {
class PictureBox;
}

namespace housekeeping {

// "zimvel slideshow copy" (sstvcopy): one row of 287 x 29, no close box, no taskbar button.
// Set just above another SSTV program's slide show, each "copy" saves the clipboard picture as
// the next frame (001.bmp and on) and Text1 shows its number. Opening it hides the main
// window; "exit" brings it back. The window is created once a run and only hidden, so the
// numbering goes on from the counter file at the next opening.
class SlideCopyWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize ClientSize{287, 29};
    // The window's one row of controls, left to right. The operator lines "copy" up with the
    // slide-show program's own copy button.
    static constexpr auto Layout = std::to_array<platform::ControlPlace>({
        {"pct_pict1", {16, 0, 33, 25}},
        {"cmd1_info", {56, 0, 41, 25}},
        {"cmd5_exit", {104, 0, 41, 25}},
        {"Text1", {152, 0, 49, 25}},
        {"cmd4_copy", {216, 0, 57, 25}},
    });

    SlideCopyWindow(Session &session, QWidget *mainWindow);

    void copy();
    void info();
    // "exit": shows the main window, hides this one.
    void leave();

    platform::PictureBox &pictureBox() { return *m_picture; }
    QLineEdit &counterText() { return *m_counter; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    Session &m_session;
    QWidget *m_mainWindow;
    platform::PictureBox *m_picture = nullptr; // pct_pict1
    QPushButton *m_info = nullptr;             // cmd1_info
    QPushButton *m_exit = nullptr;             // cmd5_exit
    QLineEdit *m_counter = nullptr;            // Text1
    QPushButton *m_copy = nullptr;             // cmd4_copy
};

} // namespace housekeeping
