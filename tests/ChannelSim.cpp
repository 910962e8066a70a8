#include "ChannelSim.h"

#include "core/sstv/SstvSignal.h"

#include <QColor>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <numbers>
#include <random>

namespace testsupport {

namespace {

constexpr double Pi = std::numbers::pi;

// The noise's reference band: SNR figures of SSTV are given in a 3 kHz channel.
constexpr double ReferenceBandHz = 3000.0;

double sinc(double z)
{
    return z == 0.0 ? 1.0 : std::sin(Pi * z) / (Pi * z);
}

// The Blackman window over -1..1 (0 outside).
double blackman(double u)
{
    if (u <= -1.0 || u >= 1.0)
        return 0.0;
    const double a = Pi * (u + 1.0); // 0 .. 2 pi
    return 0.42 - 0.5 * std::cos(a) + 0.08 * std::cos(2.0 * a);
}

// The resampler's kernel: a windowed sinc cut off at 0.45 of the input rate (every tone of SSTV
// lies far below, also at 8000 Hz), HalfTaps input samples either side of the instant, made in
// advance for Phases fractions of a sample. The nearest fraction is used: its time error, at most
// half a phase step, is a phase jitter far below the noise of any test (about -60 dB for a
// 2300 Hz tone at 8000 Hz).
constexpr int HalfTaps = 24;
constexpr int Taps = 2 * HalfTaps;
constexpr int Phases = 1024;
constexpr double Cutoff = 0.45;

struct Kernel
{
    std::vector<float> taps; // Phases x Taps: phase p, tap j weighs input base - HalfTaps + 1 + j
    Kernel() : taps(size_t(Phases) * Taps)
    {
        for (int p = 0; p < Phases; ++p) {
            const double frac = double(p) / Phases;
            double sum = 0.0;
            std::array<double, Taps> h{};
            for (int j = 0; j < Taps; ++j) {
                const double u = frac + HalfTaps - 1 - j; // the instant less the input's
                h[size_t(j)] = 2.0 * Cutoff * sinc(2.0 * Cutoff * u) * blackman(u / HalfTaps);
                sum += h[size_t(j)];
            }
            for (int j = 0; j < Taps; ++j) // a steady level passes unchanged at every phase
                taps[size_t(p) * Taps + size_t(j)] = float(h[size_t(j)] / sum);
        }
    }
};

const Kernel &kernel()
{
    static const Kernel k;
    return k;
}

float peakOf(const std::vector<float> &sound)
{
    float peak = 0.0f;
    for (float s : sound)
        peak = std::max(peak, std::abs(s));
    return peak;
}

} // namespace

std::vector<float> resampleClock(const std::vector<float> &sound, double ppm)
{
    const double factor = 1.0 + ppm * 1e-6;
    const qint64 inCount = qint64(sound.size());
    const qint64 outCount = std::llround(double(inCount) * factor);
    std::vector<float> out(size_t(std::max<qint64>(outCount, 0)));
    const std::vector<float> &taps = kernel().taps;
    for (qint64 n = 0; n < outCount; ++n) {
        const double t = double(n) / factor;
        qint64 base = qint64(std::floor(t));
        int phase = int(std::lround((t - double(base)) * Phases));
        if (phase == Phases) {
            phase = 0;
            ++base;
        }
        const float *h = &taps[size_t(phase) * Taps];
        const qint64 first = base - HalfTaps + 1;
        double acc = 0.0;
        if (first >= 0 && first + Taps <= inCount) {
            const float *x = &sound[size_t(first)];
            float sum = 0.0f;
            for (int j = 0; j < Taps; ++j)
                sum += h[j] * x[j];
            acc = sum;
        } else { // near the ends: what lies outside the sound is silence
            for (int j = 0; j < Taps; ++j) {
                const qint64 i = first + j;
                if (i >= 0 && i < inCount)
                    acc += double(h[j]) * double(sound[size_t(i)]);
            }
        }
        out[size_t(n)] = float(acc);
    }
    return out;
}

std::vector<float> shiftTuning(const std::vector<float> &sound, int rate, double hz)
{
    // The Hilbert filter: 2 / (pi k) at odd k, Blackman-windowed over 4 ms either side, which
    // keeps its gain within 0.05 % from 500 Hz up to rate/2 - 600 Hz (the image of a tone on the
    // far side of the shift stays about 70 dB down): every SSTV tone, also the VIS's 1100 Hz and
    // a Morse tone, at every rate from 8000 Hz.
    const int half = std::max(16, int(std::lround(0.004 * rate))) | 1;
    std::vector<float> h; // h[i] is the weight of the odd lag k = 2i + 1
    for (int k = 1; k <= half; k += 2)
        h.push_back(float(2.0 / (Pi * k) * blackman(double(k) / (half + 1))));

    const qint64 count = qint64(sound.size());
    std::vector<float> out(sound.size());
    const double step = 2.0 * Pi * hz / rate;
    for (qint64 n = 0; n < count; ++n) {
        // H{x}[n] = sum over odd k of h(k) (x[n - k] - x[n + k])
        float q = 0.0f;
        const int taps = int(h.size());
        if (n - half >= 0 && n + half < count) {
            const float *x = &sound[size_t(n)];
            for (int i = 0; i < taps; ++i) {
                const int k = 2 * i + 1;
                q += h[size_t(i)] * (x[-k] - x[k]);
            }
        } else {
            for (int i = 0; i < taps; ++i) {
                const qint64 k = 2 * i + 1;
                const float before = n - k >= 0 ? sound[size_t(n - k)] : 0.0f;
                const float after = n + k < count ? sound[size_t(n + k)] : 0.0f;
                q += h[size_t(i)] * (before - after);
            }
        }
        // The phase from n itself, not summed up step by step, so that it does not drift.
        const double phase = std::fmod(step * double(n), 2.0 * Pi);
        out[size_t(n)] = float(double(sound[size_t(n)]) * std::cos(phase) - double(q) * std::sin(phase));
    }
    return out;
}

void addNoise(std::vector<float> &sound, int rate, double signalPower, double snrDb,
              std::uint64_t seed)
{
    // White over 0..rate/2: the power in the 3 kHz band is the total's 3000 / (rate / 2).
    const double inBand = signalPower * std::pow(10.0, -snrDb / 10.0);
    const double total = inBand * (rate / 2.0) / ReferenceBandHz;
    std::mt19937_64 random(seed);
    std::normal_distribution<double> gauss(0.0, std::sqrt(total));
    for (float &s : sound)
        s = float(double(s) + gauss(random));
}

std::vector<float> simulateChannel(const QImage &picture, const sstv::Mode &mode,
                                   const Channel &channel)
{
    sstv::SignalOptions options;
    options.sampleRate = channel.sampleRate;
    options.peakDbfs = 0.0;
    options.range = channel.range;
    options.cwCall = channel.cwCall;
    platform::Result<sstv::Transmission> made = sstv::Transmission::create(picture, mode, options);
    if (!made)
        qFatal("the simulated sender refused the picture: %s", qPrintable(made.error()));
    const qint64 pictureEnd = made->scanStart(mode.scanCount());
    const std::vector<qint16> sent = made->renderAll();

    std::vector<float> signal(sent.size());
    std::transform(sent.begin(), sent.end(), signal.begin(),
                   [](qint16 s) { return float(s) / 32767.0f; });
    const double factor = 1.0 + channel.clockPpm * 1e-6;
    if (channel.clockPpm != 0.0)
        signal = resampleClock(signal, channel.clockPpm);
    if (channel.tuningHz != 0.0)
        signal = shiftTuning(signal, channel.sampleRate, channel.tuningHz);

    // The signal's power: the mean square of the picture's sound (the Morse after it has gaps).
    const qint64 measured = std::min<qint64>(qint64(signal.size()),
                                             std::llround(double(pictureEnd) * factor));
    double power = 0.0;
    for (qint64 n = 0; n < measured; ++n)
        power += double(signal[size_t(n)]) * double(signal[size_t(n)]);
    power /= double(std::max<qint64>(measured, 1));

    const int rate = channel.sampleRate;
    const qint64 lead = std::llround(channel.leadSeconds * rate);
    const qint64 tail = std::llround(channel.tailSeconds * rate);
    std::vector<float> sound(size_t(lead + qint64(signal.size()) + tail), 0.0f);
    std::copy(signal.begin(), signal.end(), sound.begin() + lead);
    if (channel.fadeAt) {
        const qint64 from = std::clamp<qint64>(std::llround(*channel.fadeAt * rate), 0,
                                               qint64(sound.size()));
        const qint64 to = std::clamp<qint64>(
            std::llround((*channel.fadeAt + channel.fadeSeconds) * rate), from,
            qint64(sound.size()));
        std::fill(sound.begin() + from, sound.begin() + to, 0.0f);
    }
    if (channel.snrDb)
        addNoise(sound, rate, power, *channel.snrDb, channel.seed);

    const float peak = peakOf(sound);
    if (peak > 0.0f) {
        const float gain = float(std::pow(10.0, SimulatedPeakDbfs / 20.0)) / peak;
        for (float &s : sound)
            s *= gain;
    }
    return sound;
}

double psnrDb(const QImage &a, const QImage &b, QRect area)
{
    if (a.isNull() || b.isNull() || a.size() != b.size())
        return 0.0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (area.isEmpty())
        area = x.rect();
    area &= x.rect();
    if (area.isEmpty())
        return 0.0;
    double squares = 0.0;
    for (int row = area.top(); row <= area.bottom(); ++row) {
        const QRgb *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const QRgb *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = area.left(); col <= area.right(); ++col) {
            const int dr = qRed(p[col]) - qRed(q[col]);
            const int dg = qGreen(p[col]) - qGreen(q[col]);
            const int db = qBlue(p[col]) - qBlue(q[col]);
            squares += double(dr * dr + dg * dg + db * db);
        }
    }
    const double mse = squares / (3.0 * double(area.width()) * double(area.height()));
    if (mse == 0.0)
        return 100.0;
    return std::min(100.0, 10.0 * std::log10(255.0 * 255.0 / mse));
}

