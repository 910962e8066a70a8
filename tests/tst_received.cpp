// A picture received over the air, kept and taken down the receive road: its files in received/
// (never replacing one), its frames cut as "PROCESS RX PIC." cuts them, and the frames that hold
// missing lines named and marked when they play, until another run is cut. The received pictures
// are made by hand here: what the receiver hands over, not how it decodes.
#include "CoreSupport.h"

#include "core/movie/FrameFiles.h"
#include "core/movie/Mosaic.h"
#include "core/movie/Playback.h"
#include "core/movie/RxProcess.h"
#include "core/movie/SavePicture.h"
#include "core/pictures/PictureFile.h"
#include "core/sstv/Listener.h"
#include "core/station/ReceivedPictures.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

using namespace testsupport;

Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// A received mosaic whose lines first..last (counted from 1 at the top) never arrived: black.
sstv::ReceivedPicture received(int variant, int firstMissing = 0, int lastMissing = -1)
{
    sstv::ReceivedPicture picture;
    picture.mode = *sstv::modeNamed(QStringLiteral("pd120"));
    picture.picture = makeMosaic(variant).convertToFormat(QImage::Format_RGB32);
    picture.linesArrived.fill(true);
    for (int line = firstMissing; line >= 1 && line <= lastMissing; ++line) {
        picture.linesArrived[size_t(line - 1)] = false;
        for (int x = 0; x < picture.picture.width(); ++x)
            picture.picture.setPixel(x, line - 1, qRgb(0, 0, 0));
    }
    return picture;
}

QStringList namesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

bool hasMarks(const QImage &shown)
{
    const QImage image = shown.convertToFormat(QImage::Format_RGB32);
    const int w = image.width() - 1;
    const int h = image.height() - 1;
    // Red in every corner, and along the middle of every edge.
    for (QPoint p : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h), QPoint(w / 2, 1),
                     QPoint(w / 2, h - 1), QPoint(1, h / 2), QPoint(w - 1, h / 2), QPoint(6, 6)}) {
        const QRgb c = image.pixel(p);
        if (qRed(c) < 200 || qGreen(c) > 40 || qBlue(c) > 40)
            return false;
    }
    return true;
}

} // namespace

class TestReceived : public QObject
{
    Q_OBJECT
private slots:
    void storedNamesAndNote_data();
    void storedNamesAndNote();
    void storeNeverReplaces();
    void storeRefusedBeforeWriting();
    void roadMarksIncompleteFrames_data();
    void roadMarksIncompleteFrames();
    void marksClearWithTheNextRun();
    void listenerHearsAPicture_data();
    void listenerHearsAPicture();
    void listenerInputFails();
    void listenerDeafWhileSending();
    void listenerColourRangeReachesTheReceiver();
    void listenerStopsWithWorkWaiting();
    void operatorFramesKept();
    void keptAfterPlaying_data();
    void keptAfterPlaying();
    void nothingReceivedNothingKept();
};

void TestReceived::storedNamesAndNote_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QString>("name");
    QTest::newRow("UTC") << "pd120" << QDateTime(QDate(2026, 12, 13), QTime(15, 45, 0), Qt::UTC)
                         << "PD120_20261213_154500.png";
    // The moment is named in UTC, whatever zone it was given in.
    QTest::newRow("an hour east of UTC")
        << "p7" << QDateTime(QDate(2027, 1, 1), QTime(0, 30, 5), QTimeZone(3600))
        << "P7_20261231_233005.png";
}

