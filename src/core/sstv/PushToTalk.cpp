#include "core/sstv/PushToTalk.h"

#include <hamlib/rig.h>

#include <QByteArray>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace sstv {

namespace {

using platform::fail;
using platform::FailureKind;

QString hamlibReason(int code)
{
    return QString::fromUtf8(rigerror2(code)).trimmed(); // the reason alone, no debug trace
}

// A rig under hamlib's control, open for its whole life; the transmitter is released when it
// goes.
class RigPushToTalk : public PushToTalk
{
public:
    RigPushToTalk(RIG *rig, QString what) : m_rig(rig), m_what(std::move(what)) {}
    ~RigPushToTalk() override
    {
        (void)release(); // nobody is left to tell; the rig was told
        rig_close(m_rig);
        rig_cleanup(m_rig);
    }

    platform::Status key() override
    {
        if (const int code = rig_set_ptt(m_rig, RIG_VFO_CURR, RIG_PTT_ON); code != RIG_OK)
            return fail(FailureKind::Io,
                        QStringLiteral("cannot key %1: %2").arg(m_what, hamlibReason(code)));
        m_keyed = true;
        return {};
    }
    platform::Status release() override
    {
        if (!m_keyed)
            return {};
        m_keyed = false;
        // Tried once even when the rig stopped answering; a refusal is said, never hidden: the
        // transmitter may be left on the air.
        if (const int code = rig_set_ptt(m_rig, RIG_VFO_CURR, RIG_PTT_OFF); code != RIG_OK)
            return fail(FailureKind::Io,
                        QStringLiteral("could not release the push-to-talk of %1: %2 — the "
                                       "transmitter may still be keyed")
                            .arg(m_what, hamlibReason(code)));
        return {};
    }
    bool isKeyed() const override { return m_keyed; }

private:
    RIG *m_rig;
    QString m_what;
    bool m_keyed = false;
};

QString systemReason(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// How a user who may not open a serial port gets the right to: Debian gives serial ports to the
// group dialout.
platform::Failure noRightTo(const QString &path)
{
    return fail(FailureKind::Refused,
                QStringLiteral("you may not open the serial port %1: add yourself to the dialout "
                               "group: sudo usermod -aG dialout $USER, then log in again")
                    .arg(path));
}

platform::Failure portFailure(const QString &path, int code)
{
    if (code == ENOENT || code == ENOTDIR || code == ENXIO || code == ENODEV)
        return fail(FailureKind::NotFound,
                    QStringLiteral("the serial port %1 is not present (unplugged?)").arg(path));
    if (code == EACCES || code == EPERM)
        return noRightTo(path);
    if (code == EBUSY)
        return fail(FailureKind::Refused,
                    QStringLiteral("the serial port %1 is in use by another program").arg(path));
    return fail(FailureKind::Io,
                QStringLiteral("cannot open the serial port %1: %2").arg(path, systemReason(code)));
}

// A serial port whose RTS or DTR line keys the transmitter, open for the keyer's whole life;
// the line is dropped when the keyer goes (and by the kernel when the port closes).
class SerialLinePushToTalk : public PushToTalk
{
public:
    SerialLinePushToTalk(int fd, int line, QString what)
        : m_fd(fd), m_line(line), m_what(std::move(what))
    {
    }
    ~SerialLinePushToTalk() override
    {
        (void)release(); // nobody is left to tell; the line was told
        ::close(m_fd);
    }

    platform::Status key() override
    {
        if (platform::Status set = setLine(true); !set) {
            // Whatever rose goes down again; a line that stays up is said, and tried again
            // by release.
            const platform::Status dropped = setLine(false);
            m_keyed = !dropped;
            return fail(FailureKind::Io,
                        dropped
                            ? QStringLiteral("cannot key through %1: %2").arg(m_what, set.error())
                            : QStringLiteral("cannot key through %1: %2; it cannot be dropped "
                                             "either: %3 — the transmitter may be keyed")
                                  .arg(m_what, set.error(), dropped.error()));
        }
        m_keyed = true;
        return {};
    }
    platform::Status release() override
    {
        if (!m_keyed)
            return {};
        m_keyed = false;
        if (platform::Status dropped = setLine(false); !dropped)
            return fail(FailureKind::Io,
                        QStringLiteral("could not release the push-to-talk of %1: %2 — the "
                                       "transmitter may still be keyed")
                            .arg(m_what, dropped.error()));
        return {};
    }
    bool isKeyed() const override { return m_keyed; }

    // Sets or drops the line and reads it back: the port says what it did.
    platform::Status setLine(bool on)
    {
        int bits = m_line;
        if (::ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &bits) != 0)
            return fail(FailureKind::Io, systemReason(errno));
        int state = 0;
        if (::ioctl(m_fd, TIOCMGET, &state) != 0)
            return fail(FailureKind::Io, systemReason(errno));
        if (((state & m_line) != 0) != on)
            return fail(FailureKind::Io, on ? QStringLiteral("the line did not rise")
                                            : QStringLiteral("the line did not drop"));
        return {};
    }

private:
    int m_fd;
    int m_line; // TIOCM_RTS or TIOCM_DTR
    QString m_what;
    bool m_keyed = false;
};

platform::Result<std::unique_ptr<PushToTalk>> openSerialKeyer(const QString &path, int line)
{
    const QString what =
        QStringLiteral("the %1 line of %2")
            .arg(line == TIOCM_RTS ? QStringLiteral("RTS") : QStringLiteral("DTR"), path);
    if (platform::Status usable = checkSerialPort(path); !usable)
        return usable.failure();
    const QByteArray native = QFile::encodeName(path);
    struct stat before = {};
    if (::stat(native.constData(), &before) != 0)
        return portFailure(path, errno);
    // Never waits: not for a carrier, not for a device that does not answer.
    const int fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return portFailure(path, errno);
    // The file opened is the one checked: still a character device, the same one.
    struct stat opened = {};
    if (::fstat(fd, &opened) != 0 || !S_ISCHR(opened.st_mode) || opened.st_rdev != before.st_rdev) {
        ::close(fd);
        return fail(FailureKind::Refused,
                    QStringLiteral("%1 is not a serial port (not a character device)").arg(path));
    }
    int state = 0;
    if (::ioctl(fd, TIOCMGET, &state) != 0) {
        const int code = errno;
        ::close(fd);
        return fail(FailureKind::Refused,
                    QStringLiteral("%1 has no RTS and DTR lines to key with (is it a serial "
                                   "port?): %2")
                        .arg(path, systemReason(code)));
    }
    auto keyer = std::make_unique<SerialLinePushToTalk>(fd, line, what);
    // Opening the port raised the line: the transmitter is not to be keyed yet.
    if (platform::Status dropped = keyer->setLine(false); !dropped)
        return fail(FailureKind::Io,
                    QStringLiteral("cannot drop %1 after opening it: %2 — the transmitter may be "
                                   "keyed")
                        .arg(what, dropped.error()));
    return std::unique_ptr<PushToTalk>(std::move(keyer));
}

bool setConf(RIG *rig, const char *name, const QByteArray &value)
{
    const token_t token = rig_token_lookup(rig, name);
    return token != RIG_CONF_END && rig_set_conf(rig, token, value.constData()) == RIG_OK;
}

} // namespace

