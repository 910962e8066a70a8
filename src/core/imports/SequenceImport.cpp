#include "core/imports/SequenceImport.h"

#include "core/movie/FrameFiles.h"
#include "core/session/BusyPointer.h"
#include "core/session/Clipboard.h"
#include "core/session/Session.h"
#include "core/io/DirListing.h"
#include "core/pictures/PictureFile.h"

#include <QFileInfo>

#include <deque>
#include <future>
#include <optional>

namespace housekeeping {

namespace {
// Files decoded ahead of the one being saved: two keep both cores of a small machine busy.
constexpr int ReadAhead = 2;
} // namespace

QString numberingRefusal()
{
    return QStringLiteral("can not handle this file numbering system");
}

QString finishedMessage(int width)
{
    return QStringLiteral("finished ") + QString::number(width - 1);
}

platform::Result<int> importSequence(const QString &homeDir, const SequenceRun &run,
                                     platform::Clipboard &clipboard, const ShowPicture &show)
{
    using platform::fail;
    const SequenceName name = SequenceName::cut(run.first);
    if (!name.numbered())
        return fail(numberingRefusal());
    const int width = int(name.digits.size());
    const int count = qBound(0, run.count, movie::MaxFrames);
    // The source of the current name, or the empty text when there is no such file. On Linux a
    // name is found only with its exact letter case, as the run demands.
    auto sourceOf = [&](const SequenceName &n) {
        const QString path = platform::joinPath(run.sourceDir, n.fileName());
        return !run.sourceDir.isEmpty() && QFileInfo(path).isFile() ? path : QString();
    };
    // Decoding a capture file takes longer than all the rest done with it, so the next files
    // are read and decoded on helper threads while the current one is shown and saved. They are
    // still taken strictly in order, and a missing or unreadable file ends the import only after
    // every frame before it is written, as it would without the read-ahead.
    struct Pending
    {
        QString digits;
        std::future<platform::Result<QImage>> picture; // not valid when the file is missing
    };
    std::deque<Pending> pending;
    SequenceName scheduled = name;
    int scheduledCount = 0;
    bool missingFound = false;
    auto readAhead = [&] {
        while (!missingFound && scheduledCount < count && int(pending.size()) < ReadAhead) {
            Pending next{scheduled.digits, {}};
            const QString path = sourceOf(scheduled);
            if (path.isEmpty())
                missingFound = true;
            else
                next.picture =
                    std::async(std::launch::async, [path] { return platform::loadPicture(path); });
            pending.push_back(std::move(next));
            ++scheduledCount;
            scheduled.digits = nextDigits(scheduled.digits, width);
        }
    };
    for (int i = 1; i <= count; ++i) {
        readAhead();
        Pending current = std::move(pending.front());
        pending.pop_front();
        if (!current.picture.valid())
            return fail(QStringLiteral("there is no ") + current.digits +
                        QStringLiteral(" picture"));
        platform::Result<QImage> picture = current.picture.get();
        if (!picture)
            return fail(picture.error());
        readAhead();

        clipboard.clear();
        clipboard.setImage(*picture);
        // The picture read back from the clipboard is the one shown and saved; should the
        // clipboard have lost it already, the loaded picture stands in.
        const QImage fromClipboard = clipboard.image();
        const QImage &shown = fromClipboard.isNull() ? *picture : fromClipboard;
        if (show)
            show(i, shown);
        if (platform::Status saved = platform::savePicture(shown, movie::frameFilePath(homeDir, i),
                                                           platform::Replace::ScratchFile);
            !saved)
            return fail(saved.error());
    }
    return width;
}

void startSequenceImport(Session &session, const SequenceRun &run, const ShowPicture &show)
{
    session.showMessage(SequenceName::cut(run.first).partsText());
    session.clearRunMarks(); // a new run: no received picture's marks on it
    std::optional<platform::BusyPointer> busy(std::in_place);
    const platform::Result<int> width =
        importSequence(session.homeDir(), run, session.clipboard(), show);
    busy.reset();
    session.showMessage(width ? finishedMessage(*width) : width.error());
}

} // namespace housekeeping