void TestReceived::storedNamesAndNote()
{
    QFETCH(QString, mode);
    QFETCH(QDateTime, end);
    QFETCH(QString, name);
    SessionFixture f;
    sstv::ReceivedPicture picture = received(1, 310, 496);
    picture.mode = *sstv::modeNamed(mode);
    const platform::Result<QString> stored = station::storeReceived(f.home(), picture, end);
    QVERIFY2(stored, qPrintable(stored.error()));
    const QString folder = station::receivedFolder(f.home());
    QCOMPARE(folder, f.path(QStringLiteral("received")));
    QCOMPARE(*stored, QDir(folder).filePath(name));
    const QString note = name.chopped(4) + QStringLiteral(".txt");
    QCOMPARE(namesIn(folder), (QStringList{name, note}));
    QVERIFY(samePixels(testsupport::picture(*stored), picture.picture,
                       QStringLiteral("stored-") + mode));
    QCOMPARE(QString::fromUtf8(readBytes(QDir(folder).filePath(note))), picture.noteText());
}

void TestReceived::storeNeverReplaces()
{
    SessionFixture f;
    const QDateTime end(QDate(2026, 12, 13), QTime(15, 45, 0), Qt::UTC);
    const QString folder = station::receivedFolder(f.home());
    QVERIFY(QDir().mkpath(folder));
    // A picture of that second is there, and a note whose picture was removed by hand.
    writeBytes(QDir(folder).filePath(QStringLiteral("PD120_20261213_154500.png")), "older");
    writeBytes(QDir(folder).filePath(QStringLiteral("PD120_20261213_154500_2.txt")), "older note");
    QStringList stored;
    for (int variant : {1, 2}) {
        const platform::Result<QString> path =
            station::storeReceived(f.home(), received(variant), end);
        QVERIFY2(path, qPrintable(path.error()));
        stored << QFileInfo(*path).fileName();
        QVERIFY(samePixels(testsupport::picture(*path), makeMosaic(variant), stored.last()));
    }
    QCOMPARE(stored, (QStringList{"PD120_20261213_154500_3.png", "PD120_20261213_154500_4.png"}));
    QCOMPARE(readBytes(QDir(folder).filePath(QStringLiteral("PD120_20261213_154500.png"))),
             QByteArray("older"));
    QCOMPARE(readBytes(QDir(folder).filePath(QStringLiteral("PD120_20261213_154500_2.txt"))),
             QByteArray("older note"));
    QCOMPARE(namesIn(folder),
             (QStringList{"PD120_20261213_154500.png", "PD120_20261213_154500_2.txt",
                          "PD120_20261213_154500_3.png", "PD120_20261213_154500_3.txt",
                          "PD120_20261213_154500_4.png", "PD120_20261213_154500_4.txt"}));
}

void TestReceived::storeRefusedBeforeWriting()
{
    SessionFixture f;
    const QDateTime end = QDateTime::currentDateTimeUtc();
    // A file where the folder belongs.
    writeBytes(f.path(QStringLiteral("received")), "not a folder");
    platform::Result<QString> stored = station::storeReceived(f.home(), received(1), end);
    QVERIFY(!stored);
    QCOMPARE(stored.kind(), platform::FailureKind::Refused);
    QCOMPARE(readBytes(f.path(QStringLiteral("received"))), QByteArray("not a folder"));
    // A picture that holds nothing.
    QVERIFY(QFile::remove(f.path(QStringLiteral("received"))));
    sstv::ReceivedPicture empty = received(1);
    empty.picture = QImage();
    stored = station::storeReceived(f.home(), empty, end);
    QVERIFY(!stored);
    QCOMPARE(stored.kind(), platform::FailureKind::NotPicture);
    QVERIFY(namesIn(station::receivedFolder(f.home())).isEmpty());
}

void TestReceived::roadMarksIncompleteFrames_data()
{
    QTest::addColumn<int>("firstMissing");
    QTest::addColumn<int>("lastMissing");
    QTest::addColumn<std::vector<int>>("frames");
    QTest::newRow("whole") << 0 << -1 << std::vector<int>{};
    // Frame 1 is the bottom-left cell: the bottom rows are frames 1 to 4, and so on up.
    QTest::newRow("the lower half lost") << 249 << 496 << std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8};
    QTest::newRow("the top line lost") << 1 << 1 << std::vector<int>{13, 14, 15, 16};
    QTest::newRow("a line on a cell border")
        << 124 << 125 << std::vector<int>{9, 10, 11, 12, 13, 14, 15, 16};
}

