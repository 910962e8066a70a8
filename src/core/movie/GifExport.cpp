#include "core/movie/GifExport.h"

#include "core/io/FileIo.h"
#include "core/movie/FrameFiles.h"
#include "core/movie/Playback.h"
#include "core/pictures/PictureFile.h"
#include "core/session/Session.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QList>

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
    platform::Result<QImage> frame = platform::loadPicture(frameFilePath(homeDir, n));
    if (!frame)
        return platform::fail(
            frame.kind(),
            QStringLiteral("cannot export frame %1 of the movie: %2").arg(n).arg(frame.error()));
    return frame;
}

// The frame scaled smoothly to size unless it has it already, in the quantizer's pixel layout
// (bytes R, G, B, A; rows without padding).
QImage scaledPixels(const QImage &frame, QSize size)
{
    if (frame.size() == size)
        return frame;
    return frame.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGBA8888);
}

// A quantizer image over pixels; pixels must outlive it. The row list is kept beside it.
struct QuantImage
{
    std::vector<void *> rows;
    LiqPtr<liq_image> image;
};

QuantImage quantImage(liq_attr *attr, const QImage &pixels)
{
    QuantImage q;
    q.rows.resize(size_t(pixels.height()));
    // The quantizer only reads the rows; const access keeps a shared picture from being copied.
    for (int y = 0; y < pixels.height(); ++y)
        q.rows[size_t(y)] = const_cast<uchar *>(pixels.constScanLine(y));
    q.image.reset(
        liq_image_create_rgba_rows(attr, q.rows.data(), pixels.width(), pixels.height(), 0.0));
    return q;
}

// The colours of a movie, counted exactly while there are no more than a GIF palette holds.
// A movie that fits is given exactly its own colours; one that does not is quantized.
class ColourCount
{
public:
    void add(const QImage &pixels) // Format_RGBA8888
    {
        for (int y = 0; y < pixels.height() && !m_over; ++y) {
            const auto *line = reinterpret_cast<const quint32 *>(pixels.constScanLine(y));
            int x = 0;
            while (x < pixels.width() && !m_over) {
                int run = 1;
                while (x + run < pixels.width() && line[x + run] == line[x])
                    ++run;
                insert(line[x], run);
                x += run;
            }
        }
    }
    bool over() const { return m_over; }

    // The colours and how often each occurs, for the quantizer's histogram.
    std::vector<liq_histogram_entry> entries() const
    {
        std::vector<liq_histogram_entry> list;
        for (size_t slot = 0; slot < m_colours.size(); ++slot) {
            if (m_counts[slot] == 0)
                continue;
            const auto *rgba = reinterpret_cast<const uchar *>(&m_colours[slot]);
            list.push_back({{rgba[0], rgba[1], rgba[2], rgba[3]}, m_counts[slot]});
        }
        return list;
    }

private:
    // Open addressing over 1024 slots, at most 257 of them filled.
    void insert(quint32 colour, int times)
    {
        quint32 slot = (colour * 2654435761u) >> 22;
        while (m_counts[slot] != 0 && m_colours[slot] != colour)
            slot = (slot + 1) & 1023;
        if (m_counts[slot] == 0)
            m_over = ++m_distinct > 256;
        m_colours[slot] = colour;
        m_counts[slot] += unsigned(times);
    }

    std::array<quint32, 1024> m_colours{};
    std::array<unsigned, 1024> m_counts{};
    int m_distinct = 0;
    bool m_over = false;
};

// The frames as read in the first pass, kept in the quantizer's layout up to a memory budget
// so the later passes need not read them again; frames beyond it are read again.
class FrameStore
{
public:
    FrameStore(QString homeDir, int count) : m_homeDir(std::move(homeDir)), m_kept(size_t(count)) {}
    // Frame n (1-based) in the quantizer's layout, at its own size.
    platform::Result<QImage> frame(int n)
    {
        QImage &kept = m_kept[size_t(n - 1)];
        if (!kept.isNull())
            return kept;
        platform::Result<QImage> read = readFrame(m_homeDir, n);
        if (!read)
            return read;
        QImage pixels = read->convertToFormat(QImage::Format_RGBA8888);
        if (m_keptBytes + pixels.sizeInBytes() <= MaxKeptBytes) {
            m_keptBytes += pixels.sizeInBytes();
            kept = pixels;
        }
        return pixels;
    }

private:
    static constexpr qint64 MaxKeptBytes = 128 * 1024 * 1024;
    QString m_homeDir;
    std::vector<QImage> m_kept;
    qint64 m_keptBytes = 0;
};

// The temporary file the GIF is written to, and the first failure of a write to it.
struct GifOutput
{
    platform::TempFile &file;
    platform::Status written;
};

