// The transmit road in the windows: the TX picture window, the zoom-movie window, "resize";
// and the help text.
#include "TestSupport.h"

#include "core/movie/FrameFiles.h"
#include "core/pictures/PictureFile.h"
#include "core/session/Session.h"
#include "core/sstv/Listener.h"
#include "core/sstv/Sender.h"
#include "core/sstv/SstvMode.h"
#include "core/sstv/SstvSignal.h"
#include "core/sstv/StationSettings.h"
#include "core/transmit/ZoomEffects.h"
#include "ui/main/MainLayout.h"
#include "ui/main/MainWindow.h"
#include "ui/main/StationMenu.h"
#include "ui/widgets/PictureBox.h"
#include "ui/windows/SendWindow.h"
#include "ui/windows/SstvDialogs.h"
#include "ui/windows/TxPictureWindow.h"
#include "ui/windows/ZoomMovieWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <cstring>
#include <functional>

using namespace testsupport;

namespace {

// Frame n of a test movie: every pixel tells the frame and its own position.
QImage codedFrame(int n, QSize size = {160, 124})
{
    QImage frame(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            frame.setPixel(x, y, qRgb(x % 256, y % 256, n * 15));
    return frame;
}

// A 320 x 256 still whose every pixel tells its position.
QImage codedStill(QSize size = {320, 256})
{
    QImage still(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            still.setPixel(x, y, qRgb(x % 256, y % 256, 100 * (x / 256) + 50 * (y / 256)));
    return still;
}

void writeFrames(const QString &home, int count, const std::function<QImage(int)> &frame)
{
    for (int n = 1; n <= count; ++n)
        QVERIFY(platform::savePicture(frame(n), movie::frameFilePath(home, n)));
}

QByteArray frameBytes(const QString &home)
{
    QByteArray all;
    for (int n = 1; n <= 17; ++n)
        all += readBytes(movie::frameFilePath(home, n)) + '|';
    return all;
}

} // namespace

class TestTxComposeWindow : public QObject
{
    Q_OBJECT
private slots:
    // The station settings of these tests live in a folder of their own, empty for each test.
    void initTestCase()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
        QCoreApplication::setOrganizationName(QStringLiteral("zimvel"));
        QCoreApplication::setApplicationName(QStringLiteral("zimvel"));
    }
    void init() { QSettings().clear(); }
    void txWindow();
    void txWindowSaysWhyStartFailed();
    void txWindowCloseBoxDiscardsIt();
    void txPictureSavedAsPng();
    void txPictureMenuBeforeAndAfterStart();
    void txPictureSentToTheSstvProgram();
    void sentAsSstvThroughTheMenu();
    void sstvSoundFileAndStationSettings();
    void sendingRefusedBeforeKeying();
    void sendingDeafensTheReceiverAndSaysAnUnreleasedKey();
    void levelAndColourRangeInTheSound();
    void testPushToTalk();

    void zoomWindow();
    void zoomWindowSaysWhyAnEffectFailed();

    void resizeSaysWhenFinished();

    void helpText();
    void helpTextNamesEveryButton();
    void readmeDescribesEveryButtonAndMode();
    void helpTextMissing();

private:
    QTemporaryDir m_config;
};

void TestTxComposeWindow::txWindow()
{
    WindowFixture f;
    writeFrames(f.home(), 16, [](int n) { return codedFrame(n); });
    f.window->state().replacePending = true;
    f.click("assemble");
    auto *window = f.window->txPictureWindow();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("ZIMVEL TX PICTURE"));
    QCOMPARE(window->size(), QSize(650, 506));
    QVERIFY(window->isVisible());
    QVERIFY(!f.window->state().replacePending);
    platform::PictureBox &box = window->pictureBox();
    QCOMPARE(box.outerSize(), QSize(607, 462));

    QTest::mouseClick(window->findChild<QAbstractButton *>(QStringLiteral("strat")),
                      Qt::LeftButton);
    QVERIFY(f.dialogs.messages.isEmpty());
    QCOMPARE(box.outerSize(), QSize(644, 500));
    QVERIFY(box.isVisible());
    QVERIFY(samePixels(box.picture(), f.clipboard.image(), QStringLiteral("shown")));

    // A click on the picture: the clipboard message, then the window closes.
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(300, 200));
    QCOMPARE(f.dialogs.messages,
             QStringList{"the tx picture is now on the clipboard,make sure that u are in the "
                         "large screen mode   (640 x 496) before u paste it into ur sstv program"});
    QVERIFY(!window->isVisible());
    QVERIFY(f.window->isVisible());
    // Reopened by its button it is the same window; the picture stays hidden until a "start".
    f.click("assemble");
    QCOMPARE(f.window->txPictureWindow(), window);
    QVERIFY(!box.isVisible());
}

