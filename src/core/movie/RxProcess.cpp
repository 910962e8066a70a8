#include "core/movie/RxProcess.h"

#include "core/movie/FrameFiles.h"
#include "core/movie/Mosaic.h"
#include "core/movie/Playback.h"
#include "core/movie/UnreceivedRows.h"
#include "core/pictures/PictureFile.h"
#include "core/session/BusyPointer.h"
#include "core/session/Clipboard.h"
#include "core/session/Dialogs.h"
#include "core/session/Session.h"

#include <optional>
#include <set>

namespace movie {

bool processRx(Session &session)
{
    std::optional<platform::BusyPointer> busy(std::in_place);
    const platform::Result<QImage> offered = session.clipboard().readPicture();
    if (!offered) {
        // A picture is there but cannot be taken: say why ("too large"), not "no picture".
        busy.reset();
        session.showMessage(offered.error());
        return false;
    }
    session.setFullPicture(*offered);
    if (!session.hasFullPicture()) {
        busy.reset();
        session.showMessage(QStringLiteral("NO PICTURE ON CLIPBOARD"));
        return false;
    }
    selectSplitSpeed(session);
    QString failure;
    const SizeCheck check = rxSizeCheck();
    const platform::Result<QSize> size = probePictureSize(session.homeDir(), session.fullPicture());
    if (!size)
        failure = size.error();
    else if (*size != check.expected)
        failure = wrongSizeMessage(check, *size);
    else if (platform::Status split =
                 splitMosaic(session.homeDir(), session.state().workBox, 1, session.fullPicture());
             !split)
        failure = split.error();
    // After a refused picture the play box shows whatever frame the work box held before.
    session.showFrame(session.state().workBox.picture);
    busy.reset();
    if (!failure.isEmpty()) {
        session.showMessage(failure);
        return false;
    }
    // Kept for "Save received picture to folder": playback leaves its last frame on the
    // clipboard, so the clipboard no longer holds it.
    session.state().receivedPicture = session.fullPicture();
    return true;
}

void markRun(Session &session, const std::vector<int> &frames, const QString &text)
{
    session.setRunMarks(RunMarks{std::set<int>(frames.begin(), frames.end()), text});
    // The play box shows the last frame cut: marked too when it is one of them.
    if (session.state().runMarks.incompleteFrames.count(FramesPerMosaic) > 0)
        session.showFrame(markedIncomplete(session.state().workBox.picture));
}

namespace {

Arrival takePictureFile(Session &session, const QString &path, bool goneIsQuiet)
{
    const platform::Result<QImage> picture = platform::loadPicture(path);
    if (!picture) {
        if (goneIsQuiet && picture.kind() == platform::FailureKind::NotFound)
            return Arrival::Gone;
        session.showMessage(picture.error());
        return Arrival::Refused;
    }
    session.clipboard().clear();
    session.clipboard().setImage(*picture);
    if (!processRx(session))
        return Arrival::Refused;
    // A picture saved before it had all arrived is said to be so before it plays.
    if (const std::vector<int> frames = unreceivedFrames(*picture); !frames.empty())
        markRun(session, frames, unreceivedText(frames));
    return Arrival::Cut;
}

} // namespace

bool processPictureFile(Session &session, const QString &path)
{
    return takePictureFile(session, path, false) == Arrival::Cut;
}

Arrival processArrivedPicture(Session &session, const QString &path)
{
    return takePictureFile(session, path, true);
}

} // namespace movie
