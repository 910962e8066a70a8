#pragma once

// The receiver's inside, shared by its parts: the picture in hand and the receiver's state.

#include "core/sstv/SstvReceiver.h"
#include "core/sstv/receiver/Demodulator.h"
#include "core/sstv/receiver/FirstStage.h"
#include "core/sstv/receiver/LineFit.h"
#include "core/sstv/receiver/LineSolver.h"
#include "core/sstv/receiver/SyncRunDetector.h"
#include "core/sstv/receiver/Timing.h"
#include "core/sstv/receiver/Track.h"

#include <QImage>

#include <array>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace sstv {
namespace rx {

constexpr int Quarters = 4; // the mosaic's columns

// The longest pulse below the sync's tone that is kept: a VIS's start bit, its bits and its stop
// bit run on into the first scan's sync when the tuning puts the bits below the threshold.
constexpr double MaxPulseMs = 400.0;

// A picture is one when at least this many of its scans' sync pulses were found on its line
// (within 0.3 ms of where the line through all of them puts them, at the mode's scan period and
// the clock measured). White noise locks now and then on six dips that happen to follow each
// other at a scan period, but the sync pulses measured after them are never there: in an hour of
// noise at 8000 Hz (128 such locks) and 20 minutes at 48000 Hz (30), no lock found more than two
// pulses at all, while a real picture gives dozens even at 5 dB (docs/RECEIVER.md).
constexpr int MinSyncsOnLine = 4;

// A picture whose sync pulses show an SNR (in 3 kHz) below this is read through a band about
// its middle whose power response is halved this far either side (a Gaussian, which does not
// ring at the picture's edges): at 10 dB it gains some 3 dB of PSNR, at 20 dB it would cost
// about as much in the sharpness of the edges.
constexpr double NarrowBelowSnrDb = 15.0;
constexpr double NarrowHalfWidthHz = 500.0;
// A weak picture's clicks: a value further than this many times the noise of a pixel (its
// robust measure) from the median of itself and its neighbours above and below is taken back.
constexpr double ClickLimit = 2.0;

// A picture in hand.
struct Incoming
{
    Mode mode = modes[0];
    Timing timing{};
    bool visHeard = false;
    double visTuning = 0.0;
    Line line;                // the sync pulses' ends, from the fit
    std::vector<Point> syncs; // measured ends of sync pulses
    // The products summed over the middle of each measured pulse (re, im, span), and the
    // moments of its samples: a steady tone, where the noise is measured best.
    std::vector<std::array<double, 3>> syncProducts;
    double syncM2 = 0.0, syncM4 = 0.0, syncCount = 0.0;
    int measured = 0;        // scans whose sync was looked for
    bool lineFrozen = false; // the pulses measured again against the final line
    int decoded = 0;         // scans decoded with the present fit
    qint64 lastFit = 0;
    int scans = 0;
    // Per scan: its channel levels (PD: Y, R-Y, B-Y, Y; Pasokon: R, G, B), the moments of its
    // samples per column quarter, and whether it was decoded at all.
    std::vector<std::vector<float>> levels;
    std::vector<std::array<double, 3 * Quarters>> moments; // m2, m4, count per quarter
    std::vector<bool> hasData;
    // The tuning came from a VIS (also when the VIS named another mode than the pulses show).
    bool tuningFromVis = false;
    // Where the first scan's sync began, when a VIS marked it; the mode the VIS named is still to
    // be checked against the sync pulses after it.
    double firstSyncStart = 0.0;
    bool visMarked = false;
    bool modeToCheck = false;
    // The signal has been gone for a few scans (the scans up to arrivedEnd arrived).
    bool lost = false;
    int arrivedEnd = 0;
    // The noise's share of a product, from the pulses (negative: none measured yet, the
    // track's running measure holds).
    double noiseBias() const
    {
        if (syncCount < 200)
            return -1.0;
        return noisePower(syncM2 / syncCount, syncM4 / syncCount) * rho1;
    }
    double rho1 = 0.0;
    // A weak picture's noise along a line (NarrowBand.cpp): its covariance between pixels l
    // apart, in levels squared; empty when not measured.
    std::vector<double> lineNoise;
    double clickSigma = 0.0; // the noise of a pixel measured robustly (levels); 0: not measured
    // The tuning as last read, and what it was read from: the number of pulses measured, the
    // line and the noise's share.
    struct TuningKey
    {
        size_t syncs = 0;
        double a = 0.0, b = 0.0, bias = 0.0, visTuning = 0.0;
        bool fromVis = false;
        bool operator==(const TuningKey &) const = default;
    };
    mutable std::optional<TuningKey> tuningKey;
    mutable double tuningCache = 0.0;
};

} // namespace rx

struct Receiver::Impl
{
    using Track = rx::Track;
    using Incoming = rx::Incoming;
    using Mode = sstv::Mode;

