// The receiver's small parts on their own: the line solver on a synthetic phase, the front end
// on a tone; and a clean picture's texture read exactly at the low sample rates, where the
// signal's edges reach past half the rate.
#include "ChannelSim.h"

#include "core/sstv/SstvMode.h"
#include "core/sstv/SstvReceiver.h"
#include "core/sstv/SstvSignal.h"
#include "core/sstv/receiver/FrontEnd.h"
#include "core/sstv/receiver/LineSolver.h"

#include <QImage>
#include <QTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using namespace sstv::rx;

class TestSstvExact : public QObject
{
    Q_OBJECT

private slots:
    void lineSolverExact_data();
    void lineSolverExact();
    void lineSolverWithoutSteps();
    void frontEndTone_data();
    void frontEndTone();
    void frontEndPushes();
    void lowRateTexture_data();
    void lowRateTexture();
};

void TestSstvExact::lineSolverExact_data()
{
    QTest::addColumn<double>("pieceLength"); // track samples
    QTest::addColumn<double>("start");       // where the first piece begins
    QTest::newRow("PD120 at 8000 Hz") << 1.52 << 0.3;
    QTest::newRow("PD120 at 16000 Hz") << 3.04 << 0.71;
    QTest::newRow("a piece a sample, on the samples") << 1.0 << 0.0;
    QTest::newRow("P7 at 11025 Hz, a fraction off") << 4.59375 << 12.999;
}

// A phase that runs at a piecewise-constant rate, sampled: every piece's rate comes back exact,
// however the pieces fall on the samples, the sharpest steps between them included.
void TestSstvExact::lineSolverExact()
{
    QFETCH(double, pieceLength);
    QFETCH(double, start);
    constexpr int Pieces = 200;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> rate(-1.2, 1.2); // radians a sample
    std::vector<double> edges, rates;
    for (int i = 0; i <= Pieces; ++i)
        edges.push_back(start + i * pieceLength);
    for (int i = 0; i < Pieces; ++i)
        rates.push_back(rate(random));
    const LineSolver solver(edges);
    // The phase's step over [j, j + 1): the integral of the rate.
    auto phaseAt = [&](double t) {
        double phase = 0.0;
        for (int i = 0; i < Pieces; ++i) {
            const double lo = edges[size_t(i)], hi = edges[size_t(i + 1)];
            phase += rates[size_t(i)] * std::clamp(t - lo, 0.0, hi - lo);
        }
        return phase;
    };
    std::vector<double> steps, weights;
    for (int i = 0; i < solver.intervalCount(); ++i) {
        const double j = solver.firstInterval() + i;
        steps.push_back(phaseAt(j + 1) - phaseAt(j));
        // The first and last intervals reach beyond the line: not believed.
        const bool inside = j >= edges.front() && j + 1 <= edges.back();
        weights.push_back(inside ? 1.0 : 0.0);
    }
    const std::vector<double> got = solver.solve(steps, weights);
    QCOMPARE(int(got.size()), Pieces);
    for (int i = 1; i + 1 < Pieces; ++i)
        QVERIFY2(std::abs(got[size_t(i)] - rates[size_t(i)]) < 1e-6,
                 qPrintable(QStringLiteral("piece %1: %2 against %3")
                                .arg(i)
                                .arg(got[size_t(i)])
                                .arg(rates[size_t(i)])));
}

// No step believed at all: every piece comes out finite (no division by nothing).
void TestSstvExact::lineSolverWithoutSteps()
{
    const LineSolver solver({0.0, 1.5, 3.0, 4.5});
    const std::vector<double> got =
        solver.solve(std::vector<double>(size_t(solver.intervalCount()), std::nan("")),
                     std::vector<double>(size_t(solver.intervalCount()), 1.0));
    QCOMPARE(int(got.size()), 3);
    for (double v : got)
        QVERIFY(std::isfinite(v));
}

void TestSstvExact::frontEndTone_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<double>("hz");
    for (int rate : {8000, 11025, 44100, 48000}) {
        for (bool wide : {false, true}) {
            for (double hz : {1200.0, 2300.0}) {
                QTest::addRow("%d Hz, %s, %g Hz", rate, wide ? "wide" : "standard", hz)
                    << rate << wide << hz;
            }
        }
    }
}

// A steady tone comes out of either band as a steady turn of the track at its frequency less the
// centre, its level kept.
void TestSstvExact::frontEndTone()
{
    QFETCH(int, rate);
    QFETCH(bool, wide);
    QFETCH(double, hz);
    FrontEnd front(rate, wide ? FrontEnd::wide(rate) : FrontEnd::standard(rate));
    std::vector<float> sound(size_t(rate / 2));
    for (size_t i = 0; i < sound.size(); ++i)
        sound[i] = float(0.5 * std::cos(2 * std::numbers::pi * hz * double(i) / rate));
    std::vector<TrackSample> track;
    front.push(sound.data(), qint64(sound.size()), 1.0f, track);
    front.flush(track);
    QVERIFY(track.size() > 1000);
    for (size_t m = track.size() / 4; m < 3 * track.size() / 4; ++m) {
        const TrackSample &a = track[m - 1], &b = track[m];
        const double step = std::atan2(double(b.im) * a.re - double(b.re) * a.im,
                                       double(b.re) * a.re + double(b.im) * a.im);
        const double got =
            front.band().centreHz + step * front.trackRate() / (2 * std::numbers::pi);
        QVERIFY2(std::abs(got - hz) < 0.5, qPrintable(QString::number(got)));
        QVERIFY(std::abs(std::hypot(b.re, b.im) - 0.25) < 0.01);
    }
}

