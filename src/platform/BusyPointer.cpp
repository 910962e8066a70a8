/*
 * Shows the wait cursor while any BusyPointer lives: each one pushes an override cursor and pops
 * it when destroyed, and depth() counts the live ones.
 */
#include "platform/BusyPointer.h"

#include <QCursor>
#include <QGuiApplication>

namespace platform {

namespace {
int g_depth = 0;
}

BusyPointer::BusyPointer()
{
    ++g_depth;
    // Without a GUI application only the count changes.
    if (qGuiApp)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

BusyPointer::~BusyPointer()
{
    --g_depth;
    if (qGuiApp)
        QGuiApplication::restoreOverrideCursor();
}

int BusyPointer::depth()
{
    return g_depth;
}

} // namespace platform