void TestReceived::roadMarksIncompleteFrames()
{
    QFETCH(int, firstMissing);
    QFETCH(int, lastMissing);
    QFETCH(std::vector<int>, frames);
    SessionFixture f;
    const sstv::ReceivedPicture picture = received(4, firstMissing, lastMissing);
    const platform::Result<QString> stored =
        station::storeReceived(f.home(), picture, QDateTime::currentDateTimeUtc());
    QVERIFY(stored);
    QSignalSpy marksChanged(f.session.get(), &Session::runMarksChanged);
    QVERIFY(station::processReceived(*f.session, picture));

    // Cut as "PROCESS RX PIC." cuts the picture, speed 9 selected.
    for (int k = 1; k <= 16; ++k)
        QVERIFY(samePixels(testsupport::picture(f.path(movie::frameFileName(k))),
                           picture.picture.copy(movie::mosaicCell(k)),
                           QStringLiteral("frame%1").arg(k)));
    QCOMPARE(f.session->speed(), movie::DefaultSpeed);
    const RunMarks &marks = f.state().runMarks;
    QCOMPARE(std::vector<int>(marks.incompleteFrames.begin(), marks.incompleteFrames.end()),
             frames);
    QCOMPARE(marks.missingText, picture.missingText());
    QCOMPARE(marks.isEmpty(), frames.empty());
    QCOMPARE(marksChanged.isEmpty(), frames.empty());

    // Played: the incomplete frames are shown marked, the others as they are; the clipboard and
    // the frame files keep every frame unmarked.
    QList<QImage> shown;
    QList<QImage> onClipboard;
    connect(f.session.get(), &Session::frameShown, this, [&](const QImage &frame) {
        shown << frame;
        onClipboard << f.clipboard.image();
    });
    movie::play(*f.session);
    QCOMPARE(shown.size(), 16);
    for (int k = 1; k <= 16; ++k) {
        const QImage file = testsupport::picture(f.path(movie::frameFileName(k)));
        const bool incomplete = std::count(frames.begin(), frames.end(), k) > 0;
        QVERIFY2(hasMarks(shown.at(k - 1)) == incomplete, qPrintable(QString::number(k)));
        if (!incomplete)
            QVERIFY(samePixels(shown.at(k - 1), file, QStringLiteral("shown%1").arg(k)));
        QVERIFY(samePixels(onClipboard.at(k - 1), file, QStringLiteral("clipboard%1").arg(k)));
    }
}

void TestReceived::marksClearWithTheNextRun()
{
    SessionFixture f;
    const sstv::ReceivedPicture picture = received(4, 300, 496);
    const platform::Result<QString> stored =
        station::storeReceived(f.home(), picture, QDateTime::currentDateTimeUtc());
    QVERIFY(stored);
    QVERIFY(station::processReceived(*f.session, picture));
    QVERIFY(!f.state().runMarks.isEmpty());
    // The play box shows frame 16, whole here: unmarked.
    QVERIFY(!hasMarks(f.session->shownFrame()));

    // Another picture processed from the clipboard: a new run, nothing marked.
    f.clipboard.setImage(makeMosaic(2));
    QVERIFY(movie::processRx(*f.session));
    QVERIFY(f.state().runMarks.isEmpty());
    QList<QImage> shown;
    connect(f.session.get(), &Session::frameShown, this,
            [&](const QImage &frame) { shown << frame; });
    movie::play(*f.session);
    QCOMPARE(shown.size(), 16);
    for (const QImage &frame : shown)
        QVERIFY(!hasMarks(frame));

    // A received picture whose frame 16 is incomplete is shown marked at once.
    const sstv::ReceivedPicture top = received(5, 1, 10);
    const platform::Result<QString> topStored =
        station::storeReceived(f.home(), top, QDateTime::currentDateTimeUtc());
    QVERIFY(topStored);
    QVERIFY(station::processReceived(*f.session, top));
    QVERIFY(hasMarks(f.session->shownFrame()));
}

