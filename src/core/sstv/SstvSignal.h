#pragma once

#include "core/io/Result.h"
#include "core/sstv/SstvMode.h"

#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace sstv {

// The sample rates a signal is made at.
inline constexpr std::array<int, 5> SampleRates{8000, 11025, 22050, 44100, 48000};
inline constexpr int DefaultSampleRate = 48000;

// The longest callsign sent in Morse: a callsign with a prefix and a suffix fits many times
// over, and the sound of a longer text would only grow without end.
inline constexpr int MaxCwCallLength = 32;

struct SignalOptions
{
    int sampleRate = DefaultSampleRate;
    double peakDbfs = -1.0; // the level of the tones' peaks
    // A callsign sent in Morse after the picture (letters, digits and "/", at most
    // MaxCwCallLength of them); empty: none.
    QString cwCall;
    double cwToneHz = 800.0;
    int cwWordsPerMinute = 20;
    // The colour range of the PD modes' Y, R-Y and B-Y (Pasokon always sends full-range RGB).
    ColourRange range = ColourRange::Studio;
};

// The length of the soft start and end of every keyed tone (the whole picture, each Morse
// element), so that keying makes no click.
inline constexpr int RampMilliseconds = 5;
// The silence between the picture and the Morse identification.
inline constexpr int CwGapMilliseconds = 500;

// The SSTV sound of one 640 x 496 picture: the VIS header, every scan of the picture, then the
// Morse identification when one is asked for; 16-bit mono samples made on demand, a buffer at a
// time, so that a sound card can be fed while the rest is still to be made.
//
// Timing is exact: every boundary (a tone's start, a pixel's) is an exact fraction of a second
// from the start, and a sample belongs to the tone whose time span holds the sample's instant,
// so no boundary is more than one sample late and nothing drifts over a whole picture at any
// rate. Tones follow each other with no jump of phase.
class Transmission
{
public:
    // Refuses a picture of another size ("WRONG SIZE PICTURE 320 X 256 SHOULD BE 640 X 496"), a
    // sample rate not in SampleRates, a level above 0 dBFS, and a callsign with other characters.
    static platform::Result<Transmission> create(const QImage &picture, const Mode &mode,
                                                 const SignalOptions &options = {});

    const Mode &mode() const { return m_mode; }
    int sampleRate() const { return m_rate; }
    // The level of the tones' peaks, as asked for (dBFS), and the PD modes' colour range.
    double peakDbfs() const { return m_peakDbfs; }
    ColourRange colourRange() const { return m_range; }
    qint64 totalSamples() const { return m_total; }
    qint64 position() const { return m_position; }
    bool atEnd() const { return m_position >= m_total; }

    // The sample where the sync of scan k (0-based) begins; scanStart(scanCount()) is the end of
    // the picture's sound.
    qint64 scanStart(int k) const;
    // How many scans have begun at the current position (0 during the VIS header).
    int scansBegun() const;
    // How many scans have begun at a sample (0 during the VIS header).
    int scansBegunAt(qint64 sample) const;
    // The callsign sent in Morse after the picture; empty when none.
    const QString &cwCall() const { return m_cwCall; }

    // Makes the next samples into out, at most count; returns how many (0 at the end).
    qint64 render(qint16 *out, qint64 count);
    // The whole rest of the signal.
    std::vector<qint16> renderAll();

private:
    struct Segment
    {
        qint64 endSample; // exclusive
        float hz;         // 0: silence
    };
    struct Key // a keyed stretch of tone: its soft start and end
    {
        qint64 start;
        qint64 end;
    };

    Transmission(QImage picture, const Mode &mode, const SignalOptions &options);
    qint64 sampleAt(long long fine) const;
    long long scanFine(int k) const;
    void buildBlock(int block);
    void buildHeader();
    void buildScan(int scan);
    void buildCw();
    void addSegment(long long endFine, double hz);
    void addKeyed(long long startFine, long long endFine);

    QImage m_picture; // RGB32
    Mode m_mode;
    ColourRange m_range;
    int m_rate;
    double m_peakDbfs;
    float m_amplitude;
    QString m_cwCall;
    double m_cwToneHz;
    int m_cwDotMs;
    long long m_fineRate; // fine ticks a second: 1000 * the mode's tick rate
    qint64 m_total = 0;

    int m_blockCount; // header, the scans, then the Morse identification when asked for
    int m_block = -1; // the block m_segments holds
    std::vector<Segment> m_segments;
    std::size_t m_segment = 0;
    std::vector<Key> m_keys; // of the whole signal, in order
    std::size_t m_key = 0;
    std::vector<float> m_ramp; // the soft edge, rising
    qint64 m_position = 0;
    std::uint32_t m_phase = 0;
};

} // namespace sstv