    explicit Impl(int sampleRate)
        : inputRate(sampleRate), stage(sampleRate),
          demod(stage.outputRate(), rx::FrontEnd::standard(stage.outputRate())),
          wideEnd(stage.outputRate(), rx::FrontEnd::wide(stage.outputRate()))
    {
        track.rate = demod.trackRate();
        track.smooth = std::max(1, int(std::lround(0.000375 * track.rate)));
        track.rho1 = demod.lagCorrelation();
    }

    int inputRate;
    // A high rate lowered before the front ends; the samples scaled and lowered, for a push.
    rx::FirstStage stage;
    std::vector<float> scaled, staged;
    rx::FrontEnd demod;
    Track track;
    // The same sound through the widest band the rate allows, for a clean picture's pixels: its
    // sample i is the instant (wideBase + i) / wideEnd.trackRate().
    rx::FrontEnd wideEnd;
    std::vector<rx::Complex> wide;
    qint64 wideBase = 0;
    double wideRatio() const { return wideEnd.trackRate() / track.rate; }
    std::optional<Mode> forced;
    std::optional<ColourRange> toldRange; // the sender's colour range as the ham set it
    bool startNowAsked = false;
    std::optional<Mode> startNowMode;
    std::optional<Incoming> incoming;
    QImage image; // of the picture in hand
    std::vector<ReceivedPicture> done;
    qint64 visNext = 0;   // the next track sample to test as a VIS start bit
    qint64 pulseNext = 0; // the next track sample to look for sync pulses from
    std::vector<std::pair<double, double>> pulses; // start, length of pulses heard
    // The smoothed frequency of every fourth track sample of the last seconds (index, Hz), and
    // the next sample to read.
    std::deque<std::pair<qint64, float>> recentTones;
    qint64 recentTonesNext = 0;
    double levelPower = 0.0;
    qint64 pushed = 0;
    bool finished = false;

    // New sound, scale taking it to full scale 1.0.
    template <class Sample> void take(const Sample *samples, qint64 count, float scale)
    {
        if (finished || count <= 0)
            return;
        double power = 0.0;
        scaled.resize(size_t(count));
        for (qint64 i = 0; i < count; ++i) {
            const double v = rx::sampleValue(samples[i], scale);
            scaled[size_t(i)] = float(v);
            power += v * v;
        }
        levelPower = 0.8 * levelPower + 0.2 * power / double(count);
        pushed += count;
        staged.clear();
        stage.push(scaled.data(), count, staged);
        feedFrontEnds();
        pushed_();
    }
    // The samples the first stage made, to both front ends.
    void feedFrontEnds()
    {
        demod.push(staged.data(), qint64(staged.size()), 1.0f, track.z);
        wideEnd.push(staged.data(), qint64(staged.size()), 1.0f, wide);
    }
    void pushed_(); // after new sound
    void searchVis();
    void searchSyncRun();
    bool lockOnPulses(double tuneGuess);
    std::optional<Mode> modeOfPulses() const;
    double lineTolerance() const { return std::max(1.0, 0.3 * track.rate / 1000.0); }
    int syncsOnLine() const;
    void begin(const Mode &mode, double firstSyncEnd, bool visHeard, double tuning);
    void follow(bool final);
    void measureSyncs(bool final);
    void refit();
    double tuning() const;
    void decodeScan(int k);
    void measureScan(int k);
    void readScan(int k);
    // A clean picture's pixels exact (ExactPixels.cpp).
    std::vector<double> solveWide(const std::vector<double> &edges,
                                  rx::LineSolver::ShiftSums *shift, int refine,
                                  double *misfit = nullptr, bool heardImage = true) const;
    // What solveWide works in, kept from one scan to the next.
    struct Scratch
    {
        std::vector<double> steps, weights, made, rest, bare;
        std::vector<float> sound;
        std::vector<rx::TrackSample> track;
    };
    mutable Scratch exactScratch;
    // Where a scan's edges lie: moved by shift wide samples, and with snap in 0..1 put on the
    // sound's own samples (the first at or after the edge less snap samples); negative: as timed.
    // heardImage: the tone made again with its mirror image's phase as heard (else as made).
    struct ScanGrid
    {
        double shift = 0.0;
        double snap = -1.0;
        bool heardImage = true;
    };
    void decodeScanExact(int k, double offsetHz, ScanGrid grid, rx::LineSolver::ShiftSums *sums,
                         double *misfit = nullptr);
    struct SyncPieces
    {
        double noise = -1.0; // a pixel's noise in levels; negative: too few pulses to tell
        double hz = 0.0;     // the pulses' mean against SyncHz
    };
    SyncPieces syncPieces(bool exact) const;
    void decodeExact(double tuningHz, int endScan);
    // A weak picture's pixels through a narrower band (NarrowBand.cpp).
    void decodeNarrow(double halfWidthHz, double tuningHz);
    void paintScan(int k, ColourRange range);
    ColourRange rangeOf(bool exact) const; // exact: the picture was read exactly
    bool scanArrived(int k) const;
    void end(int endScan);
    void trim();
    int lostScans() const;
};

} // namespace sstv