void TestReceived::listenerHearsAPicture_data()
{
    QTest::addColumn<bool>("fromInput"); // else fed
    QTest::newRow("fed") << false;
    QTest::newRow("from a sound input") << true;
}

void TestReceived::listenerHearsAPicture()
{
    QFETCH(bool, fromInput);
    sstv::StationServices services;
    QString opened;
    FakeInput *input = nullptr;
    services.openInput =
        [&](const QString &id) -> platform::Result<std::unique_ptr<sstv::SoundInput>> {
        opened = id;
        auto made = std::make_unique<FakeInput>(11025);
        input = made.get();
        return std::unique_ptr<sstv::SoundInput>(std::move(made));
    };
    sstv::Listener listener(services);
    QSignalSpy changed(&listener, &sstv::Listener::changed);
    std::vector<sstv::ReceivedPicture> heard;
    connect(&listener, &sstv::Listener::pictureReceived, this,
            [&](const sstv::ReceivedPicture &picture) { heard.push_back(picture); });
    if (fromInput) {
        QVERIFY(listener.start(QStringLiteral("card-2")));
        QCOMPARE(opened, QStringLiteral("card-2"));
        QVERIFY(input && input->started());
        QCOMPARE(listener.deviceName(), QStringLiteral("Fake input"));
    } else {
        listener.startFed(11025);
    }
    QVERIFY(listener.isListening());
    QCOMPARE(listener.sampleRate(), 11025);
    QVERIFY(!changed.isEmpty());

    std::vector<qint16> sound = renderedSignal(makeMosaic(6), QStringLiteral("pd120"), 11025);
    sound.insert(sound.end(), 11025, 0);
    if (fromInput)
        input->feed(sound);
    else
        listener.feed(sound.data(), qint64(sound.size()));
    QVERIFY(caughtUp(listener));
    QCOMPARE(heard.size(), size_t(1));
    QCOMPARE(QLatin1String(heard.front().mode.name), QLatin1String("PD120"));
    QVERIFY(heard.front().complete());
    QVERIFY(testsupport::meanDifference(heard.front().picture, makeMosaic(6)) < 12.0);
    QVERIFY(listener.isListening()); // listening goes on
}

