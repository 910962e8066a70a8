#pragma once

class QWidget;

namespace platform {

// Shows a top-level window. At its first showing its whole frame (title bar included) is centred
// on its screen's available area; a window manager tells the frame's size only once the window
// is mapped, so the window is placed again as soon as the frame is known. A window that was
// only hidden since comes back where it was (the operator may have moved it, say above another
// program's button) and is made the active window.
void showCentred(QWidget *window);

} // namespace platform
