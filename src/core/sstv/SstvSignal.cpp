/*
 * Turns a 640 x 496 picture into a mode's SSTV sound, 16-bit samples made a buffer at a time.
 * Instants are kept in fine ticks, a thousand to the mode's tick and so tickRate a millisecond,
 * and become samples only by rounding up, so no error piles up over a picture. The sound is built
 * block by block (VIS header, each scan, then the Morse callsign when set) as segments that each
 * end at a sample with one frequency, zero for silence. render builds each block when it reaches
 * it and plays it with one running phase, ramping each keyed stretch.
 */
#include "core/sstv/SstvSignal.h"

#include "core/movie/FrameFiles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sstv {

namespace {

using platform::fail;
using platform::FailureKind;

// The sine, a period in TableSize steps, read with linear interpolation between steps: off by
// less than a millionth of full scale, far below a 16-bit sample's step.
constexpr int TableBits = 12;
// One entry past a period so sineAt can read index + 1 at the last step; the phase's top 12 bits
// pick the step, the low 20 bits its fraction.
constexpr int TableSize = 1 << TableBits;
constexpr int FractionBits = 32 - TableBits;

const std::array<float, TableSize + 1> &sineTable()
{
    static const std::array<float, TableSize + 1> table = [] {
        std::array<float, TableSize + 1> t{};
        for (int i = 0; i <= TableSize; ++i)
            t[size_t(i)] = float(std::sin(2.0 * std::numbers::pi * i / TableSize));
        return t;
    }();
    return table;
}

// A phase of 2^32 is one period and wraps by itself: at 48000 Hz a 1200 Hz tone steps 2^32 / 40 a
// sample, 102.4 table steps.
inline float sineAt(std::uint32_t phase, const float *table)
{
    const std::uint32_t index = phase >> FractionBits;
    const float fraction =
        float(phase & ((1u << FractionBits) - 1)) * (1.0f / (1u << FractionBits));
    return table[index] + (table[index + 1] - table[index]) * fraction;
}

// A level within full scale to the nearest 16-bit sample.
inline qint16 toSample(float v)
{
    // Rounds half away from zero; the amplitude is at most 32767, so the result stays in range.
    return qint16(v >= 0.0f ? v + 0.5f : v - 0.5f);
}

// The Morse code of the characters a callsign holds.
const char *morseOf(QChar c)
{
    static const char *const letters[26] = {".-",   "-...", "-.-.", "-..",  ".",    "..-.", "--.",
                                            "....", "..",   ".---", "-.-",  ".-..", "--",   "-.",
                                            "---",  ".--.", "--.-", ".-.",  "...",  "-",    "..-",
                                            "...-", ".--",  "-..-", "-.--", "--.."};
    static const char *const digits[10] = {"-----", ".----", "..---", "...--", "....-",
                                           ".....", "-....", "--...", "---..", "----."};
    // Null for anything else, which is how create refuses such a callsign.
    const char16_t u = c.toUpper().unicode();
    if (u >= u'A' && u <= u'Z')
        return letters[u - u'A'];
    if (u >= u'0' && u <= u'9')
        return digits[u - u'0'];
    if (u == u'/')
        return "-..-.";
    return nullptr;
}

// The frequency of a level 0..255 (black to white).
inline double levelHz(double level)
{
    // 128 gives about 1901.6 Hz.
    return BlackHz + level * (WhiteHz - BlackHz) / 255.0;
}

struct Studio
{
    double y, cr, cb;
};

// ITU-R BT.601 from 8-bit RGB: studio range Y 16..235, R-Y and B-Y 16..240, or full range
// 0..255 each.
inline Studio studioOf(QRgb rgb, ColourRange range)
{
    // White gives Y 235 and both chroma 128 in studio range, Y 255 and chroma 128 in full range.
    const double r = qRed(rgb), g = qGreen(rgb), b = qBlue(rgb);
    if (range == ColourRange::Full)
        return {0.299 * r + 0.587 * g + 0.114 * b, 128.0 + 0.5 * r - 0.418688 * g - 0.081312 * b,
                128.0 - 0.168736 * r - 0.331264 * g + 0.5 * b};
    return {16.0 + (65.481 * r + 128.553 * g + 24.966 * b) / 255.0,
            128.0 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0,
            128.0 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0};
}

} // namespace