void TestTxComposeWindow::txWindowSaysWhyStartFailed()
{
    WindowFixture f;
    writeFrames(f.home(), 16, [](int n) { return codedFrame(n); });
    writeBytes(movie::frameFilePath(f.home(), 5), "garbage");
    f.click("assemble");
    auto *window = f.window->txPictureWindow();
    QVERIFY(window);
    QTest::mouseClick(window->findChild<QAbstractButton *>(QStringLiteral("strat")),
                      Qt::LeftButton);
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY2(f.dialogs.messages.first().contains(QStringLiteral("005.bmp")),
             qPrintable(f.dialogs.messages.first()));
    // Nothing to save, and the window stays for another try.
    QVERIFY(!window->saveAsAction()->isEnabled());
    QVERIFY(window->isVisible());
}

void TestTxComposeWindow::txWindowCloseBoxDiscardsIt()
{
    WindowFixture f;
    f.click("assemble");
    QPointer<txcompose::TxPictureWindow> first = f.window->txPictureWindow();
    QVERIFY(first);
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);
    f.click("assemble");
    QVERIFY(f.window->txPictureWindow());
    QVERIFY(f.window->txPictureWindow()->isVisible());
    // The main window's "exit" ends the program whatever windows are open.
    QSignalSpy exits(f.window.get(), &MainWindow::exitRequested);
    f.click("exit");
    QCOMPARE(exits.size(), 1);
}

void TestTxComposeWindow::txPictureSavedAsPng()
{
    WindowFixture f;
    writeFrames(f.home(), 16, [](int n) { return codedFrame(n); });
    f.click("assemble");
    auto *window = f.window->txPictureWindow();
    QVERIFY(!window->saveAsAction()->isEnabled()); // nothing to save before "start"
    QTest::mouseClick(window->findChild<QAbstractButton *>(QStringLiteral("strat")),
                      Qt::LeftButton);
    QVERIFY(window->saveAsAction()->isEnabled());
    QVERIFY(window->pictureBox().actions().contains(window->saveAsAction()));
    // The box says that it has a menu.
    QVERIFY(window->pictureBox().toolTip().contains(QLatin1String("right-click")));

    const QString target = f.path(QStringLiteral("sent/tx.png"));
    QVERIFY(QDir().mkpath(f.path(QStringLiteral("sent"))));
    f.dialogs.fileAnswers = {target};
    window->saveAsAction()->trigger();
    // The name offered: zimvel_tx_<date>_<time>.png.
    QCOMPARE(f.dialogs.questions.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("zimvel_tx_\\d{8}_\\d{6}\\.png$"))
                 .match(f.dialogs.questions.first())
                 .hasMatch(),
             qPrintable(f.dialogs.questions.first()));
    QImageReader reader(target);
    QCOMPARE(reader.format(), QByteArray("png"));
    QVERIFY(samePixels(reader.read(), picture(f.path(QStringLiteral("006x.bmp"))),
                       QStringLiteral("png")));
    // Cancelled: nothing written, nothing said.
    QFile::remove(target);
    window->saveAsAction()->trigger();
    QVERIFY(!QFile::exists(target));
    QVERIFY(f.dialogs.messages.isEmpty());
}

// Before "start" the items that need a TX picture are greyed and say so; the keyboard opens
// the menu; after "start" they are enabled under their own names, "Transmit as SSTV…" (which
// keys the transmitter) with its shortcut.
void TestTxComposeWindow::txPictureMenuBeforeAndAfterStart()
{
    WindowFixture f;
    writeFrames(f.home(), 16, [](int n) { return codedFrame(n); });
    f.click("assemble");
    auto *window = f.window->txPictureWindow();
    const QList<QAction *> needing = {window->saveAsAction(), window->toStockAction(),
                                      window->sendAction(), window->soundFileAction()};
    QStringList before;
    for (const QAction *action : needing) {
        QVERIFY(!action->isEnabled());
        before << action->text();
    }
    QVERIFY(window->stationAction()->isEnabled());

    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_F10, Qt::ShiftModifier);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QCOMPARE(menu->actions(), window->pictureBox().actions());
    menu->close();

    QTest::mouseClick(window->findChild<QAbstractButton *>(QStringLiteral("strat")),
                      Qt::LeftButton);
    for (qsizetype i = 0; i < needing.size(); ++i) {
        QVERIFY(needing[i]->isEnabled());
        // The note is gone, the item's own name stays.
        QVERIFY(needing[i]->text() != before[i]);
        QVERIFY(before[i].startsWith(needing[i]->text()));
    }
    QCOMPARE(window->sendAction()->text(), QStringLiteral("Transmit as SSTV\u2026"));
    QCOMPARE(window->sendAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    QVERIFY(window->sendAction()->isShortcutVisibleInContextMenu());
}

