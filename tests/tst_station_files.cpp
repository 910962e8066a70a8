// What the program writes for the SSTV program and for an operator without a radio: the TX
// picture put into the SSTV program's stock folder, never over another, and the demo movie with
// its SSTV recording, which the receiver decodes back into the movie.
#include "ChannelSim.h"
#include "CoreSupport.h"

#include "core/movie/Mosaic.h"
#include "core/movie/MovieFormat.h"
#include "core/sstv/SoundFile.h"
#include "core/station/DemoMovie.h"
#include "core/station/StockPicture.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;

namespace {

QStringList namesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestStationFiles : public QObject
{
    Q_OBJECT

private slots:
    void stockFolderTakesTheTxPicture();
    void stockFolderMissing();
    void modesThatCarryAMoviePicture();
    void demoMovieAndItsRecording();
};

void TestStationFiles::stockFolderTakesTheTxPicture()
{
    QTemporaryDir stock;
    QVERIFY(stock.isValid());
    const QDateTime when(QDate(2026, 12, 13), QTime(21, 45, 1));
    const QImage tx = makeMosaic(2);
    const platform::Result<QString> first = station::sendToStockFolder(tx, stock.path(), when);
    QVERIFY(first);
    QCOMPARE(QFileInfo(*first).fileName(), QStringLiteral("zimvel_tx_20261213_214501.png"));
    QVERIFY(samePixels(QImage(*first), tx, QStringLiteral("sent")));

    // A second send in the same second: beside the first, which stays as it was.
    const QImage other = makeMosaic(9);
    const platform::Result<QString> second = station::sendToStockFolder(other, stock.path(), when);
    QVERIFY(second);
    QCOMPARE(namesIn(stock.path()),
             (QStringList{QStringLiteral("zimvel_tx_20261213_214501.png"),
                          QStringLiteral("zimvel_tx_20261213_214501_2.png")}));
    QVERIFY(samePixels(QImage(*first), tx, QStringLiteral("first")));
    QVERIFY(samePixels(QImage(*second), other, QStringLiteral("second")));
}

void TestStationFiles::stockFolderMissing()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString missing = home.filePath(QStringLiteral("qsstv/tx_stock"));
    const platform::Result<QString> sent =
        station::sendToStockFolder(makeMosaic(1), missing, QDateTime::currentDateTime());
    QVERIFY(!sent);
    QCOMPARE(sent.kind(), platform::FailureKind::NotFound);
    // Not made: the operator's SSTV program decides where its stock folder is.
    QVERIFY(!QFileInfo::exists(missing));
    QVERIFY(namesIn(home.path()).isEmpty());
}

void TestStationFiles::modesThatCarryAMoviePicture()
{
    // The line the operator reads: every mode that sends the whole 640 x 496 picture.
    QCOMPARE(station::moviePictureModes(), QStringLiteral("PD120, PD180, PD240, P3, P5 or P7"));
}

void TestStationFiles::demoMovieAndItsRecording()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const platform::Result<station::DemoFiles> demo = station::makeDemo(home.path());
    QVERIFY(demo);
    QCOMPARE(QFileInfo(demo->picture).absolutePath(), station::demoFolder(home.path()));
    QCOMPARE(QFileInfo(demo->recording).absolutePath(), station::demoFolder(home.path()));
    // Nothing else left in the folder: no temporary file.
    QCOMPARE(
        namesIn(station::demoFolder(home.path())),
        (QStringList{QFileInfo(demo->picture).fileName(), QFileInfo(demo->recording).fileName()}));

    // A movie: sixteen frames, each another.
    const QImage mosaic(demo->picture);
    QVERIFY(samePixels(mosaic, station::drawDemoMosaic(), QStringLiteral("demo")));
    for (int k = 2; k <= movie::FramesPerMosaic; ++k)
        QVERIFY2(mosaic.copy(movie::mosaicCell(k)) != mosaic.copy(movie::mosaicCell(k - 1)),
                 qPrintable(QString::number(k)));

    // The recording is the movie in PD120: the receiver gets it back whole.
    const platform::Result<sstv::DecodedRecording> decoded =
        sstv::decodeRecording(demo->recording, std::nullopt, {});
    QVERIFY(decoded);
    QCOMPARE(decoded->read.end, sstv::SoundEnd::Whole);
    QCOMPARE(decoded->pictures.size(), size_t(1));
    const sstv::ReceivedPicture &got = decoded->pictures.front();
    QCOMPARE(QLatin1String(got.mode.name), QLatin1String("PD120"));
    QVERIFY(got.complete());
    QVERIFY2(psnrDb(mosaic, got.picture) > 30.0,
             qPrintable(QString::number(psnrDb(mosaic, got.picture))));

    // Made again: the same two files, rewritten in place.
    QVERIFY(station::makeDemo(home.path()));
    QCOMPARE(namesIn(station::demoFolder(home.path())).size(), 2);
}

QTEST_GUILESS_MAIN(TestStationFiles)
#include "tst_station_files.moc"
