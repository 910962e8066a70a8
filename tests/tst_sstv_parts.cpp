// The receiver's parts on their own: what a whole picture's test cannot point at.

#include "ChannelSim.h"

#include "core/sstv/SstvMode.h"
#include "core/sstv/receiver/Angle.h"
#include "core/sstv/receiver/Demodulator.h"
#include "core/sstv/receiver/FirstStage.h"
#include "core/sstv/receiver/LineFit.h"
#include "core/sstv/receiver/NoiseFilter.h"
#include "core/sstv/receiver/Quality.h"
#include "core/sstv/receiver/SyncRunDetector.h"
#include "core/sstv/receiver/Track.h"
#include "core/sstv/receiver/VisDetector.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace sstv;

namespace {

constexpr double TwoPi = 6.28318530717958647692;

// Tones one after the other, the phase running on from one to the next.
class ToneWriter
{
public:
    explicit ToneWriter(int rate) : m_rate(rate) {}
    void tone(double ms, double hz)
    {
        m_due += ms * m_rate / 1000.0;
        while (double(m_sound.size()) < m_due) {
            m_phase = std::fmod(m_phase + TwoPi * hz / m_rate, TwoPi);
            m_sound.push_back(float(0.5 * std::sin(m_phase)));
        }
    }
    std::vector<float> &sound() { return m_sound; }

private:
    int m_rate;
    double m_due = 0.0;
    double m_phase = 0.0;
    std::vector<float> m_sound;
};

// The track the receiver makes of a sound, whole.
rx::Track trackOf(const std::vector<float> &sound, int rate)
{
    rx::Demodulator demod(rate);
    rx::Track track;
    track.rate = demod.trackRate();
    track.smooth = std::max(1, int(std::lround(0.000375 * track.rate)));
    track.rho1 = demod.lagCorrelation();
    demod.push(sound.data(), qint64(sound.size()), 1.0f, track.z);
    demod.flush(track.z);
    track.extend();
    return track;
}

// A plane of values for the noise filters, its rows held here.
struct TestPlane
{
    int width = 0;
    std::vector<std::vector<float>> values;
    rx::Plane plane() // rows left empty are missing
    {
        rx::Plane p;
        p.width = width;
        for (std::vector<float> &row : values)
            p.rows.push_back(row.empty() ? nullptr : row.data());
        return p;
    }
};

// A smooth picture: slow waves across and down, within 40..215.
TestPlane smoothPlane(int width, int height)
{
    TestPlane t{width,
                std::vector<std::vector<float>>(size_t(height), std::vector<float>(size_t(width)))};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            t.values[size_t(y)][size_t(x)] = float(127.5 + 50.0 * std::sin(TwoPi * x / 160.0) +
                                                   35.0 * std::cos(TwoPi * y / 90.0));
    return t;
}

// Noise white across lines and, along them, white (smear 0) or the mean of smear + 1
// neighbouring draws, sigma its spread; and its covariance at lags 0..8.
struct LineNoise
{
    std::vector<std::vector<float>> values;
    std::vector<double> covariance;
};
LineNoise lineNoise(int width, int height, double sigma, int smear, unsigned seed)
{
    std::mt19937 random(seed);
    const int n = smear + 1;
    std::normal_distribution<double> draw(0.0, sigma * std::sqrt(double(n)));
    LineNoise noise;
    for (int y = 0; y < height; ++y) {
        std::vector<double> white(size_t(width + smear));
        for (double &v : white)
            v = draw(random);
        std::vector<float> &row = noise.values.emplace_back(size_t(width));
        for (int x = 0; x < width; ++x) {
            double sum = 0.0;
            for (int i = 0; i < n; ++i)
                sum += white[size_t(x + i)];
            row[size_t(x)] = float(sum / n);
        }
    }
    for (int l = 0; l <= 8; ++l)
        noise.covariance.push_back(sigma * sigma * std::max(0, n - l) / n);
    return noise;
}

double rmsBetween(const TestPlane &a, const TestPlane &b)
{
    double sum = 0.0, count = 0.0;
    for (size_t y = 0; y < a.values.size(); ++y)
        for (size_t x = 0; x < a.values[y].size(); ++x) {
            const double d = double(a.values[y][x]) - b.values[y][x];
            sum += d * d;
            count += 1.0;
        }
    return std::sqrt(sum / std::max(1.0, count));
}

} // namespace

