#include "core/sstv/receiver/ReceiverImpl.h"

#include "core/sstv/receiver/Angle.h"
#include "core/sstv/receiver/LineSolver.h"

#include <algorithm>
#include <cmath>
#include <complex>

// A clean picture's pixels, exact to what the signal holds: every pixel by least squares over
// the scan's known grid on the wide track (see LineSolver); the noise of a pixel as the sync
// pulses show it, which decides whether the picture is clean enough for that; the tuning and the
// grid's place refined on the wide track itself.

namespace sstv {

using namespace rx;

namespace {

// The phase steps over the wide track's intervals first .. first + count - 1 that a tone whose
// frequency is hz[s] between edges[s] and edges[s + 1] (wide samples) would make: the real tone
// made at the sound's rate, its phase running on exactly through every edge, and put through
// the same front end. What the front end does to a clean tone's steps (the filter's edges, the
// mirror image's tail, and at a low rate what folds back past half the rate) shows in them as it
// does in the heard ones. The mirror image's share depends on the tone's own phase, which is not
// known: the tone's positive and negative frequencies go through the front end apart, and how the
// image stands against the tone is taken from the heard track (heard[i] is the wide track's
// sample i, from heardBase on) by least squares about every sample; without heard, the image
// stands as made, and the tone alone is put through the front end. The sound, its track and the
// steps go into the buffers given, used again scan after scan.
void stepsOfTone(const FrontEnd &wideEnd, const std::vector<double> &edges,
                 const std::vector<double> &hz, int first, int count,
                 const std::vector<Complex> *heard, qint64 heardBase, std::vector<float> &cosine,
                 std::vector<TrackSample> &track, std::vector<double> &steps)
{
    const int d = wideEnd.band().decimation;
    const int rate = wideEnd.rate();
    const int margin = wideEnd.reach() / d + 2;
    const qint64 from = qint64(first - margin) * d;
    const qint64 to = qint64(first + count + margin) * d + wideEnd.reach() + d;
    cosine.resize(size_t(to - from));
    std::vector<float> sine(heard ? cosine.size() : 0);
    double phase = 0.0, re = 1.0, im = 0.0;
    double lastTurn = 0.0, turnRe = 1.0, turnIm = 0.0;
    size_t s = 0;
    const double toRadians = 2 * Pi / rate;
    for (qint64 n = from; n < to; ++n) {
        // The phase over [n, n + 1): the pieces' frequencies, each for its share.
        const double lo = double(n) / d, hi = double(n + 1) / d;
        while (s + 1 < hz.size() && edges[s + 1] <= lo)
            ++s;
        double step = 0.0;
        double at = lo;
        for (size_t e = s; at < hi; ++e) {
            const double until = e + 1 < hz.size() ? std::min(hi, edges[e + 1]) : hi;
            step += hz[std::min(e, hz.size() - 1)] * (until - at);
            at = until;
        }
        cosine[size_t(n - from)] = float(0.5 * re);
        if (heard)
            sine[size_t(n - from)] = float(0.5 * im);
        // The phase turned by the step: its sine and cosine made again only when it changes (a
        // piece spans many samples), the turning set anew from the phase now and then.
        const double turn = step * d * toRadians;
        if (turn != lastTurn) {
            lastTurn = turn;
            turnRe = std::cos(turn);
            turnIm = std::sin(turn);
        }
        // A turn of less than a whole one forward: a whole one taken off is what fmod leaves.
        phase += turn;
        if (turn >= 0.0 && turn < 2 * Pi)
            phase = phase >= 2 * Pi ? phase - 2 * Pi : phase;
        else
            phase = std::fmod(phase, 2 * Pi);
        if (((n - from) & 1023) == 1023) {
            re = std::cos(phase);
            im = std::sin(phase);
        } else {
            const double nextRe = re * turnRe - im * turnIm;
            im = re * turnIm + im * turnRe;
            re = nextRe;
        }
    }
    if (!heard) {
        FrontEnd front(rate, wideEnd.band());
        track.clear();
        track.reserve(cosine.size() / size_t(d) + 2);
        front.push(cosine.data(), qint64(cosine.size()), 1.0f, track);
        steps.assign(size_t(count), 0.0);
        for (int i = 0; i < count; ++i) {
            const auto j = size_t(first + i) - size_t(first - margin);
            if (j + 1 >= track.size())
                break;
            const TrackSample &a = track[j], &b = track[j + 1];
            steps[size_t(i)] = angleOf(double(b.re) * a.re + double(b.im) * a.im,
                                       double(b.im) * a.re - double(b.re) * a.im);
        }
        return;
    }
    std::vector<TrackSample> c, q;
    c.reserve(cosine.size() / size_t(d) + 2);
    q.reserve(cosine.size() / size_t(d) + 2);
    FrontEnd(rate, wideEnd.band()).push(cosine.data(), qint64(cosine.size()), 1.0f, c);
    FrontEnd(rate, wideEnd.band()).push(sine.data(), qint64(sine.size()), 1.0f, q);
    const size_t n = std::min(c.size(), q.size());
    // The positive frequencies (the cosine's track plus i times the sine's) and the negative
    // ones (less), and the sums about every sample that fit the heard track as a * positive +
    // b * negative: |p|^2, |m|^2, conj(p) m, conj(p) heard, conj(m) heard.
    using C = std::complex<double>;
    std::vector<C> plus(n), minus(n);
    struct Sums
    {
        double pp = 0.0, mm = 0.0;
        C pm, ph, mh;
    };
    std::vector<Sums> running(n + 1);
    const qint64 heardEnd = heard ? heardBase + qint64(heard->size()) : heardBase;
    for (size_t t = 0; t < n; ++t) {
        const C cs(c[t].re, c[t].im), sn(q[t].re, q[t].im);
        plus[t] = cs + C(0.0, 1.0) * sn;
        minus[t] = cs - C(0.0, 1.0) * sn;
        Sums next = running[t];
        const qint64 at = qint64(first - margin) + qint64(t);
        if (at >= heardBase && at < heardEnd) {
            const Complex &h = (*heard)[size_t(at - heardBase)];
            const C z(h.re, h.im);
            next.pp += std::norm(plus[t]);
            next.mm += std::norm(minus[t]);
            next.pm += std::conj(plus[t]) * minus[t];
            next.ph += std::conj(plus[t]) * z;
            next.mh += std::conj(minus[t]) * z;
        }
        running[t + 1] = next;
    }
    // About 4 ms: the tone's phase as made strays from the heard one only slowly.
    const auto half = size_t(std::max(4L, std::lround(0.002 * wideEnd.trackRate())));
    std::vector<C> made(n);
    for (size_t t = 0; t < n; ++t) {
        const size_t lo = t > half ? t - half : 0, hi = std::min(n, t + half + 1);
        const Sums &a = running[lo], &b = running[hi];
        const double pp = b.pp - a.pp, mm = b.mm - a.mm;
        const C pm = b.pm - a.pm, ph = b.ph - a.ph, mh = b.mh - a.mh;
        const double det = pp * mm - std::norm(pm);
        C image(1.0, 0.0); // how the image stands against the tone (as made: beside it)
        if (det > 1e-12 * pp * mm) {
            const C ofPlus = (mm * ph - pm * mh) / det;
            const C ofMinus = (pp * mh - std::conj(pm) * ph) / det;
            const C ratio = ofMinus / ofPlus;
            if (std::isfinite(ratio.real()) && std::isfinite(ratio.imag()) && std::abs(ratio) > 0)
                image = ratio / std::abs(ratio);
        }
        made[t] = plus[t] + image * minus[t];
    }
    steps.assign(size_t(count), 0.0);
    for (int i = 0; i < count; ++i) {
        const auto j =
            size_t(first + i) - size_t(first - margin); // track index of interval's start
        if (j + 1 >= n)
            break;
        steps[size_t(i)] = std::arg(made[j + 1] * std::conj(made[j]));
    }
}

} // namespace

// The frequencies (Hz) of the pieces between edges (wide track samples), by least squares over
// the wide track's phase steps; with shift, the Gauss-Newton sums of the edges' common shift.
std::vector<double> Receiver::Impl::solveWide(const std::vector<double> &edges,
                                              LineSolver::ShiftSums *shift, int refine,
                                              double *misfit, bool heardImage) const
{
    const LineSolver solver(edges);
    const int first = solver.firstInterval();
    const int count = solver.intervalCount();
    // The buffers of the last scan used again: a scan's steps fill hundreds of kilobytes, which
    // the heap would otherwise hand back to the system and take again, page by page, every scan.
    Scratch &scratch = exactScratch;
    std::vector<double> &steps = scratch.steps;
    std::vector<double> &weights = scratch.weights;
    steps.assign(size_t(std::max(0, count)), 0.0);
    weights.assign(steps.size(), 0.0);
    const qint64 end = wideBase + qint64(wide.size());
    for (int i = 0; i < count; ++i) {
        const qint64 j = qint64(first) + i;
        // An interval reaching out of the pieces holds what lies beyond them: not believed.
        if (j < wideBase || j + 1 >= end || double(j) < edges.front() ||
            double(j + 1) > edges.back())
            continue;
        const Complex &a = wide[size_t(j - wideBase)];
        const Complex &b = wide[size_t(j + 1 - wideBase)];
        const double re = double(b.re) * a.re + double(b.im) * a.im;
        const double im = double(b.im) * a.re - double(b.re) * a.im;
        // The parts are products of floats: their squares cannot overflow a double.
        const double magnitude = std::sqrt(re * re + im * im);
        if (!(magnitude > 0.0))
            continue;
        steps[size_t(i)] = angleOf(re, im);
        weights[size_t(i)] = magnitude;
    }
    std::vector<double> x = solver.solve(steps, weights);
    const double toHz = wideEnd.trackRate() / (2 * Pi);
    // What the front end did to the tone is put right: the tone as solved is made again and put
    // through it, and the difference of its steps from the heard ones solved for once more. The
    // heard steps less what the front end did to them (bare) are what the grid's place and the
    // misfit are measured on.
    std::vector<double> &bare = scratch.bare;
    bare = steps;
    for (int round = 0; round < refine && !x.empty(); ++round) {
        std::vector<double> hz(x);
        for (double &v : hz)
            v = wideEnd.band().centreHz + v * toHz;
        std::vector<double> &made = scratch.made;
        stepsOfTone(wideEnd, edges, hz, first, count, heardImage ? &wide : nullptr, wideBase,
                    scratch.sound, scratch.track, made);
        const std::vector<double> ideal = solver.stepsOf(x);
        std::vector<double> &rest = scratch.rest;
        rest.assign(steps.size(), 0.0);
        for (size_t i = 0; i < rest.size(); ++i) {
            // Within half a turn the remainder is the difference itself.
            const double d = steps[i] - made[i];
            rest[i] = std::abs(d) < Pi ? d : std::remainder(d, 2 * Pi);
            bare[i] = ideal[i] + rest[i];
        }
        const std::vector<double> dx = solver.solve(rest, weights);
        for (size_t i = 0; i < x.size() && i < dx.size(); ++i)
            x[i] += dx[i];
    }
    if (misfit && !x.empty()) {
        const std::vector<double> fitted = solver.stepsOf(x);
        for (size_t i = 0; i < bare.size(); ++i) {
            const double r = bare[i] - fitted[i];
            *misfit += weights[i] * r * r;
        }
    }
    if (shift) {
        const LineSolver::ShiftSums sums = solver.shiftSums(bare, weights, x);
        shift->num += sums.num;
        shift->den += sums.den;
    }
    for (double &v : x)
        v = wideEnd.band().centreHz + v * toHz;
    return x;
}

// Scan k's levels again, every pixel by least squares over the known grid of the scan on the
// wide track (moved by shift wide samples): sync, porches and pixels are the pieces.
void Receiver::Impl::decodeScanExact(int k, double offsetHz, ScanGrid grid,
                                     LineSolver::ShiftSums *sums, double *misfit)
{
    Incoming &in = *incoming;
    const Timing &tm = in.timing;
    const double r = wideRatio();
    const double scale = in.line.b / tm.scan;
    const double syncEnd = in.line.at(k);
    const ScanLayout &layout = *in.mode.scan;
    const int channels = layout.channels();
    std::vector<double> edges;
    edges.reserve(size_t(channels * (PictureWidth + 1) + 8));
    std::array<int, 4> firstPixel{};
    // The sound's samples in wide samples (a third of one at 48 kHz, one at 8000 Hz).
    const double sample = 1.0 / (stage.factor() * wideEnd.band().decimation);
    auto edge = [&](double t) {
        const double at = t * r + grid.shift;
        edges.push_back(grid.snap < 0.0 ? at : sample * std::ceil(at / sample - grid.snap));
    };
    // The tail of the sync, the parts after it in the order sent, the head of the next sync.
    double t = syncEnd - 0.5 * tm.sync * scale;
    edge(t);
    t = syncEnd;
    edge(t);
    int part = 0;
    while (part < layout.partCount && layout.parts[part].kind != ScanPart::Kind::Sync)
        ++part;
    for (++part; part < layout.partCount; ++part) {
        const ScanPart &p = layout.parts[part];
        if (p.kind == ScanPart::Kind::Channel && p.channel >= 0 && p.channel < 4) {
            firstPixel[size_t(p.channel)] = int(edges.size()) - 1;
            const double start = t;
            for (int x = 1; x <= PictureWidth; ++x)
                edge(start + x * tm.pixel * scale);
            t = start + PictureWidth * tm.pixel * scale;
        } else {
            t += double(in.mode.partTicks(p)) * tm.unit * scale;
            edge(t);
        }
    }
    edge(t + 0.5 * tm.sync * scale);
    // Where the band reaches half the rate (no first stage: 8000 and 11025 Hz) the front end
    // changes the steps most: there the grid's place and the way edges lie are judged after the
    // tone was made again once, and the pixels after three rounds (making the tone again is cheap
    // at that rate). Above, one round for the pixels does what more would, at half the cost.
    const bool lowRate = stage.factor() == 1;
    const int rounds = sums || misfit ? (lowRate ? 1 : 0) : lowRate ? 3 : 1;
    const std::vector<double> hz = solveWide(edges, sums, rounds, misfit, grid.heardImage);
    std::vector<float> &levels = in.levels[size_t(k)];
    if (sums || misfit || hz.empty() || levels.size() != size_t(channels * PictureWidth))
        return;
    for (int c = 0; c < channels; ++c)
        for (int x = 0; x < PictureWidth; ++x)
            levels[size_t(c * PictureWidth + x)] =
                float((hz[size_t(firstPixel[size_t(c)] + x)] - offsetHz - BlackHz) * 255.0 /
                      (WhiteHz - BlackHz));
}

// The sync pulses' steady middles (away from their edges by what the filters' ringing
// reaches), each cut into pixel-sized pieces and estimated as a pixel is (exact: by least
// squares on the wide track): their spread about their pulse's mean is the noise of a pixel.
Receiver::Impl::SyncPieces Receiver::Impl::syncPieces(bool exact) const
{
    const Incoming &in = *incoming;
    const Timing &tm = in.timing;
    const double scale = in.line.b / tm.scan;
    const double pixel = tm.pixel * scale;
    const double r = wideRatio();
    const double bias = in.noiseBias() >= 0.0 ? in.noiseBias() : track.biasNear(in.line.a);
    const double tolerance = lineTolerance();
    const double margin = std::max(0.15 * tm.sync, 1.5 * track.rate / 1000.0) * scale;
    double spread = 0.0, count = 0.0, sum = 0.0;
    for (const Point &p : in.syncs) {
        if (std::abs(p.t - in.line.at(p.k)) > tolerance)
            continue;
        const double a = p.t - tm.sync * scale + margin, b = p.t - margin;
        const int pieces = int((b - a) / pixel);
        if (pieces < 4)
            continue;
        std::vector<double> hz;
        if (exact) {
            std::vector<double> edges;
            for (int i = 0; i <= pieces; ++i)
                edges.push_back((a + i * pixel) * r);
            hz = solveWide(edges, nullptr, 0);
        } else {
            for (int i = 0; i < pieces; ++i)
                hz.push_back(track.pixelHz(a + i * pixel, a + (i + 1) * pixel, bias));
        }
        double mean = 0.0;
        for (double v : hz)
            mean += v;
        mean /= pieces;
        for (double v : hz) {
            spread += (v - mean) * (v - mean);
            sum += v;
            count += 1.0;
        }
    }
    if (count < 16)
        return {};
    return {std::sqrt(spread / count) * 255.0 / (WhiteHz - BlackHz), sum / count - SyncHz};
}

// A clean picture read again exactly: the tuning from the sync pulses on the wide track, the
// grid's place refined (the edges' common shift that fits the steps best, from every fourth
// scan, twice), then every scan.
void Receiver::Impl::decodeExact(double tuningHz, int endScan)
{
    Incoming &in = *incoming;
    // The mirror image's phase as heard where the band reaches half the rate and what lies past
    // it folds back onto the image (no first stage: 8000 and 11025 Hz); above, the image lies far
    // outside the band, and a picture of flat colours and sharp edges reads better with it as
    // made.
    ScanGrid grid;
    grid.heardImage = stage.factor() == 1;
    for (int round = 0; round < 2; ++round) {
        LineSolver::ShiftSums sums;
        for (int k = 0; k < std::min(endScan, in.scans); k += 4)
            if (in.hasData[size_t(k)])
                decodeScanExact(k, tuningHz, grid, &sums);
        if (!(sums.den > 0.0))
            break;
        grid.shift += std::clamp(sums.num / sums.den, -1.0, 1.0);
        grid.shift = std::clamp(grid.shift, -2.0, 2.0);
    }
    // A sender may change its tone only at its own samples: when the sound was made at this rate
    // and not resampled, the edges on the samples fit the steps better than as timed, and the
    // pixels are read between them. Tried on a few scans across the picture, at every way of
    // rounding an edge onto a sample; not when the clock measured says the sender's samples
    // drift against ours by a tenth of a sample within a scan. At 8000 and 11025 Hz only: above,
    // a sample is a fraction of a wide sample and where an edge lies within it changes little.
    const double drift = std::abs(in.line.b / in.timing.scan - 1.0) * in.line.b * wideRatio() /
                         (1.0 / (stage.factor() * wideEnd.band().decimation));
    if (grid.heardImage && drift < 0.1) {
        std::vector<int> tried;
        const int last = std::min(endScan, in.scans);
        for (int i = 0; i < 12; ++i) {
            const int k = int((i + 0.5) * last / 12);
            if (k >= 0 && k < last && in.hasData[size_t(k)])
                tried.push_back(k);
        }
        auto misfitOf = [&](ScanGrid g) {
            double misfit = 0.0;
            for (int k : tried)
                decodeScanExact(k, tuningHz, g, nullptr, &misfit);
            return misfit;
        };
        double best = misfitOf(grid);
        ScanGrid chosen = grid;
        constexpr int Ways = 8;
        for (int w = 0; w < Ways; ++w) {
            const ScanGrid g{grid.shift, double(w) / Ways, grid.heardImage};
            const double misfit = misfitOf(g);
            if (misfit < best) {
                best = misfit;
                chosen = g;
            }
        }
        grid = chosen;
    }
    for (int k = 0; k < in.scans; ++k)
        if (in.hasData[size_t(k)])
            decodeScanExact(k, tuningHz, grid, nullptr);
}

} // namespace sstv