// cgif hands the encoded stream over in pieces; they go straight into the temporary file.
int writeToFile(void *context, const uint8_t *data, const size_t size)
{
    auto *out = static_cast<GifOutput *>(context);
    if (!out->written)
        return -1;
    out->written = out->file.write(
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    return out->written ? 0 : -1;
}

// The file a target names: a link is followed to the file it leads to, which the export
// replaces, as an editor saving a linked file does.
QString linkedFile(const QString &target)
{
    QFileInfo file(target);
    for (int depth = 0; depth < 128 && file.isSymLink(); ++depth)
        file.setFile(file.symLinkTarget());
    return file.isSymLink() ? target : file.filePath();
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

    // First pass: every frame is read (a missing or unreadable one ends the export before the
    // target is touched), its size noted and its colours counted.
    FrameStore frames(homeDir, frameCount);
    QList<QSize> sizes;
    sizes.reserve(frameCount);
    ColourCount colours;
    for (int n = 1; n <= frameCount; ++n) {
        platform::Result<QImage> frame = frames.frame(n);
        if (!frame)
            return frame.failure();
        sizes << frame->size();
        colours.add(*frame);
    }

    // Second pass, for a movie of more than 256 colours: the movie's histogram, from the frames
    // as they are (scaling only blends colours the frames already have, so the palette need not
    // wait for the size). The quantizer runs at its fastest setting: a palette for the moving
    // pictures an SSTV movie holds, without the careful passes meant for a still picture. A
    // movie of at most 256 colours is given exactly those.
    LiqPtr<liq_attr> attr(liq_attr_create());
    if (!attr || liq_set_max_colors(attr.get(), 256) != LIQ_OK ||
        liq_set_speed(attr.get(), 10) != LIQ_OK)
        return platform::fail(QStringLiteral("cannot export the movie: the colour quantizer "
                                             "could not be set up"));
    LiqPtr<liq_histogram> histogram(liq_histogram_create(attr.get())); // after the speed is set
    if (!histogram)
        return platform::fail(QStringLiteral("cannot export the movie: the colour quantizer "
                                             "could not be set up"));
    if (!colours.over()) {
        const std::vector<liq_histogram_entry> entries = colours.entries();
        if (liq_histogram_add_colors(histogram.get(), attr.get(), entries.data(),
                                     int(entries.size()), 0.0) != LIQ_OK)
            return platform::fail(QStringLiteral("cannot export the movie: its colours could "
                                                 "not be counted"));
    }
    for (int n = 1; n <= frameCount && colours.over(); ++n) {
        platform::Result<QImage> frame = frames.frame(n);
        if (!frame)
            return frame.failure();
        QuantImage q = quantImage(attr.get(), *frame);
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
    // unpredictable name) and replaces the target only when complete. A file written over
    // keeps its permissions; one the operator may not write is left alone.
    const QString destination = linkedFile(target);
    const QFileInfo existing(destination);
    if (existing.exists() && !existing.isWritable())
        return platform::fail(platform::FailureKind::Refused,
                              QStringLiteral("cannot write %1: Existing file %2 is not writable")
                                  .arg(shown(target), destination));
    if (existing.isDir())
        return platform::fail(
            platform::FailureKind::Refused,
            QStringLiteral("cannot write %1: Filename refers to a directory").arg(shown(target)));
    platform::Result<platform::TempFile> file = platform::TempFile::create(destination);
    if (!file)
        return file.failure();
    file->keepPermissionsOf(destination);
    GifOutput out{*file, {}};

    CGIF_Config config{};
    config.pGlobalPalette = paletteRgb.data();
    config.attrFlags = CGIF_ATTR_IS_ANIMATED;
    config.width = uint16_t(size.width());
    config.height = uint16_t(size.height());
    config.numGlobalPaletteEntries = uint16_t(paletteSize);
    config.numLoops = CGIF_INFINITE_LOOP;
    config.pWriteFn = writeToFile;
    config.pContext = &out;
    CGIF *gif = cgif_newgif(&config);
    if (!gif)
        return platform::fail(
            QStringLiteral("cannot write %1: the GIF writer could not start").arg(shown(target)));

    // Third pass: each frame scaled, dithered onto the palette and encoded. Only the part that
    // differs from the frame before is stored.
    std::vector<uint8_t> indices(size_t(size.width()) * size_t(size.height()));
    auto writerFailed = [&]() {
        return out.written
                   ? QStringLiteral("cannot write %1: the GIF writer failed").arg(shown(target))
                   : out.written.error();
    };
    QString failure;
    for (int n = 1; n <= frameCount && failure.isEmpty(); ++n) {
        platform::Result<QImage> frame = frames.frame(n);
        if (!frame) {
            failure = frame.error();
            break;
        }
        QImage pixels = scaledPixels(*frame, size);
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
            failure = writerFailed();
    }
    // Closing writes the last frames and the trailer; it also frees the writer on failure.
    if (cgif_close(gif) != CGIF_OK && failure.isEmpty())
        failure = writerFailed();
    if (!failure.isEmpty()) // the temporary file goes with `file`
        return platform::fail(out.written ? platform::FailureKind::Failed : out.written.kind(),
                              failure);
    return file->commitDurably();
}

platform::Status exportMovie(const Session &session, const QString &target)
{
    const int delay = gifDelayCentiseconds(pauseCount(session.speed() - 1));
    return exportGif(session.homeDir(), runLength(session.state()), delay, target);
}

} // namespace movie
