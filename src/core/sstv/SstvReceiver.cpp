#include "core/sstv/SstvReceiver.h"

#include "core/movie/MovieFormat.h"

#include <QStringList>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace sstv {

// ---- the received picture ----

bool ReceivedPicture::complete() const
{
    return std::all_of(linesArrived.begin(), linesArrived.end(), [](bool b) { return b; });
}

std::vector<int> ReceivedPicture::missingLines() const
{
    std::vector<int> lines;
    for (int y = 0; y < PictureHeight; ++y) {
        if (!linesArrived[size_t(y)])
            lines.push_back(y + 1);
    }
    return lines;
}

std::vector<int> ReceivedPicture::incompleteFrames() const
{
    std::vector<int> frames;
    for (int k = 1; k <= 16; ++k) {
        const QRect cell = movie::mosaicCell(k);
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            if (!linesArrived[size_t(y)]) {
                frames.push_back(k);
                break;
            }
        }
    }
    return frames;
}

QString numberRuns(const std::vector<int> &numbers)
{
    QStringList runs;
    for (size_t i = 0; i < numbers.size();) {
        size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
            ++j;
        runs << (j == i ? QString::number(numbers[i])
                        : QStringLiteral("%1\u2013%2").arg(numbers[i]).arg(numbers[j]));
        i = j + 1;
    }
    return runs.join(QStringLiteral(", "));
}

QString ReceivedPicture::arrivalText() const
{
    if (complete())
        return QStringLiteral("complete");
    return QStringLiteral("incomplete: lines %1 missing").arg(numberRuns(missingLines()));
}

QString ReceivedPicture::missingText() const
{
    if (complete())
        return {};
    return QStringLiteral("lines %1 missing: frames %2 incomplete")
        .arg(numberRuns(missingLines()), numberRuns(incompleteFrames()));
}

QString ReceivedPicture::qualityText() const
{
    QStringList lines;
    for (int k = 1; k <= 16; ++k)
        lines << QStringLiteral("frame %1: %2 dB").arg(k).arg(frameSnrDb[size_t(k - 1)], 0, 'f', 1);
    return lines.join(QLatin1Char('\n'));
}

QString ReceivedPicture::noteText() const
{
    QString text;
    text += QStringLiteral("mode: %1\n").arg(QLatin1String(mode.name));
    text += QStringLiteral("arrival: %1\n").arg(arrivalText());
    if (!complete())
        text += QStringLiteral("frames incomplete: %1\n").arg(numberRuns(incompleteFrames()));
    text += QStringLiteral("VIS: %1\n")
                .arg(visHeard ? QStringLiteral("heard") : QStringLiteral("not heard"));
    text += QStringLiteral("tuning: %1%2 Hz\n")
                .arg(tuningHz >= 0 ? QStringLiteral("+") : QString())
                .arg(tuningHz, 0, 'f', 1);
    text += QStringLiteral("clock: %1%2 ppm\n")
                .arg(clockPpm >= 0 ? QStringLiteral("+") : QString())
                .arg(clockPpm, 0, 'f', 0);
    text += QStringLiteral("colour range: %1\n")
                .arg(range == ColourRange::Full ? QStringLiteral("full (0-255)")
                                                : QStringLiteral("studio (16-235)"));
    text += QStringLiteral("SNR a frame (frame 1 is the bottom-left cell):\n");
    text += qualityText() + QLatin1Char('\n');
    return text;
}

// ---- the receiver ----
//
// The sound is mixed down by 1700 Hz (the middle of 1100..2300 Hz), low-passed to +-2000 Hz and
// decimated to a track of complex samples near 8000 a second. The frequency between two track
// samples is the angle of z[m] * conj(z[m - 1]); a pixel's frequency is the angle of the sum of
// those products over exactly the pixel's time, so every pixel is read at its true place,
// fractions of a track sample included. A smoothed frequency (a 0.75 ms window centred on the
// sample) finds the VIS and the sync pulses.
//
// Times on the track are in track samples from the start of the sound: track sample m is the
// instant m / trackRate.

namespace {

constexpr double CenterHz = 1700.0;
constexpr double CutoffHz = 2000.0;
constexpr double TransitionHz = 900.0;
constexpr double Pi = 3.14159265358979323846;

// The low-pass filter's equivalent noise bandwidth against the 3 kHz the SNR is given in.
constexpr double NoiseBandwidthHz = 2.0 * CutoffHz;

// A sample as the receiver takes it: what is not a number (NaN, infinity) is silence, and what
// lies far beyond full scale is clipped there, so that nothing the filter and the sums make from
// it can overflow.
constexpr double SampleLimit = 1.0e6;

template <class Sample> inline double sampleValue(Sample s, float scale)
{
    const double v = double(s) * double(scale);
    if (!std::isfinite(v))
        return 0.0;
    return std::clamp(v, -SampleLimit, SampleLimit);
}

struct Complex
{
    float re = 0.0f, im = 0.0f;
};

class Demodulator
{
public:
    explicit Demodulator(int rate)
        : m_rate(rate), m_decim(std::max(1, int(std::lround(rate / 8000.0))))
    {
        m_half = int(std::ceil(5.5 * rate / TransitionHz / 2.0));
        const int n = 2 * m_half + 1;
        m_taps.resize(size_t(n));
        double sum = 0.0;
        const double wc = 2.0 * CutoffHz / rate;
        for (int i = 0; i < n; ++i) {
            const double x = i - m_half;
            const double sinc = x == 0 ? wc : std::sin(Pi * wc * x) / (Pi * x);
            const double w =
                0.42 + 0.5 * std::cos(2 * Pi * x / (n - 1)) + 0.08 * std::cos(4 * Pi * x / (n - 1));
            m_taps[size_t(i)] = float(sinc * w);
            sum += sinc * w;
        }
        for (float &t : m_taps)
            t = float(t / sum);
        // Input index i sits at m_re[i - m_bufStart]; the filter's first outputs see zeros before
        // the sound.
        m_bufStart = -m_half;
        m_re.assign(size_t(m_half), 0.0f);
        m_im.assign(size_t(m_half), 0.0f);
    }

