// The channel simulator the receiver is measured with, checked where a fault would hide and
// make every receiver test wrong: the noise's level in its 3 kHz band, the tuning shift, the
// length and pitch of a sound heard by a fast or slow clock, the drop-out; and the measures read
// off a received picture (PSNR, where an edge lies).
#include "ChannelSim.h"

#include "core/sstv/SstvMode.h"

#include <QPainter>
#include <QTest>

#include <cmath>
#include <numbers>
#include <vector>

using namespace testsupport;

namespace {

using Sound = std::vector<float>;

const sstv::Mode &pd120()
{
    return sstv::modes[0];
}

QImage grey()
{
    QImage picture(sstv::PictureWidth, sstv::PictureHeight, QImage::Format_RGB32);
    picture.fill(QColor(128, 128, 128));
    return picture;
}

// The frequency of a steady tone over [from, to) seconds, from its first and last upward zero
// crossings (each placed between its two samples by straight-line interpolation).
double toneHz(const Sound &s, int rate, double from, double to)
{
    double first = -1, last = -1;
    int cycles = -1;
    for (qint64 n = qint64(from * rate) + 1; n < qint64(to * rate); ++n) {
        const double a = s[size_t(n - 1)], b = s[size_t(n)];
        if (a < 0 && b >= 0) {
            const double at = double(n - 1) + a / (a - b);
            if (first < 0)
                first = at;
            last = at;
            ++cycles;
        }
    }
    return cycles > 0 ? cycles * rate / (last - first) : 0.0;
}

// The largest over the smallest peak of 5 ms windows in [from, to) seconds: 1 for a tone of
// steady level.
double envelopeRipple(const Sound &s, int rate, double from, double to)
{
    const qint64 window = rate / 200;
    double low = 1e9, high = 0;
    for (qint64 start = qint64(from * rate); start + window <= qint64(to * rate); start += window) {
        float peak = 0;
        for (qint64 n = start; n < start + window; ++n)
            peak = std::max(peak, std::abs(s[size_t(n)]));
        low = std::min(low, double(peak));
        high = std::max(high, double(peak));
    }
    return high / low;
}

float peakOf(const Sound &s)
{
    float peak = 0;
    for (float v : s)
        peak = std::max(peak, std::abs(v));
    return peak;
}

// The mean power of s[from, to) after an ideal-as-can-be low-pass at hz: a Blackman-windowed
// sinc 20 ms long, whose transition (about 280 Hz wide) centres on hz.
double powerBelow(const Sound &s, int rate, double hz, qint64 from, qint64 to)
{
    const int half = int(0.01 * rate);
    std::vector<double> h(size_t(2 * half + 1));
    const double fc = hz / rate;
    for (int k = -half; k <= half; ++k) {
        const double sinc = k == 0 ? 2 * fc : std::sin(2 * std::numbers::pi * fc * k) / (std::numbers::pi * k);
        const double a = std::numbers::pi * (double(k) / (half + 1) + 1);
        h[size_t(k + half)] = sinc * (0.42 - 0.5 * std::cos(a) + 0.08 * std::cos(2 * a));
    }
    double power = 0;
    for (qint64 n = from; n < to; ++n) {
        double y = 0;
        for (int k = -half; k <= half; ++k)
            y += h[size_t(k + half)] * s[size_t(n - k)];
        power += y * y;
    }
    return power / double(to - from);
}

} // namespace

class TestChannelSim : public QObject
{
    Q_OBJECT

private slots:
    void noiseInThreeKilohertz_data();
    void noiseInThreeKilohertz();
    void tuningAndClock_data();
    void tuningAndClock();
    void leadAndFade();
    void psnr_data();
    void psnr();
    void edgesFound();
};

void TestChannelSim::noiseInThreeKilohertz_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<double>("snr");
    for (int rate : {8000, 48000})
        for (double snr : {20.0, 5.0})
            QTest::addRow("%g dB at %d Hz", snr, rate) << rate << snr;
}

