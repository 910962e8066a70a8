// The SSTV decoder's own measures: where it puts the picture, to a fraction of a pixel.
#include "CoreSupport.h"

#include "core/sstv/SstvReceiver.h"
#include "core/sstv/SstvSignal.h"

#include <QtTest>

#include <cmath>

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

} // namespace

class TestSstvDecode : public QObject
{
    Q_OBJECT

private slots:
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