void TestTxComposeWindow::txPictureSentToTheSstvProgram()
{
    // The SSTV program's stock folder under a home directory of the test's own.
    const QByteArray realHome = qgetenv("HOME");
    const QTemporaryDir home;
    useTestHome(home);
    const auto restoreHome = qScopeGuard([&] { qputenv("HOME", realHome); });
    WindowFixture f;
    writeFrames(f.home(), 16, [](int n) { return codedFrame(n); });
    f.click("assemble");
    auto *window = f.window->txPictureWindow();
    QVERIFY(!window->toStockAction()->isEnabled()); // nothing to send before "start"
    QTest::mouseClick(window->findChild<QAbstractButton *>(QStringLiteral("strat")),
                      Qt::LeftButton);
    QVERIFY(window->pictureBox().actions().contains(window->toStockAction()));
    QVERIFY(window->pictureBox().actions().contains(window->saveAsAction()));

    // No stock folder: said so, nothing made.
    window->toStockAction()->trigger();
    QCOMPARE(f.dialogs.messages.size(), 1);
    const QString stock = home.filePath(QStringLiteral("qsstv/tx_stock"));
    QVERIFY(!QFileInfo::exists(stock));

    // One click, no question: the PNG in the stock folder, and the modes to pick.
    QVERIFY(QDir().mkpath(stock));
    window->toStockAction()->trigger();
    QVERIFY(f.dialogs.questions.isEmpty());
    const QStringList sent = QDir(stock).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(sent.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^zimvel_tx_\\d{8}_\\d{6}\\.png$"))
                 .match(sent.first())
                 .hasMatch(),
             qPrintable(sent.first()));
    QImageReader reader(QDir(stock).filePath(sent.first()));
    QCOMPARE(reader.format(), QByteArray("png"));
    QVERIFY(samePixels(reader.read(), picture(f.path(QStringLiteral("006x.bmp"))),
                       QStringLiteral("stock")));
    QCOMPARE(f.dialogs.messages.size(), 2);
    QVERIFY2(f.dialogs.messages.last().contains(
                 QDir::toNativeSeparators(QDir(stock).filePath(sent.first()))),
             qPrintable(f.dialogs.messages.last()));
    QVERIFY2(f.dialogs.messages.last().endsWith(
                 QStringLiteral("pick PD120, PD180, PD240, P3, P5 or P7 in the SSTV program")),
             qPrintable(f.dialogs.messages.last()));
}

namespace {

// A sound device that takes the samples as fast as the event loop lets it.
class QuickOutput : public sstv::SoundOutput
{
public:
    QuickOutput()
    {
        m_pump.setInterval(0);
        connect(&m_pump, &QTimer::timeout, this, [this] {
            std::vector<qint16> bite(1 << 17);
            const qint64 got = m_source->take(bite.data(), qint64(bite.size()));
            samples += std::max<qint64>(0, got);
            if (got < qint64(bite.size())) {
                m_pump.stop();
                emit drained();
            }
        });
    }
    platform::Status check(int) const override { return {}; }
    platform::Status start(sstv::SampleSource *source, int) override
    {
        m_source = source;
        m_pump.start();
        return {};
    }
    void stop() override { m_pump.stop(); }
    qint64 playedSamples() const override { return samples; }
    int underruns() const override { return 0; }
    qint64 samples = 0;

private:
    sstv::SampleSource *m_source = nullptr;
    QTimer m_pump;
};

// What the station did: keyings and releases, in order.
struct StationLog
{
    QStringList events;
    bool refuseRelease = false; // the rig stops answering: releases are not confirmed
};

class LoggedPtt : public sstv::PushToTalk
{
public:
    explicit LoggedPtt(StationLog &log) : m_log(log) {}
    platform::Status key() override
    {
        m_keyed = true;
        m_log.events << QStringLiteral("key");
        return {};
    }
    platform::Status release() override
    {
        if (!m_keyed)
            return {};
        m_log.events << QStringLiteral("release");
        m_keyed = false;
        if (m_log.refuseRelease)
            return platform::fail(platform::FailureKind::Io, QStringLiteral("the rig is gone"));
        return {};
    }
    bool isKeyed() const override { return m_keyed; }

private:
    StationLog &m_log;
    bool m_keyed = false;
};

// The fixture's station: one sound device and a logged keyer; failing ones when asked.
void fakeStation(WindowFixture &f, StationLog &log, bool deviceAbsent = false)
{
    sstv::StationServices &station = f.window->session().station();
    station.devices = [] { return std::vector<sstv::OutputDevice>{{"test-sink", "Test sink"}}; };
    station.openOutput =
        [deviceAbsent,
         &log](const QString &id) -> platform::Result<std::unique_ptr<sstv::SoundOutput>> {
        log.events << QStringLiteral("open %1").arg(id);
        if (deviceAbsent)
            return platform::fail(platform::FailureKind::NotFound,
                                  QStringLiteral("the sound device %1 is not present").arg(id));
        return std::unique_ptr<sstv::SoundOutput>(std::make_unique<QuickOutput>());
    };
    station.makePtt =
        [&log](
            const sstv::StationSettings &) -> platform::Result<std::unique_ptr<sstv::PushToTalk>> {
        return std::unique_ptr<sstv::PushToTalk>(std::make_unique<LoggedPtt>(log));
    };
}

txcompose::TxPictureWindow *txPictureMade(WindowFixture &f)
{
    writeFrames(f.home(), 16, [](int n) { return codedFrame(n); });
    f.click("assemble");
    auto *window = f.window->txPictureWindow();
    QTest::mouseClick(window->findChild<QAbstractButton *>(QStringLiteral("strat")),
                      Qt::LeftButton);
    return window;
}

template <class D> D *openDialog(QWidget *window)
{
    D *dialog = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] { return (dialog = window->findChild<D *>()) && dialog->isVisible(); }, 5000);
    return shown ? dialog : nullptr;
}

} // namespace