platform::Result<Transmission> Transmission::create(const QImage &picture, const Mode &mode,
                                                    const SignalOptions &options)
{
    if (picture.size() != QSize(PictureWidth, PictureHeight))
        return fail(FailureKind::WrongSize,
                    movie::wrongSizeMessage(movie::rxSizeCheck(), picture.size()));
    if (std::find(SampleRates.begin(), SampleRates.end(), options.sampleRate) == SampleRates.end())
        return fail(FailureKind::Refused,
                    QStringLiteral("the sample rate %1 Hz is not one of 8000, 11025, 22050, "
                                   "44100 and 48000 Hz")
                        .arg(options.sampleRate));
    // Written as !(<= 0) so a NaN level is refused as well.
    if (!(options.peakDbfs <= 0.0) || options.peakDbfs < -60.0)
        return fail(FailureKind::Refused,
                    QStringLiteral("the level %1 dBFS is not between -60 and 0 dBFS")
                        .arg(options.peakDbfs));
    // Before its letters: a text too long is not repeated in the message.
    if (options.cwCall.size() > MaxCwCallLength)
        return fail(FailureKind::Refused,
                    QStringLiteral("the callsign sent in Morse is %1 characters long; at most %2 "
                                   "are sent")
                        .arg(options.cwCall.size())
                        .arg(MaxCwCallLength));
    for (QChar c : options.cwCall) {
        if (!morseOf(c))
            return fail(FailureKind::Refused,
                        QStringLiteral("the callsign %1 can hold only letters, digits and /")
                            .arg(options.cwCall));
    }
    // Tone and speed are checked only when a callsign is sent.
    if (!options.cwCall.isEmpty() &&
        (options.cwToneHz < 300.0 || options.cwToneHz > 3000.0 || options.cwWordsPerMinute < 5 ||
         options.cwWordsPerMinute > 60))
        return fail(FailureKind::Refused,
                    QStringLiteral("the Morse tone must lie between 300 and 3000 Hz and its "
                                   "speed between 5 and 60 words a minute"));
    // RGB32 so each scan line reads as 640 QRgb values.
    return Transmission(picture.convertToFormat(QImage::Format_RGB32), mode, options);
}

// -6 dBFS makes an amplitude of about 16422; 20 words a minute makes a dot of 1200 / 20 = 60 ms.
Transmission::Transmission(QImage picture, const Mode &mode, const SignalOptions &options)
    : m_picture(std::move(picture)), m_mode(mode), m_range(options.range),
      m_rate(options.sampleRate), m_peakDbfs(options.peakDbfs),
      m_amplitude(float(32767.0 * std::pow(10.0, options.peakDbfs / 20.0))),
      m_cwCall(options.cwCall.toUpper()), m_cwToneHz(options.cwToneHz),
      m_cwDotMs(1200 / std::max(1, options.cwWordsPerMinute)), m_fineRate(1000LL * mode.tickRate)
{
    // PD120 with a callsign: 1 + 248 + 1 = 250.
    m_blockCount = 1 + mode.scanCount() + (m_cwCall.isEmpty() ? 0 : 1);
    // A raised-cosine ramp; the half-sample offset keeps each value strictly between 0 and 1.
    const int rampSamples = std::max(1, m_rate * RampMilliseconds / 1000);
    m_ramp.resize(size_t(rampSamples));
    for (int k = 0; k < rampSamples; ++k)
        m_ramp[size_t(k)] = float(0.5 - 0.5 * std::cos(std::numbers::pi * (k + 0.5) / rampSamples));
    // The picture is one keyed stretch from the VIS leader to its last scan.
    addKeyed(0, scanFine(mode.scanCount()));
    m_total = scanStart(mode.scanCount());
    if (!m_cwCall.isEmpty()) {
        buildCw(); // lays out the keying and the end; its segments are made again when reached
        // The Morse block's closing dot of silence ends the sound; its segments go, since render
        // builds each block again.
        m_total = m_segments.back().endSample;
        m_segments.clear();
    }
}

// 128-bit so the product cannot overflow: PD120 at 44100 Hz puts the VIS's end, 910,000,000 fine
// ticks, at sample 40131 exactly; any remainder rounds up.
qint64 Transmission::sampleAt(long long fine) const
{
    // The first sample at or after the instant: ceil(fine * rate / fineRate), exactly.
    const __int128 scaled = __int128(fine) * m_rate;
    return qint64((scaled + m_fineRate - 1) / m_fineRate);
}

// P3's scan 0 starts at 910 * 4800 fine ticks, of 4,800,000 a second: 0.91 s.
long long Transmission::scanFine(int k) const
{
    return VisMilliseconds * m_mode.tickRate + 1000LL * m_mode.scanTicks() * k;
}

qint64 Transmission::scanStart(int k) const
{
    return sampleAt(scanFine(k));
}

int Transmission::scansBegun() const
{
    return scansBegunAt(m_position);
}