platform::Status checkSerialPort(const QString &path)
{
    if (path.isEmpty())
        return fail(FailureKind::Refused, QStringLiteral("no serial port is chosen"));
    const QByteArray native = QFile::encodeName(path);
    struct stat info = {};
    if (::stat(native.constData(), &info) != 0)
        return portFailure(path, errno);
    if (!S_ISCHR(info.st_mode))
        return fail(FailureKind::Refused,
                    QStringLiteral("%1 is not a serial port (not a character device)").arg(path));
    // The rights of this process as open() will weigh them.
    if (::faccessat(AT_FDCWD, native.constData(), R_OK | W_OK, AT_EACCESS) != 0)
        return portFailure(path, errno);
    return {};
}

const std::vector<RigModel> &hamlibRigs()
{
    static const std::vector<RigModel> rigs = [] {
        rig_set_debug(RIG_DEBUG_NONE);
        rig_load_all_backends();
        std::vector<RigModel> all;
        rig_list_foreach(
            [](const rig_caps *caps, rig_ptr_t data) {
                if (caps)
                    static_cast<std::vector<RigModel> *>(data)->push_back(
                        {int(caps->rig_model), QString::fromUtf8(caps->mfg_name).trimmed(),
                         QString::fromUtf8(caps->model_name).trimmed()});
                return 1; // on to the next
            },
            &all);
        std::sort(all.begin(), all.end(), [](const RigModel &a, const RigModel &b) {
            const int maker = QString::compare(a.maker, b.maker, Qt::CaseInsensitive);
            if (maker != 0)
                return maker < 0;
            const int name = QString::compare(a.name, b.name, Qt::CaseInsensitive);
            return name != 0 ? name < 0 : a.model < b.model;
        });
        return all;
    }();
    return rigs;
}