    double trackRate() const { return double(m_rate) / m_decim; }
    int rate() const { return m_rate; }
    // The correlation of the filtered noise between neighbouring track samples (real: the
    // filter is symmetric about the mixing frequency).
    double lagCorrelation() const
    {
        double same = 0.0, next = 0.0;
        for (size_t i = 0; i < m_taps.size(); ++i) {
            same += double(m_taps[i]) * m_taps[i];
            if (i + size_t(m_decim) < m_taps.size())
                next += double(m_taps[i]) * m_taps[i + size_t(m_decim)];
        }
        return next / same;
    }

    template <class Sample>
    void push(const Sample *x, qint64 n, float scale, std::vector<Complex> &out)
    {
        m_re.reserve(m_re.size() + size_t(n));
        m_im.reserve(m_im.size() + size_t(n));
        for (qint64 i = 0; i < n; ++i) {
            if ((m_inputs & 4095) == 0) {
                // The oscillator is set anew from the exact phase now and then, so that
                // rounding does not pile up.
                const double cycles = std::fmod(double(m_inputs) * CenterHz / m_rate, 1.0);
                m_osc = {std::cos(-2 * Pi * cycles), std::sin(-2 * Pi * cycles)};
                m_step = {std::cos(-2 * Pi * CenterHz / m_rate),
                          std::sin(-2 * Pi * CenterHz / m_rate)};
            }
            const double v = sampleValue(x[i], scale);
            m_re.push_back(float(v * m_osc.re));
            m_im.push_back(float(v * m_osc.im));
            m_osc = {m_osc.re * m_step.re - m_osc.im * m_step.im,
                     m_osc.re * m_step.im + m_osc.im * m_step.re};
            ++m_inputs;
        }
        produce(out);
    }

    // The end of the sound: the last outputs are made with silence after it.
    void flush(std::vector<Complex> &out)
    {
        const qint64 end = m_inputs;
        m_re.insert(m_re.end(), size_t(m_half), 0.0f);
        m_im.insert(m_im.end(), size_t(m_half), 0.0f);
        m_inputs += m_half;
        produce(out, end);
    }

private:
    struct Osc
    {
        double re, im;
    };

    void produce(std::vector<Complex> &out, qint64 limit = -1)
    {
        const int n = 2 * m_half + 1;
        const float *taps = m_taps.data();
        while (m_next * m_decim + m_half < m_inputs && (limit < 0 || m_next * m_decim < limit)) {
            const qint64 first = m_next * m_decim - m_half - m_bufStart;
            const float *re = m_re.data() + first;
            const float *im = m_im.data() + first;
            float sr = 0.0f, si = 0.0f;
            for (int i = 0; i < n; ++i) {
                sr += taps[i] * re[i];
                si += taps[i] * im[i];
            }
            out.push_back({sr, si});
            ++m_next;
        }
        const qint64 keep = m_next * m_decim - m_half; // the first input still needed
        if (keep - m_bufStart > 65536) {
            const auto drop = size_t(keep - m_bufStart);
            m_re.erase(m_re.begin(), m_re.begin() + qsizetype(drop));
            m_im.erase(m_im.begin(), m_im.begin() + qsizetype(drop));
            m_bufStart = keep;
        }
    }

    int m_rate;
    int m_decim;
    int m_half = 0;
    std::vector<float> m_taps;
    std::vector<float> m_re, m_im;
    qint64 m_bufStart = 0;
    qint64 m_inputs = 0;
    qint64 m_next = 0;
    Osc m_osc{1.0, 0.0};
    Osc m_step{1.0, 0.0};
};

// The demodulated sound kept: the complex track and its smoothed frequency, from base on.
// The noise's power from the moments of a constant-envelope signal in noise: the whole power
// when the moments show noise alone.
double noisePower(double m2, double m4)
{
    const double d = 2.0 * m2 * m2 - m4;
    if (d <= 0.0)
        return m2;
    return std::max(0.0, m2 - std::sqrt(d));
}

//
// Noise pulls a frequency measured this way towards the middle of the band: the products of
// neighbouring samples hold, besides the signal's, the noise's own correlation (its power times
// rho1). That part is taken off every sum before its angle is read, with the noise power
// measured from the track itself: a constant-envelope signal in noise shows both in the second
// and fourth moments of its samples.
struct Track
{
    double rate = 8000.0;
    int smooth = 3;            // the smoothed frequency's half window, in track samples
    double rho1 = 0.0;         // the noise's correlation between neighbouring samples
    double m2 = 0.0, m4 = 0.0; // the moments' running means
    double bias = 0.0;         // the noise's share of a product now: its power times rho1
    qint64 base = 0;           // the track index of z[0]
    std::vector<Complex> z;
    std::vector<float> hz;     // smoothed frequency of track index base + i
    std::vector<float> biasAt; // the running noise share as it was at track index base + i
    // The products summed: sumRe[i], sumIm[i] over the products of base + 1 .. base + i, which
    // span the track's time [base, base + i).
    std::vector<double> sumRe{0.0}, sumIm{0.0};

    qint64 end() const { return base + qint64(z.size()); }
    qint64 hzEnd() const { return base + qint64(hz.size()); }

    const Complex &at(qint64 m) const { return z[size_t(m - base)]; }

    static Complex product(const Complex &a, const Complex &b) // a * conj(b)
    {
        return {a.re * b.re + a.im * b.im, a.im * b.re - a.re * b.im};
    }

    double hzOf(double re, double im) const
    {
        return CenterHz + std::atan2(im, re) * rate / (2 * Pi);
    }

