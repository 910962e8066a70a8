/*
 * Places and shows top-level windows. showCentred and showBeside mark a window with a dynamic
 * property at its first showing, place it before show, and place it again on the next event-loop
 * pass once the frame's size is known; later calls only show and activate it. besidePosition is
 * the pure geometry behind showBeside. contextMenuOnKeys and closeOnEscape add window-wide
 * shortcuts.
 */
#include "ui/widgets/WindowPlace.h"

#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace platform {

namespace {

void centre(QWidget *window)
{
    // A window not yet on any screen is left where it is.
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    // The frame is centred rather than the client area, so the title bar counts in the centring.
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft()); // a window's position is that of its frame
}

// Set on a window once it has been placed.
constexpr const char *placedProperty = "zimvelPlaced";

void placeBeside(QWidget *window, const QWidget *anchor)
{
    const QScreen *screen = anchor->screen();
    if (!screen)
        return;
    // The screen used is the anchor's, so the window opens on the same monitor as the anchor.
    window->move(besidePosition(anchor->frameGeometry(), window->frameGeometry().size(),
                                screen->availableGeometry()));
}

} // namespace

QPoint besidePosition(const QRect &anchor, const QSize &frame, const QRect &screen)
{
    constexpr int gap = 4;
    auto clampTo = [](int v, int low, int high) { return std::max(low, std::min(v, high)); };
    // Top and left are the anchor's edges, pulled back so the whole frame stays on screen. For
    // example, with a screen height of 1080, a frame of 400 and an anchor top of 900, top is 680.
    const int top = clampTo(anchor.top(), screen.top(), screen.bottom() + 1 - frame.height());
    const int left = clampTo(anchor.left(), screen.left(), screen.right() + 1 - frame.width());
    // Each room is the free span between the anchor and that screen edge, less the gap. Qt's
    // right() and bottom() are the last pixel, hence the +1 in the positions.
    const int roomRight = screen.right() - anchor.right() - gap;
    const int roomLeft = anchor.left() - screen.left() - gap;
    const int roomBelow = screen.bottom() - anchor.bottom() - gap;
    const int roomAbove = anchor.top() - screen.top() - gap;
    // Example: with a screen spanning 0 to 1919, an anchor right edge of 1000 and a frame 600
    // wide, roomRight is 915, so the frame goes to x = 1005.
    if (roomRight >= frame.width())
        return {anchor.right() + 1 + gap, top};
    if (roomLeft >= frame.width())
        return {anchor.left() - gap - frame.width(), top};
    if (roomBelow >= frame.height())
        return {left, anchor.bottom() + 1 + gap};
    if (roomAbove >= frame.height())
        return {left, anchor.top() - gap - frame.height()};
    // No side holds it: against the screen's edge on the side with the most room, so it covers
    // as little of the anchor as it can.
    const int most = std::max({roomRight, roomLeft, roomBelow, roomAbove});
    const int right = screen.right() + 1 - frame.width();
    const int bottom = screen.bottom() + 1 - frame.height();
    // The max keeps the frame's left (or top) edge on screen even when the frame is larger than
    // the screen.
    if (most == roomRight)
        return {std::max(screen.left(), right), top};
    if (most == roomLeft)
        return {screen.left(), top};
    if (most == roomBelow)
        return {left, std::max(screen.top(), bottom)};
    return {left, screen.top()};
}

void showBeside(QWidget *window, const QWidget *anchor)
{
    // A window already placed once keeps whatever position it has now, including one the operator
    // chose.
    if (window->property(placedProperty).toBool()) {
        window->show();
        window->activateWindow();
        return;
    }
    window->setProperty(placedProperty, true);
    window->adjustSize();
    placeBeside(window, anchor);
    window->show();
    // Placed again once the frame's size is known.
    QTimer::singleShot(
        0, window,
        [guard = QPointer<QWidget>(window), anchorGuard = QPointer<const QWidget>(anchor)] {
            // The QPointer guards skip the second placement if either widget was destroyed before
            // the deferred call runs.
            if (guard && anchorGuard)
                placeBeside(guard, anchorGuard);
        });
}

void contextMenuOnKeys(QWidget *holder, QWidget *target)
{
    auto open = [holder, target] {
        // With no actions there is no menu to show.
        if (target->actions().isEmpty())
            return;
        // A fresh menu each time, deleted when it closes, so it always lists the target's current
        // actions.
        auto *menu = new QMenu(target);
        menu->setObjectName(QStringLiteral("contextMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addActions(target->actions());
        // A hidden target has no on-screen point, so the menu opens over the holder's middle
        // instead.
        const QWidget *at = target->isVisible() ? target : holder;
        menu->popup(at->mapToGlobal(at->rect().center()));
    };
    for (const QKeySequence &keys :
         {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)}) {
        // The shortcuts are children of the holder with Qt's default window context, so the keys
        // work anywhere in the holder's window.
        auto *shortcut = new QShortcut(keys, holder);
        // Connected with target as the context object, so the shortcut stops opening menus once
        // target is destroyed.
        QObject::connect(shortcut, &QShortcut::activated, target, open);
        shortcut->setObjectName(QStringLiteral("contextMenuKey"));
    }
}

void showCentred(QWidget *window)
{
    if (window->property(placedProperty).toBool()) {
        window->show();
        window->activateWindow();
        return;
    }
    window->setProperty(placedProperty, true);
    centre(window);
    window->show();
    QTimer::singleShot(0, window, [guard = QPointer<QWidget>(window)] {
        if (guard)
            centre(guard);
    });
}

void closeOnEscape(QWidget *window)
{
    // The shortcut calls close(), which goes through the window's closeEvent just as the close box
    // does.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setObjectName(QStringLiteral("closeOnEscape"));
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
}

} // namespace platform
