// The recording reader: the input as a sound file, read by libsndfile from memory and fed to the
// SSTV receiver, as "zimvel decode" reads a recording, with at most a second and a half of sound
// decoded an input. Whatever the bytes, the reading ends, fails with a message or reads at most
// that much, and a picture it hands over is a whole 640 x 496 picture.
#include "core/sstv/RecordingReader.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr double MostSeconds = 1.5;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    platform::Result<sstv::RecordingReader> reader =
        sstv::RecordingReader::fromBytes(bytes, QStringLiteral("fuzz.wav"));
    if (!reader) {
        if (reader.error().isEmpty())
            std::abort();
        return 0;
    }
    if (reader->channels() < 1 || reader->channels() > sstv::MaxRecordingChannels ||
        reader->sampleRate() < sstv::MinRecordingRate ||
        reader->sampleRate() > sstv::MaxRecordingRate)
        std::abort();
    int handed = 0;
    const platform::Result<sstv::RecordingRead> read = reader->decode(
        std::nullopt,
        [&](const sstv::ReceivedPicture &picture) -> platform::Status {
            if (picture.picture.width() != sstv::PictureWidth ||
                picture.picture.height() != sstv::PictureHeight)
                std::abort();
            ++handed;
            return {};
        },
        {}, {}, MostSeconds);
    if (!read)
        return 0;
    if (read->pictures != handed || !(read->secondsRead >= 0.0) ||
        read->secondsRead > MostSeconds + 1.0 / sstv::MinRecordingRate || read->channel < 0 ||
        read->channel >= reader->channels())
        std::abort();
    if ((read->end == sstv::SoundEnd::Whole) != read->note.isEmpty())
        std::abort();
    return 0;
}