    // The smoothed frequency of every track sample whose window is now complete.
    void extend()
    {
        for (qint64 j = base + qint64(sumRe.size()); j < end(); ++j) {
            const Complex p = product(at(j), at(j - 1));
            sumRe.push_back(sumRe.back() + p.re);
            sumIm.push_back(sumIm.back() + p.im);
        }
        const qint64 first = std::max(hzEnd(), base + smooth);
        if (hz.empty() && first > base) {
            // The first samples have no full window: they take the first full one's value.
            hz.assign(size_t(first - base), 0.0f);
        }
        double re = 0.0, im = 0.0;
        bool primed = false;
        const double alpha = 1.0 / (0.2 * rate);
        for (qint64 m = first; m + smooth < end(); ++m) {
            {
                const Complex &v = at(m + smooth);
                const double power = double(v.re) * v.re + double(v.im) * v.im;
                m2 += alpha * (power - m2);
                m4 += alpha * (power * power - m4);
                if ((m & 31) == 0)
                    bias = noisePower(m2, m4) * rho1;
            }
            if (!primed) {
                re = im = 0.0;
                for (qint64 j = m - smooth + 1; j <= m + smooth; ++j) {
                    const Complex p = product(at(j), at(j - 1));
                    re += p.re;
                    im += p.im;
                }
                primed = true;
            } else {
                const Complex in = product(at(m + smooth), at(m + smooth - 1));
                const Complex outp = product(at(m - smooth), at(m - smooth - 1));
                re += double(in.re) - outp.re;
                im += double(in.im) - outp.im;
            }
            const auto f = float(hzOf(re - 2.0 * smooth * bias, im));
            if (hz.size() == size_t(m - base) && m == base + smooth) {
                std::fill(hz.begin(), hz.end(), f);
                biasAt.assign(hz.size(), float(bias));
            }
            hz.push_back(f);
            biasAt.push_back(float(bias));
        }
    }

    // The products summed over the track's time [base, x), fractions of a sample included.
    std::pair<double, double> productSum(double x) const
    {
        const double rel = std::clamp(x - double(base), 0.0, double(sumRe.size() - 1));
        const auto i = size_t(rel);
        double re = sumRe[i], im = sumIm[i];
        if (i + 1 < sumRe.size()) {
            const double f = rel - double(i);
            re += f * (sumRe[i + 1] - sumRe[i]);
            im += f * (sumIm[i + 1] - sumIm[i]);
        }
        return {re, im};
    }
    // The mean frequency over [a, b): the angle of the products summed over it, the noise's
    // share (as measured now) taken off. Averaging products rather than angles keeps a weak
    // signal's mean where it is.
    double meanHz(double a, double b, double noiseBias) const
    {
        const auto [ra, ia] = productSum(a);
        const auto [rb, ib] = productSum(b);
        return hzOf(rb - ra - (b - a) * noiseBias, ib - ia);
    }
    // The noise's share as the running measure had it at x.
    double biasNear(double x) const
    {
        if (biasAt.empty())
            return bias;
        return biasAt[size_t(std::clamp(x - double(base), 0.0, double(biasAt.size() - 1)))];
    }
    // With the noise as it was measured there.
    double meanHz(double a, double b) const { return meanHz(a, b, biasNear((a + b) / 2.0)); }

    // The mean frequency over [a, b) from the track itself: the angle of the products summed,
    // each weighted by its share of the span.
    double pixelHz(double a, double b, double noiseBias) const
    {
        a = std::max(a, double(base + 1) - 1.0);
        b = std::min(b, double(end() - 1));
        if (b <= a)
            return CenterHz;
        double re = -noiseBias * (b - a), im = 0.0;
        // Product j spans [j - 1, j).
        const auto first = qint64(std::floor(a)) + 1;
        const auto last = qint64(std::ceil(b));
        for (qint64 j = std::max(first, base + 1); j <= last && j < end(); ++j) {
            const double lo = std::max(a, double(j - 1));
            const double hi = std::min(b, double(j));
            const double w = hi - lo;
            if (w <= 0.0)
                continue;
            const Complex p = product(at(j), at(j - 1));
            re += w * p.re;
            im += w * p.im;
        }
        return hzOf(re, im);
    }

