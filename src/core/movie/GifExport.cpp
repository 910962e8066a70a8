#include "core/movie/GifExport.h"

#include "core/io/FileIo.h"
#include "core/movie/FrameFiles.h"
#include "core/movie/PaletteRemap.h"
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
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace movie {

namespace {

// Owners of the quantizer's handles, so every early return frees them.
struct LiqDeleter
{
    void operator()(liq_attr *p) const { liq_attr_destroy(p); }
    void operator()(liq_histogram *p) const { liq_histogram_destroy(p); }
    void operator()(liq_result *p) const { liq_result_destroy(p); }
};
template <class T> using LiqPtr = std::unique_ptr<T, LiqDeleter>;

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

// The colours of a movie of photographs for the quantizer: pixels counted in bins of 8 x 8 x 8
// levels (5 bits a channel), each bin given as the mean colour of its pixels. Counted on every
// core, one histogram a thread, then added together; the sum does not depend on the order.
class MovieHistogram
{
public:
    void add(const QImage &pixels) // Format_RGBA8888
    {
        if (m_bins.empty())
            m_bins.resize(size_t(1) << (3 * Bits));
        const int width = pixels.width();
        for (int y = 0; y < pixels.height(); ++y) {
            const uchar *p = pixels.constScanLine(y);
            for (int x = 0; x < width; ++x, p += 4) {
                Bin &bin = m_bins[size_t(p[0] >> Shift) << (2 * Bits) |
                                  size_t(p[1] >> Shift) << Bits | size_t(p[2] >> Shift)];
                ++bin.count;
                bin.r += p[0];
                bin.g += p[1];
                bin.b += p[2];
            }
        }
    }
    void add(const MovieHistogram &other)
    {
        if (other.m_bins.empty())
            return;
        if (m_bins.empty())
            m_bins.resize(other.m_bins.size());
        for (size_t i = 0; i < other.m_bins.size(); ++i) {
            m_bins[i].count += other.m_bins[i].count;
            m_bins[i].r += other.m_bins[i].r;
            m_bins[i].g += other.m_bins[i].g;
            m_bins[i].b += other.m_bins[i].b;
        }
    }
    std::vector<liq_histogram_entry> entries() const
    {
        std::vector<liq_histogram_entry> list;
        for (const Bin &bin : m_bins) {
            if (bin.count == 0)
                continue;
            auto mean = [&](quint64 sum) { return uchar((sum + bin.count / 2) / bin.count); };
            // The quantizer weighs an entry by its count; a bin larger than it takes is held
            // at its limit.
            const unsigned count = unsigned(std::min<quint64>(bin.count, 0xffffffffu));
            list.push_back({{mean(bin.r), mean(bin.g), mean(bin.b), 255}, count});
        }
        return list;
    }

private:
    static constexpr int Bits = 5;
    static constexpr int Shift = 8 - Bits;
    struct Bin
    {
        quint64 count = 0, r = 0, g = 0, b = 0;
    };
    std::vector<Bin> m_bins;
};

// The frames as read in the first pass, kept in the quantizer's layout up to a memory budget
// so the later passes need not read them again; frames beyond it are read again. Safe to use
// from several threads at once, each reading other frames.
class FrameStore
{
public:
    FrameStore(QString homeDir, int count) : m_homeDir(std::move(homeDir)), m_kept(size_t(count)) {}
    // Frame n (1-based) read and kept if the budget allows; only once for a frame.
    platform::Result<QImage> read(int n)
    {
        platform::Result<QImage> pixels = frame(n);
        if (!pixels)
            return pixels;
        const qint64 bytes = pixels->sizeInBytes();
        if (m_keptBytes.fetch_add(bytes) + bytes <= MaxKeptBytes)
            m_kept[size_t(n - 1)] = *pixels;
        else
            m_keptBytes.fetch_sub(bytes);
        return pixels;
    }
    // Frame n in the quantizer's layout, at its own size: kept or read again.
    platform::Result<QImage> frame(int n) const
    {
        const QImage &kept = m_kept[size_t(n - 1)];
        if (!kept.isNull())
            return kept;
        platform::Result<QImage> read = readFrame(m_homeDir, n);
        if (!read)
            return read;
        return read->convertToFormat(QImage::Format_RGBA8888);
    }

private:
    static constexpr qint64 MaxKeptBytes = 128 * 1024 * 1024;
    QString m_homeDir;
    std::vector<QImage> m_kept;
    std::atomic<qint64> m_keptBytes{0};
};

// Work on frames 1 .. count spread over every core and taken back in order: worker threads
// take the frames in turn, a few ahead of the caller, which takes each result as it needs it.
// Each frame is worked on alone, so the results do not depend on which thread did which.
// work(n, worker) gets the worker's number, 0 .. MaxThreads - 1, for state of its own. Without
// a thread (none could be started) the caller does the work itself, as worker 0. One worker a
// core, at most MaxThreads.
constexpr int MaxThreads = 8;
template <class Out> class InOrder
{
public:
    using Work = std::function<Out(int n, int worker)>;
    InOrder(int count, Work work) : m_count(count), m_work(std::move(work))
    {
        const int cores = int(std::thread::hardware_concurrency());
        const int wanted = std::min(std::clamp(cores, 1, MaxThreads), count);
        m_window = 2 * std::max(wanted, 1);
        m_slots.resize(size_t(m_window));
        for (int i = 0; i < wanted; ++i) {
            try {
                m_threads.emplace_back([this, i] { run(i); });
            } catch (const std::system_error &) {
                break; // the threads started so far do the work
            }
        }
    }
    ~InOrder()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }
    InOrder(const InOrder &) = delete;
    InOrder &operator=(const InOrder &) = delete;

    // Frame n's result, waiting for it; frames are taken in order 1, 2, ... What a worker
    // threw (memory that ran out) is thrown here.
    Out take(int n)
    {
        if (m_threads.empty())
            return m_work(n, 0);
        std::unique_lock lock(m_mutex);
        Slot &slot = m_slots[size_t((n - 1) % m_window)];
        m_changed.wait(lock, [&] { return slot.frame == n; });
        std::optional<Out> done = std::move(slot.result);
        const std::exception_ptr thrown = slot.thrown;
        slot = Slot{};
        m_taken = n;
        lock.unlock();
        m_changed.notify_all();
        if (thrown)
            std::rethrow_exception(thrown);
        return std::move(*done);
    }

private:
    struct Slot
    {
        int frame = 0; // the frame whose result waits here, 0 for none
        std::optional<Out> result;
        std::exception_ptr thrown;
    };

    void run(int worker)
    {
        for (;;) {
            int n = 0;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] {
                    return m_stop || m_next > m_count || m_next <= m_taken + m_window;
                });
                if (m_stop || m_next > m_count)
                    return;
                n = m_next++;
            }
            Slot done;
            done.frame = n;
            try {
                done.result.emplace(m_work(n, worker));
            } catch (...) {
                done.thrown = std::current_exception();
            }
            {
                std::lock_guard lock(m_mutex);
                m_slots[size_t((n - 1) % m_window)] = std::move(done);
            }
            m_changed.notify_all();
        }
    }

    const int m_count;
    const Work m_work;
    int m_window = 2;
    std::vector<Slot> m_slots;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_next = 1;  // the next frame a worker takes
    int m_taken = 0; // the last frame the caller took
    bool m_stop = false;
    std::vector<std::thread> m_threads; // last: started once everything above is set
};

