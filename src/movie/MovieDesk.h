#pragma once

#include "mainwindow/MainState.h"

#include <QString>

#include <functional>

class QAbstractButton;
class QListWidget;

namespace platform {
class Clipboard;
class Dialogs;
class PictureBox;
class StretchImageView;
} // namespace platform

namespace movie {

// Waits for a pause of the given number of steps (a step is 100 ns of real time).
using PauseFn = std::function<void(qint64 steps)>;

// What the movie operations work on: homeDir, the platform services, the main-window state and
// the main window's shared boxes. The main window fills it; tests may fill it with their own.
struct MovieDesk
{
    QString homeDir;
    platform::Clipboard &clipboard;
    platform::Dialogs &dialogs;
    MainState &state;
    platform::PictureBox &workBox; // Picture4: never shown, its outer size sets the frame size
    platform::PictureBox &fullBox; // Picture6: the last whole picture handled, shown by ZOOM
    platform::StretchImageView &playBox;   // Image2: shows frames scaled
    platform::StretchImageView &workImage; // Image1: hidden source of scaled drawings
    QListWidget &speedList;                // List1: "1" to "20"
    QAbstractButton &zoomButton;
    PauseFn pause; // playback's wait between frames
    std::function<void(int folder)> selectFolder;
};

} // namespace movie
