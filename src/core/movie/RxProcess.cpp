#include "core/movie/RxProcess.h"

#include "core/movie/FrameFiles.h"
#include "core/movie/Mosaic.h"
#include "core/session/BusyPointer.h"
#include "core/session/Clipboard.h"
#include "core/session/Dialogs.h"
#include "ui/widgets/PictureBox.h"
#include "core/pictures/PictureFile.h"
#include "ui/widgets/StretchImageView.h"
#include "core/session/Desk.h"

#include <optional>

namespace movie {

bool processRx(Desk &desk)
{
    std::optional<platform::BusyPointer> busy(std::in_place);
    const platform::Result<QImage> offered = desk.clipboard.readPicture();
    if (!offered) {
        // A picture is there but cannot be taken: say why ("too large"), not "no picture".
        busy.reset();
        desk.dialogs.message(offered.error());
        return false;
    }
    desk.fullBox.setPicture(*offered);
    if (!desk.fullBox.hasPicture()) {
        busy.reset();
        desk.dialogs.message(QStringLiteral("NO PICTURE ON CLIPBOARD"));
        return false;
    }
    selectSplitSpeed(desk);
    QString failure;
    const SizeCheck check = rxSizeCheck();
    const platform::Result<QSize> size = probePictureSize(desk.homeDir, desk.fullBox.picture());
    if (!size)
        failure = size.error();
    else if (*size != check.expected)
        failure = wrongSizeMessage(check, *size);
    else if (platform::Status split = splitMosaic(desk, 1, desk.fullBox.picture()); !split)
        failure = split.error();
    // After a refused picture the play box shows whatever frame the work box held before.
    desk.playBox.setPicture(desk.state.workBox.picture);
    busy.reset();
    if (!failure.isEmpty())
        desk.dialogs.message(failure);
    return failure.isEmpty();
}

bool processPictureFile(Desk &desk, const QString &path)
{
    const platform::Result<QImage> picture = platform::loadPicture(path);
    if (!picture) {
        desk.dialogs.message(picture.error());
        return false;
    }
    desk.clipboard.clear();
    desk.clipboard.setImage(*picture);
    return processRx(desk);
}

} // namespace movie
