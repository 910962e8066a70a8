// The receiver's small parts on their own: the line solver on a synthetic phase, the front end
// on a tone.
#include "core/sstv/receiver/FrontEnd.h"
#include "core/sstv/receiver/LineSolver.h"

#include <QTest>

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

QTEST_GUILESS_MAIN(TestSstvExact)
#include "tst_sstv_exact.moc"
