/*
 * Shrinks the sixteen movie frames in place through the work box. Every frame is loaded before the
 * box is resized or anything is saved, so one failed load leaves every file as it was. Each frame
 * is then drawn into the box's surface, and the box's picture is saved back over its file.
 */
#include "core/transmit/FrameResize.h"

#include "core/movie/FrameFiles.h"
#include "core/pictures/PictureClip.h"
#include "core/pictures/PictureFile.h"
#include "core/session/MainState.h"

#include <array>

namespace txcompose {

namespace {
constexpr int FrameCount = movie::FramesPerMosaic;
constexpr QSize resizeBoxSize(164, 128);
} // namespace

platform::Status resizeFrames(const QString &homeDir, WorkBox &workBox)
{
    std::array<QImage, FrameCount> frames;
    for (int n = 1; n <= FrameCount; ++n) {
        platform::Result<QImage> frame = platform::loadPicture(movie::frameFilePath(homeDir, n));
        if (!frame)
            return platform::fail(frame.error());
        frames[size_t(n - 1)] = std::move(frame).value();
    }
    // Set once before the loop, so every frame is drawn into the same surface size.
    workBox.outer = resizeBoxSize;
    for (int n = 1; n <= FrameCount; ++n) {
        workBox.picture = platform::drawScaled(QImage(), workBox.surface(), frames[size_t(n - 1)],
                                               QRect(QPoint(0, 0), resizeBoxSize));
        if (platform::Status saved = platform::savePicture(
                workBox.picture, movie::frameFilePath(homeDir, n), platform::Replace::ScratchFile);
            !saved)
            return saved;
    }
    return {};
}

} // namespace txcompose