// A frame put on the palette: its indices, or why it could not be.
struct RemappedFrame
{
    std::vector<uint8_t> indices;
    platform::Status status;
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
        return platform::fail(
            QStringLiteral("cannot write %1: the folder %2 does not exist")
                .arg(platform::shownPath(target), platform::shownPath(targetDir)));

    // First pass: every frame is read (a missing or unreadable one ends the export before the
    // target is touched), its size noted and its colours counted, exactly up to 256 and in the
    // binned histogram, from the frames as they are (scaling only blends colours the frames
    // already have, so the palette need not wait for the size). The frames are read and binned
    // on every core and taken here in order. A movie of at most 256 colours is given exactly
    // those; for any other the quantizer makes the palette from the histogram at its fastest
    // setting: a palette for the moving pictures an SSTV movie holds, without the careful
    // passes meant for a still picture.
    LiqPtr<liq_attr> attr(liq_attr_create());
    if (!attr || liq_set_max_colors(attr.get(), 256) != LIQ_OK ||
        liq_set_speed(attr.get(), 10) != LIQ_OK)
        return platform::fail(QStringLiteral("cannot export the movie: the colour quantizer "
                                             "could not be set up"));
    LiqPtr<liq_histogram> histogram(liq_histogram_create(attr.get())); // after the speed is set
    if (!histogram)
        return platform::fail(QStringLiteral("cannot export the movie: the colour quantizer "
                                             "could not be set up"));
    FrameStore frames(homeDir, frameCount);
    QList<QSize> sizes;
    sizes.reserve(frameCount);
    ColourCount colours;
    std::vector<MovieHistogram> histograms(MaxThreads);
    {
        InOrder<platform::Result<QImage>> reading(frameCount, [&](int n, int worker) {
            platform::Result<QImage> frame = frames.read(n);
            if (frame)
                histograms[size_t(worker)].add(*frame);
            return frame;
        });
        for (int n = 1; n <= frameCount; ++n) {
            platform::Result<QImage> frame = reading.take(n);
            if (!frame)
                return frame.failure();
            sizes << frame->size();
            colours.add(*frame);
        }
    }
    if (colours.over()) {
        for (size_t i = 1; i < histograms.size(); ++i)
            histograms.front().add(histograms[i]);
    }
    const std::vector<liq_histogram_entry> entries =
        colours.over() ? histograms.front().entries() : colours.entries();
    if (liq_histogram_add_colors(histogram.get(), attr.get(), entries.data(), int(entries.size()),
                                 0.0) != LIQ_OK)
        return platform::fail(QStringLiteral("cannot export the movie: its colours could not be "
                                             "counted"));
    liq_result *rawResult = nullptr;
    if (liq_histogram_quantize(histogram.get(), attr.get(), &rawResult) != LIQ_OK)
        return platform::fail(
            QStringLiteral("cannot export the movie: no palette could be made for it"));
    LiqPtr<liq_result> result(rawResult);

