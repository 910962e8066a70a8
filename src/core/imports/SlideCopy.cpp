/*
 * Keeps the slide-copy counter in the program folder and saves slides as movie frames.
 * nextSlideNumber reads the counter and adds one, and copySlide writes the frame and only then the
 * counter, so a refused or failed save leaves the counter where it was.
 */
#include "core/imports/SlideCopy.h"

#include "core/movie/FrameFiles.h"
#include "core/pictures/PictureFile.h"
#include "core/io/TextFile.h"
#include "core/library/FolderIndex.h"
#include "core/library/HomeDir.h"

namespace housekeeping {

QString slideCounterPath(const QString &homeDir)
{
    return store::homePath(homeDir, QStringLiteral("file5"));
}

platform::Status startSlideCounter(const QString &homeDir)
{
    return platform::writeLinesAtomic(slideCounterPath(homeDir),
                                      {store::numberToText(SlideCounterStart)});
}

int nextSlideNumber(const QString &homeDir)
{
    const QStringList items = platform::readItems(slideCounterPath(homeDir));
    return (items.isEmpty() ? 0 : store::countValue(items.first())) + 1;
}

platform::Status copySlide(const QString &homeDir, int n, const QImage &picture)
{
    using platform::fail;
    if (picture.isNull())
        return fail(QStringLiteral("NO PICTURE ON CLIPBOARD"));
    if (n < 1 || n > movie::MaxFrames)
        return fail(QStringLiteral("a movie holds at most %1 frames").arg(movie::MaxFrames));
    if (platform::Status saved = platform::savePicture(picture, movie::frameFilePath(homeDir, n),
                                                       platform::Replace::ScratchFile);
        !saved)
        return saved;
    // This write comes after the frame is saved. Should it fail, the frame already stays on disk
    // and the status reports the failure, so the next copy tries the same number again.
    return platform::writeLinesAtomic(slideCounterPath(homeDir), {store::numberToText(n)});
}

} // namespace housekeeping
