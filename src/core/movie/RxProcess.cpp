#include "core/movie/RxProcess.h"

#include "core/movie/FrameFiles.h"
#include "core/movie/Mosaic.h"
#include "core/pictures/PictureFile.h"
#include "core/session/BusyPointer.h"
#include "core/session/Clipboard.h"
#include "core/session/Dialogs.h"
#include "core/session/Session.h"

#include <optional>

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
    if (!failure.isEmpty())
        session.showMessage(failure);
    return failure.isEmpty();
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
    return processRx(session) ? Arrival::Cut : Arrival::Refused;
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
