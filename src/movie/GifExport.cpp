#include "movie/GifExport.h"

#include "movie/FrameFiles.h"
#include "platform/PictureFile.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QList>
#include <QSaveFile>

#include <cgif.h>
#include <libimagequant.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace movie {

namespace {

// Owners of the quantizer's handles, so every early return frees them.
struct LiqDeleter
{
    void operator()(liq_attr *p) const { liq_attr_destroy(p); }
    void operator()(liq_histogram *p) const { liq_histogram_destroy(p); }
    void operator()(liq_image *p) const { liq_image_destroy(p); }
    void operator()(liq_result *p) const { liq_result_destroy(p); }
};
template <class T> using LiqPtr = std::unique_ptr<T, LiqDeleter>;

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The one place frames are read: frame n of the run, or the reader's message naming its file.
platform::Result<QImage> readFrame(const QString &homeDir, int n)
{
    QString error;
    QImage frame = platform::loadPicture(frameFilePath(homeDir, n), &error);
    if (frame.isNull())
        return platform::fail(
            QStringLiteral("cannot export frame %1 of the movie: %2").arg(n).arg(error));
    return frame;
}

// The frame in the quantizer's pixel layout (bytes R, G, B, A; rows without padding), scaled
// smoothly to size unless it has it already.
QImage quantizerPixels(const QImage &frame, QSize size)
{
    QImage pixels = frame.size() == size
                        ? frame
                        : frame.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return pixels.convertToFormat(QImage::Format_RGBA8888);
}

// A quantizer image over pixels; pixels must outlive it. The row list is kept beside it.
struct QuantImage
{
    std::vector<void *> rows;
    LiqPtr<liq_image> image;
};

QuantImage quantImage(liq_attr *attr, QImage &pixels)
{
    QuantImage q;
    q.rows.resize(size_t(pixels.height()));
    for (int y = 0; y < pixels.height(); ++y)
        q.rows[size_t(y)] = pixels.scanLine(y);
    q.image.reset(
        liq_image_create_rgba_rows(attr, q.rows.data(), pixels.width(), pixels.height(), 0.0));
    return q;
}

// cgif hands the encoded stream over in pieces; they go straight into the temporary file.
int writeToFile(void *context, const uint8_t *data, const size_t size)
{
    auto *file = static_cast<QSaveFile *>(context);
    return file->write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size) ? 0 : -1;
}

} // namespace

int gifDelayCentiseconds(qint64 pauseSteps)
{
    constexpr qint64 stepsPerCentisecond = 100'000; // 100 ns steps in 1/100 s
    const qint64 rounded =
        (qMax<qint64>(pauseSteps, 0) + stepsPerCentisecond / 2) / stepsPerCentisecond;
    return int(std::clamp<qint64>(rounded, GifMinDelay, GifMaxDelay));
}

