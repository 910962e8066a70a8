#include "core/cli/SystemArguments.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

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
        // A file keeps its own name (a byte the encoding lacks as U+FFFD) through a link to it
        // in a private folder: a command that names what it writes after its input (decode's
        // night.png from night.wav) finds the name there.
        struct stat info;
        if (standIn.endsWith(QLatin1Char('/') + QString::number(fd)) && ::fstat(fd, &info) == 0 &&
            S_ISREG(info.st_mode) && !leaf.isEmpty()) {
            if (const QString named = linkNamed(leaf, standIn); !named.isEmpty())
                standIn = named;
        }
        m_standIns.append({standIn, decoded});
        m_arguments << standIn;
    }
    // The longest first, so that /proc/self/fd/1 never takes the start of /proc/self/fd/12.
    std::sort(m_standIns.begin(), m_standIns.end(),
              [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
}

SystemArguments::~SystemArguments()
{
    for (const QByteArray &made : std::as_const(m_made))
        ::unlink(made.constData()); // the links, then their folders, in the order made
    for (auto made = m_madeFolders.crbegin(); made != m_madeFolders.crend(); ++made)
        ::rmdir(made->constData());
    for (int fd : m_fds)
        ::close(fd);
}

QString SystemArguments::linkNamed(const QString &name, const QString &target)
{
    if (m_linkFolder.isEmpty()) {
        QByteArray folder = QFile::encodeName(QDir::tempPath()) + "/zimvel-names-XXXXXX";
        if (!::mkdtemp(folder.data()))
            return {};
        m_linkFolder = folder;
        m_madeFolders << folder;
    }
    // A folder a link, so that two files of the same name each keep theirs.
    const QByteArray folder = m_linkFolder + '/' + QByteArray::number(m_madeFolders.size());
    if (::mkdir(folder.constData(), 0700) != 0)
        return {};
    m_madeFolders << folder;
    const QByteArray link = folder + '/' + QFile::encodeName(name);
    if (::symlink(QFile::encodeName(target).constData(), link.constData()) != 0)
        return {};
    m_made << link;
    return QFile::decodeName(link);
}

QString SystemArguments::shown(QString text) const
{
    for (const auto &[standIn, given] : m_standIns)
        text.replace(standIn, given);
    return text;
}

} // namespace cli
