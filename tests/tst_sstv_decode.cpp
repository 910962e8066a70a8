// The SSTV decoder's own measures: where it puts the picture, to a fraction of a pixel.
#include "ChannelSim.h"
#include "CoreSupport.h"

#include "core/sstv/SstvReceiver.h"
#include "core/sstv/SstvSignal.h"

#include <QtTest>

#include <cmath>
#include <random>

using namespace sstv;

namespace {

double psnr(const QImage &a, const QImage &b, QRect area = QRect(0, 0, 640, 496))
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    qint64 n = 0;
    for (int r = area.top(); r <= area.bottom(); ++r) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(r));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(r));
        for (int c = area.left(); c <= area.right(); ++c) {
            const int dr = qRed(p[c]) - qRed(q[c]), dg = qGreen(p[c]) - qGreen(q[c]),
                      db = qBlue(p[c]) - qBlue(q[c]);
            sum += dr * dr + dg * dg + db * db;
            n += 3;
        }
    }
    return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * n / sum);
}

std::vector<ReceivedPicture> receive(const std::vector<qint16> &sound, int rate, int block = 4096)
{
    Receiver receiver(rate);
    for (size_t i = 0; i < sound.size(); i += size_t(block))
        receiver.push(sound.data() + i, qint64(std::min(sound.size() - i, size_t(block))));
    receiver.finish();
    return receiver.takePictures();
}

struct Impair
{
    double snrDb = 99;
    double ppm = 0;
    double cutMs = 0;
    double fadeAt = -1;
    double lead = 0;
};

std::vector<float> impair(const std::vector<qint16> &clean, int rate, const Impair &im)
{
    std::mt19937 gen(7);
    const double sigPower = 0.5 * 0.89 * 0.89;
    const double noisePower = sigPower / std::pow(10.0, im.snrDb / 10.0) * (rate / 2.0) / 3000.0;
    std::normal_distribution<double> noise(0.0, std::sqrt(noisePower));
    std::vector<float> out;
    const double step = 1.0 / (1.0 + im.ppm * 1e-6);
    for (int i = 0; i < int(im.lead * rate); ++i)
        out.push_back(float(im.snrDb < 90 ? noise(gen) : 0.0));
    const auto first = size_t(im.cutMs * rate / 1000.0);
    for (double x = double(first); x + 1 < double(clean.size()); x += step) {
        const auto i = size_t(x);
        const double f = x - double(i);
        double v = ((1 - f) * clean[i] + f * clean[i + 1]) / 32768.0;
        const double t = x / rate;
        if (im.fadeAt >= 0 && t >= im.fadeAt && t < im.fadeAt + 1.0)
            v = 0;
        if (im.snrDb < 90)
            v += noise(gen);
        out.push_back(float(v));
    }
    return out;
}

} // namespace

class TestSstvDecode : public QObject
{
    Q_OBJECT

private slots:
    void exploreSim()
    {
        if (qEnvironmentVariableIsEmpty("ZIMVEL_SIM"))
            QSKIP("explore");
        const QImage sent = testsupport::makeQualityPicture();
        const QStringList args = qEnvironmentVariable("ZIMVEL_SIM").split(QLatin1Char(','));
        // mode,rate,snr,ppm,tuning
        const Mode mode = *modeNamed(args.value(0));
        testsupport::Channel ch;
        ch.sampleRate = args.value(1).toInt();
        if (args.value(2) != QLatin1String("-"))
            ch.snrDb = args.value(2).toDouble();
        ch.clockPpm = args.value(3).toDouble();
        ch.tuningHz = args.value(4).toDouble();
        const std::vector<float> sound = testsupport::simulateChannel(sent, mode, ch);
        Receiver receiver(ch.sampleRate);
        for (size_t i = 0; i < sound.size(); i += 4096)
            receiver.push(sound.data() + i, qint64(std::min(sound.size() - i, size_t(4096))));
        receiver.finish();
        for (const auto &p : receiver.takePictures()) {
            qInfo("%s vis %d psnr %.2f %s tune %.1f ppm %.1f range %d snr %.1f start %.4f", p.mode.name,
                  p.visHeard, testsupport::psnrDb(sent, p.picture), qPrintable(p.arrivalText()), p.tuningHz,
                  p.clockPpm, int(p.range), p.frameSnrDb[0], p.startSeconds);
            p.picture.save(QStringLiteral("/tmp/sim.png"));
        }
    }

