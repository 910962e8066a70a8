#include "core/io/FileMove.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

FailureKind kindOf(int error)
{
    return error == ENOENT ? FailureKind::NotFound : FailureKind::Io;
}

} // namespace

bool isOrdinaryFile(const QString &path)
{
    struct stat st;
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 &&
           S_ISREG(st.st_mode);
}

IncomingFile::IncomingFile(QString from, QString targetDir)
    : m_from(std::move(from)), m_targetDir(std::move(targetDir))
{
}

Result<IncomingFile> IncomingFile::prepare(const QString &from, const QString &targetDir)
{
    if (!isOrdinaryFile(from))
        return fail(FailureKind::Refused,
                    QStringLiteral("%1 is not an ordinary file").arg(shown(from)));
    const QString sourceDir = QFileInfo(from).absolutePath();
    // The source is removed from its directory in the end: check first that it can be.
    if (::access(QFile::encodeName(sourceDir).constData(), W_OK) != 0) {
        const int error = errno;
        return fail(kindOf(error),
                    QStringLiteral("cannot move %1: %2").arg(shown(from), systemReason(error)));
    }
    struct stat source, target;
    if (::stat(QFile::encodeName(from).constData(), &source) != 0 ||
        ::stat(QFile::encodeName(targetDir).constData(), &target) != 0) {
        const int error = errno;
        return fail(kindOf(error), QStringLiteral("cannot move %1 to %2: %3")
                                       .arg(shown(from), shown(targetDir), systemReason(error)));
    }
    IncomingFile incoming(from, targetDir);
    if (source.st_dev != target.st_dev) {
        if (Status copied = incoming.copyAcross(); !copied)
            return copied.failure();
    }
    return incoming;
}

Status IncomingFile::copyAcross()
{
    // The copy's final name is chosen at the commit; until then it is the move's temporary
    // file in targetDir (".zimvel-tmp-move-..."), which the next start removes after a kill.
    Result<TempFile> copy = TempFile::copyOf(m_from, m_targetDir + QStringLiteral("/move"));
    if (!copy)
        return copy.failure();
    m_copy.emplace(std::move(copy).value());
    return {};
}

Result<QString> IncomingFile::commit(const QString &to, Overwrite mode)
{
    if (!m_copy) {
        Result<Renamed> renamed = renameFile(m_from, to, mode);
        if (!renamed)
            return renamed.failure();
        if (*renamed == Renamed::Done)
            return QString();
        // One device number, two mounts (a bind mount): copy after all.
        if (Status copied = copyAcross(); !copied)
            return copied.failure();
    }
    return m_copy->completeMove(to, mode);
}

Result<QString> moveFileNoReplace(const QString &from, const QString &to)
{
    Result<IncomingFile> incoming = IncomingFile::prepare(from, QFileInfo(to).absolutePath());
    if (!incoming)
        return incoming.failure();
    return incoming->commit(to, Overwrite::Never);
}

} // namespace platform
