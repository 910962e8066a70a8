#pragma once

class QWidget;

namespace platform {

// Shows a top-level window with its whole frame (title bar included) centred on its screen's
// available area. A window manager tells the frame's size only once the window is mapped, so
// the window is placed again as soon as the frame is known.
void showCentred(QWidget *window);

} // namespace platform