QSize gifFrameSize(const QList<QSize> &frameSizes)
{
    QSize largest;
    for (const QSize &size : frameSizes) {
        if (qint64(size.width()) * size.height() > qint64(largest.width()) * largest.height())
            largest = size;
    }
    if (largest.width() > GifMaxFrameSize.width() || largest.height() > GifMaxFrameSize.height())
        largest = largest.scaled(GifMaxFrameSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return largest;
}

platform::Status exportGif(const QString &homeDir, int frameCount, int delayCentiseconds,
                           const QString &target)
{
    if (frameCount < 1 || frameCount > MaxFrames)
        return platform::fail(QStringLiteral("cannot export a movie of %1 frames as GIF: a movie "
                                             "has 1 to %2 frames")
                                  .arg(frameCount)
                                  .arg(MaxFrames));
    const QString targetDir = QFileInfo(target).absolutePath();
    if (!QFileInfo(targetDir).isDir())
        return platform::fail(QStringLiteral("cannot write %1: the folder %2 does not exist")
                                  .arg(shown(target), shown(targetDir)));

    LiqPtr<liq_attr> attr(liq_attr_create());
    LiqPtr<liq_histogram> histogram(attr ? liq_histogram_create(attr.get()) : nullptr);
    if (!attr || !histogram || liq_set_max_colors(attr.get(), 256) != LIQ_OK)
        return platform::fail(QStringLiteral("cannot export the movie: the colour quantizer "
                                             "could not be set up"));

    // First pass: every frame is read (a missing or unreadable one ends the export before the
    // target is touched) and its colours go into the movie's histogram as they are. Scaling
    // only blends colours the frames already have, so the palette need not wait for the size.
    QList<QSize> sizes;
    sizes.reserve(frameCount);
    for (int n = 1; n <= frameCount; ++n) {
        platform::Result<QImage> frame = readFrame(homeDir, n);
        if (!frame)
            return platform::fail(frame.error());
        sizes << frame->size();
        QImage pixels = quantizerPixels(*frame, frame->size());
        QuantImage q = quantImage(attr.get(), pixels);
        if (!q.image ||
            liq_histogram_add_image(histogram.get(), attr.get(), q.image.get()) != LIQ_OK)
            return platform::fail(
                QStringLiteral("cannot export the movie: the colours of frame %1 could not be "
                               "counted")
                    .arg(n));
    }
    liq_result *rawResult = nullptr;
    if (liq_histogram_quantize(histogram.get(), attr.get(), &rawResult) != LIQ_OK)
        return platform::fail(
            QStringLiteral("cannot export the movie: no palette could be made for it"));
    LiqPtr<liq_result> result(rawResult);
    if (liq_set_dithering_level(result.get(), 1.0f) != LIQ_OK)
        return platform::fail(
            QStringLiteral("cannot export the movie: no palette could be made for it"));

    // A palette built from several pictures stays fixed while each frame is remapped to it,
    // so taking it once here is right for every frame.
    const liq_palette *palette = liq_get_palette(result.get());
    std::array<uint8_t, 256 * 3> paletteRgb{};
    const int paletteSize = int(qBound(1u, palette->count, 256u));
    for (int i = 0; i < paletteSize; ++i) {
        paletteRgb[size_t(3 * i)] = palette->entries[i].r;
        paletteRgb[size_t(3 * i + 1)] = palette->entries[i].g;
        paletteRgb[size_t(3 * i + 2)] = palette->entries[i].b;
    }

    const QSize size = gifFrameSize(sizes);
    const int delay = qBound(GifMinDelay, delayCentiseconds, GifMaxDelay);

    // The GIF goes to a new temporary file beside the target (created exclusively under an
    // unpredictable name) and replaces the target only when complete.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return platform::fail(
            QStringLiteral("cannot write %1: %2").arg(shown(target), file.errorString()));

    CGIF_Config config{};
    config.pGlobalPalette = paletteRgb.data();
    config.attrFlags = CGIF_ATTR_IS_ANIMATED;
    config.width = uint16_t(size.width());
    config.height = uint16_t(size.height());
    config.numGlobalPaletteEntries = uint16_t(paletteSize);
    config.numLoops = CGIF_INFINITE_LOOP;
    config.pWriteFn = writeToFile;
    config.pContext = &file;
    CGIF *gif = cgif_newgif(&config);
    if (!gif)
        return platform::fail(
            QStringLiteral("cannot write %1: the GIF writer could not start").arg(shown(target)));

    // Second pass: each frame read again, scaled, dithered onto the palette and encoded.
    // Only the part that differs from the frame before is stored.
    std::vector<uint8_t> indices(size_t(size.width()) * size_t(size.height()));
    QString failure;
    for (int n = 1; n <= frameCount && failure.isEmpty(); ++n) {
        platform::Result<QImage> frame = readFrame(homeDir, n);
        if (!frame) {
            failure = frame.error();
            break;
        }
        QImage pixels = quantizerPixels(*frame, size);
        QuantImage q = quantImage(attr.get(), pixels);
        if (!q.image || liq_write_remapped_image(result.get(), q.image.get(), indices.data(),
                                                 indices.size()) != LIQ_OK) {
            failure = QStringLiteral("cannot export the movie: frame %1 could not be put on "
                                     "the palette")
                          .arg(n);
            break;
        }
        CGIF_FrameConfig frameConfig{};
        frameConfig.pImageData = indices.data();
        frameConfig.genFlags = CGIF_FRAME_GEN_USE_DIFF_WINDOW;
        frameConfig.delay = uint16_t(delay);
        if (cgif_addframe(gif, &frameConfig) != CGIF_OK)
            failure = QStringLiteral("cannot write %1: %2")
                          .arg(shown(target), file.errorString().isEmpty()
                                                  ? QStringLiteral("the GIF writer failed")
                                                  : file.errorString());
    }
    // Closing writes the last frames and the trailer; it also frees the writer on failure.
    if (cgif_close(gif) != CGIF_OK && failure.isEmpty())
        failure = QStringLiteral("cannot write %1: %2")
                      .arg(shown(target), file.errorString().isEmpty()
                                              ? QStringLiteral("the GIF writer failed")
                                              : file.errorString());
    if (!failure.isEmpty()) {
        file.cancelWriting();
        return platform::fail(failure);
    }
    if (!file.commit())
        return platform::fail(
            QStringLiteral("cannot write %1: %2").arg(shown(target), file.errorString()));
    return {};
}

} // namespace movie