    // Drops everything before m.
    void trimBefore(qint64 m)
    {
        m = std::min(m, hzEnd());
        if (m <= base)
            return;
        const auto drop = size_t(m - base);
        z.erase(z.begin(), z.begin() + qsizetype(drop));
        hz.erase(hz.begin(), hz.begin() + qsizetype(drop));
        biasAt.erase(biasAt.begin(), biasAt.begin() + qsizetype(drop));
        for (std::vector<double> *sums : {&sumRe, &sumIm}) {
            const double offset = (*sums)[drop];
            sums->erase(sums->begin(), sums->begin() + qsizetype(drop));
            for (double &v : *sums)
                v -= offset;
        }
        base = m;
    }
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    const auto mid = v.begin() + qsizetype(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// A straight line through the sync pulses' times: t = a + b * scan.
struct Line
{
    double a = 0.0;
    double b = 0.0;
    double at(double k) const { return a + b * k; }
};

struct Point
{
    int k;
    double t;
};

// A robust line through the points: the median of the slopes between points far apart (a
// Theil-Sen estimate), then least squares over the points near it. With few points, or points
// close together, the slope stays at nominal and only the offset is fitted.
Line fitLine(const std::vector<Point> &points, double nominal, double tolerance)
{
    Line line{0.0, nominal};
    if (points.empty())
        return line;
    const int span = points.back().k - points.front().k;
    auto offsetOf = [&](double b) {
        std::vector<double> offsets;
        offsets.reserve(points.size());
        for (const Point &p : points)
            offsets.push_back(p.t - b * p.k);
        return median(std::move(offsets));
    };
    const double limit = 1500e-6 * nominal;
    if (points.size() >= 4 && span >= 8) {
        std::vector<double> slopes;
        const size_t n = points.size();
        const size_t stride = std::max<size_t>(1, n * n / 4000);
        size_t count = 0;
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = i + 1; j < n; ++j) {
                if (points[j].k - points[i].k < span / 4)
                    continue;
                if (count++ % stride)
                    continue;
                slopes.push_back((points[j].t - points[i].t) / (points[j].k - points[i].k));
            }
        }
        if (!slopes.empty())
            line.b = std::clamp(median(std::move(slopes)), nominal - limit, nominal + limit);
    }
    line.a = offsetOf(line.b);
    // Least squares over the points that agree.
    double sw = 0, sk = 0, st = 0, skk = 0, skt = 0;
    int lo = INT_MAX, hi = INT_MIN;
    for (const Point &p : points) {
        if (std::abs(p.t - line.at(p.k)) > tolerance)
            continue;
        sw += 1;
        sk += p.k;
        st += p.t;
        skk += double(p.k) * p.k;
        skt += double(p.k) * p.t;
        lo = std::min(lo, p.k);
        hi = std::max(hi, p.k);
    }
    if (sw >= 4 && hi - lo >= 8) {
        const double det = sw * skk - sk * sk;
        const double b = (sw * skt - sk * st) / det;
        if (std::abs(b - nominal) <= limit) {
            line.b = b;
            line.a = (st - b * sk) / sw;
        }
    } else if (sw >= 1) {
        line.a = (st - line.b * sk) / sw;
    }
    return line;
}

// The mode's times in track samples, at the nominal clock.
struct Timing
{
    double scan;  // a scan's length
    double sync;  // the sync pulse
    double porch; // the porch after it
    double pixel; // one pixel
    double unit;  // track samples a tick of the mode
};

Timing timingOf(const Mode &mode, double trackRate)
{
    const double unit = trackRate / double(mode.tickRate);
    return {double(mode.scanTicks()) * unit, double(mode.syncTicks) * unit,
            double(mode.porchTicks) * unit, double(mode.pixelTicks) * unit, unit};
}

inline int toByte(double v)
{
    return std::clamp(int(std::lround(v)), 0, 255);
}

// RGB of PD's Y, R-Y and B-Y levels (0..255 as sent) in the sender's colour range.
QRgb rgbOf(double y, double cr, double cb, ColourRange range)
{
    double yy = y, r = cr - 128.0, b = cb - 128.0;
    if (range == ColourRange::Studio) {
        yy = (y - 16.0) * 255.0 / 219.0;
        r *= 255.0 / 224.0;
        b *= 255.0 / 224.0;
    }
    return qRgb(toByte(yy + 1.402 * r), toByte(yy - 0.344136 * b - 0.714136 * r),
                toByte(yy + 1.772 * b));
}

// The SNR of a constant-envelope signal in white noise from the second and fourth moments of
// its complex samples, in dB in a 3 kHz bandwidth; very low when nothing but noise is there.
double momentsSnrDb(double m2, double m4, double count)
{
    if (count < 8 || m2 <= 0.0)
        return -20.0;
    m2 /= count;
    m4 /= count;
    const double d = 2.0 * m2 * m2 - m4;
    if (d <= 0.0)
        return -20.0;
    const double s = std::sqrt(d);
    const double n = m2 - s;
    if (n <= s * 1e-6)
        return 60.0;
    return std::clamp(10.0 * std::log10(s / n * NoiseBandwidthHz / 3000.0), -20.0, 60.0);
}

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

// How long after a VIS the sync pulses are looked at to confirm the mode it names.
constexpr double ModeCheckSeconds = 6.0;

// One channel of a received picture (Y, R-Y, B-Y or R, G, B): its rows, some of which may be
// missing (null).
struct Plane
{
    std::vector<float *> rows;
    int width = PictureWidth;
};

// The noise of a plane's values, from the differences of neighbours: most neighbours lie in one
// flat area, so the median difference is the noise's.
double planeNoise(const Plane &plane)
{
    std::vector<double> steps;
    for (size_t y = 0; y < plane.rows.size(); y += 2) {
        const float *row = plane.rows[y];
        if (!row)
            continue;
        for (int x = 1; x < plane.width; ++x)
            steps.push_back(std::abs(double(row[x]) - row[x - 1]));
    }
    if (steps.size() < 1000)
        return 0.0;
    return median(std::move(steps)) * 1.4826 / std::sqrt(2.0);
}

// Takes the noise of a weak signal out of a plane, keeping its edges: every value becomes the
// mean of its 5 x 5 neighbourhood, each neighbour weighed by its distance and by how near its
// local median (which a click does not move) is to the value's own. Nothing is done to a plane
// whose noise is below a few levels: a clean picture stays exactly as received.
void denoisePlane(Plane &plane)
{
    const double sigma = planeNoise(plane);
    if (sigma < 4.0)
        return;
    const int w = plane.width;
    const int h = int(plane.rows.size());
    // The guide: the 3 x 3 median.
    std::vector<float> guide(size_t(w) * size_t(h), 0.0f);
    std::array<float, 9> around{};
    for (int y = 0; y < h; ++y) {
        if (!plane.rows[size_t(y)])
            continue;
        for (int x = 0; x < w; ++x) {
            int n = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                const int yy = y + dy;
                if (yy < 0 || yy >= h || !plane.rows[size_t(yy)])
                    continue;
                for (int dx = -1; dx <= 1; ++dx) {
                    const int xx = std::clamp(x + dx, 0, w - 1);
                    around[size_t(n++)] = plane.rows[size_t(yy)][xx];
                }
            }
            std::nth_element(around.begin(), around.begin() + n / 2, around.begin() + n);
            guide[size_t(y) * size_t(w) + size_t(x)] = around[size_t(n / 2)];
        }
    }
    // The weights of a difference between guides, in steps of a quarter level.
    const double range = std::max(8.0, 1.2 * sigma);
    std::vector<float> rangeWeight(4096);
    for (size_t i = 0; i < rangeWeight.size(); ++i) {
        const double d = double(i) / 4.0;
        rangeWeight[i] = float(std::exp(-d * d / (2.0 * range * range)));
    }
    std::array<float, 25> spatial{};
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            spatial[size_t((dy + 2) * 5 + dx + 2)] =
                float(std::exp(-(dx * dx + dy * dy) / (2.0 * 1.3 * 1.3)));
    const auto clickLimit = float(2.5 * sigma);
    std::vector<float> out(size_t(w) * size_t(h), 0.0f);
    for (int y = 0; y < h; ++y) {
        if (!plane.rows[size_t(y)])
            continue;
        for (int x = 0; x < w; ++x) {
            const float g = guide[size_t(y) * size_t(w) + size_t(x)];
            float sum = 0.0f, weight = 0.0f;
            for (int dy = -2; dy <= 2; ++dy) {
                const int yy = y + dy;
                if (yy < 0 || yy >= h || !plane.rows[size_t(yy)])
                    continue;
                const float *row = plane.rows[size_t(yy)];
                const float *guideRow = guide.data() + size_t(yy) * size_t(w);
                for (int dx = -2; dx <= 2; ++dx) {
                    const int xx = x + dx;
                    if (xx < 0 || xx >= w)
                        continue;
                    const auto step = size_t(std::min(4095.0f, std::abs(guideRow[xx] - g) * 4.0f));
                    const float wgt = spatial[size_t((dy + 2) * 5 + dx + 2)] * rangeWeight[step];
                    // A click (a value far from its own neighbourhood) counts as that
                    // neighbourhood's edge of the noise.
                    const float near =
                        std::clamp(row[xx], guideRow[xx] - clickLimit, guideRow[xx] + clickLimit);
                    sum += wgt * near;
                    weight += wgt;
                }
            }
            out[size_t(y) * size_t(w) + size_t(x)] = sum / weight;
        }
    }
    for (int y = 0; y < h; ++y) {
        if (plane.rows[size_t(y)])
            std::copy_n(out.data() + size_t(y) * size_t(w), w, plane.rows[size_t(y)]);
    }
}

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
};

} // namespace