void TestReceived::listenerInputFails()
{
    sstv::StationServices services;
    FakeInput *input = nullptr;
    bool refuse = true;
    services.openInput =
        [&](const QString &) -> platform::Result<std::unique_ptr<sstv::SoundInput>> {
        auto made = std::make_unique<FakeInput>();
        made->refuseStart = refuse;
        input = made.get();
        return std::unique_ptr<sstv::SoundInput>(std::move(made));
    };
    sstv::Listener listener(services);
    // A device that cannot start: nothing runs.
    const platform::Status refused = listener.start({});
    QVERIFY(!refused);
    QCOMPARE(refused.kind(), platform::FailureKind::Io);
    QVERIFY(!listener.isListening());

    // A device not there at all.
    services.openInput =
        [](const QString &) -> platform::Result<std::unique_ptr<sstv::SoundInput>> {
        return platform::fail(platform::FailureKind::NotFound, QStringLiteral("no sound input"));
    };
    const platform::Status missing = listener.start(QStringLiteral("gone"));
    QCOMPARE(missing.kind(), platform::FailureKind::NotFound);
    QVERIFY(!listener.isListening());

    // A device that goes away while listening (the sound server killed): the picture coming in
    // ends with the lines it has, the listening goes on, and the input is opened again until it
    // is back.
    int opens = 0;
    bool away = false;
    services.openInput =
        [&](const QString &) -> platform::Result<std::unique_ptr<sstv::SoundInput>> {
        ++opens;
        if (away)
            return platform::fail(platform::FailureKind::Io, QStringLiteral("no sound server"));
        auto made = std::make_unique<FakeInput>();
        input = made.get();
        return std::unique_ptr<sstv::SoundInput>(std::move(made));
    };
    listener.setRetryIntervalMs(20);
    QVERIFY(listener.start({}));
    std::vector<sstv::ReceivedPicture> heard;
    connect(&listener, &sstv::Listener::pictureReceived, this,
            [&](const sstv::ReceivedPicture &picture) { heard.push_back(picture); });
    const std::vector<qint16> sound = renderedSignal(makeMosaic(3), QStringLiteral("pd120"), 8000);
    input->feed(std::vector<qint16>(sound.begin(), sound.begin() + qint64(sound.size()) * 2 / 5));
    away = true;
    input->breakDown();
    QVERIFY(listener.isListening());
    QVERIFY(!listener.lost().isEmpty());
    QVERIFY(caughtUp(listener));
    QCOMPARE(heard.size(), size_t(1));
    QVERIFY(!heard.front().complete());
    QVERIFY(heard.front().missingLines().size() < 496 - 150);
    QTRY_VERIFY(opens >= 3); // tried again while it is away
    QVERIFY(!listener.lost().isEmpty());
    away = false;
    QTRY_VERIFY(listener.lost().isEmpty());
    QVERIFY(input && input->started());
    std::vector<qint16> again = sound;
    again.insert(again.end(), 8000, 0);
    input->feed(again);
    QVERIFY(caughtUp(listener));
    QCOMPARE(heard.size(), size_t(2));
    QVERIFY(heard.back().complete());
}

void TestReceived::listenerDeafWhileSending()
{
    sstv::StationServices services;
    sstv::Listener listener(services);
    std::vector<sstv::ReceivedPicture> heard;
    connect(&listener, &sstv::Listener::pictureReceived, this,
            [&](const sstv::ReceivedPicture &picture) { heard.push_back(picture); });
    listener.startFed(8000);
    std::vector<qint16> sound = renderedSignal(makeMosaic(4), QStringLiteral("pd120"), 8000);
    sound.insert(sound.end(), 8000, 0);

    // The station's own transmission, heard from the keying to the last sample: nothing taken.
    listener.setSending(true);
    listener.feed(sound.data(), qint64(sound.size()) / 2);
    QVERIFY(caughtUp(listener));
    QVERIFY(heard.empty());
    QVERIFY(listener.status().state != sstv::ReceiverStatus::State::Receiving);
    listener.setSending(false);

    // After it, the band is heard again.
    listener.feed(sound.data(), qint64(sound.size()));
    QVERIFY(caughtUp(listener));
    QCOMPARE(heard.size(), size_t(1));
    QVERIFY(heard.front().complete());

    // Keyed in the middle of a picture, without waiting for the receiver to catch up: what came
    // before the keying is still taken, the picture ends with those lines, and nothing after.
    heard.clear();
    const qint64 half = qint64(sound.size()) / 2;
    listener.feed(sound.data(), half);
    listener.setSending(true);
    listener.feed(sound.data() + half, qint64(sound.size()) - half);
    listener.setSending(false);
    QVERIFY(caughtUp(listener));
    QCOMPARE(heard.size(), size_t(1));
    const size_t missing = heard.front().missingLines().size();
    QVERIFY2(missing > 200 && missing < 300, qPrintable(QString::number(missing)));
}

