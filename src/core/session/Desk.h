#pragma once

#include "core/session/MainState.h"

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

// Waits for a pause of the given number of steps (a step is 100 ns of real time).
using PauseFn = std::function<void(qint64 steps)>;

// What the operations of every window work on: homeDir, the platform services, the main-window
// state and the main window's shared boxes that show something. The main window makes it once,
// with its folder selection; tests may make their own.
struct Desk
{
    QString homeDir;
    platform::Clipboard &clipboard;
    platform::Dialogs &dialogs;
    MainState &state;
    platform::PictureBox &fullBox;       // Picture6: the last whole picture handled, shown by ZOOM
    platform::StretchImageView &playBox; // Image2: shows frames scaled
    QListWidget &speedList;              // List1: "1" to "20"
    QAbstractButton &zoomButton;
    PauseFn pause; // playback's wait between frames
    std::function<void(int folder)> selectFolder;
};
