#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace platform {

// Shows a top-level window. At its first showing its whole frame (title bar included) is centred
// on its screen's available area; a window manager tells the frame's size only once the window
// is mapped, so the window is placed again as soon as the frame is known. A window that was
// only hidden since comes back where it was (the operator may have moved it, say above another
// program's button) and is made the active window.
void showCentred(QWidget *window);

// Shows a top-level window beside another (the main window), never over it where the screen has
// room: to its right, else to its left, else below or above it, else where it covers least.
// Placed once, at its first showing, as showCentred places; later showings leave it where the
// operator put it.
void showBeside(QWidget *window, const QWidget *anchor);

// Where a frame of size frame goes beside anchor (both frames, title bars included) on a screen
// whose available area is screen: the first of right, left, below, above that fits, at anchor's
// top (or left) edge as far as the screen allows; else the side with the most room, kept on the
// screen.
QPoint besidePosition(const QRect &anchor, const QSize &frame, const QRect &screen);

// Shift+F10 and the Menu key, pressed anywhere in holder's window, open target's context menu
// (its actions, as a right-click shows them) at target's middle, or at holder's while target is
// hidden.
void contextMenuOnKeys(QWidget *holder, QWidget *target);

// For a window that has a close box: Esc closes it as the close box would (its closeEvent
// decides). A window without one is left alone; it has a way out of its own.
void closeOnEscape(QWidget *window);

} // namespace platform
