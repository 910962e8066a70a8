// A picture an SSTV program saved before it had all arrived: its bottom rows, flat or decoded
// from noise, are told from a whole picture's own rows, per frame cell, and the frames they
// cover are named and marked before the movie plays. Whole pictures of every kind, drawn and
// received through the simulated channel, raise no alarm.
#include "ChannelSim.h"
#include "CoreSupport.h"

#include "core/movie/FrameFiles.h"
#include "core/movie/Mosaic.h"
#include "core/movie/Playback.h"
#include "core/movie/RxProcess.h"
#include "core/movie/UnreceivedRows.h"
#include "core/sstv/SstvReceiver.h"
#include "core/station/DemoMovie.h"
#include "core/station/ReceivedPictures.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>

using namespace testsupport;

Q_DECLARE_METATYPE(std::vector<int>)

namespace {

enum class Fill
{
    FlatGrey,
    GreyNoise,   // every pixel its own grey
    ColourNoise, // each channel its own, held over a few pixels along the line as a demodulator
                 // smooths it
};

// picture with rows from..495 (counted from 0 at the top) filled as an SSTV program fills the
// rows it never got.
QImage filled(QImage picture, int from, Fill fill)
{
    picture = picture.convertToFormat(QImage::Format_RGB32);
    QRandomGenerator random(from * 7 + int(fill));
    for (int y = from; y < picture.height(); ++y) {
        int r = 0, g = 0, b = 0;
        for (int x = 0; x < picture.width(); ++x) {
            switch (fill) {
            case Fill::FlatGrey:
                r = g = b = 128;
                break;
            case Fill::GreyNoise:
                r = g = b = random.bounded(256);
                break;
            case Fill::ColourNoise:
                if (x % 3 == 0) {
                    r = random.bounded(40, 216);
                    g = random.bounded(40, 216);
                    b = random.bounded(40, 216);
                }
                break;
            }
            picture.setPixel(x, y, qRgb(r, g, b));
        }
    }
    return picture;
}

// Like a photograph: broad gradients, soft shapes and a fine texture.
QImage photoLike()
{
    QImage picture(movie::MosaicSize, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const double cx = (x % movie::CellWidth) / 160.0;
            const double cy = (y % movie::CellHeight) / 124.0;
            const double texture = 12 * std::sin(x * 0.9) * std::sin(y * 1.3);
            const int r = int(60 + 150 * cy + texture);
            const int g = int(90 + 100 * cx * (1 - cy) + 40 * std::sin(cx * 6 + y * 0.01));
            const int b = int(200 - 160 * cy + texture / 2);
            picture.setPixel(x, y, qRgb(qBound(0, r, 255), qBound(0, g, 255), qBound(0, b, 255)));
        }
    }
    return picture;
}

// A night scene: near black, a dim glow moving from frame to frame, a few stars.
QImage dark()
{
    QImage picture(movie::MosaicSize, QImage::Format_RGB32);
    picture.fill(qRgb(4, 4, 8));
    QPainter p(&picture);
    for (int k = 1; k <= movie::FramesPerMosaic; ++k) {
        const QRect cell = movie::mosaicCell(k);
        QRadialGradient glow(cell.topLeft() + QPointF(20 + 7 * k, 60), 50);
        glow.setColorAt(0, QColor(60, 50, 30));
        glow.setColorAt(1, QColor(4, 4, 8));
        p.fillRect(cell, glow);
        for (int s = 0; s < 6; ++s)
            p.fillRect(QRect(cell.left() + 13 + 23 * s, cell.top() + 7 + 17 * s, 1, 1), Qt::white);
    }
    p.end();
    return picture;
}

// A cartoon on white: the subject in the middle of each cell, plain rows above and below it.
QImage plainBackground()
{
    QImage picture(movie::MosaicSize, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(30, 60, 200));
    for (int k = 1; k <= movie::FramesPerMosaic; ++k) {
        const QRect cell = movie::mosaicCell(k);
        p.drawEllipse(QPointF(cell.left() + 20 + 7 * k, cell.top() + 62), 20, 20);
    }
    p.end();
    return picture;
}