// The track does not depend on how the sound is cut into pushes.
void TestSstvExact::frontEndPushes()
{
    constexpr int Rate = 44100;
    std::vector<float> sound(std::size_t{Rate});
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    for (float &v : sound)
        v = noise(random);
    sound[100] = std::nanf("");
    std::vector<TrackSample> whole, pieces;
    FrontEnd one(Rate, FrontEnd::wide(Rate));
    one.push(sound.data(), qint64(sound.size()), 1.0f, whole);
    one.flush(whole);
    FrontEnd many(Rate, FrontEnd::wide(Rate));
    for (qint64 at = 0; at < qint64(sound.size()); at += 777)
        many.push(sound.data() + at, std::min<qint64>(777, qint64(sound.size()) - at), 1.0f,
                  pieces);
    many.flush(pieces);
    QCOMPARE(pieces.size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i) {
        QCOMPARE(pieces[i].re, whole[i].re);
        QCOMPARE(pieces[i].im, whole[i].im);
    }
}

namespace {

// Texture everywhere, fine detail included: every channel a few waves across the picture, up to
// a period of ten pixels along the line.
QImage texture()
{
    QImage picture(sstv::PictureWidth, sstv::PictureHeight, QImage::Format_RGB32);
    struct Wave
    {
        double amplitude, alongX, alongY, phase;
    };
    const std::array<std::array<Wave, 3>, 3> waves{{
        {{{60.0, 0.05, 0.03, 0.0}, {40.0, 0.21, -0.13, 1.0}, {20.0, 0.6, 0.4, 2.0}}},
        {{{55.0, -0.04, 0.05, 0.5}, {35.0, 0.33, 0.11, 2.5}, {25.0, 0.52, -0.3, 1.2}}},
        {{{50.0, 0.07, -0.02, 1.7}, {45.0, 0.17, 0.19, 0.3}, {15.0, 0.45, 0.23, 2.9}}},
    }};
    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            std::array<int, 3> c{};
            for (size_t i = 0; i < 3; ++i) {
                double v = 128.0;
                for (const Wave &w : waves[i])
                    v += w.amplitude * std::sin(w.alongX * x + w.alongY * y + w.phase);
                c[i] = std::clamp(int(std::lround(v)), 0, 255);
            }
            line[x] = qRgb(c[0], c[1], c[2]);
        }
    }
    return picture;
}

} // namespace

void TestSstvExact::lowRateTexture_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("rate");
    QTest::addColumn<double>("clockPpm");
    QTest::addColumn<double>("leastDb");
    // The sender changes its tone at its own samples (the edges rounded onto them), and an
    // edge's sidebands fold back past half the rate: both are in what the receiver reads.
    QTest::newRow("P3 at 8000 Hz") << QStringLiteral("p3") << 8000 << 0.0 << 45.0;
    QTest::newRow("P3 at 11025 Hz") << QStringLiteral("p3") << 11025 << 0.0 << 44.0;
    // Resampled by a clock error, the sender's samples are not the receiver's: the edges are
    // read as timed.
    QTest::newRow("P3 at 8000 Hz, +300 ppm") << QStringLiteral("p3") << 8000 << 300.0 << 41.0;
    QTest::newRow("PD120 at 8000 Hz, +300 ppm") << QStringLiteral("pd120") << 8000 << 300.0 << 35.3;
}

// The first scans of a clean picture with texture everywhere, sent at a low rate: the picture
// they hold is read to within what the signal holds.
void TestSstvExact::lowRateTexture()
{
    QFETCH(QString, mode);
    QFETCH(int, rate);
    QFETCH(double, clockPpm);
    QFETCH(double, leastDb);
    const auto found =
        std::find_if(sstv::modes.begin(), sstv::modes.end(),
                     [&](const sstv::Mode &m) { return QLatin1String(m.key) == mode; });
    QVERIFY(found != sstv::modes.end());
    const sstv::Mode &sent = *found;
    const QImage picture = texture();
    testsupport::Channel channel;
    channel.sampleRate = rate;
    channel.clockPpm = clockPpm;
    std::vector<float> sound = testsupport::simulateChannel(picture, sent, channel);
    // Forty scans are enough to read it exactly, and quick.
    constexpr int Scans = 40;
    sstv::SignalOptions options;
    options.sampleRate = rate;
    const platform::Result<sstv::Transmission> made =
        sstv::Transmission::create(picture, sent, options);
    QVERIFY(made);
    const auto end = qint64(std::llround(double(made->scanStart(Scans)) * (1.0 + clockPpm * 1e-6)));
    QVERIFY(end < qint64(sound.size()));
    sound.resize(size_t(end));
    sstv::Receiver receiver(rate);
    receiver.push(sound.data(), qint64(sound.size()));
    receiver.finish();
    const std::vector<sstv::ReceivedPicture> pictures = receiver.takePictures();
    QCOMPARE(int(pictures.size()), 1);
    QCOMPARE(QLatin1String(pictures.front().mode.key), QLatin1String(sent.key));
    // The scans before the last, whole.
    const QRect area(0, 0, sstv::PictureWidth, (Scans - 1) * sent.linesPerScan());
    const double db = testsupport::psnrDb(picture, pictures.front().picture, area);
    QVERIFY2(db >= leastDb, qPrintable(QStringLiteral("%1 dB").arg(db, 0, 'f', 1)));
}

QTEST_GUILESS_MAIN(TestSstvExact)
#include "tst_sstv_exact.moc"
