// Speed of the SSTV transmitter: a whole PD240 picture (about 249 s of sound) at 48 kHz made
// into memory, and written as a WAV file; and of the receiver: a whole PD120 and PD240 picture
// at 48 kHz decoded, fed a tenth of a second at a time as a sound card does. Built into the
// same program as bench_movie.cpp.
//
//   zimvel_bench --benchmark_filter=Sstv
//
// The whole-process time of the command line, for comparison:
//   /usr/bin/time -f %e zimvel encode mosaic.png pd240.wav --mode pd240
//
// On the 2-core build machine (Release, while other builds ran, load about 7), medians of 5:
// to memory 59 ms real, 30 ms of processor time; to a WAV file (24 MB, flushed to disk) 112 ms
// real, 39 ms of processor time. The whole process, `zimvel encode` of PD240 to a WAV file from
// a PNG: about 0.5 s real, 0.25 s of processor time (start-up, reading the picture, the flush).

#include "core/sstv/SoundFile.h"
#include "core/sstv/SstvMode.h"
#include "core/sstv/SstvReceiver.h"
#include "core/sstv/SstvSignal.h"

#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

// A picture with detail in every line, so no scan is cheaper than another.
QImage benchPicture()
{
    QImage picture(sstv::PictureWidth, sstv::PictureHeight, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 3 + y) % 256, (y * 5) % 256, (x ^ y) % 256));
    return picture;
}

const sstv::Mode &pd240()
{
    return sstv::modes[2];
}

void BM_SstvPd240ToMemory(benchmark::State &state)
{
    const QImage picture = benchPicture();
    for (auto _ : state) {
        platform::Result<sstv::Transmission> made = sstv::Transmission::create(picture, pd240());
        if (!made) {
            state.SkipWithError("the picture was refused");
            return;
        }
        std::vector<qint16> samples = made->renderAll();
        benchmark::DoNotOptimize(samples.data());
    }
    state.SetLabel("248 s of sound at 48 kHz");
}
BENCHMARK(BM_SstvPd240ToMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SstvPd240ToWav(benchmark::State &state)
{
    const QImage picture = benchPicture();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pd240.wav"));
    for (auto _ : state) {
        platform::Result<sstv::Transmission> made = sstv::Transmission::create(picture, pd240());
        if (!made || !sstv::writeSoundFile(*made, path)) {
            state.SkipWithError("the sound file was not written");
            return;
        }
    }
}
BENCHMARK(BM_SstvPd240ToWav)->Unit(benchmark::kMillisecond)->UseRealTime();

// The receiver on the clean sound of one picture at 48 kHz, made once before the timing: the
// time to decode the whole sound, a tenth of a second a push, against the sound's own length.
void receivePicture(benchmark::State &state, const sstv::Mode &mode)
{
    constexpr int rate = 48000;
    platform::Result<sstv::Transmission> made = sstv::Transmission::create(benchPicture(), mode);
    if (!made) {
        state.SkipWithError("the picture was refused");
        return;
    }
    const std::vector<qint16> sound = made->renderAll();
    const qint64 total = qint64(sound.size());
    std::size_t found = 0;
    for (auto _ : state) {
        sstv::Receiver receiver(rate);
        for (qint64 at = 0; at < total; at += rate / 10)
            receiver.push(sound.data() + at, std::min<qint64>(rate / 10, total - at));
        receiver.finish();
        found = receiver.takePictures().size();
    }
    if (found != 1)
        state.SkipWithError("the receiver did not find the one picture sent");
    state.SetLabel(QStringLiteral("%1: %2 s of sound at 48 kHz")
                       .arg(QString::fromLatin1(mode.name))
                       .arg(double(total) / rate, 0, 'f', 0)
                       .toStdString());
}

void BM_SstvReceivePd120(benchmark::State &state)
{
    receivePicture(state, sstv::modes[0]);
}
BENCHMARK(BM_SstvReceivePd120)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SstvReceivePd240(benchmark::State &state)
{
    receivePicture(state, pd240());
}
BENCHMARK(BM_SstvReceivePd240)->Unit(benchmark::kMillisecond)->UseRealTime();

// The receiver listening live: a minute of white noise at 48 kHz (no picture in it, the worst
// case for the searches: every dip is a pulse to look at), pushed 20 ms at a time as the sound
// card delivers it. The share of a core it takes is the time against the minute.
void BM_SstvListenNoise(benchmark::State &state)
{
    constexpr int rate = 48000;
    constexpr int seconds = 60;
    std::vector<qint16> sound(size_t(rate) * seconds);
    std::uint64_t x = 88172645463325252ULL;
    for (qint16 &s : sound) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        s = qint16(int(x % 16001) - 8000);
    }
    for (auto _ : state) {
        sstv::Receiver receiver(rate);
        for (std::size_t at = 0; at < sound.size(); at += rate / 50)
            receiver.push(sound.data() + at,
                          qint64(std::min<std::size_t>(rate / 50, sound.size() - at)));
        benchmark::DoNotOptimize(receiver.takePictures());
    }
    state.SetLabel("60 s of noise at 48 kHz, 20 ms a push");
}
BENCHMARK(BM_SstvListenNoise)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
