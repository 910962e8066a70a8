#include "core/session/BusyPointer.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

namespace platform {

namespace {
// The pointer exists only in a graphical application; the command line runs the same operations
// under a QCoreApplication, where qGuiApp's cast would name an object that is not one.
bool hasPointer()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}
} // namespace

BusyPointer::BusyPointer()
{
    if (hasPointer())
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

BusyPointer::~BusyPointer()
{
    if (hasPointer())
        QGuiApplication::restoreOverrideCursor();
}

} // namespace platform