// The colour range the ham says the sender used is the receiver's, in this listening and the
// next: a studio-range picture taken as full range comes out otherwise than recognised.
void TestReceived::listenerColourRangeReachesTheReceiver()
{
    sstv::StationServices services;
    sstv::Listener listener(services);
    std::vector<sstv::ReceivedPicture> heard;
    connect(&listener, &sstv::Listener::pictureReceived, this,
            [&](const sstv::ReceivedPicture &picture) { heard.push_back(picture); });
    std::vector<qint16> sound = renderedSignal(makeMosaic(9), QStringLiteral("pd120"), 8000);
    sound.insert(sound.end(), 8000, 0);
    const auto hear = [&] {
        heard.clear();
        listener.startFed(8000);
        listener.feed(sound.data(), qint64(sound.size()));
        return caughtUp(listener) && heard.size() == 1;
    };
    QVERIFY(hear());
    const QImage recognised = heard.front().picture;
    QVERIFY(testsupport::meanDifference(recognised, makeMosaic(9)) < 12.0);

    listener.setColourRange(sstv::ColourRange::Full);
    QVERIFY(hear());
    QCOMPARE(listener.colourRange(), std::optional(sstv::ColourRange::Full));
    QCOMPARE(heard.front().range, sstv::ColourRange::Full);
    QVERIFY(testsupport::meanDifference(heard.front().picture, recognised) > 4.0);

    // Set while listening: from the next sample on.
    listener.setColourRange(std::nullopt);
    QVERIFY(hear());
    QCOMPARE(heard.front().range, sstv::ColourRange::Studio);
    QVERIFY(testsupport::samePixels(heard.front().picture, recognised, QStringLiteral("auto")));
}

namespace {

// The receivers' threads this program runs now (named "receiver"; the toolkit's own pool
// threads come and go by themselves).
int threadsRunning()
{
    int running = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.read(64).trimmed() == "receiver")
            ++running;
    }
    return running;
}

} // namespace

// Stopped, started again and destroyed while minutes of sound wait for the receiver: the sound
// left waiting is dropped, the stopped worker's thread ends by itself, the destroyed listener's
// before it goes, and nothing is called in a deleted object (the sanitizer builds look).
void TestReceived::listenerStopsWithWorkWaiting()
{
    QTRY_COMPARE(threadsRunning(), 0); // the threads of the listeners before have gone
    sstv::StationServices services;
    std::vector<qint16> sound = renderedSignal(makeMosaic(2), QStringLiteral("pd120"), 8000);
    {
        sstv::Listener listener(services);
        listener.startFed(8000);
        listener.feed(sound.data(), qint64(sound.size()));
        listener.stop();
        QVERIFY(!listener.isListening());
        QVERIFY(listener.isCaughtUp());
        QCOMPARE(listener.status().state, sstv::ReceiverStatus::State::Listening);
        QTRY_COMPARE(threadsRunning(), 0); // the stopped worker's thread has ended

        listener.startFed(8000);
        QTRY_COMPARE(threadsRunning(), 1);
        listener.feed(sound.data(), qint64(sound.size()));
        listener.endPicture();
    }
    // Waited for: its run has returned; the system's thread goes a moment after.
    QTRY_COMPARE(threadsRunning(), 0);
}

void TestReceived::operatorFramesKept()
{
    SessionFixture f;
    // A movie of the operator's own: 20 frames written by something other than the receive road.
    for (int n = 1; n <= 20; ++n)
        QVERIFY(platform::savePicture(makePicture(160, 124, QColor(n * 10, 0, 0)),
                                      movie::frameFilePath(f.home(), n),
                                      platform::Replace::ScratchFile));
    QByteArrayList before;
    for (int n = 1; n <= 20; ++n)
        before << readBytes(movie::frameFilePath(f.home(), n));

    // A picture received over the air takes their place only after they are kept, whole.
    QVERIFY(station::processReceived(*f.session, received(1)));
    const QDir kept(movie::keptFramesDir(f.home()));
    const QStringList folders = kept.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(folders.size(), 1);
    for (int n = 1; n <= 20; ++n)
        QCOMPARE(readBytes(QDir(kept.filePath(folders.first())).filePath(movie::frameFileName(n))),
                 before.at(n - 1));
    QCOMPARE(f.dialogs.messages.size(), 1); // the operator is told where they are

    // The next received picture replaces the receive road's own frames: nothing more is kept.
    QVERIFY(station::processReceived(*f.session, received(2)));
    QCOMPARE(kept.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);

    // A frame the operator changed makes the run theirs again; when it cannot be kept (the
    // folder's place is taken by a file), nothing is cut and their frames stay.
    QVERIFY(platform::savePicture(makePicture(160, 124, Qt::blue),
                                  movie::frameFilePath(f.home(), 3),
                                  platform::Replace::ScratchFile));
    const QByteArray changed = readBytes(movie::frameFilePath(f.home(), 3));
    QVERIFY(QDir(kept.path()).removeRecursively());
    writeBytes(kept.path(), "in the way");
    QVERIFY(!station::processReceived(*f.session, received(3)));
    QCOMPARE(readBytes(movie::frameFilePath(f.home(), 3)), changed);
}

