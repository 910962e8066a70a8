/*
 * Turns SIGTERM, SIGHUP and SIGINT into a call from the event loop through a pipe: the handler
 * writes the signal's number as one byte, and a socket notifier on the pipe's read end reads it,
 * restores the default actions and calls ending with the signal's name. The pipe is made and
 * watched before sigaction installs the handler.
 */
#include "core/io/EndingSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int EndingSignals[] = {SIGTERM, SIGHUP, SIGINT};
int signalPipe[2] = {-1, -1};

extern "C" void onEndingSignal(int number)
{
    // write can change errno, and the interrupted code may be reading it.
    const int saved = errno;
    const char byte = char(number);
    (void)!::write(signalPipe[1], &byte, 1);
    errno = saved;
}

QString signalName(int number)
{
    switch (number) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    case SIGINT:
        return QStringLiteral("SIGINT");
    default:
        return QStringLiteral("signal %1").arg(number);
    }
}

} // namespace

bool catchEndingSignals(QObject *owner, std::function<void(const QString &name)> ending)
{
    // A second call finds the pipe made and returns false; O_NONBLOCK keeps the handler from
    // blocking on a full pipe.
    if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [ending = std::move(ending)] {
        char byte = 0;
        if (::read(signalPipe[0], &byte, 1) != 1)
            return;
        // A second signal while the program ends acts at once: the first has done what matters.
        for (const int number : EndingSignals)
            std::signal(number, SIG_DFL);
        ending(signalName(byte));
    });
    struct sigaction action
    {
    };
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by these signals resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (const int number : EndingSignals)
        sigaction(number, &action, nullptr);
    return true;
}

} // namespace platform
