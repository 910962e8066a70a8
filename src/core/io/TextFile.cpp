/*
 * Reads and writes small Latin-1 text files of items separated by commas and line breaks.
 * splitItems turns bytes into items, and linesContent ends each string with CR LF, so a list
 * written by writeLinesAtomic reads back as the same items. writeFileAtomic writes the bytes to a
 * TempFile and commits it in one of three ways.
 */
#include "core/io/TextFile.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// Each comma and each line break ends an item, and a CR LF pair counts as one break. Text left at
// the end is kept only when an item has started on the last line: "a,b\r\nc," gives a, b, c and an
// empty item, while "a\n" gives only a.
QStringList splitItems(const QByteArray &content)
{
    QStringList items;
    QByteArray item;
    bool pending = false; // an item has started on the current line
    for (qsizetype i = 0; i < content.size(); ++i) {
        const char c = content.at(i);
        if (c == ',') {
            items << QString::fromLatin1(item);
            item.clear();
            pending = true; // the text after a comma is an item even when empty
        } else if (c == '\r' || c == '\n') {
            items << QString::fromLatin1(item);
            item.clear();
            pending = false;
            if (c == '\r' && i + 1 < content.size() && content.at(i + 1) == '\n')
                ++i;
        } else {
            item += c;
            pending = true;
        }
    }
    if (pending)
        items << QString::fromLatin1(item);
    return items;
}

Result<QStringList> readItemsLimited(const QString &path, qint64 maxBytes)
{
    Result<QByteArray> content = readFileIfPresent(path, maxBytes);
    if (!content)
        return content.failure();
    return splitItems(*content);
}

QStringList readItems(const QString &path)
{
    Result<QStringList> items = readItemsLimited(path);
    // Any failure, such as a read error or a file over the size limit, comes back as an empty
    // list, the same result as an empty file.
    return items ? std::move(items).value() : QStringList();
}

Status createIfMissing(const QString &path)
{
    struct stat info;
    // Anything already at path, even a link or a directory, counts as present and is left
    // untouched.
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0)
        return {};
    // O_NOFOLLOW: a dangling link planted at path must not create its target elsewhere.
    const int fd =
        ::open(QFile::encodeName(path).constData(),
               O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) {
        const int error = errno;
        return fail(error == ENOENT ? FailureKind::NotFound : FailureKind::Io,
                    QStringLiteral("cannot create %1: %2")
                        .arg(QDir::toNativeSeparators(path), systemReason(error)));
    }
    ::close(fd);
    return {};
}

QByteArray linesContent(const QStringList &lines)
{
    QByteArray data;
    for (const QString &line : lines) {
        data += line.toLatin1();
        data += "\r\n";
    }
    return data;
}

Status writeLinesAtomic(const QString &path, const QStringList &lines, Replace mode)
{
    return writeFileAtomic(path, linesContent(lines), mode);
}

Status writeFileAtomic(const QString &path, const QByteArray &data, Replace mode)
{
    Result<TempFile> temp = TempFile::create(path);
    if (!temp)
        return temp.failure();
    if (Status written = temp->write(data); !written)
        return written;
    switch (mode) {
    case Replace::Durably:
        return temp->commitDurably();
    case Replace::Atomically:
        return temp->commit();
    // The old file is unlinked before the commit, so its name is briefly missing. The unlink's
    // result is not checked, so a path with nothing at it goes straight on to the commit.
    case Replace::ScratchFile:
        ::unlink(QFile::encodeName(path).constData());
        return temp->commit();
    }
    return temp->commit();
}

} // namespace platform
