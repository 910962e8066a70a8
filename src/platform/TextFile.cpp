/*
 * Splits single-byte text into comma- and line-separated items, and writes files through a
 * temporary file beside the target that is then renamed into place. writeLinesAtomic builds CR LF
 * lines and goes through writeFileAtomic, whose Replace mode chooses whether the old file is
 * removed just before the rename.
 */
#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace platform {

QStringList splitItems(const QByteArray &content)
{
    QStringList items;
    QByteArray item;
    // Example: "a,b\r\nc" gives a, b, c; "a," gives a and an empty item; an empty line gives one
    // empty item; text without a final line end still gives its last item.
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
            // CR LF counts as one line end, not two.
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

QStringList readItems(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as no items, the same as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return splitItems(file.readAll());
}

Status createIfMissing(const QString &path)
{
    QFile file(path);
    if (file.exists())
        return {};
    // Append mode creates the file without truncating one that appeared since the check.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return fail(QStringLiteral("cannot create %1: %2")
                        .arg(QDir::toNativeSeparators(path), file.errorString()));
    return {};
}

Status writeLinesAtomic(const QString &path, const QStringList &lines)
{
    QByteArray data;
    for (const QString &line : lines) {
        // Characters outside Latin-1 become '?'.
        data += line.toLatin1();
        data += "\r\n";
    }
    return writeFileAtomic(path, data);
}

Status writeFileAtomic(const QString &path, const QByteArray &data, Replace mode)
{
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    // The temporary file is ".name.part" in the same directory, so the rename stays on one file
    // system.
    const QString temp =
        info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".part");
    QFile file(temp);
    // Every failure closes and removes the temporary file, so no .part file is left behind.
    auto failWith = [&](const QString &reason) -> Status {
        file.close();
        QFile::remove(temp);
        return fail(QStringLiteral("cannot write %1: %2").arg(shown, reason));
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return failWith(file.errorString());
    // flush pushes buffered bytes out before closing, so a write error is caught here.
    if (file.write(data) != data.size() || !file.flush())
        return failWith(file.errorString());
    file.close();
    if (mode == Replace::ScratchFile)
        ::unlink(QFile::encodeName(path).constData());
    // QFile::rename refuses to replace an existing file; rename(2) replaces it atomically.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0)
        return failWith(QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

} // namespace platform