platform::Result<std::unique_ptr<PushToTalk>> makePushToTalk(const StationSettings &settings)
{
    switch (settings.ptt) {
    case PttMethod::Vox:
        return std::unique_ptr<PushToTalk>(std::make_unique<VoxPushToTalk>());
    case PttMethod::SerialRts:
        return openSerialKeyer(settings.serialPort, TIOCM_RTS);
    case PttMethod::SerialDtr:
        return openSerialKeyer(settings.serialPort, TIOCM_DTR);
    case PttMethod::Rig:
        break;
    }
    rig_set_debug(RIG_DEBUG_NONE);
    const QString what = settings.rigPort.isEmpty()
                             ? QStringLiteral("the rig (hamlib model %1)").arg(settings.rigModel)
                             : QStringLiteral("the rig (hamlib model %1, port %2)")
                                   .arg(settings.rigModel)
                                   .arg(settings.rigPort);
    RIG *rig = rig_init(rig_model_t(settings.rigModel));
    if (!rig)
        return fail(FailureKind::Refused,
                    QStringLiteral("cannot open %1: hamlib knows no such model").arg(what));
    // A serial port is checked first, so that a missing right is said as such (hamlib only
    // says "IO error"); a rig daemon's host:port is not a file.
    if (settings.rigPort.startsWith(QLatin1Char('/'))) {
        if (platform::Status usable = checkSerialPort(settings.rigPort); !usable) {
            rig_cleanup(rig);
            return fail(usable.kind(),
                        QStringLiteral("cannot open %1: %2").arg(what, usable.error()));
        }
    }
    if (!settings.rigPort.isEmpty())
        (void)setConf(rig, "rig_pathname", settings.rigPort.toLocal8Bit());
    if (settings.rigSpeed > 0)
        (void)setConf(rig, "serial_speed", QByteArray::number(settings.rigSpeed));
    // A rig whose model names no way of keying (hamlib's dummy) is keyed by its own command.
    if (rig->state.pttport.type.ptt == RIG_PTT_NONE)
        (void)setConf(rig, "ptt_type", "RIG");
    // A rig that does not answer is given up quickly: the operator is waiting.
    (void)setConf(rig, "timeout", "500");
    (void)setConf(rig, "retry", "0");
    if (const int code = rig_open(rig); code != RIG_OK) {
        rig_cleanup(rig);
        return fail(FailureKind::Io,
                    QStringLiteral("cannot open %1: %2").arg(what, hamlibReason(code)));
    }
    return std::unique_ptr<PushToTalk>(std::make_unique<RigPushToTalk>(rig, what));
}

} // namespace sstv
