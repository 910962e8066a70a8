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

#include <QDateTime>
#include <QDir>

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
    session.state().receivedRun = stampRun(session.homeDir());
    return true;
}

bool keepOperatorFrames(Session &session)
{
    const QString &home = session.homeDir();
    if (frameRunLength(home) == 0)
        return true;
    const MainState &state = session.state();
    if (state.receivedRun && *state.receivedRun == stampRun(home))
        return true; // the receive road's own frames: the next picture takes their place
    const platform::Result<QString> kept = keepFrameRun(home, QDateTime::currentDateTime());
    if (!kept) {
        session.showMessage(
            QStringLiteral("a received picture was not cut into frames, so that your frames stay "
                           "as they are: %1")
                .arg(kept.error()));
        return false;
    }
    session.showMessage(QStringLiteral("your frames were kept in %1 before a received picture "
                                       "took their place")
                            .arg(QDir::toNativeSeparators(*kept)));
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

bool takePicture(Session &session, const QImage &picture)
{
    session.clipboard().clear();
    session.clipboard().setImage(picture);
    if (!processRx(session))
        return false;
    // A picture saved before it had all arrived is said to be so before it plays.
    if (const std::vector<int> frames = unreceivedFrames(picture); !frames.empty())
        markRun(session, frames, unreceivedText(frames));
    return true;
}

// arrived: the picture came by itself (a followed folder): a file gone before it is read is no
// message, and the operator's frames are kept before it replaces them.
Arrival takePictureFile(Session &session, const QString &path, bool arrived)
{
    const platform::Result<QImage> picture = platform::loadPicture(path);
    if (!picture) {
        if (arrived && picture.kind() == platform::FailureKind::NotFound)
            return Arrival::Gone;
        session.showMessage(picture.error());
        return Arrival::Refused;
    }
    if (arrived && picture->size() == QSize(MosaicWidth, MosaicHeight) &&
        !keepOperatorFrames(session))
        return Arrival::Refused;
    return takePicture(session, *picture) ? Arrival::Cut : Arrival::Refused;
}

} // namespace

bool processPicture(Session &session, const QImage &picture)
{
    return takePicture(session, picture);
}

bool processPictureFile(Session &session, const QString &path)
{
    return takePictureFile(session, path, false) == Arrival::Cut;
}

Arrival processArrivedPicture(Session &session, const QString &path)
{
    return takePictureFile(session, path, true);
}

} // namespace movie