void TestReceived::keptAfterPlaying_data()
{
    QTest::addColumn<QString>("road");
    QTest::newRow("opened or followed") << QStringLiteral("file");
    QTest::newRow("received over the air") << QStringLiteral("air");
    QTest::newRow("PROCESS RX PIC.") << QStringLiteral("clipboard");
}

void TestReceived::keptAfterPlaying()
{
    QFETCH(QString, road);
    SessionFixture f;
    const sstv::ReceivedPicture picture = received(6);
    if (road == QLatin1String("file")) {
        const QString path = f.path(QStringLiteral("PD120_20261213_154500.png"));
        QVERIFY(picture.picture.save(path));
        QVERIFY(movie::processPictureFile(*f.session, path));
    } else if (road == QLatin1String("air")) {
        const platform::Result<QString> stored =
            station::storeReceived(f.home(), picture, QDateTime::currentDateTimeUtc());
        QVERIFY(stored);
        QVERIFY(station::processReceived(*f.session, picture));
    } else {
        f.clipboard.setImage(picture.picture);
        QVERIFY(movie::processRx(*f.session));
    }
    movie::play(*f.session);
    // Playback left its last frame on the clipboard: "save" refuses it and stores nothing.
    const QImage lastFrame = f.clipboard.image();
    QCOMPARE(lastFrame.size(), movie::CellSize);
    movie::saveReceivedPicture(*f.session);
    QCOMPARE(f.state().index.count(), 0);

    const qsizetype messages = f.dialogs.messages.size();
    movie::saveLastReceivedPicture(*f.session);
    QCOMPARE(f.dialogs.messages.size(), messages);
    QCOMPARE(f.state().index.count(), 1);
    QVERIFY(samePixels(testsupport::picture(f.path(QStringLiteral("folder1/01.jpg"))),
                       picture.picture, QStringLiteral("kept")));
    QCOMPARE(testsupport::picture(f.path(QStringLiteral("folder1/01.bmp"))).size(),
             QSize(160, 120));
    // The clipboard is untouched.
    QVERIFY(samePixels(f.clipboard.image(), lastFrame, QStringLiteral("clipboard")));

    // Kept again: the next picture of the folder, the same picture.
    movie::saveLastReceivedPicture(*f.session);
    QCOMPARE(f.state().index.count(), 2);
}

void TestReceived::nothingReceivedNothingKept()
{
    SessionFixture f;
    f.clipboard.setImage(makeMosaic(1));
    const QStringList before = namesIn(f.path(QStringLiteral("folder1")));
    movie::saveLastReceivedPicture(*f.session);
    QCOMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(f.state().index.count(), 0);
    QCOMPARE(namesIn(f.path(QStringLiteral("folder1"))), before);
    // The clipboard's picture is not taken for a received one.
    QVERIFY(!f.session->hasFullPicture());
}

QTEST_GUILESS_MAIN(TestReceived)
#include "tst_received.moc"
