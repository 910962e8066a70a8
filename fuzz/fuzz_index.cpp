// The index reader: the content of a folder's count file, thumbnail list and full-size list
// (the input split at its first two zero bytes) checked as a save checks it, and read from files
// as the strip reads it. An index the check accepts is one the strip reads the same way: the
// count, and exactly that many names in each list, none empty.
#include "core/io/TextFile.h"
#include "core/library/FolderIndex.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>

#include <unistd.h>

namespace {

QString homeDir()
{
    static const QString home = [] {
        // On tmpfs where there is one: each input is written as three files.
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                       : QDir::tempPath();
        const QString dir = base + QStringLiteral("/zimvel-fuzz-index-%1").arg(::getpid());
        QDir().mkpath(dir + QStringLiteral("/folder1"));
        return dir;
    }();
    return home;
}

void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype first = bytes.indexOf('\0');
    const qsizetype second = first < 0 ? -1 : bytes.indexOf('\0', first + 1);
    store::IndexContent content;
    content.count = first < 0 ? bytes : bytes.left(first);
    content.thumbList = first < 0 ? QByteArray() : bytes.mid(first + 1, second - first - 1);
    content.fullList = second < 0 ? QByteArray() : bytes.mid(second + 1);

    const QString home = homeDir();
    const platform::Result<store::FolderIndex> checked = store::checkIndexContent(home, 1, content);
    put(store::indexFilePath(home, 1, store::IndexFile::Count), content.count);
    put(store::indexFilePath(home, 1, store::IndexFile::ThumbList), content.thumbList);
    put(store::indexFilePath(home, 1, store::IndexFile::FullList), content.fullList);
    const store::FolderIndex shown = store::readFolderIndex(home, 1);
    const platform::Result<store::FolderIndex> fromFiles = store::readFolderIndexChecked(home, 1);

    if (checked.ok() != fromFiles.ok())
        std::abort();
    if (!checked) {
        if (!checked.error().startsWith(QStringLiteral("FOLDER 1 (")))
            std::abort();
        return 0;
    }
    const int count = checked->count();
    if (count < 0 || count > store::MaxPictures || checked->thumbNames.size() != count ||
        checked->fullNames.size() != count)
        std::abort();
    for (int k = 1; k <= count; ++k) {
        if (checked->thumbName(k).isEmpty() || checked->fullName(k).isEmpty())
            std::abort();
    }
    if (shown.count() != count || shown.thumbNames != checked->thumbNames ||
        shown.fullNames != checked->fullNames)
        std::abort();
    return 0;
}