struct Receiver::Impl
{
    explicit Impl(int sampleRate) : demod(sampleRate)
    {
        track.rate = demod.trackRate();
        track.smooth = std::max(1, int(std::lround(0.000375 * track.rate)));
        track.rho1 = demod.lagCorrelation();
    }

    Demodulator demod;
    Track track;
    std::optional<Mode> forced;
    bool startNowAsked = false;
    std::optional<Mode> startNowMode;
    std::optional<Incoming> incoming;
    QImage image; // of the picture in hand
    std::vector<ReceivedPicture> done;
    qint64 visNext = 0;   // the next track sample to test as a VIS start bit
    qint64 pulseNext = 0; // the next track sample to look for sync pulses from
    std::vector<std::pair<double, double>> pulses; // start, length of pulses heard
    double levelPower = 0.0;
    qint64 pushed = 0;
    bool finished = false;

    // New sound, scale taking it to full scale 1.0.
    template <class Sample> void take(const Sample *samples, qint64 count, float scale)
    {
        if (finished || count <= 0)
            return;
        double power = 0.0;
        for (qint64 i = 0; i < count; ++i) {
            const double v = sampleValue(samples[i], scale);
            power += v * v;
        }
        levelPower = 0.8 * levelPower + 0.2 * power / double(count);
        pushed += count;
        demod.push(samples, count, scale, track.z);
        pushed_();
    }
    void pushed_(); // after new sound
    void searchVis();
    template <class Found>
    qint64 findPulses(qint64 from, qint64 last, double threshold, Found found) const;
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
    void paintScan(int k, ColourRange range);
    ColourRange rangeOf() const;
    bool scanArrived(int k) const;
    void end(int endScan);
    void trim();
    int lostScans() const;
};

Receiver::Receiver(int sampleRate) : d(std::make_unique<Impl>(std::clamp(sampleRate, 8000, 192000)))
{
}

Receiver::~Receiver() = default;

int Receiver::sampleRate() const
{
    return d->demod.rate();
}

void Receiver::forceMode(std::optional<Mode> mode)
{
    d->forced = mode;
}

void Receiver::push(const qint16 *samples, qint64 count)
{
    d->take(samples, count, 1.0f / 32768.0f);
}

void Receiver::push(const float *samples, qint64 count)
{
    d->take(samples, count, 1.0f);
}

void Receiver::finish()
{
    if (d->finished)
        return;
    d->demod.flush(d->track.z);
    d->track.extend();
    d->finished = true;
    d->searchVis();
    if (!d->incoming || d->incoming->lost)
        d->searchSyncRun();
    if (d->incoming) {
        d->follow(true);
        if (d->incoming)
            d->end(d->incoming->scans);
    }
}

void Receiver::stop()
{
    if (d->incoming) {
        d->follow(true);
        if (d->incoming)
            d->end(d->incoming->decoded);
    }
    d->startNowAsked = false;
}

void Receiver::startNow(std::optional<Mode> mode)
{
    if (d->incoming)
        stop();
    d->startNowAsked = true;
    d->startNowMode = mode;
    d->pulses.clear();
    d->pulseNext = std::max(d->pulseNext, d->track.hzEnd() - qint64(0.2 * d->track.rate));
}

ReceiverStatus Receiver::status() const
{
    ReceiverStatus s;
    s.levelDbfs = d->levelPower > 1e-12 ? 10.0 * std::log10(d->levelPower) : -120.0;
    if (d->incoming) {
        const Incoming &in = *d->incoming;
        s.state = ReceiverStatus::State::Receiving;
        s.mode = in.mode;
        s.lines = in.decoded * in.mode.linesPerScan();
        const double endAt = in.line.at(in.scans) - in.timing.sync;
        s.secondsLeft = std::max(0.0, (endAt - double(d->track.end())) / d->track.rate);
        s.tuningHz = d->tuning();
    }
    return s;
}

QImage Receiver::pictureSoFar() const
{
    return d->incoming ? d->image : QImage();
}

std::vector<ReceivedPicture> Receiver::takePictures()
{
    return std::exchange(d->done, {});
}

double Receiver::seconds() const
{
    return double(d->pushed) / d->demod.rate();
}

void Receiver::Impl::pushed_()
{
    track.extend();
    // A push may hold several pictures' sound: each found, followed and ended in turn.
    for (int round = 0; round < 1000; ++round) {
        const qint64 vis = visNext;
        const qint64 pulse = pulseNext;
        const bool had = incoming.has_value();
        const int decoded = incoming ? incoming->decoded : 0;
        searchVis();
        if (!incoming || incoming->lost)
            searchSyncRun();
        if (incoming)
            follow(false);
        if (vis == visNext && pulse == pulseNext && had == incoming.has_value() &&
            decoded == (incoming ? incoming->decoded : 0))
            break;
    }
    trim();
}

// ---- the VIS ----