class TestSstvParts : public QObject
{
    Q_OBJECT

private slots:
    // Every mode's scan from its layout: the line's length, where each channel begins after the
    // sync, as the modes are defined.
    void scanLayout_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<double>("scanMs");
        QTest::addColumn<QList<double>>("channelMs"); // after the sync's end
        QTest::newRow("PD120") << "pd120" << 508.48 << QList<double>{2.08, 123.68, 245.28, 366.88};
        QTest::newRow("PD240") << "pd240" << 1000.0 << QList<double>{2.08, 246.56, 491.04, 735.52};
        QTest::newRow("P3") << "p3" << 1965.0 / 4.8
                            << QList<double>{5.0 / 4.8, 650.0 / 4.8, 1295.0 / 4.8};
        QTest::newRow("P7") << "p7" << 1965.0 / 2.4
                            << QList<double>{5.0 / 2.4, 650.0 / 2.4, 1295.0 / 2.4};
    }
    void scanLayout()
    {
        QFETCH(QString, mode);
        QFETCH(double, scanMs);
        QFETCH(QList<double>, channelMs);
        const Mode m = *modeNamed(mode);
        const double msPerTick = 1000.0 / double(m.tickRate);
        QVERIFY(std::abs(double(m.scanTicks()) * msPerTick - scanMs) < 1e-9);
        QCOMPARE(m.scan->channels(), int(channelMs.size()));
        for (int c = 0; c < m.scan->channels(); ++c)
            QVERIFY2(std::abs(double(m.channelOffsetTicks(c)) * msPerTick - channelMs[c]) < 1e-9,
                     qPrintable(QStringLiteral("channel %1").arg(c)));
        // The parts add up to the scan, every channel once.
        std::vector<int> seen(size_t(m.scan->channels()), 0);
        for (int i = 0; i < m.scan->partCount; ++i) {
            if (m.scan->parts[i].kind == ScanPart::Kind::Channel)
                ++seen[size_t(m.scan->parts[i].channel)];
        }
        QCOMPARE(seen, std::vector<int>(size_t(m.scan->channels()), 1));
    }

    // The sync pulses' line: a clock 1200 ppm off, pulses a little noisy, a fifth of them noise
    // bursts far off the line, some scans without a pulse at all.
    void lineThroughPulses()
    {
        const double nominal = 4067.84; // PD120's scan at 8000 track samples a second
        const double slope = nominal * (1.0 + 1200e-6);
        std::mt19937 random(7);
        std::normal_distribution<double> jitter(0.0, 0.05);
        std::uniform_real_distribution<double> wild(-200.0, 200.0);
        std::vector<rx::Point> points;
        for (int k = 0; k < 248; ++k) {
            if (k % 7 == 3)
                continue; // lost
            const double t = 1234.5 + slope * k;
            points.push_back({k, k % 5 == 1 ? t + wild(random) : t + jitter(random)});
        }
        const rx::Line line = rx::fitLine(points, nominal, 2.4);
        QVERIFY2(std::abs(line.b - slope) < 0.002, qPrintable(QString::number(line.b - slope)));
        QVERIFY2(std::abs(line.at(0) - 1234.5) < 0.05, qPrintable(QString::number(line.a)));
        QVERIFY(std::abs(line.at(247) - (1234.5 + slope * 247)) < 0.05);
        // Few pulses close together: the slope stays at nominal, the offset follows them.
        const rx::Line few =
            rx::fitLine({{3, 100.0 + 3 * nominal}, {4, 100.0 + 4 * nominal}}, nominal, 2.4);
        QCOMPARE(few.b, nominal);
        QVERIFY(std::abs(few.a - 100.0) < 1e-6);
    }

    // The signal's and the noise's power from the moments of a tone in complex white noise.
    void momentsSplit_data()
    {
        QTest::addColumn<double>("snrDb");
        QTest::newRow("30 dB") << 30.0;
        QTest::newRow("10 dB") << 10.0;
        QTest::newRow("0 dB") << 0.0;
        QTest::newRow("-5 dB") << -5.0;
    }
    void momentsSplit()
    {
        QFETCH(double, snrDb);
        const double noise = std::pow(10.0, -snrDb / 10.0);
        std::mt19937 random(3);
        std::normal_distribution<double> gauss(0.0, std::sqrt(noise / 2.0));
        double m2 = 0.0, m4 = 0.0;
        const int n = 400000;
        for (int i = 0; i < n; ++i) {
            const double re = std::cos(0.3 * i) + gauss(random);
            const double im = std::sin(0.3 * i) + gauss(random);
            const double p = re * re + im * im;
            m2 += p;
            m4 += p * p;
        }
        const rx::MomentsSplit split = rx::splitMoments(m2 / n, m4 / n);
        QVERIFY2(std::abs(10.0 * std::log10(split.signal / split.noise) - snrDb) < 0.5,
                 qPrintable(QString::number(split.signal / split.noise)));
        // Noise alone is all noise.
        const rx::MomentsSplit alone = rx::splitMoments(noise, 2.0 * noise * noise * 1.01);
        QCOMPARE(alone.signal, 0.0);
        QCOMPARE(alone.noise, noise);
    }

    // A VIS read at any rate, mistuned, in noise: its mode, where its start bit begins and the
    // sender's tuning.
    void visHeard_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<double>("tuningHz");
        QTest::addColumn<double>("snrDb"); // 99: clean
        QTest::newRow("8000 Hz clean") << 8000 << 0.0 << 99.0;
        QTest::newRow("11025 Hz +170 Hz") << 11025 << 170.0 << 99.0;
        QTest::newRow("48000 Hz -190 Hz") << 48000 << -190.0 << 99.0;
        QTest::newRow("8000 Hz +60 Hz 5 dB") << 8000 << 60.0 << 5.0;
        QTest::newRow("8000 Hz 0 Hz 5 dB") << 8000 << 0.0 << 5.0;
        QTest::newRow("8000 Hz 0 Hz 10 dB") << 8000 << 0.0 << 10.0;
        QTest::newRow("48000 Hz 0 Hz 10 dB") << 48000 << 0.0 << 10.0;
        QTest::newRow("8000 Hz -100 Hz 10 dB") << 8000 << -100.0 << 10.0;
    }
    void visHeard()
    {
        QFETCH(int, rate);
        QFETCH(double, tuningHz);
        QFETCH(double, snrDb);
        const Mode mode = *modeNamed(QStringLiteral("pd180"));
        ToneWriter w(rate);
        w.tone(700, 0.0 + 1500.0 + tuningHz); // something before it
        w.tone(300, VisLeaderHz + tuningHz);
        w.tone(10, SyncHz + tuningHz);
        w.tone(300, VisLeaderHz + tuningHz);
        const double edgeSeconds = 1.310;
        w.tone(30, SyncHz + tuningHz);
        for (int bit = 0; bit < 7; ++bit)
            w.tone(30, ((mode.vis >> bit) & 1 ? VisOneHz : VisZeroHz) + tuningHz);
        w.tone(30, (visParity(mode.vis) ? VisOneHz : VisZeroHz) + tuningHz);
        w.tone(30, SyncHz + tuningHz);
        w.tone(20, SyncHz + tuningHz);
        w.tone(400, BlackHz + tuningHz);
        if (snrDb < 90.0)
            testsupport::addNoise(w.sound(), rate, 0.125, snrDb, 11);
        const rx::Track track = trackOf(w.sound(), rate);
        const rx::VisDetector::Search search = rx::VisDetector::find(track, 0);
        QVERIFY(search.vis.has_value());
        QCOMPARE(search.vis->mode.vis, mode.vis);
        const double edgeMs = search.vis->edge / track.rate * 1000.0;
        const bool weak = snrDb<8.0, clean = snrDb> 90.0;
        QVERIFY2(std::abs(edgeMs - 1000.0 * edgeSeconds) < (clean ? 0.3 : 1.0),
                 qPrintable(QString::number(edgeMs)));
        QVERIFY2(std::abs(search.vis->tuning - tuningHz) < (clean  ? 3.0
                                                            : weak ? 20.0
                                                                   : 6.0),
                 qPrintable(QString::number(search.vis->tuning)));
        // Nothing more is there after it.
        QVERIFY(!rx::VisDetector::find(track, search.next).vis);
    }
    // A picture without its VIS found by the period and length of its sync pulses, one of them
    // lost to noise: the mode (P3's period is half P7's, their pulses differ in length), where
    // its first scan's sync ends, the sender's tuning.
    void syncRunFound_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<double>("tuningHz");
        QTest::newRow("P3") << "p3" << 0.0;
        QTest::newRow("P7 +80 Hz") << "p7" << 80.0;
        QTest::newRow("PD120 -120 Hz") << "pd120" << -120.0;
    }
    void syncRunFound()
    {
        QFETCH(QString, mode);
        QFETCH(double, tuningHz);
        const Mode m = *modeNamed(mode);
        const int rate = 8000;
        const double msPerTick = 1000.0 / double(m.tickRate);
        const double syncMs = double(m.syncTicks) * msPerTick;
        const double scanMs = double(m.scanTicks()) * msPerTick;
        ToneWriter w(rate);
        w.tone(300, 1500.0 + tuningHz);
        const double firstSyncEndMs = 300.0 + syncMs;
        for (int scan = 0; scan < 10; ++scan) {
            // Scan 1's pulse is lost.
            w.tone(syncMs, (scan == 1 ? 1900.0 : SyncHz) + tuningHz);
            w.tone(scanMs - syncMs, 1900.0 + tuningHz);
        }
        const rx::Track track = trackOf(w.sound(), rate);
        std::vector<rx::Pulse> pulses;
        rx::findPulses(track, 0, track.hzEnd() - 10, SyncHz + 150.0 + tuningHz,
                       [&](double end, double length) {
                           if (length >= 3.0 * rate / 1000.0)
                               pulses.push_back({end, length});
                           return false;
                       });
        QCOMPARE(int(pulses.size()), 9);
        const std::optional<rx::SyncRun> run =
            rx::findRun(track, pulses, std::vector<Mode>(modes.begin(), modes.end()), 0.0);
        QVERIFY(run.has_value());
        QCOMPARE(QString::fromLatin1(run->mode.name), QString::fromLatin1(m.name));
        QCOMPARE(run->firstScansBack, 9);
        const double firstMs = run->first / track.rate * 1000.0;
        QVERIFY2(std::abs(firstMs - firstSyncEndMs) < 1.0, qPrintable(QString::number(firstMs)));
        QVERIFY2(std::abs(run->tuning - tuningHz) < 5.0, qPrintable(QString::number(run->tuning)));
        // Fewer than seven pulses are no run.
        pulses.resize(6);
        QVERIFY(!rx::findRun(track, pulses, std::vector<Mode>(modes.begin(), modes.end()), 0.0));
    }
    // The tracks' angles: as atan2 gives them within 3e-8 rad in every quadrant, on the axes,
    // for signed zeros, for a real and an imaginary value far apart in size, and atan2's own
    // answer where one is not finite.
    void angleAsAtan2_data()
    {
        QTest::addColumn<double>("re");
        QTest::addColumn<double>("im");
        constexpr double Inf = std::numeric_limits<double>::infinity();
        const double cases[][2] = {
            {1.0, 0.0},    {-1.0, 0.0},   {-1.0, -0.0},     {0.0, 1.0},      {0.0, -1.0},
            {-0.0, 1.0},   {0.0, 0.0},    {-0.0, 0.0},      {-0.0, -0.0},    {3.0, 4.0},
            {-3.0, 4.0},   {-3.0, -4.0},  {3.0, -4.0},      {1.0, 1.0},      {-1.0, -1.0},
            {1e-300, 1.0}, {1.0, 1e-300}, {-1e150, 1e-150}, {1e12, -3e11},   {Inf, 1.0},
            {-Inf, 1.0},   {1.0, -Inf},   {Inf, Inf},       {0.5, 0.4999999}};
        for (const auto &c : cases)
            QTest::addRow("%g, %g", c[0], c[1]) << c[0] << c[1];
    }
    void angleAsAtan2()
    {
        QFETCH(double, re);
        QFETCH(double, im);
        const double got = rx::angleOf(re, im), want = std::atan2(im, re);
        QVERIFY2(
            std::abs(got - want) <= 3e-8 && std::signbit(got) == std::signbit(want),
            qPrintable(QStringLiteral("%1 against %2").arg(got, 0, 'g', 17).arg(want, 0, 'g', 17)));
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QVERIFY(std::isnan(rx::angleOf(nan, im)) && std::isnan(rx::angleOf(re, nan)));
        // All the way round, at several sizes.
        for (const double size : {1e-30, 1e-3, 1.0, 7e5, 1e30})
            for (int k = 0; k < 4096; ++k) {
                const double a = TwoPi * (k + 0.37) / 4096 - TwoPi / 2;
                const double x = size * std::cos(a), y = size * std::sin(a);
                QVERIFY2(std::abs(rx::angleOf(x, y) - std::atan2(y, x)) <= 3e-8,
                         qPrintable(QString::number(a)));
            }
    }
    // A track's sums kept in blocks read as the plain sums of its products do, spans over the
    // blocks' edges and fractions of a sample included, and the same after the track is trimmed
    // at a sample inside a block; the noise measure as it was at every sample.
    void trackSums()
    {
        const int rate = 8000;
        ToneWriter writer(rate);
        for (int i = 0; i < 40; ++i)
            writer.tone(37.0, 1150.0 + 29.0 * (i % 37));
        rx::Track track = trackOf(writer.sound(), rate);
        QVERIFY(track.z.size() > 3000);
        // The products summed in doubles from the track's start.
        std::vector<double> re{0.0}, im{0.0};
        for (size_t j = 1; j < track.z.size(); ++j) {
            const rx::Complex p = rx::Track::product(track.z[j], track.z[j - 1]);
            re.push_back(re.back() + p.re);
            im.push_back(im.back() + p.im);
        }
        auto plain = [&](double x, qint64 from) {
            const double rel = std::clamp(x - double(from), 0.0, double(re.size() - 1));
            const auto i = size_t(rel);
            const double f = rel - double(i);
            const size_t next = std::min(i + 1, re.size() - 1);
            return std::make_pair(re[i] + f * (re[next] - re[i]), im[i] + f * (im[next] - im[i]));
        };
        std::vector<float> bias;
        for (qint64 m = track.base; m < track.hzEnd(); ++m)
            bias.push_back(float(track.biasNear(double(m))));
        auto check = [&](qint64 from) {
            for (double a = double(track.base); a + 50.0 < double(track.end()); a += 13.7) {
                for (const double length : {0.4, 5.0, 63.5, 64.0, 129.25}) {
                    const double b = a + length;
                    const auto [ra, ia] = track.productSum(a);
                    const auto [rb, ib] = track.productSum(b);
                    const auto [pa, qa] = plain(a, from);
                    const auto [pb, qb] = plain(b, from);
                    const double scale = 1e-5 * std::max(1.0, std::abs(length));
                    QVERIFY2(
                        std::abs((rb - ra) - (pb - pa)) < scale &&
                            std::abs((ib - ia) - (qb - qa)) < scale,
                        qPrintable(QStringLiteral("%1 + %2 from %3").arg(a).arg(length).arg(from)));
                }
            }
            for (qint64 m = track.base; m < track.hzEnd(); ++m)
                QCOMPARE(float(track.biasNear(double(m))), bias[size_t(m)]);
        };
        check(0);
        const qint64 hzEnd = track.hzEnd();
        track.trimBefore(1000 + 37); // inside a block of either layout
        QCOMPARE(track.base, qint64(1037));
        QCOMPARE(track.hzEnd(), hzEnd);
        // The sums now start at the new base: the plain ones from there.
        const double r0 = re[1037], i0 = im[1037];
        for (size_t i = 0; i < re.size(); ++i) {
            re[i] -= r0;
            im[i] -= i0;
        }
        re.erase(re.begin(), re.begin() + 1037);
        im.erase(im.begin(), im.begin() + 1037);
        check(1037);
        // More sound after the trim is summed on from where the sums stand.
        const size_t before = track.z.size();
        const std::vector<rx::Complex> more(track.z.begin(), track.z.begin() + 500);
        track.z.insert(track.z.end(), more.begin(), more.end());
        track.extend();
        for (size_t j = before; j < track.z.size(); ++j) {
            const rx::Complex p = rx::Track::product(track.z[j], track.z[j - 1]);
            re.push_back(re.back() + p.re);
            im.push_back(im.back() + p.im);
        }
        const auto [rEnd, iEnd] = track.productSum(double(track.end() - 1));
        QVERIFY(std::abs(rEnd - re.back()) < 1e-3 && std::abs(iEnd - im.back()) < 1e-3);
    }
    // The Wiener filter along and across lines: a plane without noise comes out as it went in,
    // and noise (white, or coloured along the lines as the discriminator and the band make it)
    // is lowered by the factor the noise's measured covariance allows; told the noise's true
    // colour, the filter does better than told white noise of the same power.
    void wienerFilter_data()
    {
        QTest::addColumn<double>("sigma");
        QTest::addColumn<int>("smear");
        QTest::addColumn<double>("largestLeft"); // of the noise's spread, at most
        QTest::newRow("no noise") << 0.0 << 0 << 0.0;
        QTest::newRow("white") << 20.0 << 0 << 0.25;
        QTest::newRow("coloured along lines") << 20.0 << 3 << 0.4;
    }
    void wienerFilter()
    {
        QFETCH(double, sigma);
        QFETCH(int, smear);
        QFETCH(double, largestLeft);
        const int width = PictureWidth, height = 248;
        const TestPlane clean = smoothPlane(width, height);
        const LineNoise noise = lineNoise(width, height, sigma, smear, 7);
        TestPlane noisy = clean;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                noisy.values[size_t(y)][size_t(x)] += noise.values[size_t(y)][size_t(x)];
        // One row missing: it stays missing, the rows about it are filtered.
        noisy.values[100].clear();
        TestPlane filtered = noisy;
        rx::Plane plane = filtered.plane();
        // Without noise a measure of a little noise still leaves the plane as it was.
        const std::vector<double> told = sigma > 0.0 ? noise.covariance : std::vector<double>{1.0};
        rx::wienerPlane(plane, told, 0.0);
        QVERIFY(filtered.values[100].empty());
        TestPlane expected = clean;
        expected.values[100].clear();
        const double left = rmsBetween(filtered, expected);
        if (sigma == 0.0) {
            QVERIFY2(left < 0.5, qPrintable(QString::number(left)));
            return;
        }
        QVERIFY2(left < largestLeft * sigma,
                 qPrintable(QStringLiteral("%1 of %2").arg(left).arg(sigma)));
        if (smear > 0) {
            TestPlane asWhite = noisy;
            rx::Plane whitePlane = asWhite.plane();
            rx::wienerPlane(whitePlane, {noise.covariance[0]}, 0.0);
            const double leftAsWhite = rmsBetween(asWhite, expected);
            QVERIFY2(left < 0.9 * leftAsWhite,
                     qPrintable(QStringLiteral("%1 against %2").arg(left).arg(leftAsWhite)));
        }
    }
    // Clicks are heard on one line: a value far from those above and below it is taken back to
    // within the limit of their median, while edges across or along the lines stay.
    void clicksTakenBack_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<float>("expectedAtClick");
        QTest::newRow("click on a flat plane") << QStringLiteral("click") << 130.0f;
        QTest::newRow("edge along the lines") << QStringLiteral("rows") << 200.0f;
        QTest::newRow("edge across the lines") << QStringLiteral("columns") << 200.0f;
    }
    void clicksTakenBack()
    {
        QFETCH(QString, picture);
        QFETCH(float, expectedAtClick);
        const int width = 40, height = 20;
        TestPlane t{width, std::vector<std::vector<float>>(
                               size_t(height), std::vector<float>(size_t(width), 100.0f))};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (picture == QLatin1String("rows") && y >= 10)
                    t.values[size_t(y)][size_t(x)] = 200.0f;
                if (picture == QLatin1String("columns") && x >= 20)
                    t.values[size_t(y)][size_t(x)] = 200.0f;
            }
        if (picture == QLatin1String("click"))
            t.values[10][20] = 250.0f;
        const TestPlane before = t;
        rx::Plane plane = t.plane();
        rx::clampClicks(plane, 30.0);
        QCOMPARE(t.values[10][20], expectedAtClick);
        t.values[10][20] = before.values[10][20];
        if (picture != QLatin1String("click"))
            QCOMPARE(t.values, before.values);
    }
    // The first stage lowers 48 kHz to 16 kHz: a tone in the band comes through at its level and
    // in its place (nothing delayed), one that would fold into the band is stopped, and what it
    // makes does not depend on how the sound is cut into pushes.
    void firstStage()
    {
        QCOMPARE(rx::FirstStage::factorFor(48000), 3);
        QCOMPARE(rx::FirstStage::factorFor(44100), 3);
        QCOMPARE(rx::FirstStage::factorFor(32000), 2);
        QCOMPARE(rx::FirstStage::factorFor(22050), 1);
        QCOMPARE(rx::FirstStage::factorFor(8000), 1);
        const int rate = 48000;
        auto tone = [&](double hz) {
            std::vector<float> sound(static_cast<size_t>(rate));
            for (size_t n = 0; n < sound.size(); ++n)
                sound[n] = float(0.5 * std::sin(TwoPi * hz * double(n) / rate));
            return sound;
        };
        auto lowered = [&](const std::vector<float> &sound, qint64 push) {
            rx::FirstStage stage(rate);
            std::vector<float> out;
            for (qint64 at = 0; at < qint64(sound.size()); at += push)
                stage.push(sound.data() + at, std::min<qint64>(push, qint64(sound.size()) - at),
                           out);
            stage.flush(out);
            return out;
        };
        for (const double hz : {1200.0, 2300.0, 6500.0}) {
            const std::vector<float> out = lowered(tone(hz), 4800);
            QCOMPARE(out.size(), size_t(rate / 3));
            double worst = 0.0;
            for (size_t m = 200; m + 200 < out.size(); ++m)
                worst =
                    std::max(worst, std::abs(double(out[m]) -
                                             0.5 * std::sin(TwoPi * hz * double(3 * m) / rate)));
            QVERIFY2(worst < 0.002, qPrintable(QStringLiteral("%1 Hz: %2").arg(hz).arg(worst)));
            QCOMPARE(lowered(tone(hz), 999), out);
        }
        const std::vector<float> folded = lowered(tone(10500.0), 4800);
        double peak = 0.0;
        for (size_t m = 200; m + 200 < folded.size(); ++m)
            peak = std::max(peak, std::abs(double(folded[m])));
        QVERIFY2(peak < 0.001, qPrintable(QString::number(peak)));
    }
};

QTEST_GUILESS_MAIN(TestSstvParts)
#include "tst_sstv_parts.moc"
