/*
 * Finds, reads, checks, extends and empties the index of the four picture folders. A folder's
 * index is a count file and two name lists, and the count is the truth. readFolderIndex cuts the
 * lists to the count for display. checkIndexContent, reached through readFolderIndexChecked and
 * readIndexForAppend, refuses every difference except the one-line trace a stopped append leaves.
 * appendPicture writes the pictures, then the lists, then the count, so the count's rename is the
 * commit. resetFolder empties the index files before it deletes the pictures. Counts are written
 * with numberToText and read back with numericValue or wholeCount.
 */
#include "core/library/FolderIndex.h"

#include "core/io/FileIo.h"
#include "core/io/TextFile.h"
#include "core/io/WildcardDelete.h"
#include "core/library/HomeDir.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace store {

QString folderDir(const QString &homeDir, int folder)
{
    return homePath(homeDir, QStringLiteral("folder%1").arg(folder));
}

QString indexFilePath(const QString &homeDir, int folder, IndexFile kind)
{
    // The kind's character is the last letter of the file name: the count file of folder 2 is
    // "file2b".
    return homePath(homeDir,
                    QStringLiteral("file%1%2").arg(folder).arg(QChar::fromLatin1(char(kind))));
}

QString pictureFilePath(const QString &homeDir, int folder, const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return {};
    return folderDir(homeDir, folder) + QLatin1Char('/') + name;
}

double numericValue(const QString &text)
{
    qsizetype i = 0;
    // Only blanks and tabs are skipped. Any other leading character ends the number at once, so
    // "x7" gives 0.
    while (i < text.size() && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    double sign = 1;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        sign = text.at(i) == QLatin1Char('-') ? -1 : 1;
        ++i;
    }
    double value = 0;
    // The unicode() < 128 test keeps only ASCII 0 to 9. isDigit alone would accept digits of other
    // scripts, whose value is not unicode() - '0'.
    while (i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128)
        value = value * 10 + (text.at(i++).unicode() - '0');
    // " -12.5x" gives sign -1, then 12, then .5, so -12.5. A lone "." or "-" gives 0.
    if (i < text.size() && text.at(i) == QLatin1Char('.')) {
        double scale = 0.1;
        ++i;
        while (i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128) {
            value += scale * (text.at(i++).unicode() - '0');
            scale /= 10;
        }
    }
    return sign * value;
}

int countValue(const QString &text)
{
    const double v = numericValue(text);
    // Negative values and 0 give 0, and "7.9" gives 7. Values at or above 1e9 are capped before
    // the int conversion, so a long run of digits cannot overflow it.
    if (!(v > 0))
        return 0;
    return v >= 1e9 ? 1000000000 : int(std::floor(v));
}

QString numberToText(long long n)
{
    return QLatin1Char(' ') + QString::number(n);
}

QString twoDigitName(int n)
{
    // 7 gives "07", 10 gives "10" and 100 gives "100": numbers past 99 simply take more digits.
    return n < 10 ? QLatin1Char('0') + QString::number(n) : QString::number(n);
}

QString folderFullMessage(int folder)
{
    return QStringLiteral("FOLDER %1 IS FULL: IT HOLDS %2 PICTURES").arg(folder).arg(MaxPictures);
}

FolderIndex readFolderIndex(const QString &homeDir, int folder)
{
    FolderIndex index;
    const QStringList countItems =
        platform::readItems(indexFilePath(homeDir, folder, IndexFile::Count));
    // Only the count file's last item is used. A missing or unreadable file gives the empty text,
    // which counts as 0.
    index.pictureCount = countItems.isEmpty() ? QString() : countItems.last();
    // The count is the truth: list lines beyond it belong to a save that never committed.
    const int inUse = std::min(index.count(), MaxPictures);
    index.thumbNames =
        platform::readItems(indexFilePath(homeDir, folder, IndexFile::ThumbList)).mid(0, inUse);
    // With a count of 0 the full-size list is not read at all, so fullNames stays empty.
    if (index.count() != 0)
        index.fullNames =
            platform::readItems(indexFilePath(homeDir, folder, IndexFile::FullList)).mid(0, inUse);
    return index;
}

