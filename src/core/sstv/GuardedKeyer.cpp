#include "core/sstv/GuardedKeyer.h"

#include <QByteArray>
#include <QDeadlineTimer>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sstv {

namespace {

using platform::fail;
using platform::FailureKind;

// The requests, one byte each; an end of the channel is the program gone.
constexpr char KeyRequest = 'K';
constexpr char ReleaseRequest = 'R';

// The longest the program waits for the keyer's answer: a rig that does not answer is given up
// by hamlib itself well within it.
constexpr int AnswerMilliseconds = 5000;
// The longest a message from the keyer can be.
constexpr std::uint32_t MaxMessageBytes = 4096;

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        // A keeper gone is an answer, not a signal that ends the program.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// An answer: the failure's kind plus one (0 for success), the message's length, the message.
bool sendAnswer(int fd, const platform::Status &status)
{
    const QByteArray message =
        status ? QByteArray() : status.error().toUtf8().left(MaxMessageBytes);
    QByteArray bytes;
    bytes.append(char(status ? 0 : int(status.kind()) + 1));
    const std::uint32_t length = std::uint32_t(message.size());
    bytes.append(reinterpret_cast<const char *>(&length), sizeof length);
    bytes.append(message);
    return writeAll(fd, bytes.constData(), size_t(bytes.size()));
}

// Reads exactly size bytes before the deadline; false on an end, an error or the deadline.
bool readAll(int fd, char *data, size_t size, const QDeadlineTimer &deadline)
{
    while (size > 0) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(std::max<qint64>(0, deadline.remainingTime())));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

platform::Status readAnswer(int fd)
{
    const QDeadlineTimer deadline(AnswerMilliseconds);
    char kind = 0;
    std::uint32_t length = 0;
    if (!readAll(fd, &kind, 1, deadline) ||
        !readAll(fd, reinterpret_cast<char *>(&length), sizeof length, deadline) ||
        length > MaxMessageBytes)
        return fail(FailureKind::Io, QStringLiteral("the push-to-talk's keeper does not answer"));
    QByteArray message(qsizetype(length), Qt::Uninitialized);
    if (length > 0 && !readAll(fd, message.data(), length, deadline))
        return fail(FailureKind::Io, QStringLiteral("the push-to-talk's keeper does not answer"));
    if (kind == 0)
        return {};
    return fail(FailureKind(int(kind) - 1), QString::fromUtf8(message));
}

// The keeper's whole life, in the new process: the keyer made, then requests served until the
// program goes, then the transmitter released.
[[noreturn]] void keep(int channel,
                       const std::function<platform::Result<std::unique_ptr<PushToTalk>>()> &make)
{
    // The terminal's Ctrl+C and a session's end reach the whole process group: the keeper stays
    // until the program has released the transmitter through it, or has gone.
    for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        std::signal(number, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    platform::Result<std::unique_ptr<PushToTalk>> made = make();
    if (!made) {
        (void)sendAnswer(channel, made.failure());
        ::_exit(1);
    }
    std::unique_ptr<PushToTalk> keyer = std::move(*made);
    if (!sendAnswer(channel, {})) {
        keyer.reset();
        ::_exit(1);
    }
    for (;;) {
        char request = 0;
        const ssize_t n = ::read(channel, &request, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the program has gone, whichever way
        const platform::Status done = request == KeyRequest ? keyer->key() : keyer->release();
        if (!sendAnswer(channel, done))
            break;
    }
    (void)keyer->release();
    keyer.reset(); // the rig closed
    ::_exit(0);
}

class Guarded : public PushToTalk
{
public:
    Guarded(pid_t keeper, int channel) : m_keeper(keeper), m_channel(channel) {}
    ~Guarded() override
    {
        (void)release();
        // The channel closed: the keeper releases (again) and ends.
        ::close(m_channel);
        const QDeadlineTimer deadline(AnswerMilliseconds);
        while (::waitpid(m_keeper, nullptr, WNOHANG) == 0 && !deadline.hasExpired())
            ::usleep(2000);
    }

    platform::Status key() override
    {
        const platform::Status keyed = ask(KeyRequest);
        if (keyed)
            m_keyed = true;
        return keyed;
    }
    platform::Status release() override
    {
        if (!m_keyed)
            return {};
        m_keyed = false;
        return ask(ReleaseRequest);
    }
    bool isKeyed() const override { return m_keyed; }

private:
    platform::Status ask(char request)
    {
        if (!writeAll(m_channel, &request, 1))
            return fail(FailureKind::Io, QStringLiteral("the push-to-talk's keeper has gone"));
        return readAnswer(m_channel);
    }

    pid_t m_keeper;
    int m_channel;
    bool m_keyed = false;
};

} // namespace

platform::Result<std::unique_ptr<PushToTalk>>
guardedKeyer(const std::function<platform::Result<std::unique_ptr<PushToTalk>>()> &make)
{
    int channel[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0)
        return fail(FailureKind::Io, QStringLiteral("cannot start the push-to-talk's keeper: %1")
                                         .arg(QString::fromLocal8Bit(std::strerror(errno))));
    const pid_t keeper = ::fork();
    if (keeper < 0) {
        const int error = errno;
        ::close(channel[0]);
        ::close(channel[1]);
        return fail(FailureKind::Io, QStringLiteral("cannot start the push-to-talk's keeper: %1")
                                         .arg(QString::fromLocal8Bit(std::strerror(error))));
    }
    if (keeper == 0) {
        ::close(channel[0]);
        keep(channel[1], make);
    }
    ::close(channel[1]);
    // The keeper's first answer: the keyer made (the rig opened), or why not.
    if (platform::Status opened = readAnswer(channel[0]); !opened) {
        ::close(channel[0]);
        ::kill(keeper, SIGKILL); // nothing is keyed yet: it may go at once
        ::waitpid(keeper, nullptr, 0);
        return opened.failure();
    }
    return std::unique_ptr<PushToTalk>(std::make_unique<Guarded>(keeper, channel[0]));
}

platform::Result<std::unique_ptr<PushToTalk>> makeGuardedPushToTalk(const StationSettings &settings)
{
    if (settings.ptt == PttMethod::Vox)
        return makePushToTalk(settings);
    return guardedKeyer([settings] { return makePushToTalk(settings); });
}

} // namespace sstv