QImage makeQualityPicture()
{
    // Row by row from the top; every two neighbours, across and down, differ strongly.
    static constexpr std::array<std::array<QRgb, 4>, 4> cells{{
        {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 0, 0), qRgb(0, 0, 96)},
        {qRgb(255, 255, 0), qRgb(0, 96, 0), qRgb(0, 255, 255), qRgb(128, 128, 128)},
        {qRgb(0, 0, 255), qRgb(255, 128, 0), qRgb(0, 0, 0), qRgb(255, 0, 255)},
        {qRgb(64, 64, 64), qRgb(0, 160, 255), qRgb(255, 255, 255), qRgb(96, 0, 0)},
    }};
    QImage picture(sstv::PictureWidth, sstv::PictureHeight, QImage::Format_RGB32);
    QPainter painter(&picture);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            painter.fillRect(QRect(160 * column, 124 * row, 160, 124),
                             QColor(cells[size_t(row)][size_t(column)]));
    return picture;
}

namespace {

int stepBetween(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
           std::abs(qBlue(a) - qBlue(b));
}

} // namespace

int edgeColumn(const QImage &picture, int nearX, int fromY, int toY, int reach)
{
    const QImage p = picture.convertToFormat(QImage::Format_RGB32);
    int best = nearX;
    qint64 bestStep = -1;
    for (int x = std::max(1, nearX - reach); x <= std::min(p.width() - 1, nearX + reach); ++x) {
        qint64 step = 0;
        for (int y = std::max(0, fromY); y <= std::min(p.height() - 1, toY); ++y)
            step += stepBetween(p.pixel(x - 1, y), p.pixel(x, y));
        if (step > bestStep) {
            bestStep = step;
            best = x;
        }
    }
    return best;
}

int edgeRow(const QImage &picture, int nearY, int fromX, int toX, int reach)
{
    const QImage p = picture.convertToFormat(QImage::Format_RGB32);
    int best = nearY;
    qint64 bestStep = -1;
    for (int y = std::max(1, nearY - reach); y <= std::min(p.height() - 1, nearY + reach); ++y) {
        qint64 step = 0;
        for (int x = std::max(0, fromX); x <= std::min(p.width() - 1, toX); ++x)
            step += stepBetween(p.pixel(x, y - 1), p.pixel(x, y));
        if (step > bestStep) {
            bestStep = step;
            best = y;
        }
    }
    return best;
}

} // namespace testsupport
