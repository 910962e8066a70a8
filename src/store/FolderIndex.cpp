/*
 * Maps folders and their index files to paths in the home directory, parses and writes the numbers
 * kept in those files, and reads, appends to and resets a folder's index. appendPicture writes the
 * picture pair through the caller's writer before the count and list files. resetFolder empties
 * the index files before clearing the folder. In both cases the index on disk names no more than
 * is present.
 */
#include "store/FolderIndex.h"

#include "platform/FileOps.h"
#include "platform/TextFile.h"
#include "store/HomeDir.h"

#include <QDir>

#include <cmath>

namespace store {

QString folderDir(const QString &homeDir, int folder)
{
    // Folder 3 gives "folder3" under homeDir.
    return homePath(homeDir, QStringLiteral("folder%1").arg(folder));
}

QString indexFilePath(const QString &homeDir, int folder, IndexFile kind)
{
    // Each enum value is the letter itself, so the count file of folder 3 is "file3b".
    return homePath(homeDir,
                    QStringLiteral("file%1%2").arg(folder).arg(QChar::fromLatin1(char(kind))));
}

QString pictureFilePath(const QString &homeDir, int folder, const QString &name)
{
    // A slash, a NUL, or the names . and .. would lead out of the folder or name no file, so they
    // give the empty text.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return {};
    return folderDir(homeDir, folder) + QLatin1Char('/') + name;
}

double numericValue(const QString &text)
{
    // Example: " -2.5x" skips the blank, takes the sign, reads 2 then .5, and stops at x, giving
    // -2.5; no exponent is read.
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    double sign = 1;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        sign = text.at(i) == QLatin1Char('-') ? -1 : 1;
        ++i;
    }
    double value = 0;
    // isDigit also accepts non-ASCII digits; the check below 128 keeps only 0 to 9.
    while (i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128)
        value = value * 10 + (text.at(i++).unicode() - '0');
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
    // Zero, negative and NaN values all end here, since !(v > 0) is also true for NaN.
    if (!(v > 0))
        return 0;
    // Values from 1e9 up are clamped so the int cannot overflow; "12.9" gives 12.
    return v >= 1e9 ? 1000000000 : int(std::floor(v));
}

QString numberToText(long long n)
{
    return QLatin1Char(' ') + QString::number(n);
}

QString twoDigitName(int n)
{
    // Example: 7 gives "07", and 100 stays "100".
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
    // Only the count file's last item counts: " 3\r\n 5\r\n" reads as " 5".
    index.pictureCount = countItems.isEmpty() ? QString() : countItems.last();
    // Lists longer than MaxPictures are cut to their first 125 entries.
    index.thumbNames = platform::readItems(indexFilePath(homeDir, folder, IndexFile::ThumbList))
                           .mid(0, MaxPictures);
    // With a count of 0, the full-size list is not read and stays empty.
    if (index.count() != 0)
        index.fullNames = platform::readItems(indexFilePath(homeDir, folder, IndexFile::FullList))
                              .mid(0, MaxPictures);
    return index;
}

namespace {

// Entries 1 to n of a 1-based list, entry n set to last; entries never read are empty lines.
QStringList listWithEntry(const QStringList &list, int n, const QString &last)
{
    // Example: a list of 2 entries with n = 5 gives those 2, then two empty lines, then last; a
    // longer list loses everything from entry n on.
    QStringList lines = list.mid(0, n - 1);
    while (lines.size() < n - 1)
        lines << QString();
    lines << last;
    return lines;
}

} // namespace

platform::Result<int> appendPicture(const QString &homeDir, int folder, FolderIndex &index,
                                    const PictureWriter &writePictures)
{
    using platform::fail;
    // The new number follows the count, not the list length: with a count of 4, the files are
    // 05.bmp and 05.jpg.
    const int n = index.count() + 1;
    // Refused before any file is written.
    if (n > MaxPictures)
        return fail(folderFullMessage(folder));
    const QString stem = twoDigitName(n);
    const QString thumbName = stem + QStringLiteral(".bmp");
    const QString fullName = stem + QStringLiteral(".jpg");
    const QString dir = folderDir(homeDir, folder);
    // The folder is not created here; resetFolder does that.
    if (!QDir(dir).exists())
        return fail(
            QStringLiteral("the picture folder %1 is missing").arg(QDir::toNativeSeparators(dir)));
    // Pictures first, then the index: a failure part-way leaves the index naming only pairs
    // that are present.
    if (platform::Status written =
            writePictures(dir + QLatin1Char('/') + thumbName, dir + QLatin1Char('/') + fullName);
        !written)
        return fail(written.error());
    const QStringList thumbs = listWithEntry(index.thumbNames, n, thumbName);
    const QStringList fulls = listWithEntry(index.fullNames, n, fullName);
    // The count file is written first, then the thumbnail list, then the full-size list, each
    // replaced on its own.
    for (const auto &[kind, lines] :
         {std::pair{IndexFile::Count, QStringList{numberToText(n)}},
          std::pair{IndexFile::ThumbList, thumbs}, std::pair{IndexFile::FullList, fulls}}) {
        if (platform::Status written =
                platform::writeLinesAtomic(indexFilePath(homeDir, folder, kind), lines);
            !written)
            return fail(written.error());
    }
    // The lists in index change only after all three index files are written.
    index.thumbNames = thumbs;
    index.fullNames = fulls;
    return n;
}

platform::Status resetFolder(const QString &homeDir, int folder)
{
    using platform::fail;
    // The index files are emptied first, so an interruption later leaves an empty index, never one
    // naming deleted pictures.
    for (IndexFile kind : allIndexFiles) {
        if (platform::Status emptied =
                platform::writeFileAtomic(indexFilePath(homeDir, folder, kind), QByteArray());
            !emptied)
            return emptied;
    }
    const QString dir = folderDir(homeDir, folder);
    // mkpath also succeeds when the directory already exists.
    if (!QDir().mkpath(dir))
        return fail(QStringLiteral("cannot create the picture folder %1")
                        .arg(QDir::toNativeSeparators(dir)));
    static const QStringList extensions = {QStringLiteral("jpg"), QStringLiteral("bmp"),
                                           QStringLiteral("pre")};
    // The placeholders go in before the deletion and match its patterns, so they are deleted too,
    // then written again at the end as the only .jpg, .bmp and .pre files left.
    auto writePlaceholders = [&]() -> platform::Status {
        for (const QString &ext : extensions) {
            if (platform::Status written =
                    platform::writeFileAtomic(dir + QStringLiteral("/emty.") + ext, QByteArray());
                !written)
                return written;
        }
        return {};
    };
    if (platform::Status placed = writePlaceholders(); !placed)
        return placed;
    for (const QString &ext : extensions) {
        // A result of -1 means at least one matching file is still there.
        if (platform::deleteMatching(dir, QStringLiteral("*.") + ext) < 0)
            return fail(QStringLiteral("cannot delete every *.%1 file in %2")
                            .arg(ext, QDir::toNativeSeparators(dir)));
    }
    return writePlaceholders();
}

} // namespace store