QString damagedFolderMessage(const QString &homeDir, int folder, const QString &reason)
{
    return QStringLiteral("FOLDER %1 (%2) IS DAMAGED, NOTHING WAS WRITTEN: %3")
        .arg(folder)
        .arg(QDir::toNativeSeparators(folderDir(homeDir, folder)), reason);
}

namespace {

// A count as the program writes it (" 7"), or as a person might: blanks or tabs around whole
// digits, the blanks numericValue skips too. No value when the text is not such a number or
// passes MaxPictures.
std::optional<int> wholeCount(const QString &text)
{
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype begin = 0, end = text.size();
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    // Empty or all-blank text gives 0, the same as an empty count file.
    if (begin == end)
        return 0;
    // At most nine digits get past this check, so n stays at or below 999999999 and cannot
    // overflow int.
    if (end - begin > 9)
        return std::nullopt;
    int n = 0;
    for (qsizetype i = begin; i < end; ++i) {
        const QChar c = text.at(i);
        // A sign, a fraction or an inner blank is refused. " 7.0" is damage here, although
        // numericValue would read it as 7.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        n = n * 10 + (c.unicode() - '0');
    }
    // " 125" gives 125, while " 126" gives no value and is reported as damage.
    return n <= MaxPictures ? std::optional<int>(n) : std::nullopt;
}

} // namespace

platform::Result<FolderIndex> checkIndexContent(const QString &homeDir, int folder,
                                                const IndexContent &content)
{
    auto shown = [&](IndexFile kind) {
        return QDir::toNativeSeparators(indexFilePath(homeDir, folder, kind));
    };
    auto damaged = [&](const QString &reason) -> platform::Result<FolderIndex> {
        return platform::fail(damagedFolderMessage(homeDir, folder, reason));
    };
    FolderIndex index;
    const QStringList countItems = platform::splitItems(content.count);
    index.pictureCount = countItems.isEmpty() ? QString() : countItems.last();
    const std::optional<int> count = wholeCount(index.pictureCount);
    if (!count)
        return damaged(QStringLiteral("the count file %1 holds \"%2\", not a number of pictures "
                                      "from 0 to %3")
                           .arg(shown(IndexFile::Count), index.pictureCount.left(40))
                           .arg(MaxPictures));
    // The two lists are checked by the same loop. The pointers let it read the contents without
    // copying them.
    const QList<std::pair<IndexFile, const QByteArray *>> lists = {
        {IndexFile::ThumbList, &content.thumbList}, {IndexFile::FullList, &content.fullList}};
    for (const auto &[kind, bytes] : lists) {
        const QStringList items = platform::splitItems(*bytes);
        const QString what = kind == IndexFile::ThumbList ? QStringLiteral("thumbnail list")
                                                          : QStringLiteral("full-size list");
        // One line more than the count is the trace of a save stopped before its count was
        // written; the next save writes over it.
        if (items.size() < *count || items.size() > *count + 1)
            return damaged(QStringLiteral("the %1 %2 has %3 lines, but the count file %4 says "
                                          "%5 pictures")
                               .arg(what, shown(kind))
                               .arg(items.size())
                               .arg(shown(IndexFile::Count))
                               .arg(*count));
        for (int k = 1; k <= *count; ++k) {
            if (items.at(k - 1).isEmpty())
                return damaged(
                    QStringLiteral("line %1 of the %2 %3 is empty").arg(k).arg(what, shown(kind)));
        }
        (kind == IndexFile::ThumbList ? index.thumbNames : index.fullNames) = items.mid(0, *count);
    }
    return index;
}

