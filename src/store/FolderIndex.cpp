#include "store/FolderIndex.h"

#include "platform/FileOps.h"
#include "platform/TextFile.h"
#include "store/HomeDir.h"

#include <QDir>

#include <cmath>

namespace store {

QString folderDir(const QString &homeDir, int folder)
{
    return homePath(homeDir, QStringLiteral("folder%1").arg(folder));
}

QString indexFilePath(const QString &homeDir, int folder, IndexFile kind)
{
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
    while (i < text.size() && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    double sign = 1;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        sign = text.at(i) == QLatin1Char('-') ? -1 : 1;
        ++i;
    }
    double value = 0;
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
    index.pictureCount = countItems.isEmpty() ? QString() : countItems.last();
    index.thumbNames = platform::readItems(indexFilePath(homeDir, folder, IndexFile::ThumbList))
                           .mid(0, MaxPictures);
    if (index.count() != 0)
        index.fullNames = platform::readItems(indexFilePath(homeDir, folder, IndexFile::FullList))
                              .mid(0, MaxPictures);
    return index;
}

namespace {

// Entries 1 to n of a 1-based list, entry n set to last; entries never read are empty lines.
QStringList listWithEntry(const QStringList &list, int n, const QString &last)
{
    QStringList lines = list.mid(0, n - 1);
    while (lines.size() < n - 1)
        lines << QString();
    lines << last;
    return lines;
}

} // namespace

bool appendPicture(const QString &homeDir, int folder, FolderIndex &index,
                   const PictureWriter &writePictures, int *number, QString *error)
{
    const int n = index.count() + 1;
    if (n > MaxPictures) {
        if (error)
            *error = folderFullMessage(folder);
        return false;
    }
    const QString stem = twoDigitName(n);
    const QString thumbName = stem + QStringLiteral(".bmp");
    const QString fullName = stem + QStringLiteral(".jpg");
    const QString dir = folderDir(homeDir, folder);
    if (!QDir(dir).exists()) {
        if (error)
            *error = QStringLiteral("the picture folder %1 is missing")
                         .arg(QDir::toNativeSeparators(dir));
        return false;
    }
    // Pictures first, then the index: a failure part-way leaves the index naming only pairs
    // that are present.
    if (!writePictures(dir + QLatin1Char('/') + thumbName, dir + QLatin1Char('/') + fullName,
                       error))
        return false;
    const QStringList thumbs = listWithEntry(index.thumbNames, n, thumbName);
    const QStringList fulls = listWithEntry(index.fullNames, n, fullName);
    if (!platform::writeLinesAtomic(indexFilePath(homeDir, folder, IndexFile::Count),
                                    {numberToText(n)}, error) ||
        !platform::writeLinesAtomic(indexFilePath(homeDir, folder, IndexFile::ThumbList), thumbs,
                                    error) ||
        !platform::writeLinesAtomic(indexFilePath(homeDir, folder, IndexFile::FullList), fulls,
                                    error))
        return false;
    index.thumbNames = thumbs;
    index.fullNames = fulls;
    if (number)
        *number = n;
    return true;
}

bool resetFolder(const QString &homeDir, int folder, QString *error)
{
    for (IndexFile kind : allIndexFiles) {
        if (!platform::writeFileAtomic(indexFilePath(homeDir, folder, kind), QByteArray(), error))
            return false;
    }
    const QString dir = folderDir(homeDir, folder);
    if (!QDir().mkpath(dir)) {
        if (error)
            *error = QStringLiteral("cannot create the picture folder %1")
                         .arg(QDir::toNativeSeparators(dir));
        return false;
    }
    static const QStringList extensions = {QStringLiteral("jpg"), QStringLiteral("bmp"),
                                           QStringLiteral("pre")};
    auto writePlaceholders = [&] {
        for (const QString &ext : extensions) {
            if (!platform::writeFileAtomic(dir + QStringLiteral("/emty.") + ext, QByteArray(),
                                           error))
                return false;
        }
        return true;
    };
    if (!writePlaceholders())
        return false;
    for (const QString &ext : extensions) {
        if (platform::deleteMatching(dir, QStringLiteral("*.") + ext) < 0) {
            if (error)
                *error = QStringLiteral("cannot delete every *.%1 file in %2")
                             .arg(ext, QDir::toNativeSeparators(dir));
            return false;
        }
    }
    return writePlaceholders();
}

} // namespace store