void TestTxComposeWindow::sentAsSstvThroughTheMenu()
{
    WindowFixture f;
    StationLog log;
    fakeStation(f, log);
    auto *window = txPictureMade(f);
    for (QAction *action : {window->saveAsAction(), window->sendAction(), window->soundFileAction(),
                            window->stationAction()})
        QVERIFY(window->pictureBox().actions().contains(action));
    QVERIFY(window->sendAction()->isEnabled());
    window->sendAction()->trigger();
    auto *dialog = openDialog<txcompose::SstvChoiceDialog>(window);
    QVERIFY(dialog);
    // The six modes, each with its time; the one used last (PD120 at first) chosen.
    QCOMPARE(dialog->modeList().count(), 6);
    QCOMPARE(dialog->modeList().item(0)->text(), QString::fromUtf8("PD120 \u2014 2 min 6 s"));
    QCOMPARE(dialog->modeList().currentRow(), 0);
    QCOMPARE(dialog->deviceBox()->itemText(1), QStringLiteral("Test sink"));
    QVERIFY(!dialog->rateBox());
    dialog->modeList().setCurrentRow(3); // P3
    dialog->deviceBox()->setCurrentIndex(1);
    QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok),
                      Qt::LeftButton);
    QTRY_VERIFY(window->sendWindow());
    txcompose::SendWindow *sending = window->sendWindow();
    QVERIFY(sending->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!sending->sender().isSending(), 20000);
    QVERIFY(sending->outcome() && sending->outcome()->whole());
    QVERIFY(f.window->session().sendingMode().isEmpty());
    QCOMPARE(log.events, (QStringList{"open test-sink", "key", "release"}));
    // The picture is whole on the screen at the end.
    QVERIFY(samePixels(sending->shown(), picture(f.path(QStringLiteral("006x.bmp"))),
                       QStringLiteral("sent")));
    QCOMPARE(sstv::loadStationSettings().mode, QStringLiteral("p3"));
    QCOMPARE(sstv::loadStationSettings().outputDevice, QStringLiteral("test-sink"));
    QVERIFY(f.dialogs.messages.isEmpty());
    // "close" closes it.
    QTest::mouseClick(sending->findChild<QAbstractButton *>(QStringLiteral("stop")),
                      Qt::LeftButton);
    QTRY_VERIFY(!window->sendWindow());
    // The next opening offers the mode used last.
    window->sendAction()->trigger();
    dialog = openDialog<txcompose::SstvChoiceDialog>(window);
    QCOMPARE(dialog->modeList().currentRow(), 3);
    dialog->reject();
}