namespace {

// Only the count and the two lists are read; the Spare file is not. Any file that fails ends the
// read, and its reason is wrapped in damagedFolderMessage.
platform::Result<IndexContent> readIndexContent(const QString &homeDir, int folder)
{
    IndexContent content;
    const QList<std::pair<IndexFile, QByteArray *>> files = {
        {IndexFile::Count, &content.count},
        {IndexFile::ThumbList, &content.thumbList},
        {IndexFile::FullList, &content.fullList}};
    for (const auto &[kind, bytes] : files) {
        platform::Result<QByteArray> read =
            platform::readFileIfPresent(indexFilePath(homeDir, folder, kind),
                                        platform::MaxTextFileBytes, QStringLiteral("index file"));
        if (!read)
            return platform::fail(damagedFolderMessage(homeDir, folder, read.error()));
        *bytes = std::move(read).value();
    }
    return content;
}

} // namespace

platform::Result<FolderIndex> readFolderIndexChecked(const QString &homeDir, int folder)
{
    platform::Result<IndexContent> content = readIndexContent(homeDir, folder);
    if (!content)
        return platform::fail(content.error());
    return checkIndexContent(homeDir, folder, *content);
}

platform::Result<FolderIndex> readIndexForAppend(const QString &homeDir, int folder)
{
    platform::Result<IndexContent> content = readIndexContent(homeDir, folder);
    if (!content)
        return platform::fail(content.error());
    // A full folder says so, whatever else its lists hold.
    const QStringList countItems = platform::splitItems(content->count);
    // wholeCount returns an optional. An unreadable count compares as less than MaxPictures, so it
    // falls through to checkIndexContent, which reports the damage. A count of 125 is refused as
    // full before the lists are checked.
    if (!countItems.isEmpty() && wholeCount(countItems.last()) >= MaxPictures)
        return platform::fail(folderFullMessage(folder));
    return checkIndexContent(homeDir, folder, *content);
}

platform::Result<int> appendPicture(const QString &homeDir, int folder, FolderIndex &index,
                                    const PictureWriter &writePictures)
{
    using platform::fail;
    // Everything that can refuse comes before the first write.
    platform::Result<FolderIndex> onDisk = readIndexForAppend(homeDir, folder);
    if (!onDisk)
        return fail(onDisk.error());
    // A count of 9 makes picture 10, named "10.bmp" and "10.jpg". An empty folder's first picture
    // is "01".
    const int n = onDisk->count() + 1;
    const QString stem = twoDigitName(n);
    const QString thumbName = stem + QStringLiteral(".bmp");
    const QString fullName = stem + QStringLiteral(".jpg");
    const QString dir = folderDir(homeDir, folder);
    // The folder must exist before writePictures runs; nothing has been written when this refuses.
    if (!QFileInfo(dir).isDir())
        return fail(
            QStringLiteral("the picture folder %1 is missing").arg(QDir::toNativeSeparators(dir)));

    // 1. The pictures. Files of number n left by a stopped save are written over.
    const QString thumbPath = dir + QLatin1Char('/') + thumbName;
    const QString fullPath = dir + QLatin1Char('/') + fullName;
    if (platform::Status written = writePictures(thumbPath, fullPath); !written)
        return fail(written.error());

    // 2. The new index files, complete beside their targets, flushed to disk together with the
    // pictures and the folder that names them.
    QStringList thumbs = onDisk->thumbNames;
    QStringList fulls = onDisk->fullNames;
    thumbs << thumbName;
    fulls << fullName;
    const QList<std::pair<IndexFile, QByteArray>> contents = {
        {IndexFile::ThumbList, platform::linesContent(thumbs)},
        {IndexFile::FullList, platform::linesContent(fulls)},
        {IndexFile::Count, platform::linesContent({numberToText(n)})}};
    // The temporary files are kept in the order of contents: the thumbnail list, the full-size
    // list, then the count. The commits below rely on that order by index.
    std::vector<platform::TempFile> temps;
    QStringList toFlush = {thumbPath, fullPath, dir};
    for (const auto &[kind, bytes] : contents) {
        platform::Result<platform::TempFile> temp =
            platform::TempFile::create(indexFilePath(homeDir, folder, kind));
        if (!temp)
            return fail(temp.error());
        if (platform::Status written = temp->write(bytes); !written)
            return fail(written.error());
        toFlush << temp->path();
        temps.push_back(std::move(temp).value());
    }
    // No index file has been replaced yet, so a failure up to this point leaves the index as it
    // was.
    if (platform::Status flushed = platform::flushToDisk(toFlush); !flushed)
        return fail(flushed.error());

    // 3. Both lists into place, lasting before the count names the new entry. Until the count
    // is written they are one line longer than the count: the trace a reader ignores.
    const QString indexDir =
        platform::directoryOf(indexFilePath(homeDir, folder, IndexFile::Count));
    // Only the first two temporaries, the lists, are renamed here; the count waits for its own
    // step.
    for (size_t i = 0; i < 2; ++i) {
        if (platform::Status renamed = temps[i].commit(); !renamed)
            return fail(renamed.error());
    }
    // The directory is flushed so both list renames are on disk before the count rename can be.
    if (platform::Status flushed = platform::flushToDisk({indexDir}); !flushed)
        return fail(flushed.error());

    // 4. The commit: the count file.
    if (platform::Status renamed = temps[2].commit(); !renamed)
        return fail(renamed.error());
    // This flush makes the commit last before the new number is returned.
    if (platform::Status flushed = platform::flushToDisk({indexDir}); !flushed)
        return fail(flushed.error());

    // pictureCount keeps the text read before the append, so index.count() is still n - 1 until
    // the caller reads the folder again.
    index = *onDisk;
    index.thumbNames = thumbs;
    index.fullNames = fulls;
    return n;
}