// A VIS is looked for at every track sample as the start of its start bit: 300 ms of leader
// before it, a start bit 700 Hz below the leader, eight bits 100 Hz above or below the start
// bit's tone with even parity, a stop bit; every tone measured against the leader, so a
// mistuned sender is read as well as a tuned one.
void Receiver::Impl::searchVis()
{
    const double ms = track.rate / 1000.0;
    const double after = 300.0 * ms; // start, eight bits and stop
    const qint64 last = track.hzEnd() - qint64(std::ceil(after)) - 1;
    qint64 m = std::max(visNext, track.base + qint64(std::ceil(300.0 * ms)));
    for (; m <= last; ++m) {
        const double t = double(m);
        const double leader = track.meanHz(t - 290 * ms, t - 10 * ms);
        if (leader < 1650.0 || leader > 2150.0)
            continue;
        const double offset = leader - VisLeaderHz;
        const double start = track.meanHz(t + 5 * ms, t + 25 * ms) - offset;
        if (std::abs(start - SyncHz) > 80.0)
            continue;
        // A steady leader with its 10 ms break before it: a grey stretch of a picture followed by
        // a sync pulse is not taken for one.
        const double early = track.meanHz(t - 290 * ms, t - 150 * ms);
        const double late = track.meanHz(t - 150 * ms, t - 10 * ms);
        if (std::abs(early - late) > 40.0)
            continue;
        if (t - 312 * ms >= double(track.base) &&
            track.meanHz(t - 308 * ms, t - 302 * ms) - offset > SyncHz + 250.0)
            continue;
        // The edge itself: the leader's end is where the drop is steepest.
        const double before = track.meanHz(t - 3 * ms, t);
        const double at = track.meanHz(t, t + 3 * ms);
        if (before - at < 350.0)
            continue;
        double best = -1e9;
        qint64 edge = m;
        for (qint64 c = m - qint64(2 * ms); c <= m + qint64(4 * ms); ++c) {
            const double step = track.meanHz(double(c) - 3 * ms, double(c)) -
                                track.meanHz(double(c), double(c) + 3 * ms);
            if (step > best) {
                best = step;
                edge = c;
            }
        }
        const double e = double(edge);
        int code = 0;
        bool clear = true;
        int ones = 0;
        for (int bit = 0; bit < 8; ++bit) {
            const double f =
                track.meanHz(e + (30.0 * (bit + 1) + 4) * ms, e + (30.0 * (bit + 2) - 4) * ms) -
                offset;
            if (f < SyncHz - 300.0 || f > SyncHz + 300.0)
                clear = false;
            const int one = f < SyncHz ? 1 : 0;
            if (bit < 7)
                code |= one << bit;
            ones += one;
        }
        const double stop = track.meanHz(e + 274 * ms, e + 296 * ms) - offset;
        if (!clear || (ones & 1) || std::abs(stop - SyncHz) > 100.0)
            continue;
        const std::optional<Mode> mode = modeOfVis(code);
        if (!mode)
            continue;
        const Mode chosen = forced ? *forced : *mode;
        const Timing timing = timingOf(chosen, track.rate);
        if (incoming)
            end(std::min(
                incoming->scans,
                std::max(0, int(std::floor((e - incoming->line.a) / incoming->line.b)) + 1)));
        // The tuning from the leader and the start bit together.
        const double tuning = (offset + (track.meanHz(e + 5 * ms, e + 25 * ms) - SyncHz)) / 2.0;
        begin(chosen, e + 300.0 * ms + timing.sync, !forced, tuning);
        incoming->tuningFromVis = true;
        incoming->firstSyncStart = e + 300.0 * ms;
        incoming->visMarked = true;
        incoming->modeToCheck = !forced;
        m = qint64(e + 300.0 * ms);
        break;
    }
    visNext = std::max(visNext, m);
}

// ---- a run of sync pulses ----

// The pulses below a tone (the sync's, with room for the noise) from track sample `from` up to
// `last`: each one's end and length handed to found, which stops the search by returning true.
// Returns where the search stopped: after the last pulse that ended, or at a pulse still going
// on at `last`. Every step moves on, whatever the levels (a level that is not a number is not
// below any tone).
template <class Found>
qint64 Receiver::Impl::findPulses(qint64 from, qint64 last, double threshold, Found found) const
{
    const double half = 1.0 * track.rate / 1000.0; // the pulses are read on a 2 ms mean
    auto below = [&](qint64 i, double hz) {
        return track.meanHz(double(i) - half, double(i) + half) < hz;
    };
    qint64 m = std::max(from, track.base);
    while (m < last) {
        if (!below(m, threshold) || (m > track.base && below(m - 1, threshold))) {
            ++m;
            continue;
        }
        qint64 e = m + 1;
        while (e < last && below(e, threshold + 40.0))
            ++e;
        if (e >= last)
            break; // the pulse is still going on
        const double length = double(e - m);
        m = e;
        if (found(double(e), length))
            break;
    }
    return m;
}

// Pulses well below black, 3 ms long and more, are gathered; when the last six of one length
// follow each other at one mode's scan period, that mode's picture began at the first pulse
// of the run.
void Receiver::Impl::searchSyncRun()
{
    const double ms = track.rate / 1000.0;
    const qint64 last = track.hzEnd() - qint64(std::ceil(1.0 * ms)) - 1;
    if (last <= track.base)
        return;
    // The sync's tone, for a sender off tune: the lowest tone heard for a fair share of the
    // last seconds (the sync pulses are the lowest tone of a picture).
    double threshold = SyncHz + 150.0;
    double tuneGuess = 0.0;
    {
        std::vector<double> recent;
        for (qint64 i = std::max(track.base, last - qint64(4 * track.rate)); i < last; i += 4) {
            const double hz = track.hz[size_t(i - track.base)];
            if (std::isfinite(hz))
                recent.push_back(hz);
        }
        if (recent.size() > 200) {
            const auto at = recent.begin() + qsizetype(recent.size() / 200);
            std::nth_element(recent.begin(), at, recent.end());
            const double tune = *at - SyncHz;
            if (std::abs(tune) <= 250.0) {
                threshold += tune;
                tuneGuess = tune;
            }
        }
    }
    bool locked = false;
    pulseNext = findPulses(pulseNext, last, threshold, [&](double end, double length) {
        // Longer pulses too: the first scan's sync runs on from a VIS's stop bit.
        if (length < 3.0 * ms || length > MaxPulseMs * ms)
            return false;
        pulses.push_back({end, length});
        if (pulses.size() > 400)
            pulses.erase(pulses.begin(), pulses.begin() + 100);
        locked = lockOnPulses(tuneGuess);
        return locked;
    });
}