void TestTxComposeWindow::sstvSoundFileAndStationSettings()
{
    WindowFixture f;
    StationLog log;
    fakeStation(f, log);
    auto *window = txPictureMade(f);
    // The station: a callsign sent in Morse after each picture.
    window->stationAction()->trigger();
    auto *station = openDialog<txcompose::StationSettingsDialog>(window);
    QVERIFY(station);
    QTest::keyClicks(station->findChild<QLineEdit *>(QStringLiteral("callsign")), "dl1abc");
    station->findChild<QCheckBox *>(QStringLiteral("cwId"))->setChecked(true);
    station->findChild<QRadioButton *>(QStringLiteral("rig"))->setChecked(true);
    QVERIFY(station->findChild<QLineEdit *>(QStringLiteral("rigPort"))->isEnabled());
    station->accept();
    QCOMPARE(sstv::loadStationSettings().callsign, QStringLiteral("DL1ABC"));
    QVERIFY(sstv::loadStationSettings().cwId);
    QCOMPARE(sstv::loadStationSettings().ptt, sstv::PttMethod::Rig);

    // The sound file: PD120 at 8000 Hz, the picture then the callsign.
    const QString target = f.path(QStringLiteral("pd120.wav"));
    f.dialogs.fileAnswers = {target};
    window->soundFileAction()->trigger();
    auto *dialog = openDialog<txcompose::SstvChoiceDialog>(window);
    QVERIFY(dialog && dialog->rateBox() && !dialog->deviceBox());
    QCOMPARE(dialog->rateBox()->currentText(), QStringLiteral("48000 Hz"));
    dialog->modeList().setCurrentRow(0);
    dialog->rateBox()->setCurrentIndex(0);
    dialog->accept();
    QTRY_VERIFY(QFile::exists(target));
    QVERIFY2(f.dialogs.questions.last().contains(QStringLiteral("PD120_")),
             qPrintable(f.dialogs.questions.last()));
    const QByteArray bytes = readBytes(target);
    QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 24), quint32(8000));
    const qint64 picture = qint64(std::ceil((0.91 + 126.10304) * 8000));
    QVERIFY(bytes.size() > 44 + 2 * picture + 2 * 8000); // the Morse after it
    QVERIFY(log.events.isEmpty());                       // a file keys nothing
    QCOMPARE(sstv::loadStationSettings().fileRate, 8000);
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestTxComposeWindow::sendingRefusedBeforeKeying()
{
    WindowFixture f;
    StationLog log;
    fakeStation(f, log, true);
    auto *window = txPictureMade(f);
    window->sendAction()->trigger();
    auto *dialog = openDialog<txcompose::SstvChoiceDialog>(window);
    dialog->deviceBox()->setCurrentIndex(1);
    dialog->accept();
    QTRY_COMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(f.dialogs.messages.first(),
             QStringLiteral("the sound device test-sink is not present"));
    QCOMPARE(log.events, QStringList{"open test-sink"});
    QVERIFY(!window->sendWindow());
}

void TestTxComposeWindow::sendingDeafensTheReceiverAndSaysAnUnreleasedKey()
{
    WindowFixture f;
    StationLog log;
    log.refuseRelease = true;
    fakeStation(f, log);
    // The receiver, fed, follows the sending: deaf from the keying until the last sample.
    sstv::Listener &listener = f.window->station().listener();
    listener.startFed(8000);
    QList<QPair<QString, bool>> onAir;
    connect(&f.window->session(), &Session::onAirChanged, this,
            [&] { onAir << qMakePair(f.window->session().sendingMode(), listener.isSending()); });
    auto *window = txPictureMade(f);
    window->sendAction()->trigger();
    auto *dialog = openDialog<txcompose::SstvChoiceDialog>(window);
    QVERIFY(dialog);
    dialog->modeList().setCurrentRow(0); // PD120
    QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok),
                      Qt::LeftButton);
    QTRY_VERIFY(window->sendWindow());
    txcompose::SendWindow *sending = window->sendWindow();
    QTRY_VERIFY_WITH_TIMEOUT(sending->outcome().has_value(), 20000);
    QVERIFY(!onAir.isEmpty());
    QCOMPARE(onAir.first(), qMakePair(QStringLiteral("PD120"), true));
    QCOMPARE(onAir.last().second, false);
    QVERIFY(!listener.isSending());
    // The release the rig did not confirm: in the send window's outcome, the session and the
    // main window's title, until a later release is confirmed.
    QVERIFY(sending->outcome()->releaseFailed);
    const QString stuck = f.window->session().pttNotReleased();
    QVERIFY(!stuck.isEmpty());
    QVERIFY(f.window->windowTitle().contains(stuck));
    listener.stop();
}

