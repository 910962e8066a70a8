#pragma once

#include "platform/Result.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace store {

// Four picture folders, "folder1" to "folder4" in homeDir. Each stored picture is a pair of
// files named by its number (07.bmp thumbnail, 07.jpg full size); the folder's four index files
// lie beside the folders in homeDir.
constexpr int FolderCount = 4;
constexpr int MaxPictures = 125;

enum class IndexFile : char
{
    Spare = 'a',     // always empty
    Count = 'b',     // one line: a blank, then the number of stored pictures
    ThumbList = 'c', // line k: the thumbnail file name of picture k
    FullList = 'd',  // line k: the full-size file name of picture k
};
constexpr std::array<IndexFile, 4> allIndexFiles = {IndexFile::Spare, IndexFile::Count,
                                                    IndexFile::ThumbList, IndexFile::FullList};

QString folderDir(const QString &homeDir, int folder);
QString indexFilePath(const QString &homeDir, int folder, IndexFile kind);
// The path of a stored picture file named in the index. Names are plain file names inside the
// folder: an empty name, or one that would lead out of the folder, gives the empty text.
QString pictureFilePath(const QString &homeDir, int folder, const QString &name);

// The decimal number at the start of text after leading blanks; 0 when there is none.
// A fraction stays a fraction ("2.5" is 2.5).
double numericValue(const QString &text);
// The numeric value as a whole picture count (fraction dropped, never negative).
int countValue(const QString &text);
// Numbers in files are written as a blank followed by the digits: 7 is " 7".
QString numberToText(long long n);
// The name stem of picture n: two digits at least ("01", "09", "10", "100").
QString twoDigitName(int n);

// The index of one folder as the main window holds it. Entries are 1-based, 1 to MaxPictures;
// an entry never read is empty.
struct FolderIndex
{
    QString pictureCount; // the count file's item as read: may be empty or start with a blank
    QStringList thumbNames;
    QStringList fullNames;

    int count() const { return countValue(pictureCount); }
    QString thumbName(int k) const { return entry(thumbNames, k); }
    QString fullName(int k) const { return entry(fullNames, k); }

private:
    static QString entry(const QStringList &list, int k)
    {
        return k >= 1 && k <= list.size() ? list.at(k - 1) : QString();
    }
};

// The refusal of a picture for a folder that holds MaxPictures already.
QString folderFullMessage(int folder);

// Reads the index of a folder: the count file's last item, the thumbnail list, and the
// full-size list only when the count is not 0. A missing index file reads as empty; items past
// entry MaxPictures are not kept.
FolderIndex readFolderIndex(const QString &homeDir, int folder);

// Writes the two picture files of a new picture (thumbnail path, full-size path).
using PictureWriter =
    std::function<platform::Status(const QString &thumbPath, const QString &fullPath)>;

// Appends a picture to a folder whose index was read into index: writes the two picture files
// through writePictures, then the count file, then both lists from index plus the new entry,
// each replaced atomically. A full folder (MaxPictures) is refused before anything is written.
// On success the result is the new picture's number and index holds the new entries.
platform::Result<int> appendPicture(const QString &homeDir, int folder, FolderIndex &index,
                                    const PictureWriter &writePictures);

// Empties a folder: its four index files become 0 bytes, and every .jpg, .bmp and .pre file in
// it is deleted, leaving the three empty placeholders emty.pre, emty.bmp and emty.jpg. Files of
// other extensions stay. A folder directory deleted from outside is created again.
platform::Status resetFolder(const QString &homeDir, int folder);

} // namespace store
