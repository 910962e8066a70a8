#include "mainwindow/MainWindow.h"
#include "platform/Clipboard.h"
#include "platform/Dialogs.h"
#include "platform/Memory.h"
#include "platform/WindowPlace.h"
#include "store/HomeDir.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

bool displayAvailable()
{
    auto set = [](const char *name) {
        const char *value = std::getenv(name);
        return value && *value;
    };
    return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char *argv[])
{
    if (!displayAvailable()) {
        std::fprintf(stderr, "zimvel: no display found (DISPLAY is not set).\n"
                             "zimvel is a desktop program: start it from a graphical session, "
                             "or under Xvfb (xvfb-run ./zimvel).\n");
        return 1;
    }
    platform::keepFreedMemory();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zimvel"));

    platform::SystemClipboard clipboard;
    platform::QtDialogs dialogs;
    MainWindow window(store::resolveHomeDir(), clipboard, dialogs);
    dialogs.setParent(&window);
    QObject::connect(&window, &MainWindow::exitRequested, &app, &QApplication::quit);

    platform::showCentred(&window);
    return app.exec();
}