void TestTxComposeWindow::levelAndColourRangeInTheSound()
{
    WindowFixture f;
    StationLog log;
    fakeStation(f, log);
    auto *window = txPictureMade(f);
    window->stationAction()->trigger();
    auto *station = openDialog<txcompose::StationSettingsDialog>(window);
    QVERIFY(station);
    auto *level = station->findChild<QSpinBox *>(QStringLiteral("level"));
    QCOMPARE(level->value(), sstv::DefaultLevelDbfs);
    QCOMPARE(level->minimum(), -30);
    QCOMPARE(level->maximum(), 0);
    level->setValue(-20);
    auto *range = station->findChild<QComboBox *>(QStringLiteral("pdRange"));
    QCOMPARE(range->currentIndex(), 0); // studio, as the mode defines it
    QVERIFY(!range->toolTip().isEmpty());
    range->setCurrentIndex(1);
    // The rig by its name in hamlib's list, typed in part and taken from the completer.
    station->findChild<QRadioButton *>(QStringLiteral("rig"))->setChecked(true);
    auto *rig = station->findChild<QComboBox *>(QStringLiteral("rigModel"));
    QVERIFY(rig->isEditable());
    rig->lineEdit()->clear();
    QTest::keyClicks(rig->lineEdit(), "net rigc");
    QCompleter *completer = rig->completer();
    QCOMPARE(completer->completionCount(), 1);
    completer->setCurrentRow(0);
    rig->setEditText(completer->currentCompletion());
    station->accept();
    QVERIFY(!station->isVisible());
    const sstv::StationSettings kept = sstv::loadStationSettings();
    QCOMPARE(kept.levelDbfs, -20);
    QCOMPARE(kept.pdRange, sstv::ColourRange::Full);
    QCOMPARE(kept.rigModel, 2); // hamlib's network rig

    // The sound made is the transmitter's at that level and in that range, sample for sample.
    const QString target = f.path(QStringLiteral("pd120.wav"));
    f.dialogs.fileAnswers = {target};
    window->soundFileAction()->trigger();
    auto *dialog = openDialog<txcompose::SstvChoiceDialog>(window);
    QVERIFY(dialog);
    dialog->modeList().setCurrentRow(0);
    dialog->rateBox()->setCurrentIndex(0); // 8000 Hz
    dialog->accept();
    QTRY_VERIFY(QFile::exists(target));
    sstv::SignalOptions options;
    options.sampleRate = 8000;
    options.peakDbfs = -20;
    options.range = sstv::ColourRange::Full;
    platform::Result<sstv::Transmission> expected = sstv::Transmission::create(
        picture(f.path(QStringLiteral("006x.bmp"))), sstv::modes[0], options);
    QVERIFY(expected);
    QCOMPARE(expected->peakDbfs(), -20.0);
    const std::vector<qint16> samples = expected->renderAll();
    const QByteArray bytes = readBytes(target);
    QCOMPARE(bytes.size(), qsizetype(44 + 2 * samples.size()));
    QVERIFY(std::memcmp(bytes.constData() + 44, samples.data(), 2 * samples.size()) == 0);
    QVERIFY(f.dialogs.messages.isEmpty());
}

namespace {

// A keyer for the test button: refuses to be made, to key or to release when told to.
struct TestKeyer
{
    enum class Fails
    {
        Nothing,
        Making,
        Release,
    };
    Fails fails = Fails::Nothing;
    QStringList events;
};

class ScriptedPtt : public sstv::PushToTalk
{
public:
    explicit ScriptedPtt(TestKeyer &script) : m_script(script) {}
    platform::Status key() override
    {
        m_keyed = true;
        m_script.events << QStringLiteral("key");
        return {};
    }
    platform::Status release() override
    {
        if (!m_keyed)
            return {};
        m_keyed = false;
        m_script.events << QStringLiteral("release");
        if (m_script.fails == TestKeyer::Fails::Release)
            return platform::fail(platform::FailureKind::Io,
                                  QStringLiteral("could not release the push-to-talk"));
        return {};
    }
    bool isKeyed() const override { return m_keyed; }

private:
    TestKeyer &m_script;
    bool m_keyed = false;
};

} // namespace

void TestTxComposeWindow::testPushToTalk()
{
    using Test = txcompose::StationSettingsDialog::PttTest;
    WindowFixture f;
    TestKeyer script;
    f.window->session().station().makePtt = [&script](const sstv::StationSettings &settings)
        -> platform::Result<std::unique_ptr<sstv::PushToTalk>> {
        script.events << QStringLiteral("open %1").arg(settings.serialPort);
        if (script.fails == TestKeyer::Fails::Making)
            return platform::fail(platform::FailureKind::NotFound,
                                  QStringLiteral("the serial port is not present"));
        return std::unique_ptr<sstv::PushToTalk>(std::make_unique<ScriptedPtt>(script));
    };
    auto *window = txPictureMade(f);
    window->stationAction()->trigger();
    auto *station = openDialog<txcompose::StationSettingsDialog>(window);
    QVERIFY(station);
    auto *button = station->findChild<QPushButton *>(QStringLiteral("testPtt"));
    // VOX keys nothing the program could test.
    QVERIFY(station->findChild<QRadioButton *>(QStringLiteral("vox"))->isChecked());
    QVERIFY(!button->isEnabled());
    station->findChild<QRadioButton *>(QStringLiteral("rts"))->setChecked(true);
    QVERIFY(button->isEnabled());
    // No port chosen: said, nothing made.
    station->findChild<QComboBox *>(QStringLiteral("serialPort"))->setEditText(QString());
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(station->pttTest(), Test::Failed);
    QVERIFY(script.events.isEmpty());
    station->findChild<QComboBox *>(QStringLiteral("serialPort"))
        ->setEditText(QStringLiteral("/dev/ttyUSB0"));

    // Keyed for a second, then released; the window waits for nothing meanwhile.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(station->pttTest(), Test::Keyed);
    QCOMPARE(script.events, (QStringList{"open /dev/ttyUSB0", "key"}));
    QVERIFY(!button->isEnabled());
    QTRY_COMPARE(station->pttTest(), Test::Released);
    QCOMPARE(script.events, (QStringList{"open /dev/ttyUSB0", "key", "release"}));
    QVERIFY(button->isEnabled());
    QVERIFY(f.dialogs.messages.isEmpty());

    // A keyer that cannot be made: not keyed, said in the dialog.
    script.events.clear();
    script.fails = TestKeyer::Fails::Making;
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(station->pttTest(), Test::Failed);
    QCOMPARE(script.events, QStringList{"open /dev/ttyUSB0"});

    // A release that fails is said loudly: a message as well as the dialog's report.
    script.events.clear();
    script.fails = TestKeyer::Fails::Release;
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE(station->pttTest(), Test::ReleaseFailed);
    QCOMPARE(script.events, (QStringList{"open /dev/ttyUSB0", "key", "release"}));
    QCOMPARE(f.dialogs.messages.size(), 1);

    // Closed while keyed: released on the way out.
    script.events.clear();
    script.fails = TestKeyer::Fails::Nothing;
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(station->pttTest(), Test::Keyed);
    station->reject();
    QCOMPARE(script.events, (QStringList{"open /dev/ttyUSB0", "key", "release"}));
    QCOMPARE(sstv::loadStationSettings().ptt, sstv::PttMethod::Vox); // nothing kept
}

