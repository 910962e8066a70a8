#include "core/sstv/receiver/ReceiverImpl.h"

#include "core/sstv/receiver/Colour.h"
#include "core/sstv/receiver/NoiseFilter.h"
#include "core/sstv/receiver/Quality.h"

#include "core/movie/MovieFormat.h"

#include <algorithm>
#include <cmath>

namespace sstv {

using namespace rx;

// Measures, fits and decodes what has arrived of the picture in hand; ends it when its last
// scan is in, or when its signal has been gone for a few scans and too few of its sync pulses
// were found to show it a picture. A picture that showed itself waits out a fade until its own
// end: a new VIS, or a new run of sync pulses off its line, ends it sooner.
void Receiver::Impl::follow(bool final)
{
    if (incoming->modeToCheck &&
        (final || double(track.hzEnd()) >=
                      incoming->firstSyncStart + ModeCheckSeconds * track.rate + track.rate / 10)) {
        // The mode the VIS named against the sync pulses after it: when they disagree, the
        // pulses hold. The VIS still marks the start and the tuning.
        incoming->modeToCheck = false;
        if (const std::optional<Mode> shown = modeOfPulses();
            shown && shown->vis != incoming->mode.vis) {
            const double start = incoming->firstSyncStart;
            const double visTuning = incoming->visTuning;
            begin(*shown, start + timingOf(*shown, track.rate).sync, false, visTuning);
            incoming->tuningFromVis = true;
            incoming->firstSyncStart = start;
            incoming->visMarked = true;
        }
    }
    Incoming &in = *incoming;
    measureSyncs(final);
    const ColourRange range = in.mode.scan->colours == ScanColours::YCrCbTwoLines
                                  ? toldRange.value_or(ColourRange::Studio)
                                  : ColourRange::Full;
    while (in.decoded < in.scans) {
        const int k = in.decoded;
        const double scanEnd = in.line.at(k + 1) - in.timing.sync;
        if (scanEnd > double(track.end()) && !final)
            break;
        if (in.line.at(k) > double(track.end()))
            break;
        decodeScan(k);
        paintScan(k, range);
        ++in.decoded;
    }
    if (!final) {
        const int lost = lostScans();
        int gone = 0;
        for (int k = in.decoded - 1; k >= 0 && !scanArrived(k); --k)
            ++gone;
        const bool wasLost = in.lost;
        in.lost = gone >= lost && in.decoded >= lost;
        if (in.lost) {
            in.arrivedEnd = in.decoded - gone;
            if (syncsOnLine() < MinSyncsOnLine) {
                end(in.arrivedEnd);
                return;
            }
            if (!wasLost) {
                // Sync pulses are looked for again from where the signal went.
                pulses.clear();
                pulseNext = std::max(pulseNext, qint64(in.line.at(in.arrivedEnd) - in.timing.sync));
            }
        }
        if (in.decoded >= in.scans)
            end(in.scans);
    }
}

// The scans whose sync pulse was found where the picture's line puts it.
int Receiver::Impl::syncsOnLine() const
{
    const Incoming &in = *incoming;
    const double tolerance = lineTolerance();
    return int(std::count_if(in.syncs.begin(), in.syncs.end(), [&](const Point &p) {
        return std::abs(p.t - in.line.at(p.k)) <= tolerance;
    }));
}

void Receiver::Impl::end(int endScan)
{
    Incoming &in = *incoming;
    endScan = std::clamp(endScan, 0, in.scans);
    // Everything once more with the line through all the pulses: every pulse measured again
    // with the final line and tuning, so the picture does not depend on how the sound came in.
    measureSyncs(true);
    refit();
    in.syncs.clear();
    in.syncProducts.clear();
    in.measured = 0;
    in.lineFrozen = true;
    measureSyncs(true);
    in.lineFrozen = false;
    refit();
    in.decoded = 0;
    // The scans that arrived measured now; their levels read from the track only when the
    // picture is not read exactly, which reads every one of them again.
    auto readable = [&](int k) { return k < endScan && in.line.at(k) < double(track.end()); };
    for (int k = 0; k < in.scans; ++k) {
        if (readable(k))
            measureScan(k);
        else
            in.hasData[size_t(k)] = false;
    }
    auto readAll = [&] {
        for (int k = 0; k < in.scans; ++k)
            if (readable(k))
                readScan(k);
    };
    // A clean signal read exactly; the noise a pixel has, measured on the sync pulses, decides.
    double pixelNoise = syncPieces(false).noise;
    bool readExactly = false;
    {
        const SyncPieces exact = syncPieces(true);
        if (exact.noise >= 0.0 && exact.noise < 2.0) {
            readExactly = true;
            pixelNoise = exact.noise;
            decodeExact(exact.hz, endScan);
        } else {
            readAll();
            if (momentsSnrDb(in.syncM2, in.syncM4, in.syncCount) < NarrowBelowSnrDb)
                decodeNarrow(NarrowHalfWidthHz, tuning());
        }
    }
    const bool told = toldRange && in.mode.scan->colours == ScanColours::YCrCbTwoLines;
    const ColourRange range = told ? *toldRange : rangeOf(readExactly);
    // A weak signal's noise taken out, channel by channel.
    {
        std::vector<Plane> planes(3);
        for (int k = 0; k < in.scans; ++k) {
            std::vector<float> &l = in.levels[size_t(k)];
            const bool arrived = !l.empty() && scanArrived(k);
            auto row = [&](int channel) {
                return arrived ? l.data() + channel * PictureWidth : nullptr;
            };
            if (in.mode.scan->colours == ScanColours::YCrCbTwoLines) {
                planes[0].rows.push_back(row(0));
                planes[0].rows.push_back(row(3));
                planes[1].rows.push_back(row(1));
                planes[2].rows.push_back(row(2));
            } else {
                for (int c = 0; c < 3; ++c)
                    planes[size_t(c)].rows.push_back(row(c));
            }
        }
        // A weak picture read through the narrow band: its clicks, then its noise as measured
        // on the sync pulses (the band's response at a value's tone says how much more noise it
        // has than the pulses read at the band's middle), then what is left edge-preserving.
        const double bandLevels = NarrowHalfWidthHz * 255.0 / (WhiteHz - BlackHz);
        for (Plane &plane : planes) {
            if (in.clickSigma > 0.0)
                clampClicks(plane, ClickLimit * in.clickSigma);
            if (!in.lineNoise.empty())
                wienerPlane(plane, in.lineNoise, bandLevels);
            denoisePlane(plane, pixelNoise < 0.0 ? 100.0 : pixelNoise);
        }
    }
    image.fill(Qt::black);
    ReceivedPicture picture;
    picture.mode = in.mode;
    picture.visHeard = in.visHeard;
    picture.range = range;
    picture.rangeTold = told;
    picture.tuningHz = tuning();
    picture.clockPpm = (in.line.b / in.timing.scan - 1.0) * 1e6;
    picture.startSeconds = (in.line.a - in.timing.sync) / track.rate;
    // Enough of it arrived to be a picture: the sound of a scan, and a VIS before it or sync
    // pulses on its line (see MinSyncsOnLine). A picture a VIS began is taken also in a mode
    // forced on it that its pulses do not show.
    bool any = false;
    const bool enough = in.visMarked || syncsOnLine() >= MinSyncsOnLine;
    for (int k = 0; k < in.scans; ++k) {
        const bool arrived = scanArrived(k);
        any = any || arrived;
        if (arrived)
            paintScan(k, range);
        for (int l = 0; l < in.mode.linesPerScan(); ++l)
            picture.linesArrived[size_t(k * in.mode.linesPerScan() + l)] = arrived;
    }
    for (int frame = 1; frame <= 16; ++frame) {
        const QRect cell = movie::mosaicCell(frame);
        const int q = cell.left() / 160;
        double m2 = 0, m4 = 0, n = 0;
        for (int y = cell.top(); y <= cell.bottom(); y += in.mode.linesPerScan()) {
            const int k = y / in.mode.linesPerScan();
            if (!scanArrived(k))
                continue;
            const auto &m = in.moments[size_t(k)];
            m2 += m[size_t(3 * q)];
            m4 += m[size_t(3 * q + 1)];
            n += m[size_t(3 * q + 2)];
        }
        picture.frameSnrDb[size_t(frame - 1)] = momentsSnrDb(m2, m4, n);
    }
    picture.picture = image;
    const double endAt = in.line.at(endScan) - in.timing.sync;
    incoming.reset();
    if (any && enough)
        done.push_back(std::move(picture));
    pulseNext = std::max(pulseNext, qint64(endAt));
    pulses.clear();
}

} // namespace sstv
