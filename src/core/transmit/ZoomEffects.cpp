/*
 * Turns the effect table into frame files. effectRectangles expands each phase into its
 * rectangles, and writeEffectFrames copies each rectangle out of the still and saves it as the
 * next frame number. runZoomEffect first refuses a null still, a failed probe or a wrong size, so
 * no frame is written in those cases.
 */
#include "core/transmit/ZoomEffects.h"

#include "core/movie/FrameFiles.h"
#include "core/pictures/PictureFile.h"

namespace txcompose {

const ZoomEffect *zoomEffectNamed(const QString &shortName)
{
    for (const ZoomEffect &effect : zoomEffects) {
        // Compared with exact letter case; the first match is returned, and the static_assert in
        // the header keeps short names distinct.
        if (shortName == QLatin1String(effect.shortName))
            return &effect;
    }
    return nullptr;
}

std::vector<QRect> effectRectangles(const ZoomEffect &effect)
{
    std::vector<QRect> rectangles;
    for (const ZoomPhase &phase : effect.phases) {
        for (int i = 0; i < phase.count; ++i)
            rectangles.emplace_back(phase.x + i * phase.dx, phase.y + i * phase.dy,
                                    phase.w + i * phase.dw, phase.h + i * phase.dh);
    }
    return rectangles;
}

platform::Status checkStillSize(QSize size)
{
    if (size == QSize(StillWidth, StillHeight))
        return {};
    return platform::fail(platform::FailureKind::WrongSize,
                          QStringLiteral("WRONG SIZE PICTURE %1 X %2 SHOULD BE %3 X %4")
                              .arg(size.width())
                              .arg(size.height())
                              .arg(StillWidth)
                              .arg(StillHeight));
}

platform::Status writeEffectFrames(const QString &dir, const QImage &still,
                                   const ZoomEffect &effect, const FramePreview &preview)
{
    if (platform::Status fits = checkStillSize(still.size()); !fits)
        return fits;
    // Converted once, so every copy has the same format.
    const QImage source = still.convertToFormat(QImage::Format_RGB32);
    int k = 1;
    for (const QRect &rectangle : effectRectangles(effect)) {
        // Frames are cut 1:1, so each is an exact copy of its rectangle.
        const QImage frame = source.copy(rectangle);
        if (preview)
            preview(frame);
        if (platform::Status saved = platform::savePicture(frame, movie::frameFilePath(dir, k),
                                                           platform::Replace::ScratchFile);
            !saved)
            return saved;
        // k numbers the frames from 1 straight across both phases.
        ++k;
    }
    // Written after the rectangle frames: with 16 rectangles frame 16 is overwritten, and with 15
    // it is added.
    if (effect.last == LastFrame::WholePicture)
        return platform::savePicture(source, movie::frameFilePath(dir, MovieFrames),
                                     platform::Replace::ScratchFile);
    return {};
}

platform::Status runZoomEffect(const QString &homeDir, const QImage &still,
                               const ZoomEffect &effect, const FramePreview &preview)
{
    if (still.isNull())
        return platform::fail(QStringLiteral("no picture on clipboard"));
    const platform::Result<QSize> size = movie::probePictureSize(homeDir, still);
    if (!size)
        return platform::fail(size.error());
    // The probed size is checked here, and writeEffectFrames checks the still's own size again.
    if (platform::Status fits = checkStillSize(*size); !fits)
        return fits;
    return writeEffectFrames(homeDir, still, effect, preview);
}

} // namespace txcompose