    void explore()
    {
        if (qEnvironmentVariableIsEmpty("ZIMVEL_EXPLORE"))
            QSKIP("explore");
        const QImage sent = testsupport::makeMosaic();
        const QList<QPair<const char *, Impair>> cases = {
            {"20dB", {20, 0, 0, -1, 0}}, {"10dB", {10, 0, 0, -1, 0}}, {"5dB", {5, 0, 0, -1, 0}},
            {"+1000ppm", {99, 1000, 0, -1, 0}}, {"-1000ppm", {99, -1000, 0, -1, 0}},
            {"noVIS", {99, 0, 910, -1, 0}}, {"noVIS10dB", {10, 0, 910, -1, 0}},
            {"fade", {20, 0, 0, 30, 0}}, {"lead", {10, 0, 0, -1, 3}},
        };
        const QStringList only = qEnvironmentVariable("ZIMVEL_EXPLORE").split(QLatin1Char(','));
        for (const char *key : {"pd120", "p3"}) {
            const Mode mode = *modeNamed(QLatin1String(key));
            SignalOptions options;
            options.sampleRate = 44100;
            auto t = Transmission::create(sent, mode, options);
            const std::vector<qint16> clean = t->renderAll();
            for (const auto &c : cases) {
                if (only.first() != QLatin1String("1") && !only.contains(QLatin1String(c.first)))
                    continue;
                const std::vector<float> sound = impair(clean, 44100, c.second);
                Receiver receiver(44100);
                for (size_t i = 0; i < sound.size(); i += 4096)
                    receiver.push(sound.data() + i, qint64(std::min(sound.size() - i, size_t(4096))));
                receiver.finish();
                const auto pictures = receiver.takePictures();
                QString line = QStringLiteral("%1 %2: %3 pictures").arg(QLatin1String(key), QLatin1String(c.first)).arg(pictures.size());
                for (const auto &p : pictures)
                    line += QStringLiteral(" | %1 vis %2 psnr %3 %4 tune %5 ppm %6 range %7 snr %8 start %9")
                                .arg(QLatin1String(p.mode.name)).arg(p.visHeard).arg(psnr(p.picture, sent), 0, 'f', 2)
                                .arg(p.arrivalText()).arg(p.tuningHz, 0, 'f', 1).arg(p.clockPpm, 0, 'f', 1)
                                .arg(int(p.range)).arg(p.frameSnrDb[0], 0, 'f', 1).arg(p.startSeconds, 0, 'f', 4);
                qInfo("%s", qPrintable(line));
                if (!pictures.empty())
                    pictures.front().picture.save(QStringLiteral("/tmp/ex-%1-%2.png").arg(QLatin1String(key), QLatin1String(c.first)));
            }
        }
    }

    // Every mode, clean, at the highest and the lowest rate: the picture found by its VIS, whole,
    // its first scan placed within a small fraction of a pixel, nothing measured that is not
    // there (no clock error, no mistuning) and the frames read as clean.
    void cleanPictureLandsOnItsPixels_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("rate");
        for (const Mode &mode : modes) {
            for (int rate : {48000, 8000})
                QTest::addRow("%s %d", mode.name, rate) << QString::fromLatin1(mode.key) << rate;
        }
    }
    void cleanPictureLandsOnItsPixels()
    {
        QFETCH(QString, mode);
        QFETCH(int, rate);
        const Mode m = *modeNamed(mode);
        const QImage sent = testsupport::makeMosaic();
        SignalOptions options;
        options.sampleRate = rate;
        auto t = Transmission::create(sent, m, options);
        QVERIFY(t.ok());
        const auto pictures = receive(t->renderAll(), rate);
        QCOMPARE(pictures.size(), size_t(1));
        const ReceivedPicture &p = pictures.front();
        QCOMPARE(p.mode.vis, m.vis);
        QVERIFY(p.visHeard);
        QVERIFY2(p.complete(), qPrintable(p.arrivalText()));
        const double psnrDb = psnr(p.picture, sent);
        QVERIFY2(psnrDb >= 38.0, qPrintable(QString::number(psnrDb)));
        // The first scan's sync began 910 ms in, after the VIS.
        QVERIFY2(std::abs(p.startSeconds - 0.910) < 0.15e-3,
                 qPrintable(QString::number((p.startSeconds - 0.910) * 1000.0)));
        QVERIFY(std::abs(p.clockPpm) < 2.0);
        QVERIFY(std::abs(p.tuningHz) < 1.0);
        for (double snr : p.frameSnrDb)
            QVERIFY(snr > 30.0);
        QCOMPARE(p.range, m.family == Family::PD ? ColourRange::Studio : ColourRange::Full);
    }
};

QTEST_GUILESS_MAIN(TestSstvDecode)
#include "tst_sstv_decode.moc"
