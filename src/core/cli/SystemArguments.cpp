#include "core/cli/SystemArguments.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

SystemArguments::SystemArguments(int argc, const char *const *argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray bytes(argv[i]);
        const QString decoded = QFile::decodeName(bytes);
        if (QFile::encodeName(decoded) == bytes) {
            m_arguments << decoded;
            continue;
        }
        // O_PATH: the file is neither read nor written here, and a FIFO is not waited on.
        int fd = ::open(bytes.constData(), O_PATH | O_CLOEXEC);
        QString standIn = QStringLiteral("/proc/self/fd/%1").arg(fd);
        // A new file in a folder so named: the folder stands in, the file's own name follows.
        const qsizetype slash = bytes.lastIndexOf('/');
        const QByteArray parent = slash == 0 ? QByteArray("/") : bytes.left(slash);
        const QString leaf = QFile::decodeName(bytes.mid(slash + 1));
        if (fd < 0 && errno == ENOENT && slash >= 0 && !leaf.isEmpty() &&
            QFile::encodeName(leaf) == bytes.mid(slash + 1)) {
            fd = ::open(parent.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            standIn = QStringLiteral("/proc/self/fd/%1/%2").arg(fd).arg(leaf);
        }
        if (fd < 0) {
            if (m_problem.isEmpty())
                m_problem = QStringLiteral("cannot use the name %1: it is not in UTF-8, and "
                                           "zimvel makes only files named in UTF-8")
                                .arg(decoded);
            m_arguments << decoded;
            continue;
        }
        m_fds.push_back(fd);
        m_standIns.append({standIn, decoded});
        m_arguments << standIn;
    }
    // The longest first, so that /proc/self/fd/1 never takes the start of /proc/self/fd/12.
    std::sort(m_standIns.begin(), m_standIns.end(),
              [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
}

SystemArguments::~SystemArguments()
{
    for (int fd : m_fds)
        ::close(fd);
}

QString SystemArguments::shown(QString text) const
{
    for (const auto &[standIn, given] : m_standIns)
        text.replace(standIn, given);
    return text;
}

} // namespace cli
