// libFuzzer target for the SSTV receiver: any sound, fed as a sound card or a recording would.
//
// The first byte chooses how the rest is heard: the sample rate, 16-bit or float samples (float
// lets NaN, infinities and huge values in), a forced mode or "start now", and the size of the
// blocks pushed. The rest is the samples, played over and over up to a bound, so that a short
// input can hold a scan that repeats at a mode's period and lead the receiver into a picture.
// The sound is bounded (MaxSamples), so that every run stays quick.
#include "core/sstv/SstvReceiver.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr std::array<int, 4> Rates{8000, 11025, 22050, 48000};
// At most 4 s of sound at 8000 Hz (less at a higher rate): enough for a VIS, or for the seven sync
// pulses that start a picture without one, and the scans after them.
constexpr size_t MaxSamples = 32000;

[[noreturn]] void broken()
{
    __builtin_trap();
}

void check(const std::vector<sstv::ReceivedPicture> &pictures)
{
    for (const sstv::ReceivedPicture &p : pictures) {
        if (p.picture.width() != sstv::PictureWidth || p.picture.height() != sstv::PictureHeight)
            broken();
        // Every text about the picture can be made.
        if (p.noteText().isEmpty() || p.arrivalText().isEmpty())
            broken();
        (void)p.missingText();
        for (int frame : p.incompleteFrames())
            if (frame < 1 || frame > 16)
                broken();
    }
}

template <class Sample>
std::vector<Sample> samplesOf(const uint8_t *data, size_t size, size_t total)
{
    const size_t count = size / sizeof(Sample);
    std::vector<Sample> samples;
    if (count == 0)
        return samples;
    samples.resize(std::min(total, count * std::max<size_t>(1, total / count)));
    for (size_t i = 0; i < samples.size(); ++i)
        std::memcpy(&samples[i], data + (i % count) * sizeof(Sample), sizeof(Sample));
    return samples;
}

template <class Sample>
void feed(sstv::Receiver &receiver, const std::vector<Sample> &samples, size_t block)
{
    for (size_t at = 0; at < samples.size(); at += block) {
        receiver.push(samples.data() + at, qint64(std::min(block, samples.size() - at)));
        const sstv::ReceiverStatus status = receiver.status();
        if (status.lines < 0 || status.lines > sstv::PictureHeight)
            broken();
        check(receiver.takePictures());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t control = data[0];
    ++data;
    --size;
    const int rate = Rates[control & 3];
    const bool asFloat = control & 4;
    sstv::Receiver receiver(rate);
    if (control & 8)
        receiver.forceMode(sstv::modes[size_t(control >> 5) % sstv::modes.size()]);
    if (control & 16)
        receiver.startNow(std::nullopt);
    // Blocks of 512 to 65536 samples, as the input gives them.
    const size_t block = size_t(1) << ((control >> 5) + 9);
    const size_t total = MaxSamples;
    if (asFloat)
        feed(receiver, samplesOf<float>(data, size, total), block);
    else
        feed(receiver, samplesOf<qint16>(data, size, total), block);
    (void)receiver.pictureSoFar();
    receiver.finish();
    check(receiver.takePictures());
    return 0;
}