platform::Status resetFolder(const QString &homeDir, int folder)
{
    using platform::fail;
    const QString dir = folderDir(homeDir, folder);
    // Unlike the directory clean-up, a reset also deletes .jpg files, so a third placeholder,
    // emty.jpg, frames them.
    const QStringList placeholderExtensions = {QStringLiteral("jpg"), QStringLiteral("bmp"),
                                               QStringLiteral("pre")};
    // A placeholder's name taken by a link, a FIFO or a directory refuses the reset before the
    // index is emptied.
    if (platform::Status checked = platform::checkPlaceholders(dir, placeholderExtensions);
        !checked)
        return checked;
    // All four index files are emptied, Spare among them, before any picture is deleted. A stop
    // after this leaves pictures that no index entry names, never entries that name deleted
    // pictures.
    for (IndexFile kind : allIndexFiles) {
        if (platform::Status emptied = platform::writeFileAtomic(
                indexFilePath(homeDir, folder, kind), QByteArray(), platform::Replace::Durably);
            !emptied)
            return emptied;
    }
    // mkpath also succeeds when the folder exists already. It recreates a folder that was deleted
    // from outside, so the delete below has a directory to work in.
    if (!QDir().mkpath(dir))
        return fail(QStringLiteral("cannot create the picture folder %1")
                        .arg(QDir::toNativeSeparators(dir)));
    // What a killed program left half-written for this folder goes with its pictures.
    for (const auto &[where, prefix] :
         {std::pair{dir, QString()},
          std::pair{platform::directoryOf(indexFilePath(homeDir, folder, IndexFile::Count)),
                    QStringLiteral("file%1").arg(folder)}}) {
        // The folder's own temporaries go without a prefix. In the index directory only names
        // starting with "file" and the folder number go, for example "file2", so the index files
        // of other folders are left alone.
        if (platform::Status removed = platform::removeProgramTempFiles(where, prefix); !removed)
            return removed;
    }
    // Every .jpg, .bmp and .pre file goes; the empty placeholders emty.jpg, emty.bmp and
    // emty.pre stay.
    const platform::Result<platform::DeleteReport> deleted =
        platform::deleteFramed(dir, placeholderExtensions);
    if (!deleted)
        return fail(deleted.error());
    // Any refused file fails the reset, and every refused path is listed, joined by ", ".
    if (!deleted->refused.isEmpty())
        return fail(
            QStringLiteral("cannot delete every picture in %1: %2")
                .arg(QDir::toNativeSeparators(dir), deleted->refused.join(QStringLiteral(", "))));
    return {};
}

} // namespace store