// Whether the newest pulse ends a run of six at one mode's scan period; if so, that mode's
// picture begins at the first pulse of the run.
bool Receiver::Impl::lockOnPulses(double tuneGuess)
{
    if (pulses.size() < 7)
        return false;
    const double ms = track.rate / 1000.0;
    // The modes by their period, shortest first: a period twice another's is tried after it.
    std::vector<Mode> candidates;
    if (startNowAsked && startNowMode)
        candidates.push_back(*startNowMode);
    else if (forced)
        candidates.push_back(*forced);
    else
        candidates.assign(modes.begin(), modes.end());
    std::sort(candidates.begin(), candidates.end(), [](const Mode &a, const Mode &b) {
        return a.scanTicks() * b.tickRate < b.scanTicks() * a.tickRate;
    });
    const int needed = 6;
    const double t = pulses.back().first;
    for (const Mode &mode : candidates) {
        const Timing timing = timingOf(mode, track.rate);
        auto fits = [&](const std::pair<double, double> &p) {
            return p.second >= 0.6 * timing.sync && p.second <= 1.5 * timing.sync;
        };
        if (!fits(pulses.back()))
            continue;
        // The pulse nearest to where scan j before the newest ended, if one is near enough.
        auto pulseBefore = [&](int j) -> std::optional<double> {
            const double at = t - j * timing.scan;
            const double tolerance = 2.0 * ms + 1500e-6 * timing.scan * j;
            for (const auto &p : pulses) {
                if (fits(p) && std::abs(p.first - at) <= tolerance)
                    return p.first;
            }
            return std::nullopt;
        };
        int run = 0;
        while (run < needed && pulseBefore(run + 1))
            ++run;
        if (run < needed)
            continue;
        // The run goes back as far as its pulses do (one missed pulse is allowed). The first
        // scan's sync may run on from a tone as low before it, the stop bit of a VIS that could
        // not be read: a longer pulse ending where a scan's sync ends is the first scan's, and
        // nothing before it belongs to the picture (the VIS's own 10 ms break would pass for a
        // P5 sync one scan earlier).
        double first = *pulseBefore(needed);
        int firstJ = needed;
        bool runsOn = false;
        for (int j = needed + 1, misses = 0; misses < 2; ++j) {
            if (t - j * timing.scan < double(track.base))
                break;
            if (const std::optional<double> p = pulseBefore(j)) {
                first = *p;
                firstJ = j;
                misses = 0;
                continue;
            }
            const double at = t - j * timing.scan;
            const double tolerance = 2.0 * ms + 1500e-6 * timing.scan * j;
            const auto runOn = std::find_if(pulses.begin(), pulses.end(), [&](const auto &p) {
                return p.second > 1.5 * timing.sync && std::abs(p.first - at) <= tolerance;
            });
            if (runOn != pulses.end()) {
                first = runOn->first;
                firstJ = j;
                runsOn = true;
                break;
            }
            ++misses;
        }
        // The tuning from the run's own pulses (the tone of their middles), rather than from the
        // lowest tone heard, which a VIS's 1100 Hz bits set 100 Hz low.
        std::vector<double> tones;
        for (const auto &p : pulses) {
            if (!fits(p) || p.first < first - 1.0 || p.first > t + 1.0)
                continue;
            const double hz =
                track.meanHz(p.first - 0.8 * timing.sync, p.first - 0.3 * timing.sync);
            if (std::isfinite(hz))
                tones.push_back(hz - SyncHz);
        }
        const double runTuning = tones.size() >= 4 ? median(std::move(tones)) : tuneGuess;
        // Scans of a weak picture whose pulses noise hid: before the run, every scan whose sound
        // is there, with a tone below black where its sync belongs, is the picture's too. A scan
        // whose sync runs on from a low tone before it (a VIS's stop bit) is the first.
        if (!runsOn && !incoming) {
            const double limit = 1500e-6 * timing.scan;
            const double period =
                std::clamp((t - first) / firstJ, timing.scan - limit, timing.scan + limit);
            const double low = SyncHz + 150.0 + runTuning;
            for (int scan = 0; scan < 2 * PictureHeight; ++scan) {
                const double syncEnd = first - period;
                const double syncStart = syncEnd - timing.sync;
                if (syncStart - 30.0 * ms < double(track.base))
                    break;
                if (track.meanHz(syncStart + 0.1 * timing.sync, syncEnd - 0.1 * timing.sync) >= low)
                    break;
                double m2 = 0.0, m4 = 0.0, count = 0.0;
                for (auto i = qint64(std::ceil(syncEnd)); i < qint64(first - timing.sync); ++i) {
                    const Complex &v = track.at(i);
                    const double power = double(v.re) * v.re + double(v.im) * v.im;
                    m2 += power;
                    m4 += power * power;
                    count += 1.0;
                }
                if (!(momentsSnrDb(m2, m4, count) > -3.0))
                    break;
                first = syncEnd;
                if (track.meanHz(syncStart - 25.0 * ms, syncStart - 2.0 * ms) < low)
                    break;
            }
        }
        if (incoming) {
            // The picture in hand lost its signal: a run on its own line is that picture coming
            // back, any other a new picture, which ends it.
            const Incoming &in = *incoming;
            const double k = (t - in.line.a) / in.line.b;
            const double nearest = std::round(k);
            if (mode.vis == in.mode.vis && nearest < in.scans &&
                std::abs(k - nearest) * in.line.b <= 2.0 * ms) {
                pulses.clear();
                return false;
            }
            end(int(
                std::clamp(std::floor((first - in.line.a) / in.line.b), 0.0, double(in.scans))));
        }
        pulses.clear();
        startNowAsked = false;
        begin(mode, first, false, std::abs(runTuning) <= 300.0 ? runTuning : tuneGuess);
        return true;
    }
    return false;
}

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
    const double tolerance = lineTolerance();
    const double bias = in.noiseBias() >= 0.0 ? in.noiseBias() : track.biasNear(in.line.a);
    std::vector<double> heard;
    for (size_t i = 0; i < in.syncs.size(); ++i) {
        if (std::abs(in.syncs[i].t - in.line.at(in.syncs[i].k)) > tolerance)
            continue;
        const auto &p = in.syncProducts[i];
        heard.push_back(track.hzOf(p[0] - p[2] * bias, p[1]));
    }
    if (heard.size() < 8)
        return in.visTuning;
    const double measured = median(std::move(heard)) - SyncHz;
    // The VIS's own measure is good to a few hertz even in strong noise.
    return in.tuningFromVis ? std::clamp(measured, in.visTuning - 30.0, in.visTuning + 30.0)
                            : measured;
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
    Incoming &in = *incoming;
    const Timing &tm = in.timing;
    const double scale = in.line.b / tm.scan; // the sound card's clock against the sender's
    const double syncEnd = in.line.at(k);
    const double offset = tuning();
    const double pixel = tm.pixel * scale;
    const double bias = in.noiseBias() >= 0.0 ? in.noiseBias() : track.biasNear(syncEnd);
    const bool pd = in.mode.family == Family::PD;
    const int channels = pd ? 4 : 3;
    std::vector<float> &levels = in.levels[size_t(k)];
    levels.assign(size_t(channels * PictureWidth), 0.0f);
    std::array<double, 3 * Quarters> moments{};
    for (int c = 0; c < channels; ++c) {
        const double channelStart =
            syncEnd + scale * (pd ? tm.porch + c * PictureWidth * tm.pixel
                                  : tm.porch + c * (PictureWidth * tm.pixel + tm.porch));
        for (int x = 0; x < PictureWidth; ++x) {
            const double a = channelStart + x * pixel;
            const double hz = track.pixelHz(a, a + pixel, bias) - offset;
            levels[size_t(c * PictureWidth + x)] =
                float((hz - BlackHz) * 255.0 / (WhiteHz - BlackHz));
        }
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
ColourRange Receiver::Impl::rangeOf() const
{
    const Incoming &in = *incoming;
    if (in.mode.family != Family::PD)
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
    std::vector<double> blocks;
    for (int k = 0; k < in.scans; ++k) {
        const std::vector<float> &l = in.levels[size_t(k)];
        if (l.empty() || !scanArrived(k))
            continue;
        for (int row : {0, 3}) {
            for (int x = 0; x + length <= PictureWidth; x += length) {
                double sum = 0.0;
                for (int i = 0; i < length; ++i)
                    sum += l[size_t(row * PictureWidth + x + i)];
                blocks.push_back(sum / length);
            }
        }
    }
    if (blocks.size() < 200)
        return ColourRange::Studio;
    const auto at = blocks.begin() + qsizetype(blocks.size() / 100);
    std::nth_element(blocks.begin(), at, blocks.end());
    return *at < 8.0 ? ColourRange::Full : ColourRange::Studio;
}

void Receiver::Impl::paintScan(int k, ColourRange range)
{
    const Incoming &in = *incoming;
    const std::vector<float> &l = in.levels[size_t(k)];
    if (l.empty())
        return;
    if (in.mode.family == Family::PD) {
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
    const ColourRange range = ColourRange::Studio;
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

// The mode the sync pulses after a VIS show, when it is not the mode the VIS named: the share of
// the scans after the first (whose sync runs on from the VIS's stop bit) that a pulse of the
// mode's sync length ends where the mode's period puts it. None when the VIS's own mode holds
// (half its pulses or more are there) or no other mode is clearly there.
std::optional<Mode> Receiver::Impl::modeOfPulses() const
{
    const Incoming &in = *incoming;
    const double ms = track.rate / 1000.0;
    const double from = in.firstSyncStart;
    const double to = std::min(double(track.hzEnd()) - std::ceil(1.0 * ms) - 1.0,
                               from + ModeCheckSeconds * track.rate);
    std::vector<std::pair<double, double>> heard; // end, length
    findPulses(qint64(std::floor(from)), qint64(std::floor(to)), SyncHz + 150.0 + in.visTuning,
               [&](double end, double length) {
                   heard.emplace_back(end, length);
                   return heard.size() > 1000;
               });
    struct Share
    {
        int hits = 0;
        int expected = 0;
    };
    auto shareOf = [&](const Mode &mode) {
        const Timing timing = timingOf(mode, track.rate);
        Share share;
        for (int j = 1; from + j * timing.scan + timing.sync <= to; ++j) {
            const double at = from + j * timing.scan + timing.sync;
            const double tolerance = 2.0 * ms + 1500e-6 * timing.scan * j;
            ++share.expected;
            share.hits += std::any_of(heard.begin(), heard.end(), [&](const auto &p) {
                return p.second >= 0.6 * timing.sync && p.second <= 1.5 * timing.sync &&
                       std::abs(p.first - at) <= tolerance;
            });
        }
        return share;
    };
    const Share named = shareOf(in.mode);
    if (named.expected == 0 || 2 * named.hits >= named.expected)
        return std::nullopt;
    std::optional<Mode> best;
    double bestShare = 0.0;
    for (const Mode &mode : modes) {
        const Share share = shareOf(mode);
        if (mode.vis == in.mode.vis || share.hits < 3 || share.expected == 0)
            continue;
        const double part = double(share.hits) / share.expected;
        if (part >= 0.6 && part > bestShare) {
            best = mode;
            bestShare = part;
        }
    }
    return best;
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
    auto decodeAll = [&] {
        for (int k = 0; k < in.scans; ++k) {
            if (k < endScan && in.line.at(k) < double(track.end()))
                decodeScan(k);
            else
                in.hasData[size_t(k)] = false;
        }
    };
    decodeAll();
    const ColourRange range = rangeOf();
    // A weak signal's noise taken out, channel by channel.
    {
        const int channels = in.mode.family == Family::PD ? 4 : 3;
        std::vector<Plane> planes(3);
        for (int k = 0; k < in.scans; ++k) {
            std::vector<float> &l = in.levels[size_t(k)];
            const bool arrived = !l.empty() && scanArrived(k);
            auto row = [&](int channel) {
                return arrived ? l.data() + channel * PictureWidth : nullptr;
            };
            if (channels == 4) {
                planes[0].rows.push_back(row(0));
                planes[0].rows.push_back(row(3));
                planes[1].rows.push_back(row(1));
                planes[2].rows.push_back(row(2));
            } else {
                for (int c = 0; c < 3; ++c)
                    planes[size_t(c)].rows.push_back(row(c));
            }
        }
        for (Plane &plane : planes)
            denoisePlane(plane);
    }
    image.fill(Qt::black);
    ReceivedPicture picture;
    picture.mode = in.mode;
    picture.visHeard = in.visHeard;
    picture.range = range;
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

// While listening only the last seconds are kept: enough for a VIS and a run of sync pulses.
void Receiver::Impl::trim()
{
    if (incoming)
        return;
    const qint64 keep = qint64(12.0 * track.rate);
    if (track.end() - track.base > 2 * keep)
        track.trimBefore(track.end() - keep);
}

} // namespace sstv