int Transmission::scansBegunAt(qint64 sample) const
{
    // Scans begin at regular instants: the count is found without a search.
    const int last = m_mode.scanCount() - 1;
    sample = std::clamp<qint64>(sample, 0, m_total);
    int k = int(std::clamp<qint64>(
        qint64((__int128(sample) * m_fineRate / m_rate - VisMilliseconds * m_mode.tickRate) /
               (1000LL * m_mode.scanTicks())),
        -1, last));
    // The estimate floors back to fine ticks while scanStart rounds up, so it may be a scan off;
    // these loops settle it. Before the VIS ends the quotient truncates toward zero, and the
    // second loop takes 0 to -1.
    while (k < last && scanStart(k + 1) <= sample)
        ++k;
    while (k >= 0 && scanStart(k) > sample)
        --k;
    return k + 1; // k: the last scan begun, -1 for none
}

void Transmission::addSegment(long long endFine, double hz)
{
    m_segments.push_back({sampleAt(endFine), float(hz)});
}

// From start to end, end excluded; render ramps inside both ends.
void Transmission::addKeyed(long long startFine, long long endFine)
{
    m_keys.push_back({sampleAt(startFine), sampleAt(endFine)});
}

// Block 0 is the header, 1..scanCount the scan block - 1, any later one the Morse.
void Transmission::buildBlock(int block)
{
    m_segments.clear();
    m_segment = 0;
    m_block = block;
    if (block == 0)
        buildHeader();
    else if (block <= m_mode.scanCount())
        buildScan(block - 1);
    else
        buildCw();
}

void Transmission::buildHeader()
{
    const long long ms = m_mode.tickRate; // fine ticks a millisecond
    long long t = 0;
    // Each tone ends at the running time t, counted from the header's start at 0.
    auto tone = [&](int milliseconds, double hz) {
        t += milliseconds * ms;
        addSegment(t, hz);
    };
    tone(300, VisLeaderHz);
    tone(10, SyncHz);
    tone(300, VisLeaderHz);
    tone(30, SyncHz); // start bit
    for (int bit = 0; bit < 7; ++bit)
        tone(30, (m_mode.vis >> bit) & 1 ? VisOneHz : VisZeroHz);
    tone(30, visParity(m_mode.vis) ? VisOneHz : VisZeroHz);
    tone(30, SyncHz); // stop bit
}

void Transmission::buildScan(int scan)
{
    // The boundaries of a scan follow each other in steps of whole ticks: ceil(t * rate /
    // fineRate) is kept as a quotient and a remainder and stepped on, with no division a pixel.
    const long long unit = 1000; // fine ticks a tick of the mode
    // The quotient is floor(start / fineRate); a nonzero remainder adds one, the same ceiling
    // sampleAt takes.
    const long long start = scanFine(scan) * m_rate;
    long long quotient = start / m_fineRate;
    long long remainder = start % m_fineRate;
    m_segments.reserve(size_t(4 * PictureWidth + 8));
    auto tone = [&](long long ticks, double hz) {
        // P3 at 48000 Hz: a 1-tick pixel is 48,000,000 / 4,800,000, exactly 10 samples; PD120 at
        // 44100 Hz makes a 190-tick pixel 8.379, the remainder carrying the fraction on.
        const long long step = ticks * unit * m_rate;
        quotient += step / m_fineRate;
        remainder += step % m_fineRate;
        if (remainder >= m_fineRate) {
            remainder -= m_fineRate;
            ++quotient;
        }
        m_segments.push_back({quotient + (remainder > 0 ? 1 : 0), float(hz)});
    };
    // The levels of the scan's channels (0..255 as sent).
    std::array<std::array<double, PictureWidth>, 4> channels{};
    if (m_mode.scan->colours == ScanColours::YCrCbTwoLines) {
        const auto *first = reinterpret_cast<const QRgb *>(m_picture.constScanLine(2 * scan));
        const auto *second = reinterpret_cast<const QRgb *>(m_picture.constScanLine(2 * scan + 1));
        for (int x = 0; x < PictureWidth; ++x) {
            const Studio a = studioOf(first[x], m_range);
            const Studio b = studioOf(second[x], m_range);
            channels[0][size_t(x)] = a.y;
            channels[1][size_t(x)] = (a.cr + b.cr) / 2.0;
            channels[2][size_t(x)] = (a.cb + b.cb) / 2.0;
            channels[3][size_t(x)] = b.y;
        }
    } else {
        const auto *line = reinterpret_cast<const QRgb *>(m_picture.constScanLine(scan));
        for (int x = 0; x < PictureWidth; ++x) {
            channels[0][size_t(x)] = qRed(line[x]);
            channels[1][size_t(x)] = qGreen(line[x]);
            channels[2][size_t(x)] = qBlue(line[x]);
        }
    }
    for (int i = 0; i < m_mode.scan->partCount; ++i) {
        const ScanPart &part = m_mode.scan->parts[i];
        switch (part.kind) {
        case ScanPart::Kind::Sync:
            tone(m_mode.syncTicks, SyncHz);
            break;
        case ScanPart::Kind::Porch:
            tone(m_mode.porchTicks, BlackHz);
            break;
        case ScanPart::Kind::Channel:
            for (double level : channels[size_t(part.channel)])
                tone(m_mode.pixelTicks, levelHz(level));
            break;
        }
    }
}

