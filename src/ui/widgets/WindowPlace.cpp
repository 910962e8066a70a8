#include "ui/widgets/WindowPlace.h"

#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWidget>

namespace platform {

namespace {

void centre(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft()); // a window's position is that of its frame
}

} // namespace

// Set on a window once it has been placed.
constexpr const char *placedProperty = "zimvelPlaced";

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
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setObjectName(QStringLiteral("closeOnEscape"));
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
}

} // namespace platform
