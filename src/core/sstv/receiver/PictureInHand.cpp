#include "core/sstv/receiver/ReceiverImpl.h"

#include "core/sstv/receiver/Colour.h"
#include "core/sstv/receiver/NoiseFilter.h"
#include "core/sstv/receiver/Quality.h"

#include <algorithm>
#include <cmath>

namespace sstv {

using namespace rx;

// ---- the picture in hand ----

void Receiver::Impl::begin(const Mode &mode, double firstSyncEnd, bool visHeard, double tuning)
{
    Incoming in;
    in.mode = mode;
    in.timing = timingOf(mode, track.rate);
    in.visHeard = visHeard;
    in.visTuning = tuning;
    in.tuningFromVis = visHeard;
    in.rho1 = track.rho1;
    in.line = {firstSyncEnd, in.timing.scan};
    in.scans = mode.scanCount();
    in.levels.assign(size_t(in.scans), std::vector<float>());
    in.moments.assign(size_t(in.scans), {});
    in.hasData.assign(size_t(in.scans), false);
    incoming = std::move(in);
    // The track holds the whole picture until it ends: room for it at once.
    const double seconds = mode.pictureSeconds() * 1.002 + 2.0;
    track.reserveFor(qint64(seconds * track.rate));
    reserveMade(wide, wide.size() + size_t(seconds * wideEnd.trackRate()));
    image = QImage(PictureWidth, PictureHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    pulses.clear();
}

double Receiver::Impl::tuning() const
{
    if (!incoming)
        return 0.0;
    // The pulses on the line only: a noise burst taken for a pulse does not pull the tuning.
    const Incoming &in = *incoming;
    const double bias = in.noiseBias() >= 0.0 ? in.noiseBias() : track.biasNear(in.line.a);
    // Read again only when the pulses, the line or the noise measured have changed.
    Incoming::TuningKey key{in.syncs.size(), in.line.a,       in.line.b, bias,
                            in.visTuning,    in.tuningFromVis};
    if (in.tuningKey == key)
        return in.tuningCache;
    const double tolerance = lineTolerance();
    std::vector<double> heard;
    for (size_t i = 0; i < in.syncs.size(); ++i) {
        if (std::abs(in.syncs[i].t - in.line.at(in.syncs[i].k)) > tolerance)
            continue;
        const auto &p = in.syncProducts[i];
        heard.push_back(track.hzOf(p[0] - p[2] * bias, p[1]));
    }
    double result = in.visTuning;
    if (heard.size() >= 8) {
        const double measured = median(std::move(heard)) - SyncHz;
        // The VIS's own measure is good to a few hertz even in strong noise.
        result = in.tuningFromVis ? std::clamp(measured, in.visTuning - 30.0, in.visTuning + 30.0)
                                  : measured;
    }
    in.tuningKey = key;
    in.tuningCache = result;
    return result;
}

// The sync pulses of the scans whose search window has arrived are measured: the end of each
// pulse is where the step up to the porch is steepest, read to a fraction of a track sample.
void Receiver::Impl::measureSyncs(bool final)
{
    Incoming &in = *incoming;
    const Timing &tm = in.timing;
    const double ms = track.rate / 1000.0;
    const double width = std::min(tm.sync, tm.porch) * 0.9;
    bool added = false;
    while (in.measured < in.scans) {
        const int k = in.measured;
        const double expected = in.line.at(k);
        const int sinceFit = in.syncs.empty() ? k : k - in.syncs.back().k;
        const double window = 4.0 * ms + 1500e-6 * tm.scan * std::max(1, sinceFit);
        if (expected + window + width + 2 >= double(track.hzEnd())) {
            if (!final)
                break;
            if (expected - tm.sync >= double(track.hzEnd()))
                break;
        }
        ++in.measured;
        const double offset = tuning();
        double best = 0.0;
        qint64 bestC = -1;
        const auto from = qint64(std::ceil(expected - window));
        const auto to = qint64(std::floor(expected + window));
        // The score of an end at c - 0.5: the step from the sync's tone up to the porch's,
        // less how far either side is from its tone.
        const double syncHz = SyncHz + offset;
        const double porchHz = BlackHz + offset;
        const double pictureBias = in.noiseBias();
        auto scoreOf = [&](qint64 c, double lead) {
            const double x = double(c) - 0.5;
            const double before = pictureBias >= 0.0 ? track.meanHz(x - lead, x, pictureBias)
                                                     : track.meanHz(x - lead, x);
            const double after = pictureBias >= 0.0 ? track.meanHz(x, x + width, pictureBias)
                                                    : track.meanHz(x, x + width);
            return (after - before) - 2.0 * std::abs(after - porchHz) -
                   2.0 * std::abs(before - syncHz);
        };
        auto score = [&](qint64 c) { return scoreOf(c, width); };
        // Found with most of the pulse before the step (against noise), then placed with the
        // same span either side (a symmetric peak).
        double coarse = 0.0;
        for (qint64 c = std::max(from, track.base + qint64(tm.sync) + 2);
             c <= to && double(c) + width + 1 < double(track.hzEnd()); ++c) {
            const double s = scoreOf(c, 0.8 * tm.sync);
            if (s <= coarse)
                continue;
            coarse = s;
            bestC = c;
        }
        if (bestC < 0 || coarse < 150.0)
            continue;
        {
            const qint64 around0 = bestC;
            for (qint64 c = around0 - 2; c <= around0 + 2; ++c) {
                const double s = score(c);
                if (s > best) {
                    best = s;
                    bestC = c;
                }
            }
        }
        const std::array<double, 3> around{score(bestC - 1), best, score(bestC + 1)};
        // The peak of a step's score is a triangle: its apex from the two sides.
        const double lo = std::min(around[0], around[2]);
        double delta = 0.0;
        if (around[1] - lo > 1e-9)
            delta = std::clamp((around[2] - around[0]) / (2.0 * (around[1] - lo)), -0.5, 0.5);
        const double t = double(bestC) - 0.5 + delta;
        in.syncs.push_back({k, t});
        {
            const double a = t - 0.8 * tm.sync, b = t - 0.2 * tm.sync;
            const auto [ra, ia] = track.productSum(a);
            const auto [rb, ib] = track.productSum(b);
            in.syncProducts.push_back({rb - ra, ib - ia, b - a});
            for (auto m = qint64(std::ceil(a)); !in.lineFrozen && m < qint64(b); ++m) {
                const Complex &v = track.at(m);
                const double power = double(v.re) * v.re + double(v.im) * v.im;
                in.syncM2 += power;
                in.syncM4 += power * power;
                in.syncCount += 1.0;
            }
        }
        added = true;
        // The line follows the pulses as they come, so that a fast or slow clock never walks
        // the next pulse out of its window.
        if (!in.lineFrozen && (in.syncs.size() < 16 || in.syncs.size() % 8 == 0)) {
            refit();
            in.lastFit = track.hzEnd();
            added = false;
        }
    }
    if (added && !in.lineFrozen &&
        (final || track.hzEnd() - in.lastFit > qint64(track.rate) || in.syncs.size() < 12)) {
        refit();
        in.lastFit = track.hzEnd();
    }
}

void Receiver::Impl::refit()
{
    Incoming &in = *incoming;
    const Line line = fitLine(in.syncs, in.timing.scan, lineTolerance());
    if (!in.syncs.empty())
        in.line = line;
}

// The levels of scan k's channels, and the moments of its samples for the SNR.
void Receiver::Impl::decodeScan(int k)
{
    measureScan(k);
    readScan(k);
}

// The levels of scan k's channels from the track.
void Receiver::Impl::readScan(int k)
{
    Incoming &in = *incoming;
    const Timing &tm = in.timing;
    const double scale = in.line.b / tm.scan; // the sound card's clock against the sender's
    const double syncEnd = in.line.at(k);
    const double offset = tuning();
    const double pixel = tm.pixel * scale;
    const double bias = in.noiseBias() >= 0.0 ? in.noiseBias() : track.biasNear(syncEnd);
    const int channels = in.mode.scan->channels();
    std::vector<float> &levels = in.levels[size_t(k)];
    levels.assign(size_t(channels * PictureWidth), 0.0f);
    for (int c = 0; c < channels; ++c) {
        const double channelStart =
            syncEnd + scale * double(in.mode.channelOffsetTicks(c)) * tm.unit;
        for (int x = 0; x < PictureWidth; ++x) {
            const double a = channelStart + x * pixel;
            const double hz = track.pixelHz(a, a + pixel, bias) - offset;
            levels[size_t(c * PictureWidth + x)] =
                float((hz - BlackHz) * 255.0 / (WhiteHz - BlackHz));
        }
    }
}

// Whether scan k's sound has arrived, and the moments of its samples for the SNR; its levels
// made room for (as yet unread).
void Receiver::Impl::measureScan(int k)
{
    Incoming &in = *incoming;
    const Timing &tm = in.timing;
    const double scale = in.line.b / tm.scan;
    const double syncEnd = in.line.at(k);
    const double pixel = tm.pixel * scale;
    const int channels = in.mode.scan->channels();
    in.levels[size_t(k)].resize(size_t(channels * PictureWidth), 0.0f);
    std::array<double, 3 * Quarters> moments{};
    for (int c = 0; c < channels; ++c) {
        const double channelStart =
            syncEnd + scale * double(in.mode.channelOffsetTicks(c)) * tm.unit;
        // The moments of the channel's samples, a quarter of the columns at a time.
        for (int q = 0; q < Quarters; ++q) {
            const auto from = qint64(std::ceil(channelStart + q * 160 * pixel));
            const auto to = qint64(std::floor(channelStart + (q + 1) * 160 * pixel));
            for (qint64 m = std::max(from, track.base); m < to && m < track.end(); ++m) {
                const Complex &v = track.at(m);
                const double p = double(v.re) * v.re + double(v.im) * v.im;
                moments[size_t(3 * q)] += p;
                moments[size_t(3 * q + 1)] += p * p;
                moments[size_t(3 * q + 2)] += 1.0;
            }
        }
    }
    in.moments[size_t(k)] = moments;
    in.hasData[size_t(k)] =
        in.line.at(k + 1) - tm.sync - track.rate / 1000.0 <= double(track.end());
}

// The sender's colour range: a full-range sender's black lies below the studio black (16), so
// the darkest one percent of the picture (in blocks of pixels, against noise) tells it.
ColourRange Receiver::Impl::rangeOf(bool exact) const
{
    const Incoming &in = *incoming;
    if (in.mode.scan->colours != ScanColours::YCrCbTwoLines)
        return ColourRange::Full;
    // The noise of one pixel's Y, from the differences of neighbours (most neighbours lie in one
    // flat area); the blocks are made long enough to take it below two levels.
    std::vector<double> steps;
    for (int k = 0; k < in.scans; k += 4) {
        const std::vector<float> &l = in.levels[size_t(k)];
        if (l.empty() || !scanArrived(k))
            continue;
        for (int x = 1; x < PictureWidth; ++x)
            steps.push_back(std::abs(double(l[size_t(x)]) - l[size_t(x - 1)]));
    }
    if (steps.size() < 1000)
        return ColourRange::Studio;
    const double sigma = median(std::move(steps)) * 1.4826 / std::sqrt(2.0);
    const int length = std::max(4, int(std::ceil(sigma * sigma / 4.0)));
    if (length > 64)
        return ColourRange::Studio; // too noisy to tell: the mode's own range
    // Blocks of Y (rows 0 and 3) and of chroma (rows 1 and 2).
    std::vector<double> luma, chroma;
    for (int k = 0; k < in.scans; ++k) {
        const std::vector<float> &l = in.levels[size_t(k)];
        if (l.empty() || !scanArrived(k))
            continue;
        for (int row = 0; row < 4; ++row) {
            std::vector<double> &blocks = row == 0 || row == 3 ? luma : chroma;
            for (int x = 0; x + length <= PictureWidth; x += length) {
                double sum = 0.0;
                for (int i = 0; i < length; ++i)
                    sum += l[size_t(row * PictureWidth + x + i)];
                blocks.push_back(sum / length);
            }
        }
    }
    if (luma.size() < 200 || chroma.size() < 200)
        return ColourRange::Studio;
    auto quantile = [](std::vector<double> &v, double q) {
        const auto at =
            v.begin() + qsizetype(std::clamp(q * double(v.size()), 0.0, double(v.size() - 1)));
        std::nth_element(v.begin(), at, v.end());
        return *at;
    };
    // Studio range keeps Y within 16..235 and chroma within 16..240; full range reaches 0 and
    // 255. A share of the picture beyond studio's limits shows a full-range sender. Read exactly,
    // a clean picture's blocks lie within a level or two of what was sent, so 4 levels beyond
    // tell: its blacks (the darkest 1% of Y under 12), its whites (the brightest 1% over 239) or
    // its strongest colours (the outer 0.5% of chroma under 12 or over 244). Otherwise noise and
    // the narrow band spread the tails, and only a black far under studio's (the darkest 1% under
    // 8) tells. Where nothing lies out there, the picture cannot tell: the mode's own range.
    const bool beyond = exact
                            ? quantile(luma, 0.01) < 12.0 || quantile(luma, 0.99) > 239.0 ||
                                  quantile(chroma, 0.005) < 12.0 || quantile(chroma, 0.995) > 244.0
                            : quantile(luma, 0.01) < 8.0;
    return beyond ? ColourRange::Full : ColourRange::Studio;
}

void Receiver::Impl::paintScan(int k, ColourRange range)
{
    const Incoming &in = *incoming;
    const std::vector<float> &l = in.levels[size_t(k)];
    if (l.empty())
        return;
    if (in.mode.scan->colours == ScanColours::YCrCbTwoLines) {
        auto *first = reinterpret_cast<QRgb *>(image.scanLine(2 * k));
        auto *second = reinterpret_cast<QRgb *>(image.scanLine(2 * k + 1));
        for (int x = 0; x < PictureWidth; ++x) {
            const double cr = l[size_t(PictureWidth + x)];
            const double cb = l[size_t(2 * PictureWidth + x)];
            first[x] = rgbOf(l[size_t(x)], cr, cb, range);
            second[x] = rgbOf(l[size_t(3 * PictureWidth + x)], cr, cb, range);
        }
        return;
    }
    auto *line = reinterpret_cast<QRgb *>(image.scanLine(k));
    for (int x = 0; x < PictureWidth; ++x)
        line[x] = qRgb(toByte(l[size_t(x)]), toByte(l[size_t(PictureWidth + x)]),
                       toByte(l[size_t(2 * PictureWidth + x)]));
}

// A scan arrived when its sound was there and held a signal: its samples' SNR above the floor
// a picture can still be seen at.
bool Receiver::Impl::scanArrived(int k) const
{
    const Incoming &in = *incoming;
    if (!in.hasData[size_t(k)])
        return false;
    const auto &m = in.moments[size_t(k)];
    double m2 = 0, m4 = 0, n = 0;
    for (int q = 0; q < Quarters; ++q) {
        m2 += m[size_t(3 * q)];
        m4 += m[size_t(3 * q + 1)];
        n += m[size_t(3 * q + 2)];
    }
    return momentsSnrDb(m2, m4, n) > -3.0;
}

int Receiver::Impl::lostScans() const
{
    const double seconds = double(incoming->mode.scanTicks()) / double(incoming->mode.tickRate);
    return std::max(4, int(std::ceil(3.0 / seconds)));
}

} // namespace sstv