// A wide film in every cell: black bars above and below the picture.
QImage letterboxed()
{
    QImage picture = photoLike();
    QPainter p(&picture);
    for (int k = 1; k <= movie::FramesPerMosaic; ++k) {
        const QRect cell = movie::mosaicCell(k);
        p.fillRect(QRect(cell.left(), cell.top(), cell.width(), 28), Qt::black);
        p.fillRect(QRect(cell.left(), cell.bottom() - 27, cell.width(), 28), Qt::black);
    }
    p.end();
    return picture;
}

// picture sent in PD120 and received through channel.
QImage receivedThrough(const QImage &picture, const Channel &channel)
{
    const sstv::Mode mode = *sstv::modeNamed(QStringLiteral("pd120"));
    const std::vector<float> sound = simulateChannel(picture, mode, channel);
    sstv::Receiver receiver(channel.sampleRate);
    receiver.push(sound.data(), qint64(sound.size()));
    receiver.finish();
    std::vector<sstv::ReceivedPicture> pictures = receiver.takePictures();
    if (pictures.empty())
        return {};
    return pictures.front().picture;
}

Channel noisy(double snrDb, double clockPpm = 0.0)
{
    Channel channel;
    channel.sampleRate = 11025;
    channel.snrDb = snrDb;
    channel.clockPpm = clockPpm;
    channel.leadSeconds = 0.5;
    channel.tailSeconds = 0.5;
    return channel;
}

bool hasMarks(const QImage &shown)
{
    const QImage image = shown.convertToFormat(QImage::Format_RGB32);
    const int w = image.width() - 1;
    const int h = image.height() - 1;
    for (QPoint p : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h)}) {
        const QRgb c = image.pixel(p);
        if (qRed(c) < 200 || qGreen(c) > 40 || qBlue(c) > 40)
            return false;
    }
    return true;
}

} // namespace

class TestUnreceived : public QObject
{
    Q_OBJECT

private slots:
    void unreceivedRows_data();
    void unreceivedRows();
    void wholePicturesRaiseNoAlarm_data();
    void wholePicturesRaiseNoAlarm();
    void namedAndMarkedBeforePlaying();
    void receiverSaysItFromItsLines();
};

void TestUnreceived::unreceivedRows_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<std::vector<int>>("frames");
    const std::vector<int> lowerHalf{1, 2, 3, 4, 5, 6, 7, 8};
    // Frame 1 is the bottom-left cell: the bottom row of cells holds frames 1 to 4.
    QTest::newRow("mosaic, lower half flat grey")
        << filled(makeMosaic(3), 248, Fill::FlatGrey) << lowerHalf;
    QTest::newRow("photo, lower half grey noise")
        << filled(photoLike(), 248, Fill::GreyNoise) << lowerHalf;
    QTest::newRow("mosaic, lower half colour noise")
        << filled(makeMosaic(1), 248, Fill::ColourNoise) << lowerHalf;
    // Lines 311 on lost: half of the second row of cells is gone too.
    QTest::newRow("dark, flat grey from line 311")
        << filled(dark(), 310, Fill::FlatGrey) << lowerHalf;
    QTest::newRow("photo, the bottom row of cells flat grey")
        << filled(photoLike(), 372, Fill::FlatGrey) << std::vector<int>{1, 2, 3, 4};
    QTest::newRow("mosaic, noise in the last 40 lines")
        << filled(makeMosaic(5), 456, Fill::ColourNoise) << std::vector<int>{1, 2, 3, 4};
    QTest::newRow("photo, three quarters noise")
        << filled(photoLike(), 124, Fill::GreyNoise)
        << std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // A receiver's picture whose signal was lost halfway, saved with its missing lines black.
    Channel lost = noisy(20.0);
    lost.fadeAt = lost.leadSeconds + sstv::VisMilliseconds / 1000.0 + 63.0;
    lost.fadeSeconds = 80.0;
    QTest::newRow("photo received, the signal lost halfway")
        << receivedThrough(photoLike(), lost) << lowerHalf;
    QTest::newRow("not a mosaic") << filled(makePicture(512, 400), 200, Fill::FlatGrey)
                                  << std::vector<int>{};
}