void TestTxComposeWindow::zoomWindow()
{
    WindowFixture f;
    f.click("cmd_mkmovie");
    auto *window = f.window->zoomMovieWindow();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("ZIMVEL ZOOM MOVIE"));
    QCOMPARE(window->size(), QSize(628, 278));
    QVERIFY(window->windowFlags() & Qt::Tool); // no taskbar button
    QVERIFY(!(window->windowFlags() & Qt::WindowCloseButtonHint));
    // The main window's face: the only hint how to close the window reads whole, and the
    // captions' three lines fit their buttons.
    QCOMPARE(window->font(), f.window->font());
    auto *hint = window->findChild<QLabel *>(QStringLiteral("Label1"));
    QVERIFY(hint);
    QVERIFY(hint->fontMetrics().horizontalAdvance(hint->text()) <= hint->width());
    QVERIFY(window->fontMetrics().lineSpacing() * 3 <= 41);
    // Every effect has its button, caption and place.
    for (const txcompose::ZoomEffect &e : txcompose::zoomEffects) {
        auto *button = window->findChild<QAbstractButton *>(QString::fromLatin1(e.name));
        QVERIFY(button);
        QCOMPARE(button->geometry(), QRect(e.button, QSize(73, 41)));
        QCOMPARE(button->text(), QString::fromLatin1(e.caption));
    }
    // A close request from a window manager is refused.
    window->close();
    QVERIFY(window->isVisible());

    f.clipboard.setImage(codedStill());
    QTest::mouseClick(window->findChild<QAbstractButton *>(QStringLiteral("Command12")),
                      Qt::LeftButton);
    QVERIFY(f.dialogs.messages.isEmpty());
    QCOMPARE(window->preview().outerSize(), QSize(169, 135));
    QCOMPARE(picture(movie::frameFilePath(f.home(), 16)).size(), QSize(169, 135));
    // A click on the preview closes the window; it keeps its preview size.
    QTest::mouseClick(&window->preview(), Qt::LeftButton, {}, QPoint(20, 20));
    QVERIFY(!window->isVisible());
    QVERIFY(!window->preview().hasPicture());
    f.click("cmd_mkmovie");
    QCOMPARE(f.window->zoomMovieWindow(), window);
    QCOMPARE(window->preview().outerSize(), QSize(169, 135));
}

void TestTxComposeWindow::zoomWindowSaysWhyAnEffectFailed()
{
    WindowFixture f;
    writeFrames(f.home(), 16, [](int n) { return codedFrame(n); });
    const QByteArray before = frameBytes(f.home());
    f.clipboard.setImage(makePicture(640, 496));
    f.click("cmd_mkmovie");
    auto *window = f.window->zoomMovieWindow();
    QVERIFY(window);
    QTest::mouseClick(window->findChild<QAbstractButton *>(QStringLiteral("Command10")),
                      Qt::LeftButton);
    QCOMPARE(f.dialogs.messages, QStringList{"WRONG SIZE PICTURE 640 X 496 SHOULD BE 320 X 256"});
    QCOMPARE(frameBytes(f.home()), before);
    QVERIFY(window->isVisible()); // open for another try
}

