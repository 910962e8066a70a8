#pragma once

class QWidget;

namespace platform {

// Shows a top-level window. At its first showing its whole frame (title bar included) is centred
// on its screen's available area; a window manager tells the frame's size only once the window
// is mapped, so the window is placed again as soon as the frame is known. A window that was
// only hidden since comes back where it was (the operator may have moved it, say above another
// program's button) and is made the active window.
void showCentred(QWidget *window);

// For a window that has a close box: Esc closes it as the close box would (its closeEvent
// decides). A window without one is left alone; it has a way out of its own.
void closeOnEscape(QWidget *window);

} // namespace platform
