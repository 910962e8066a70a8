// The receiver against another SSTV program's own sound: recordings that program made of what it
// sent (tests/data/peer/, whose README.md says how), each decoded as a recording is and measured
// against the picture that was sent. The figures are printed for the documentation.
#include "ChannelSim.h"

#include "core/sstv/SoundFile.h"

#include <QElapsedTimer>
#include <QImage>
#include <QtTest>

using namespace sstv;

Q_DECLARE_METATYPE(sstv::ColourRange)

namespace {

QString peerFile(const QString &name)
{
    return QStringLiteral(ZIMVEL_PEER_DATA "/") + name;
}

const char *rangeName(ColourRange range)
{
    return range == ColourRange::Full ? "full" : "studio";
}

// Why the present receiver misses a goal it is being reworked to meet.
const QString LinesApart =
    QStringLiteral("the first line of every scan is received 0.8 pixel right of the second");

} // namespace

class TestSstvPeer : public QObject
{
    Q_OBJECT

private slots:
    void decodesPeerRecording_data();
    void decodesPeerRecording();
};

void TestSstvPeer::decodesPeerRecording_data()
{
    QTest::addColumn<QString>("recording");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("mode");
    // The range the sender lays its colour in: full range for PD, RGB (full) for Pasokon.
    QTest::addColumn<ColourRange>("range");
    // The PSNR this receiver reaches today, asserted.
    QTest::addColumn<double>("floorDb");
    // The PSNR the receiver is to reach (0: no goal beyond the floor), and why the present
    // receiver misses it (empty: it meets it); likewise the colour range.
    QTest::addColumn<double>("goalDb");
    QTest::addColumn<QString>("goalMissedBy");
    QTest::addColumn<QString>("rangeMissedBy");

    const QString plasma = QStringLiteral("plasma.png");
    const QString numbered = QStringLiteral("numbered.png");
    const QString met;
    QTest::newRow("PD120 plasma") << QStringLiteral("plasma_PD120.flac") << plasma
                                  << QStringLiteral("PD120") << ColourRange::Full << 31.0 << 27.5
                                  << met << met;
    QTest::newRow("PD120 numbered")
        << QStringLiteral("numbered_PD120.flac") << numbered << QStringLiteral("PD120")
        << ColourRange::Full << 16.5 << 27.5 << LinesApart << met;
    QTest::newRow("PD240 plasma") << QStringLiteral("plasma_PD240.flac") << plasma
                                  << QStringLiteral("PD240") << ColourRange::Full << 33.5 << 0.0
                                  << met << met;
    QTest::newRow("P3 plasma") << QStringLiteral("plasma_P3.flac") << plasma << QStringLiteral("P3")
                               << ColourRange::Full << 46.0 << 0.0 << met << met;
}

void TestSstvPeer::decodesPeerRecording()
{
    QFETCH(QString, recording);
    QFETCH(QString, sent);
    QFETCH(QString, mode);
    QFETCH(ColourRange, range);
    QFETCH(double, floorDb);
    QFETCH(double, goalDb);
    QFETCH(QString, goalMissedBy);
    QFETCH(QString, rangeMissedBy);

    const QImage expected(peerFile(sent));
    QVERIFY(!expected.isNull());
    QElapsedTimer timer;
    timer.start();
    const platform::Result<DecodedRecording> decoded =
        decodeRecording(peerFile(recording), std::nullopt);
    const qint64 ms = timer.elapsed();
    QVERIFY2(decoded, qPrintable(decoded.error()));
    QCOMPARE(decoded->read.end, SoundEnd::Whole);
    QCOMPARE(decoded->pictures.size(), size_t(1));
    const ReceivedPicture &picture = decoded->pictures.front();
    const double psnr = testsupport::psnrDb(expected, picture.picture);
    qInfo("%s: %s, %s, range %s, PSNR %.2f dB, tuning %+.1f Hz, clock %+.0f ppm, VIS %s, "
          "%.1f s of sound decoded in %lld ms",
          qPrintable(recording), picture.mode.name, qPrintable(picture.arrivalText()),
          rangeName(picture.range), psnr, picture.tuningHz, picture.clockPpm,
          picture.visHeard ? "heard" : "not heard", decoded->read.secondsRead, ms);

    // ZIMVEL_PEER_PICTURES=<folder> keeps every decoded picture there, to be looked at.
    const QString keep = qEnvironmentVariable("ZIMVEL_PEER_PICTURES");
    if (!keep.isEmpty())
        QVERIFY(picture.picture.save(
            keep + QLatin1Char('/') +
            QString(recording).replace(QLatin1String(".flac"), QLatin1String(".png"))));

    QCOMPARE(QString::fromLatin1(picture.mode.name), mode);
    QVERIFY(picture.visHeard);
    QVERIFY(picture.complete());
    QVERIFY2(psnr >= floorDb, qPrintable(QStringLiteral("%1 dB").arg(psnr, 0, 'f', 1)));
    if (goalDb > 0.0) {
        if (!goalMissedBy.isEmpty())
            QEXPECT_FAIL("", qPrintable(goalMissedBy), Continue);
        QVERIFY2(psnr >= goalDb, qPrintable(QStringLiteral("%1 dB").arg(psnr, 0, 'f', 1)));
    }
    if (!rangeMissedBy.isEmpty())
        QEXPECT_FAIL("", qPrintable(rangeMissedBy), Continue);
    QCOMPARE(picture.range, range);

    // A PD picture with its range recognised comes within a dB of the same told the range.
    if (picture.mode.scan->colours == ScanColours::YCrCbTwoLines) {
        const platform::Result<DecodedRecording> told =
            decodeRecording(peerFile(recording), std::nullopt, {}, {}, range);
        QVERIFY2(told, qPrintable(told.error()));
        QCOMPARE(told->pictures.size(), size_t(1));
        QVERIFY(told->pictures.front().rangeTold);
        const double toldPsnr = testsupport::psnrDb(expected, told->pictures.front().picture);
        qInfo("%s told its range: PSNR %.2f dB", qPrintable(recording), toldPsnr);
        QVERIFY2(psnr >= toldPsnr - 1.0, qPrintable(QStringLiteral("%1 dB against %2 dB told")
                                                        .arg(psnr, 0, 'f', 1)
                                                        .arg(toldPsnr, 0, 'f', 1)));
    }
}

QTEST_GUILESS_MAIN(TestSstvPeer)
#include "tst_sstv_peer.moc"