// The noise is measured as the sound less the clean signal (scaled as the whole was scaled to
// its peak) in a 3 kHz low-pass, against the clean signal's power: the SNR asked for, also where
// the 3 kHz are a small part of the band (48 kHz) or most of it (8 kHz).
void TestChannelSim::noiseInThreeKilohertz()
{
    QFETCH(int, rate);
    QFETCH(double, snr);
    Channel channel;
    channel.sampleRate = rate;
    const Sound clean = simulateChannel(grey(), pd120(), channel);
    channel.snrDb = snr;
    channel.seed = 7;
    const Sound noisy = simulateChannel(grey(), pd120(), channel);
    QCOMPARE(noisy.size(), clean.size());
    QVERIFY(std::abs(peakOf(noisy) - std::pow(10.0f, -3.0f / 20)) < 1e-6);

    // The scale of the signal inside the noisy sound, by least squares.
    double cross = 0, own = 0;
    for (size_t n = 0; n < clean.size(); ++n) {
        cross += double(noisy[n]) * clean[n];
        own += double(clean[n]) * clean[n];
    }
    const double scale = cross / own;
    const double signalPower = scale * scale * own / double(clean.size());
    Sound noise(clean.size());
    for (size_t n = 0; n < clean.size(); ++n)
        noise[n] = float(noisy[n] - scale * clean[n]);

    const qint64 from = 10 * rate, to = 12 * rate; // inside the picture
    const double measured = 10 * std::log10(signalPower / powerBelow(noise, rate, 3000, from, to));
    QVERIFY2(std::abs(measured - snr) < 0.3, qPrintable(QString::number(measured)));
    // White: as much power above 3 kHz as the band's width says.
    const double below = powerBelow(noise, rate, 3000, from, to);
    double total = 0;
    for (qint64 n = from; n < to; ++n)
        total += double(noise[size_t(n)]) * noise[size_t(n)];
    total /= double(to - from);
    QVERIFY2(std::abs(total / below - (rate / 2.0) / 3000) < 0.05 * (rate / 2.0) / 3000,
             qPrintable(QString::number(total / below)));
}

void TestChannelSim::tuningAndClock_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<double>("tuning");
    QTest::addColumn<double>("ppm");
    for (int rate : {8000, 48000}) {
        for (double hz : {200.0, -200.0, 100.0})
            QTest::addRow("%+g Hz at %d Hz", hz, rate) << rate << hz << 0.0;
        for (double ppm : {1000.0, -1000.0, 500.0})
            QTest::addRow("%+g ppm at %d Hz", ppm, rate) << rate << 0.0 << ppm;
    }
    QTest::newRow("-200 Hz and +1000 ppm at 11025 Hz") << 11025 << -200.0 << 1000.0;
}

// The VIS leader (1900 Hz, 300 ms from the start) and the first scan's sync (1200 Hz) measured
// in the sound: moved by the tuning, lowered by a fast clock, at an unchanged level; the whole
// sound longer by the clock's error.
void TestChannelSim::tuningAndClock()
{
    QFETCH(int, rate);
    QFETCH(double, tuning);
    QFETCH(double, ppm);
    Channel channel;
    channel.sampleRate = rate;
    const Sound clean = simulateChannel(grey(), pd120(), channel);
    channel.tuningHz = tuning;
    channel.clockPpm = ppm;
    const Sound heard = simulateChannel(grey(), pd120(), channel);

    const double factor = 1 + ppm * 1e-6;
    QVERIFY(std::abs(double(heard.size()) - double(clean.size()) * factor) <= 1.0);
    const double leader = toneHz(heard, rate, 0.02 * factor, 0.29 * factor);
    QVERIFY2(std::abs(leader - (1900 / factor + tuning)) < 0.1, qPrintable(QString::number(leader)));
    const double visEnd = sstv::VisMilliseconds / 1000.0;
    const double sync = toneHz(heard, rate, (visEnd + 0.002) * factor, (visEnd + 0.018) * factor);
    QVERIFY2(std::abs(sync - (1200 / factor + tuning)) < 1.0, qPrintable(QString::number(sync)));
    // No image of the tone on the far side of the shift: the leader's level steady.
    QVERIFY(envelopeRipple(heard, rate, 0.02, 0.29) < 1.01);

    // No gain lost or won by the stages on their own, on a tone of level 0.5 (the whole sound is
    // scaled to its peak, which a filter's ringing at the tones' jumps may set).
    Sound tone(static_cast<size_t>(rate));
    for (size_t n = 0; n < tone.size(); ++n)
        tone[n] = float(0.5 * std::sin(2 * std::numbers::pi * 1900 * double(n) / rate));
    const Sound moved = shiftTuning(resampleClock(tone, ppm), rate, tuning);
    float level = 0;
    for (qint64 n = qint64(0.1 * rate); n < qint64(0.9 * rate); ++n)
        level = std::max(level, std::abs(moved[size_t(n)]));
    QVERIFY2(std::abs(level - 0.5) < 0.001, qPrintable(QString::number(level)));
}