void Transmission::buildCw()
{
    const long long ms = m_mode.tickRate;
    // Records each element's stretch only on the constructor's run, when m_keys holds just the
    // picture's; later runs make segments alone.
    const bool layOut = m_keys.size() == 1; // the first time: the keying is recorded too
    // A silent gap after the last scan.
    long long t = scanFine(m_mode.scanCount()) + CwGapMilliseconds * ms;
    addSegment(t, 0);
    const long long dot = m_cwDotMs * ms;
    for (qsizetype i = 0; i < m_cwCall.size(); ++i) {
        if (i > 0) {
            t += 2 * dot; // with the element's own gap, three dots between letters
            addSegment(t, 0);
        }
        for (const char *e = morseOf(m_cwCall.at(i)); *e; ++e) {
            // At 20 words a minute a dash is 180 ms; each element is followed by a dot of silence.
            const long long length = *e == '.' ? dot : 3 * dot;
            if (layOut)
                addKeyed(t, t + length);
            t += length;
            addSegment(t, m_cwToneHz);
            t += dot;
            addSegment(t, 0);
        }
    }
}

qint64 Transmission::render(qint16 *out, qint64 count)
{
    const float *table = sineTable().data();
    const auto rampLength = qint64(m_ramp.size());
    qint64 done = 0;
    while (done < count && m_position < m_total) {
        // The block's segments are used up: the next is built, the header when m_block is below
        // zero.
        if (m_block < 0 || m_segment >= m_segments.size()) {
            buildBlock(m_block + 1);
            continue;
        }
        const Segment &segment = m_segments[m_segment];
        // Passed segments are skipped; two boundaries rounding to one sample leave an empty one.
        if (m_position >= segment.endSample) {
            ++m_segment;
            continue;
        }
        const qint64 end = std::min(segment.endSample, m_position + (count - done));
        qint16 *to = out + done;
        // Silence keeps the phase as it was.
        if (segment.hz == 0.0f) {
            std::fill(to, to + (end - m_position), qint16(0));
        } else {
            // One phase runs on across segments, so a change of tone has no jump in the wave.
            const auto step =
                std::uint32_t(std::llround(double(segment.hz) / m_rate * 4294967296.0));
            // Passes ended keys; after the last, a key at m_total keeps the gain at zero.
            while (m_key < m_keys.size() && m_keys[m_key].end <= m_position)
                ++m_key;
            const Key key = m_key < m_keys.size() ? m_keys[m_key] : Key{m_total, m_total};
            // The plain loop is taken only when the whole run lies a ramp's length inside the key.
            const bool edge = m_position < key.start + rampLength || end > key.end - rampLength;
            std::uint32_t phase = m_phase;
            if (!edge) {
                for (qint64 n = m_position; n < end; ++n) {
                    *to++ = toSample(sineAt(phase, table) * m_amplitude);
                    phase += step;
                }
            } else {
                for (qint64 n = m_position; n < end; ++n) {
                    float gain = m_amplitude;
                    if (n < key.start || n >= key.end)
                        gain = 0.0f;
                    else {
                        // In a stretch shorter than two ramps both ramps multiply.
                        if (n - key.start < rampLength)
                            gain *= m_ramp[size_t(n - key.start)];
                        if (key.end - 1 - n < rampLength)
                            gain *= m_ramp[size_t(key.end - 1 - n)];
                    }
                    *to++ = toSample(sineAt(phase, table) * gain);
                    phase += step;
                }
            }
            m_phase = phase;
        }
        done += end - m_position;
        m_position = end;
    }
    return done;
}

std::vector<qint16> Transmission::renderAll()
{
    // Sized for what is left from the current position, then cut to what render made.
    std::vector<qint16> samples(size_t(m_total - m_position));
    const qint64 made = render(samples.data(), qint64(samples.size()));
    samples.resize(size_t(made));
    return samples;
}

} // namespace sstv