    // The quantizer's palette serves every frame unchanged; the frames are put on it below.
    const liq_palette *palette = liq_get_palette(result.get());
    QList<QRgb> colourList;
    for (unsigned i = 0; i < palette->count && i < 256; ++i)
        colourList << qRgb(palette->entries[i].r, palette->entries[i].g, palette->entries[i].b);
    const GifPalette gifPalette(colourList);
    std::array<uint8_t, 256 * 3> paletteRgb{};
    const int paletteSize = gifPalette.size();
    for (int i = 0; i < paletteSize; ++i) {
        paletteRgb[size_t(3 * i)] = uint8_t(qRed(gifPalette.colour(i)));
        paletteRgb[size_t(3 * i + 1)] = uint8_t(qGreen(gifPalette.colour(i)));
        paletteRgb[size_t(3 * i + 2)] = uint8_t(qBlue(gifPalette.colour(i)));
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
                                  .arg(platform::shownPath(target), destination));
    if (existing.isDir())
        return platform::fail(platform::FailureKind::Refused,
                              QStringLiteral("cannot write %1: Filename refers to a directory")
                                  .arg(platform::shownPath(target)));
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
        return platform::fail(QStringLiteral("cannot write %1: the GIF writer could not start")
                                  .arg(platform::shownPath(target)));

    // Third pass: each frame scaled and dithered onto the palette on the remap threads, and
    // encoded here in order. Only the part that differs from the frame before is stored.
    auto writerFailed = [&]() {
        return out.written ? QStringLiteral("cannot write %1: the GIF writer failed")
                                 .arg(platform::shownPath(target))
                           : out.written.error();
    };
    QString failure;
    platform::FailureKind failureKind = platform::FailureKind::Failed;
    {
        // A movie's own colours are each found exactly; a photograph's through the bins.
        const NearestCache::Lookup lookup =
            colours.over() ? NearestCache::Lookup::Binned : NearestCache::Lookup::Exact;
        std::vector<std::unique_ptr<NearestCache>> caches(MaxThreads);
        InOrder<RemappedFrame> remapping(frameCount, [&](int n, int worker) {
            RemappedFrame done;
            platform::Result<QImage> frame = frames.frame(n);
            if (!frame) {
                done.status = frame.failure();
                return done;
            }
            std::unique_ptr<NearestCache> &cache = caches[size_t(worker)];
            if (!cache)
                cache = std::make_unique<NearestCache>(gifPalette, lookup);
            const QImage pixels = scaledPixels(*frame, size);
            done.indices.resize(size_t(size.width()) * size_t(size.height()));
            remapDithered(pixels, *cache, done.indices.data());
            return done;
        });
        for (int n = 1; n <= frameCount && failure.isEmpty(); ++n) {
            RemappedFrame frame = remapping.take(n);
            if (!frame.status) {
                failure = frame.status.error();
                failureKind = frame.status.kind();
                break;
            }
            CGIF_FrameConfig frameConfig{};
            frameConfig.pImageData = frame.indices.data();
            frameConfig.genFlags = CGIF_FRAME_GEN_USE_DIFF_WINDOW;
            frameConfig.delay = uint16_t(delay);
            if (cgif_addframe(gif, &frameConfig) != CGIF_OK)
                failure = writerFailed();
        }
    }
    // Closing writes the last frames and the trailer; it also frees the writer on failure.
    if (cgif_close(gif) != CGIF_OK && failure.isEmpty())
        failure = writerFailed();
    if (!failure.isEmpty()) // the temporary file goes with `file`
        return platform::fail(out.written ? failureKind : out.written.kind(), failure);
    return file->commitDurably();
}

platform::Status exportMovie(const Session &session, const QString &target)
{
    const int delay = gifDelayCentiseconds(pauseCount(session.speed() - 1));
    return exportGif(session.homeDir(), runLength(session.state()), delay, target);
}

} // namespace movie