void TestTxComposeWindow::resizeSaysWhenFinished()
{
    WindowFixture f;
    // A frame that cannot be read: the resize is refused with a message naming it.
    writeFrames(f.home(), 16, [](int n) { return codedFrame(n, QSize(320, 240)); });
    writeBytes(movie::frameFilePath(f.home(), 9), "garbage");
    f.click("cmd_resize");
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY2(f.dialogs.messages.first().contains(QStringLiteral("009.bmp")),
             qPrintable(f.dialogs.messages.first()));
    QCOMPARE(f.window->state().workBox.outer, QSize(160, 124));
    // Done: "FINISHED", and the work box of the main window keeps 164 x 128.
    writeFrames(f.home(), 16, [](int n) { return codedFrame(n, QSize(320, 240)); });
    f.dialogs.messages.clear();
    f.click("cmd_resize");
    QCOMPARE(f.dialogs.messages, QStringList{"FINISHED"});
    QCOMPARE(picture(movie::frameFilePath(f.home(), 1)).size(), QSize(160, 124));
    QCOMPARE(f.window->state().workBox.outer, QSize(164, 128));
}

void TestTxComposeWindow::helpTextNamesEveryButton()
{
    // The help text that comes with the program tells what each button of the main window does:
    // every caption is named in it (blanks run together, letter case ignored).
    QFile file(QStringLiteral(ZIMVEL_README));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(file.readAll()).simplified();
    for (const mainwindow::ControlRow &row : mainwindow::mainControls) {
        if (row.kind != mainwindow::ControlKind::Button)
            continue;
        const QString caption = QString::fromLatin1(row.caption).simplified();
        QVERIFY2(text.contains(QLatin1Char('"') + caption + QLatin1Char('"'), Qt::CaseInsensitive),
                 row.name);
    }
}

void TestTxComposeWindow::readmeDescribesEveryButtonAndMode()
{
    QFile file(QStringLiteral(ZIMVEL_README_MD));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The README's table of buttons: the captions quoted in the first cell of each row.
    QSet<QString> described;
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]+)\""));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("| ")))
            continue;
        const QString first = line.section(QLatin1Char('|'), 1, 1);
        for (const QRegularExpressionMatch &m : quoted.globalMatch(first))
            described << m.captured(1).simplified().toLower();
    }
    for (const mainwindow::ControlRow &row : mainwindow::mainControls) {
        if (row.kind == mainwindow::ControlKind::Button)
            QVERIFY2(described.contains(QString::fromLatin1(row.caption).simplified().toLower()),
                     row.name);
    }
    // Each mode that carries a movie picture, with the time it takes as the program says it.
    for (const sstv::Mode &mode : sstv::modes)
        QVERIFY2(text.contains(sstv::modeWithTime(mode)), mode.name);
}

void TestTxComposeWindow::helpText()
{
    WindowFixture f;
    const QByteArray text = "zimvel help\r\nline two, with a comma\r\n\r\nlast line \xe9t\xe9\r\n";
    writeBytes(f.path(QStringLiteral("readme.txt")), text);
    f.savePictures(2); // Picture2 shows a thumbnail
    auto *help = f.child<QPlainTextEdit>("Text4");
    auto *thumb = f.child<platform::PictureBox>("Picture2");
    const QImage thumbBefore = thumb->picture();
    QVERIFY(help->isHidden());
    QCOMPARE(help->height(), 18);

    f.click("cmd_info");
    QVERIFY(help->isVisibleTo(f.window.get()));
    QCOMPARE(help->height(), 330);
    QCOMPARE(help->toPlainText(),
             QString::fromLatin1(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    for (const char *hidden : {"replace", "cmd_mkmovie", "cmd_delete", "cmd_sstvcopy", "Picture2"})
        QVERIFY2(f.child<QWidget>(hidden)->isHidden(), hidden);

    // What is typed is never written back; "info" again reads the file afresh, once.
    QTest::keyClicks(help, "typed by the operator");
    f.click("cmd_info");
    QCOMPARE(readBytes(f.path(QStringLiteral("readme.txt"))), text);
    QCOMPARE(help->toPlainText(),
             QString::fromLatin1(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

    // A double-click puts it away; Picture2 is back with what it showed.
    QTest::mouseDClick(help->viewport(), Qt::LeftButton);
    QVERIFY(help->isHidden());
    QCOMPARE(help->height(), 330);
    QVERIFY(thumb->isVisibleTo(f.window.get()));
    QCOMPARE(thumb->picture(), thumbBefore);

    // An empty file shows an empty box.
    writeBytes(f.path(QStringLiteral("readme.txt")), QByteArray());
    f.click("cmd_info");
    QVERIFY(help->isVisibleTo(f.window.get()));
    QCOMPARE(help->toPlainText(), QString());
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestTxComposeWindow::helpTextMissing()
{
    WindowFixture f;
    QFile::remove(f.path(QStringLiteral("readme.txt")));
    f.click("cmd_info");
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY2(f.dialogs.messages.first().contains(
                 QDir::toNativeSeparators(f.path(QStringLiteral("readme.txt")))),
             qPrintable(f.dialogs.messages.first()));
}

QTEST_MAIN(TestTxComposeWindow)
#include "tst_txcompose_window.moc"
