// Speed of "Export movie as GIF": a frame run on disk read, given one palette, dithered and
// written as an animated GIF. Part of zimvel_bench (main() is in bench_movie.cpp).
//
//   zimvel_bench --benchmark_filter=Gif --benchmark_repetitions=10
//                --benchmark_report_aggregates_only=true
//   zimvel_bench --gif-frames DIR COUNT   (writes the benchmark's photo frames 001.bmp.. to DIR,
//                                          for timing another tool on the same frames)

#include "bench_gif.h"

#include "core/movie/FrameFiles.h"
#include "core/movie/GifExport.h"
#include "core/movie/Mosaic.h"
#include "core/pictures/PictureFile.h"

#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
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
            break;
        }
    }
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
