// The main window: its controls, start-up state, first start, exit, play box size and ZOOM.
#include "TestSupport.h"

#include "ui/widgets/PictureBox.h"
#include "ui/widgets/StretchImageView.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace testsupport;

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void controls_data();
    void controls();
    void windowAndStartState();
    void firstStartSetsUpStore();
    void startWithPicturesMarksFolder1();
    void exitAndNoCloseBox();
    void playBoxSize();
    void zoomAndBack();
    void frameLinesEndAtTheirCorners();
};

void TestMainWindow::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("enabled");
    struct Row
    {
        const char *name, *caption, *tip;
        QRect geometry;
        bool visible = true, enabled = true;
    };
    const Row rows[] = {
        {"cmd_fdelete", "F", "click to select f1-f4", {64, 0, 41, 25}},
        {"cmd_info", "info", "help ", {112, 0, 41, 25}},
        {"replay", "play", "play or replay movie", {160, 0, 41, 25}},
        {"zoom", "ZOOM", "disply full size play pic", {208, 0, 41, 25}, true, false},
        {"save", "save", "see info", {256, 0, 49, 25}},
        {"exit", "exit", "", {312, 0, 41, 25}},
        {"process", "PROCESS RX PIC.", "process RX picture from clipboard", {360, 0, 113, 25}},
        {"f1", "f1", "click to delete all pictures in folder1", {488, 0, 25, 17}, true, false},
        {"f2", "f2", "click to delete all pictures in folder2", {520, 0, 25, 17}, true, false},
        {"f3", "f3", "click to delete all pictures in foder3", {552, 0, 25, 17}, true, false},
        {"f4", "f4", "click to delete all pictures in folder 4", {584, 0, 25, 17}, true, false},
        {"Text4", "", "", {176, 24, 425, 18}, false},
        {"Image2", "", "", {8, 40, 160, 124}},
        {"cmd_sequence",
         "sequence",
         "use to put pic in sequence from ur video capture card",
         {376, 40, 57, 17}},
        {"multi", "multi part pictures", "play several pictures as one", {264, 48, 81, 33}},
        {"replace", "replace picture", "use to replace a pic in any folder", {448, 48, 97, 17}},
        {"cmd_mkmovie", "make a zoom movie", "use with pic on clipboard", {560, 48, 49, 41}},
        {"assemble", "assemble   tx pic", "use after sequence to make tx pic", {376, 64, 57, 33}},
        {"continue", "continue", "click to contiune picture replace", {448, 72, 97, 17}, false},
        {"multiend", "END MULTI", "reset to normal play", {264, 88, 81, 33}, false},
        {"Label1", "select folder", "", {520, 96, 65, 17}, false},
        {"load", "load", "use to load a pic outside of this program", {376, 104, 57, 17}},
        {"Drive1", "", "", {496, 112, 121, 21}, false},
        {"cmd_resize", "resize", "see info", {376, 128, 57, 17}},
        {"Dir1", "", "", {496, 136, 121, 81}, false},
        {"Label4", "play speed", "", {376, 152, 57, 17}},
        {"List1", "", "", {376, 168, 57, 30}},
        {"Label3", "picture size", "", {280, 192, 65, 17}},
        {"normal", "normal", "", {256, 208, 57, 17}},
        {"large", "large", "", {320, 208, 57, 17}},
        {"cmd_sstvcopy", "slide copy", "use to manually copy from slide show", {384, 208, 57, 17}},
        {"cmd_delete", "delete", "use for capture card or zimvel folder", {448, 208, 41, 17}},
        {"Label2", "select file", "", {536, 224, 49, 17}, false},
        {"Picture1", "", "click to play,zoom or tx this pic.", {8, 232, 160, 120}},
        {"Picture2", "", "click to play,zoom or tx this pic", {168, 232, 160, 120}},
        {"Picture3", "", "click to play,zoom or tx this pic", {328, 232, 160, 120}},
        {"File1", "", "", {496, 240, 121, 71}, false},
        {"replayload", "load for play", "", {512, 320, 89, 25}, false},
        {"movecopy", "move to the selected folder in this program", "", {512, 352, 89, 49}, false},
        {"Text1", "", "", {16, 360, 129, 19}},
        {"Text2", "", "", {176, 360, 137, 19}},
        {"Text3", "", "", {336, 360, 145, 19}},
        {"HScroll1", "", "", {0, 384, 481, 17}},
        {"folder1", "folder 1", "", {8, 408, 113, 33}},
        {"folder2", "folder 2", "", {128, 408, 113, 33}},
        {"folder3", "folder 3", "", {256, 408, 113, 33}},
        {"folder4", "folder 4", "", {376, 408, 113, 33}},
        {"cancel", "cancel", "", {512, 408, 89, 33}, false},
    };
    for (const Row &r : rows)
        QTest::newRow(r.name) << QString::fromLatin1(r.name) << QString::fromLatin1(r.caption)
                              << QString::fromLatin1(r.tip) << r.geometry << r.visible << r.enabled;
}

void TestMainWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, tip);
    QFETCH(QRect, geometry);
    QFETCH(bool, visible);
    QFETCH(bool, enabled);
    WindowFixture f;
    f.window->show();
    QWidget *control = f.window->findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(control->isVisible(), visible);
    QCOMPARE(control->isEnabled(), enabled);
    QCOMPARE(control->toolTip(), tip);
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        QCOMPARE(button->text(), caption);
    else if (auto *label = qobject_cast<QLabel *>(control))
        QCOMPARE(label->text(), caption);
}

void TestMainWindow::windowAndStartState()
{
    WindowFixture f;
    QCOMPARE(f.window->windowTitle(), QStringLiteral("ZIMVEL MOVIE"));
    QCOMPARE(f.window->size(), QSize(620, 448));
    QVERIFY(!(f.window->windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(f.window->windowFlags() & Qt::WindowMinMaxButtonsHint));
    auto *speeds = f.child<QListWidget>("List1");
    QCOMPARE(speeds->count(), 20);
    QCOMPARE(speeds->item(0)->text(), QStringLiteral("1"));
    QCOMPARE(speeds->item(19)->text(), QStringLiteral("20"));
    QVERIFY(speeds->selectedItems().isEmpty());
    auto *scroll = f.child<QScrollBar>("HScroll1");
    QCOMPARE(scroll->minimum(), 1);
    QCOMPARE(scroll->maximum(), 5);
    QCOMPARE(scroll->pageStep(), 3);
    QCOMPARE(scroll->value(), 1);
    QVERIFY(f.child<platform::PictureBox>("Picture6")->isHidden());
    // Folder 1 is selected at start.
    QCOMPARE(f.window->state().folder, 1);
    QVERIFY(!f.window->state().replacePending);
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestMainWindow::firstStartSetsUpStore()
{
    WindowFixture f;
    QCOMPARE(readBytes(f.path(QStringLiteral("dumb"))), QByteArray("zimvel\r\n"));
    for (int n = 1; n <= 4; ++n)
        QVERIFY(QDir(f.path(QStringLiteral("folder%1").arg(n))).isEmpty());
    QCOMPARE(QDir(f.home()).entryList({"file*"}, QDir::Files).size(), 16);
    // The empty folder 1: boxes and names empty, buttons keep their lower-case captions,
    // folderPath without a trailing separator.
    for (const char *name : {"Picture1", "Picture2", "Picture3"})
        QVERIFY(!f.child<platform::PictureBox>(name)->hasPicture());
    for (const char *name : {"Text1", "Text2", "Text3"})
        QVERIFY(f.child<QLineEdit>(name)->text().isEmpty());
    QCOMPARE(f.child<QAbstractButton>("folder1")->text(), QStringLiteral("folder 1"));
    QCOMPARE(f.window->state().folderPath, QDir(f.home()).filePath(QStringLiteral("folder1")));
}

void TestMainWindow::startWithPicturesMarksFolder1()
{
    WindowFixture f;
    f.clipboard.setImage(makeMosaic());
    f.click("save");
    f.restart();
    QCOMPARE(f.child<QAbstractButton>("folder1")->text(), QStringLiteral("FOLDER 1"));
    QCOMPARE(f.child<QLineEdit>("Text1")->text(), QStringLiteral("01.bmp"));
    QVERIFY(f.child<platform::PictureBox>("Picture1")->hasPicture());
}

void TestMainWindow::exitAndNoCloseBox()
{
    WindowFixture f;
    f.window->show();
    QSignalSpy exits(f.window.get(), &MainWindow::exitRequested);
    // A close request from outside (a window manager's close box) does not end the program.
    QVERIFY(!f.window->close());
    QVERIFY(f.window->isVisible());
    QCOMPARE(exits.count(), 0);
    f.click("exit");
    QCOMPARE(exits.count(), 1);
    QVERIFY(f.window->close());
}

void TestMainWindow::playBoxSize()
{
    WindowFixture f;
    auto *playBox = f.child<platform::StretchImageView>("Image2");
    f.click("large");
    QCOMPARE(playBox->geometry(), QRect(8, 40, 240, 180));
    // A split and a playback leave the size alone.
    f.clipboard.setImage(makeMosaic());
    f.click("process");
    f.click("replay");
    QCOMPARE(playBox->geometry(), QRect(8, 40, 240, 180));
    f.click("normal");
    QCOMPARE(playBox->geometry(), QRect(8, 40, 160, 124));
}

void TestMainWindow::zoomAndBack()
{
    // The thumbnail click that enables ZOOM comes with the picture library; here the full-size
    // view is driven directly after a received picture was processed.
    WindowFixture f;
    f.window->show();
    const QImage mosaic = makeMosaic();
    f.clipboard.setImage(mosaic);
    f.click("process");
    const QStringList hidden = {
        "replay", "zoom",       "process",      "cmd_sequence", "assemble", "cmd_resize",
        "load",   "normal",     "replace",      "List1",        "multi",    "cmd_mkmovie",
        "large",  "cmd_delete", "cmd_sstvcopy", "cmd_info",     "Picture1", "Picture2"};
    f.window->showFullSize();
    auto *full = f.child<platform::PictureBox>("Picture6");
    QVERIFY(full->isVisible());
    QCOMPARE(full->pos(), QPoint(8, 0));
    QCOMPARE(full->surfaceSize(), QSize(640, 496));
    QVERIFY(samePixels(full->picture(), mosaic, QStringLiteral("zoom")));
    for (const QString &name : hidden)
        QVERIFY2(f.window->findChild<QWidget *>(name)->isHidden(), qPrintable(name));
    for (const char *name : {"Picture3", "save", "exit", "folder1", "folder4"})
        QVERIFY2(f.child<QWidget>(name)->isVisible(), name);

    QTest::mouseClick(full, Qt::LeftButton, {}, QPoint(100, 100));
    QVERIFY(full->isHidden());
    for (const QString &name : hidden)
        QVERIFY2(f.window->findChild<QWidget *>(name)->isVisible(), qPrintable(name));
    QVERIFY(!f.child<QWidget>("zoom")->isEnabled());
}

void TestMainWindow::frameLinesEndAtTheirCorners()
{
    WindowFixture f;
    const QImage shot = f.window->grab().toImage();
    const QRgb line = f.window->palette().color(QPalette::WindowText).rgb();
    // The frame around "multi" and "END MULTI" runs from (256, 40) to (352, 128), the one around
    // "replace" and "continue" from (440, 40) to (552, 96): the right and bottom lines lie on
    // those corners, not a pixel beyond.
    for (const auto &[topLeft, bottomRight] : {std::pair{QPoint(256, 40), QPoint(352, 128)},
                                               std::pair{QPoint(440, 40), QPoint(552, 96)}}) {
        const int midY = (topLeft.y() + bottomRight.y()) / 2;
        const int midX = (topLeft.x() + bottomRight.x()) / 2;
        QCOMPARE(shot.pixel(bottomRight.x(), midY), line);
        QVERIFY(shot.pixel(bottomRight.x() + 1, midY) != line);
        QCOMPARE(shot.pixel(midX, bottomRight.y()), line);
        QVERIFY(shot.pixel(midX, bottomRight.y() + 1) != line);
        QCOMPARE(shot.pixel(topLeft.x(), midY + 5), line);
    }
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
