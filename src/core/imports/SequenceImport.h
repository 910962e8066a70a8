#pragma once

#include "core/imports/SequenceName.h"
#include "core/io/Result.h"

#include <QImage>
#include <QString>

#include <array>
#include <functional>

class Session;

namespace platform {
class Clipboard;
}

namespace housekeeping {

// The count list of the sequence window: its entries in order and how many pictures each
// copies. The entries' own wording stays ("24 picture").
struct ImportCountEntry
{
    const char *text;
    int count;
};
constexpr std::array<ImportCountEntry, 9> importCountEntries = {{
    {"1 picture", 1},
    {"16 pictures", 16},
    {"24 picture", 24},
    {"32 pictures", 32},
    {"40 picture", 40},
    {"48 pictures", 48},
    {"56 picture", 56},
    {"64 picture", 64},
    {"128 pictures", 128},
}};

// The refusal of a beginning file whose name gives no run to count.
QString numberingRefusal();
// The message after a complete import of a run of the given digit width: "finished " and the
// width less one ("finished 3" after cap0007.bmp).
QString finishedMessage(int width);

// What an import copies: count pictures from sourceDir, beginning with the file named first.
struct SequenceRun
{
    QString sourceDir;
    QString first; // the beginning file's name, without its directory; empty when none is chosen
    int count = 0;
};

// Called with each picture just after it was put on the clipboard and before it is saved as
// frame `frame`, so the window can show it.
using ShowPicture = std::function<void(int frame, const QImage &picture)>;

// The sequence import. The beginning file's name is cut (SequenceName); a name without one to
// four digits is refused before any frame is touched. Then for i = 1 to count: the file the
// digits name is looked up in sourceDir (an ordinary file of exactly that name, letter case
// included), loaded, put on the clipboard, read back, shown and saved as frame i (001.bmp ...)
// at its own size; the digits count up. A file that is not there ends the import with
// "there is no " + digits + " picture"; a file that is there but is no readable picture ends it
// with a message naming it. Either way the frames copied before stay, and no frame is ever left
// half-written. On success the value is the digit width.
platform::Result<int> importSequence(const QString &homeDir, const SequenceRun &run,
                                     platform::Clipboard &clipboard, const ShowPicture &show);

// "start" of the sequence window: the parts of the beginning file's name are shown first, on
// every start and before anything is copied; then the import runs under the busy pointer, and
// its end is shown: "finished 3" after a whole run, else what ended it.
void startSequenceImport(Session &session, const SequenceRun &run, const ShowPicture &show);

} // namespace housekeeping