void TestUnreceived::unreceivedRows()
{
    QFETCH(QImage, picture);
    QFETCH(std::vector<int>, frames);
    QCOMPARE(movie::unreceivedFrames(picture), frames);
}

void TestUnreceived::wholePicturesRaiseNoAlarm_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::newRow("mosaic") << makeMosaic(0);
    QTest::newRow("demo movie") << station::drawDemoMosaic();
    QTest::newRow("photo") << photoLike();
    QTest::newRow("dark") << dark();
    QTest::newRow("cartoon on white") << plainBackground();
    QTest::newRow("letterboxed") << letterboxed();
    // Received over a simulated radio channel: the noise of a weak signal is no unreceived row.
    QTest::newRow("quality picture received at 15 dB")
        << receivedThrough(makeQualityPicture(), noisy(15.0));
    QTest::newRow("photo received at 10 dB, clock 40 ppm fast")
        << receivedThrough(photoLike(), noisy(10.0, 40.0));
    QTest::newRow("dark received at 10 dB") << receivedThrough(dark(), noisy(10.0));
    QTest::newRow("demo movie received at 20 dB")
        << receivedThrough(station::drawDemoMosaic(), noisy(20.0));
}

void TestUnreceived::wholePicturesRaiseNoAlarm()
{
    QFETCH(QImage, picture);
    QCOMPARE(picture.size(), movie::MosaicSize);
    QCOMPARE(movie::unreceivedFrames(picture), std::vector<int>{});
}

void TestUnreceived::namedAndMarkedBeforePlaying()
{
    SessionFixture f;
    const QString half = f.path(QStringLiteral("PD120_half.png"));
    QVERIFY(filled(photoLike(), 248, Fill::GreyNoise).save(half));
    QVERIFY(movie::processPictureFile(*f.session, half));
    const RunMarks &marks = f.state().runMarks;
    QCOMPARE(std::vector<int>(marks.incompleteFrames.begin(), marks.incompleteFrames.end()),
             (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    // The words the window's title shows.
    QCOMPARE(marks.missingText, QStringLiteral("frames 1\u20138 look unreceived"));

    QList<QImage> shown;
    connect(f.session.get(), &Session::frameShown, this,
            [&](const QImage &frame) { shown << frame; });
    movie::play(*f.session);
    QCOMPARE(shown.size(), 16);
    for (int k = 1; k <= 16; ++k)
        QVERIFY2(hasMarks(shown.at(k - 1)) == (k <= 8), qPrintable(QString::number(k)));

    // A whole picture opened next plays unmarked.
    const QString whole = f.path(QStringLiteral("PD120_whole.png"));
    QVERIFY(photoLike().save(whole));
    QVERIFY(movie::processPictureFile(*f.session, whole));
    QVERIFY(f.state().runMarks.isEmpty());
}

void TestUnreceived::receiverSaysItFromItsLines()
{
    // The receiver got every line of a picture whose lower half is flat grey: its word holds.
    SessionFixture f;
    sstv::ReceivedPicture picture;
    picture.mode = *sstv::modeNamed(QStringLiteral("pd120"));
    picture.picture = filled(makeMosaic(2), 248, Fill::FlatGrey);
    picture.linesArrived.fill(true);
    const platform::Result<QString> stored =
        station::storeReceived(f.home(), picture, QDateTime::currentDateTimeUtc());
    QVERIFY(stored);
    QVERIFY(station::processReceived(*f.session, picture));
    QVERIFY(f.state().runMarks.isEmpty());

    // It lost lines 400 on: those frames, in its words.
    for (int line = 400; line <= 496; ++line)
        picture.linesArrived[size_t(line - 1)] = false;
    QVERIFY(station::processReceived(*f.session, picture));
    QCOMPARE(f.state().runMarks.missingText, picture.missingText());
    QCOMPARE(f.state().runMarks.incompleteFrames, (std::set<int>{1, 2, 3, 4}));
}

QTEST_GUILESS_MAIN(TestUnreceived)
#include "tst_unreceived.moc"
