// Speed of "Export movie as GIF": a frame run on disk read, given one palette, dithered and
// written as an animated GIF. Part of zimvel_bench (main() is in bench_movie.cpp). Each export
// also reports its quality: psnr_dB, the peak signal-to-noise ratio of the GIF read back against
// its frames.
//
//   zimvel_bench --benchmark_filter=Gif --benchmark_repetitions=10
//                --benchmark_report_aggregates_only=true
//   zimvel_bench --gif-frames DIR COUNT   (writes the benchmark's photo frames 001.bmp.. to DIR,
//                                          for timing another tool on the same frames)
//   zimvel_bench --gif-psnr DIR FILE.gif  (prints the PSNR of a GIF made by any tool from DIR's
//                                          frames)
//
// bench/gif_ffmpeg.sh times the whole "zimvel gif" process beside ffmpeg's palettegen and
// paletteuse on the same frames. Measured on the 2-core machine the export was made fast on,
// while other builds ran (load average 2.2 to 3), medians of 5, over three runs:
//
//   BM_ExportGif (in process)   before: palette and dithered remap   now: palette from a binned
//                               by libimagequant                     histogram, own remap on
//                                                                    both cores
//   16 photo frames             70 - 119 ms, 29.8 dB                 18 - 33 ms, 31.3 dB
//   16 plain frames             9 - 13 ms                            5 - 16 ms
//   320 photo frames            1376 - 1413 ms, 29.9 dB              175 - 280 ms, 30.1 dB
//
//   whole process (gif_ffmpeg.sh)   zimvel before    zimvel now       ffmpeg
//   16 photo frames                 207 ms, 29.8 dB  157 ms, 31.3 dB  939 ms, 31.1 dB
//   320 photo frames                1566 ms, 29.9 dB 493 ms, 30.1 dB  10056 ms, 29.7 dB
//
// (zimvel's process time includes its start-up: "zimvel gif" of one frame takes 110 ms.)

#include "bench_gif.h"

#include "core/movie/FrameFiles.h"
#include "core/movie/GifExport.h"
#include "core/movie/Mosaic.h"
#include "core/pictures/PictureFile.h"

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Frame k of a received movie as the air delivers it: a photograph-like picture (soft
// gradients that shift from frame to frame) with receiver noise on every pixel, so it has
// thousands of colours. plain: one colour a frame with a white mark, as a drawn movie.
QImage benchFrame(int k, bool plain)
{
    QImage frame(movie::CellWidth, movie::CellHeight, QImage::Format_RGB32);
    quint32 noise = 2463534242u + quint32(k) * 7919u; // xorshift: the same frames every run
    for (int y = 0; y < frame.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(frame.scanLine(y));
        for (int x = 0; x < frame.width(); ++x) {
            if (plain) {
                line[x] = QColor::fromHsv((k - 1) % 16 * 22, 255, 200).rgb();
                continue;
            }
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const int n = int(noise % 17) - 8;
            line[x] = qRgb(qBound(0, x + 3 * (k % 32) + n, 255), qBound(0, 2 * y + n, 255),
                           qBound(0, 255 - x / 2 - y / 2 + n, 255));
        }
    }
    if (plain) {
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x)
                frame.setPixel((k * 9 + x) % movie::CellWidth, (k * 7 + y) % movie::CellHeight,
                               qRgb(255, 255, 255));
        }
    }
    return frame;
}

bool writeFrames(const QString &dir, int count, bool plain, std::string *failure)
{
    for (int n = 1; n <= count; ++n) {
        const platform::Status saved =
            platform::savePicture(benchFrame(n, plain), movie::frameFilePath(dir, n));
        if (!saved) {
            *failure = saved.error().toStdString();
            return false;
        }
    }
    return true;
}

// The peak signal-to-noise ratio of the GIF at path against the frames 001.bmp .. of dir, over
// every frame, pixel and colour channel, in dB; nothing for a GIF that cannot be read or whose
// frames are not the frames' sizes.
std::optional<double> gifPsnr(const QString &dir, const QString &path)
{
    QImageReader reader(path, "gif");
    double squares = 0;
    qint64 samples = 0;
    for (int n = 1;; ++n) {
        const QImage read = reader.read();
        if (read.isNull())
            break;
        const platform::Result<QImage> frame = platform::loadPicture(movie::frameFilePath(dir, n));
        if (!frame || frame->size() != read.size())
            return std::nullopt;
        const QImage a = read.convertToFormat(QImage::Format_RGB32);
        const QImage e = frame->convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < a.height(); ++y) {
            const auto *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
            const auto *q = reinterpret_cast<const QRgb *>(e.constScanLine(y));
            for (int x = 0; x < a.width(); ++x) {
                for (int d : {qRed(p[x]) - qRed(q[x]), qGreen(p[x]) - qGreen(q[x]),
                              qBlue(p[x]) - qBlue(q[x])})
                    squares += double(d) * d;
            }
        }
        samples += qint64(a.width()) * a.height() * 3;
    }
    if (samples == 0)
        return std::nullopt;
    return squares == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * double(samples) / squares);
}

// Exports a run of range(0) frames; range(1) = 1 for plain frames, 0 for photo frames.
void BM_ExportGif(benchmark::State &state)
{
    const int frames = int(state.range(0));
    QTemporaryDir home;
    std::string failure;
    if (!home.isValid() || !writeFrames(home.path(), frames, state.range(1) != 0, &failure)) {
        state.SkipWithError(failure.empty() ? "no temporary directory" : failure.c_str());
        return;
    }
    const QString target = home.filePath(QStringLiteral("movie.gif"));
    for (auto _ : state) {
        const platform::Status done = movie::exportGif(home.path(), frames, 8, target);
        if (!done) {
            state.SkipWithError(done.error().toStdString().c_str());
            return;
        }
    }
    if (const std::optional<double> db = gifPsnr(home.path(), target))
        state.counters["psnr_dB"] = *db;
}
BENCHMARK(BM_ExportGif)
    ->ArgNames({"frames", "plain"})
    ->Args({16, 0})
    ->Args({16, 1})
    ->Args({320, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int writeGifBenchFrames(const char *dir, const char *count)
{
    const int n = std::atoi(count);
    if (n < 1 || n > movie::MaxFrames) {
        std::fprintf(stderr, "zimvel_bench: --gif-frames wants a count of 1 to %d\n",
                     movie::MaxFrames);
        return 2;
    }
    std::string failure;
    if (!writeFrames(QString::fromLocal8Bit(dir), n, false, &failure)) {
        std::fprintf(stderr, "zimvel_bench: %s\n", failure.c_str());
        return 1;
    }
    return 0;
}

int printGifPsnr(const char *dir, const char *gif)
{
    int argc = 1;
    char name[] = "zimvel_bench";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv); // for the GIF reader's plugin
    const std::optional<double> db =
        gifPsnr(QString::fromLocal8Bit(dir), QString::fromLocal8Bit(gif));
    if (!db) {
        std::fprintf(stderr, "zimvel_bench: %s is no GIF of the frames of %s\n", gif, dir);
        return 1;
    }
    std::printf("%.2f\n", *db);
    return 0;
}