// Silence before the signal and in the drop-out when there is no noise; noise there, at the
// level of the noise elsewhere, when there is.
void TestChannelSim::leadAndFade()
{
    const int rate = 8000;
    Channel channel;
    channel.sampleRate = rate;
    const Sound plain = simulateChannel(grey(), pd120(), channel);
    channel.leadSeconds = 1.5;
    channel.tailSeconds = 0.5;
    channel.fadeAt = 20.0;
    channel.fadeSeconds = 1.0;
    const Sound faded = simulateChannel(grey(), pd120(), channel);
    QCOMPARE(qint64(faded.size()), qint64(plain.size()) + 2 * rate);
    auto power = [&](const Sound &s, double from, double to) {
        double sum = 0;
        for (qint64 n = qint64(from * rate); n < qint64(to * rate); ++n)
            sum += double(s[size_t(n)]) * s[size_t(n)];
        return sum / ((to - from) * rate);
    };
    QCOMPARE(power(faded, 0, 1.5), 0.0);
    QCOMPARE(power(faded, 20.0, 21.0), 0.0);
    QCOMPARE(power(faded, faded.size() / double(rate) - 0.5, faded.size() / double(rate)), 0.0);
    // The signal itself is untouched around the drop-out, only delayed by the lead.
    for (double at : {19.9, 21.1})
        QCOMPARE(faded[size_t(at * rate)], plain[size_t((at - 1.5) * rate)]);

    channel.snrDb = 10.0;
    const Sound noisy = simulateChannel(grey(), pd120(), channel);
    const double lead = power(noisy, 0.1, 1.4), fade = power(noisy, 20.1, 20.9);
    const double during = power(noisy, 10.0, 11.0); // signal and noise
    QVERIFY(lead > 0);
    QVERIFY2(std::abs(10 * std::log10(fade / lead)) < 0.5, qPrintable(QString::number(fade / lead)));
    // At 10 dB in 3 kHz of a 4 kHz band, the noise is about 1/7.5 of the signal's power.
    QVERIFY2(std::abs(10 * std::log10((during - fade) / fade) - (10 - 10 * std::log10(4000 / 3000.0)))
                 < 0.5,
             qPrintable(QString::number((during - fade) / fade)));
}

void TestChannelSim::psnr_data()
{
    QTest::addColumn<QRect>("changed"); // where the red is 16 higher
    QTest::addColumn<QRect>("area");
    QTest::addColumn<double>("expected");
    const QRect whole(0, 0, 640, 496), cell(160, 124, 160, 124);
    // One channel of three off by 16: MSE 256 / 3.
    const double off16 = 10 * std::log10(255.0 * 255.0 * 3 / 256);
    QTest::newRow("identical") << QRect() << QRect() << 100.0;
    QTest::newRow("red off everywhere") << whole << QRect() << off16;
    QTest::newRow("red off in a cell, measured there") << cell << cell << off16;
    QTest::newRow("red off in a cell, measured beside it") << cell << QRect(0, 0, 160, 496) << 100.0;
    QTest::newRow("red off in a quarter of the area")
        << QRect(0, 0, 320, 124) << QRect(0, 0, 640, 248) << off16 + 10 * std::log10(4.0);
}

void TestChannelSim::psnr()
{
    QFETCH(QRect, changed);
    QFETCH(QRect, area);
    QFETCH(double, expected);
    const QImage a = makeQualityPicture();
    QImage b = a.copy();
    for (int y = changed.top(); changed.isValid() && y <= changed.bottom(); ++y)
        for (int x = changed.left(); x <= changed.right(); ++x) {
            const QRgb p = b.pixel(x, y);
            b.setPixel(x, y, qRgb(qRed(p) > 128 ? qRed(p) - 16 : qRed(p) + 16, qGreen(p), qBlue(p)));
        }
    QVERIFY2(std::abs(psnrDb(a, b, area) - expected) < 1e-9, qPrintable(QString::number(psnrDb(a, b, area))));
    QCOMPARE(psnrDb(b, a, area), psnrDb(a, b, area));
    // A missing or wrongly sized picture fails every bar.
    QCOMPARE(psnrDb(a, QImage(), area), 0.0);
    QCOMPARE(psnrDb(a, b.copy(0, 0, 320, 248), area), 0.0);
}

// On the quality picture itself and moved by a few pixels: every grid line found where it lies,
// in the top and in the bottom row of cells (as a slanted picture is measured).
void TestChannelSim::edgesFound()
{
    const QImage quality = makeQualityPicture();
    for (const QPoint shift : {QPoint(0, 0), QPoint(3, -2), QPoint(-5, 4)}) {
        QImage moved(quality.size(), QImage::Format_RGB32);
        moved.fill(Qt::gray);
        QPainter(&moved).drawImage(shift, quality);
        for (int x : GridColumns) {
            QCOMPARE(edgeColumn(moved, x, 20, 100), x + shift.x());
            QCOMPARE(edgeColumn(moved, x, 400, 480), x + shift.x());
        }
        for (int y : GridRows) {
            QCOMPARE(edgeRow(moved, y, 20, 140), y + shift.y());
            QCOMPARE(edgeRow(moved, y, 500, 620), y + shift.y());
        }
    }
}

QTEST_GUILESS_MAIN(TestChannelSim)
#include "tst_channelsim.moc"
