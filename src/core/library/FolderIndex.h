#pragma once

#include "core/io/Result.h"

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

// Reads the index of a folder as the strip shows it: the count file's last item, the thumbnail
// list, and the full-size list only when the count is not 0. The count is the truth: list lines
// beyond it (left by a save that was stopped before its count was written) are not kept, nor
// items past entry MaxPictures. A missing or unreadable index file reads as empty.
FolderIndex readFolderIndex(const QString &homeDir, int folder);

// The content of a folder's three index files that say something (count, thumbnail list,
// full-size list), as read from disk.
struct IndexContent
{
    QByteArray count;
    QByteArray thumbList;
    QByteArray fullList;
};

// Checks index content before anything is appended to the folder, and gives the index as
// readFolderIndex does. The count is the truth; the one trace a stopped save can leave is list
// files one line longer than the count (and the unlisted pair of files of number count + 1),
// which the next save writes over. (A stopped move's file of number count + 1 is the operator's
// and is never written over: its folder's move marker names it, and the save, the move and the
// replace settle it before they append; see housekeeping::settleStoppedMove.) Anything else is
// damage and refused with a message that names the folder and says what is wrong: a count that is
// neither empty nor a whole number from 0 to MaxPictures, a list shorter than the count or longer
// by more than one line, an empty name among the entries in use. No file is read here; homeDir only
// names the files in messages.
platform::Result<FolderIndex> checkIndexContent(const QString &homeDir, int folder,
                                                const IndexContent &content);

// Reads a folder's index files (each with the size limit of text files) and checks them with
// checkIndexContent. A missing index file reads as empty; one that exists but cannot be read
// (no permission, a directory, too large) is damage.
platform::Result<FolderIndex> readFolderIndexChecked(const QString &homeDir, int folder);

// The index of a folder that is to take one more picture: readFolderIndexChecked, and a folder
// that holds MaxPictures already is refused with folderFullMessage.
platform::Result<FolderIndex> readIndexForAppend(const QString &homeDir, int folder);

// The refusal of a damaged folder: "FOLDER 2 (/home/op/zimvel/folder2) IS DAMAGED, NOTHING WAS
// WRITTEN: " and the reason.
QString damagedFolderMessage(const QString &homeDir, int folder, const QString &reason);

// Writes the two picture files of a new picture (thumbnail path, full-size path).
using PictureWriter =
    std::function<platform::Status(const QString &thumbPath, const QString &fullPath)>;

// Appends a picture to a folder, as one commit. The index is read from disk afresh and checked
// (readIndexForAppend): a damaged folder or a full one is refused before anything is written. Then,
// in this order: writePictures puts the two picture files in place (writing over files of that
// number a stopped save left; a caller that may meet a stopped move's file settles it first); both
// lists are rewritten from the index plus the new entry; the count file is rewritten last. Every
// file is replaced through an exclusive temporary file and flushed to disk before the rename that
// puts it in place, the directories after, so the count file's rename is the commit point: a stop
// at any moment leaves the folder as it was or with the new picture, never a mix. On success the
// result is the new picture's number and index holds the index as read from disk with the new
// entries (its pictureCount as read: the caller selects the folder again).
platform::Result<int> appendPicture(const QString &homeDir, int folder, FolderIndex &index,
                                    const PictureWriter &writePictures);

// Empties a folder: its four index files become 0 bytes (each flushed to disk), and every .jpg,
// .bmp and .pre file in it is deleted, leaving the three empty placeholders emty.pre, emty.bmp
// and emty.jpg. The program's own leftover temporary files of the folder and of its index files
// go too. Files of other extensions stay. A folder directory deleted from outside is created
// again. Every file is replaced by a new one renamed into place, so a hard link of an index file
// or a placeholder keeps its other file's bytes; a placeholder's name taken by a link, a FIFO or
// a directory refuses the reset before anything is written.
platform::Status resetFolder(const QString &homeDir, int folder);

} // namespace store
