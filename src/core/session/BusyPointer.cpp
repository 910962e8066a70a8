#include "core/session/BusyPointer.h"

#include <QCursor>
#include <QGuiApplication>

namespace platform {

BusyPointer::BusyPointer()
{
    if (qGuiApp)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

BusyPointer::~BusyPointer()
{
    if (qGuiApp)
        QGuiApplication::restoreOverrideCursor();
}

} // namespace platform
