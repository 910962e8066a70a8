#include "core/cli/CommandLine.h"
#include "core/cli/SystemArguments.h"
#include "core/io/Memory.h"
#include "core/library/HomeDir.h"
#include "core/library/OutsidePicture.h"
#include "core/library/ProgramLock.h"
#include "core/session/Clipboard.h"
#include "core/session/Dialogs.h"
#include "ui/main/MainWindow.h"
#include "ui/widgets/QtDialogs.h"
#include "ui/widgets/WindowPlace.h"

#include "core/io/EndingSignals.h"
#include "core/sstv/Sender.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include <unistd.h>
#include <xcb/xcb.h>

namespace {

QByteArray environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? QByteArray(value) : QByteArray();
}

// Why the program cannot show its window, or nothing when it can. The toolkit aborts the whole
// process when its display does not answer; this asks the X server first, the way the toolkit
// would, and lets the program end with a clear word instead.
QByteArray displayProblem()
{
    const QByteArray platform = environment("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return {}; // offscreen, wayland, vnc...: the chosen platform answers for itself
    const QByteArray display = environment("DISPLAY");
    if (display.isEmpty()) {
        if (platform.isEmpty() && !environment("WAYLAND_DISPLAY").isEmpty())
            return {};
        return "no display found (DISPLAY is not set).\n"
               "zimvel is a desktop program: start it from a graphical session, or under Xvfb "
               "(xvfb-run ./zimvel).";
    }
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    if (error != 0)
        return "the display " + display +
               " does not answer (the X server is not running there, or refuses this user).\n"
               "Start zimvel from a graphical session, or set DISPLAY to a display that runs.";
    return {};
}

// A command for scripts: run without a display, a window or the program folder's lock. The
// toolkit's core alone is started, for its picture readers.
int runCommandLine(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zimvel"));
    QCoreApplication::setOrganizationName(QStringLiteral("zimvel"));
    // The file names as the bytes given, whatever their encoding.
    const cli::SystemArguments given(argc, argv);
    if (!given.problem().isEmpty()) {
        const QByteArray text =
            (QStringLiteral("zimvel: ") + given.problem() + QLatin1Char('\n')).toLocal8Bit();
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
        return int(cli::Exit::Failed);
    }
    // A long command's progress is one line on a terminal, rewritten in place as it goes (a
    // carriage return, the new text, blanks over the rest of the old); a log or a pipe gets none
    // of it, only what the command says at its end.
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    qsizetype shownWidth = 0;
    cli::Progress progress;
    if (terminal) {
        progress = [&shownWidth, &given](const QString &line) {
            const QString text = given.shown(QStringLiteral("zimvel: ") + line);
            const QString blanks(std::max<qsizetype>(0, shownWidth - text.size()),
                                 QLatin1Char(' '));
            const QByteArray bytes = (QLatin1Char('\r') + text + blanks).toLocal8Bit();
            std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
            std::fflush(stderr);
            shownWidth = text.size();
        };
    }
    const cli::Outcome outcome = cli::run(given.arguments(), progress);
    if (shownWidth > 0)
        std::fputc('\n', stderr); // the last progress line stays, what follows below it
    const QByteArray out = given.shown(outcome.out).toLocal8Bit();
    const QByteArray err = given.shown(outcome.err).toLocal8Bit();
    const bool written =
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout) == size_t(out.size()) &&
        std::fflush(stdout) == 0;
    std::fwrite(err.constData(), 1, size_t(err.size()), stderr);
    if (!written) {
        std::fprintf(stderr, "zimvel: cannot write to the standard output: %s\n",
                     std::strerror(errno));
        return int(cli::Exit::Failed);
    }
    return int(outcome.status);
}

} // namespace

int main(int argc, char *argv[])
{
    // The command line is chosen before the display is asked for: it needs none. Anything else
    // (no arguments, or the toolkit's own options such as -platform) starts the window.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (cli::wantsCommandLine(arguments))
        return runCommandLine(argc, argv);

    if (const QByteArray problem = displayProblem(); !problem.isEmpty()) {
        std::fprintf(stderr, "zimvel: %s\n", problem.constData());
        return 1;
    }
    platform::keepFreedMemory();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zimvel"));
    QApplication::setOrganizationName(QStringLiteral("zimvel")); // settings in ~/.config/zimvel
    // Reading the system's font configuration is the longest single step of a start, and the
    // first control with text waits for it. A second thread reads it while this one takes the
    // lock and builds the window (the font database is thread-safe); the fonts resolved stay
    // the same. It ends before the application does.
    const std::jthread fontConfiguration([] { (void)QFontDatabase::families(); });

    platform::QtDialogs dialogs;
    const platform::Result<store::HomeChoice> chosen = store::resolveHome();
    if (!chosen) {
        // Named by the operator and not usable: said, never replaced by another folder.
        std::fprintf(stderr, "zimvel: %s\n", chosen.error().toLocal8Bit().constData());
        dialogs.message(chosen.error());
        return 1;
    }
    const store::HomeChoice &home = *chosen;
    platform::Result<store::ProgramLock> lock = store::ProgramLock::acquire(home.homeDir);
    if (!lock) {
        dialogs.message(lock.error());
        return 1;
    }
    // With the lock held, a temporary file in the program folder is a leftover of a killed run.
    platform::Status cleaned = store::removeLeftoverTempFiles(home.homeDir);
    if (cleaned)
        cleaned = housekeeping::finishStoppedReplaces(home.homeDir);
    // A file a stopped move left in a folder is stored there (or moved out, the note says where).
    QString stoppedMoves;
    if (cleaned) {
        platform::Result<QString> settled = housekeeping::finishStoppedMoves(home.homeDir);
        if (settled)
            stoppedMoves = *settled;
        else
            cleaned = settled.failure();
    }
    if (!home.notice.isEmpty())
        dialogs.message(home.notice);
    if (!cleaned)
        dialogs.message(cleaned.error());
    if (!stoppedMoves.isEmpty())
        dialogs.message(stoppedMoves);

    platform::SystemClipboard clipboard;
    MainWindow window(home.homeDir, clipboard, dialogs);
    dialogs.setParent(&window);
    QObject::connect(&window, &MainWindow::exitRequested, &app, [] {
        // "exit" or Ctrl+Q while a picture goes out: the transmitter is released before anything
        // else goes.
        sstv::Sender::interruptAll(QStringLiteral("the program was ended"));
        QApplication::quit();
    });
    // The ends a desktop session or a terminal gives a program end zimvel as "exit" does, the
    // transmitter released first.
    if (!platform::catchEndingSignals(&app, [&window](const QString &name) {
            sstv::Sender::interruptAll(QStringLiteral("the program was ended by %1").arg(name));
            window.exitNow();
        }))
        std::fprintf(stderr, "zimvel: cannot watch for signals: %s\n", std::strerror(errno));

    platform::showCentred(&window);
    // Following a receive folder and listening for SSTV again when they were on at the end of
    // the last run.
    window.station().restore();
    return app.exec();
}
