// The main window: its controls, start-up state, first start, exit, play box size and ZOOM;
// the layouts of the windows it opens.
#include "TestSupport.h"

#include "ui/main/MainLayout.h"
#include "ui/widgets/PictureBox.h"
#include "ui/widgets/StretchImageView.h"
#include "ui/windows/SlideCopyWindow.h"
#include "ui/windows/TxPictureWindow.h"
#include "ui/windows/ZoomMovieWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <span>

using namespace testsupport;

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void controls_data();
    void controls();
    void spotChecks_data();
    void spotChecks();
    void shownControlsDoNotOverlap();
    void windowLayouts_data();
    void windowLayouts();
    void windowAndStartState();
    void firstStartSetsUpStore();
    void startWithPicturesMarksFolder1();
    void exitAndNoCloseBox();
    void keyboard_data();
    void keyboard();
    void playBoxSize();
    void zoomAndBack();
    void frameLinesEndAtTheirCorners();
};

void TestMainWindow::controls_data()
{
    QTest::addColumn<int>("row");
    for (size_t row = 0; row < mainwindow::mainControls.size(); ++row)
        QTest::newRow(mainwindow::mainControls[row].name) << int(row);
}

// The class each kind of control is made as.
static const char *classOf(mainwindow::ControlKind kind)
{
    using mainwindow::ControlKind;
    switch (kind) {
    case ControlKind::Button:
        return "platform::CaptionButton";
    case ControlKind::PictureBox:
        return "platform::PictureBox";
    case ControlKind::PlayView:
        return "platform::StretchImageView";
    case ControlKind::TextBox:
        return "QPlainTextEdit";
    case ControlKind::TextLine:
        return "QLineEdit";
    case ControlKind::Label:
        return "QLabel";
    case ControlKind::List:
        return "QListWidget";
    case ControlKind::DriveList:
        return "platform::DriveList";
    case ControlKind::DirectoryList:
        return "platform::DirectoryList";
    case ControlKind::FileList:
        return "platform::FileList";
    case ControlKind::ScrollBar:
        return "QScrollBar";
    }
    return "";
}

void TestMainWindow::controls()
{
    // Every row of the layout table is one control of the shown window, as the row says.
    QFETCH(int, row);
    const mainwindow::ControlRow &r = mainwindow::mainControls[size_t(row)];
    WindowFixture f;
    f.window->show();
    const QList<QWidget *> named =
        f.window->findChildren<QWidget *>(QString::fromLatin1(r.name), Qt::FindDirectChildrenOnly);
    QCOMPARE(named.size(), 1);
    QWidget *control = named.first();
    QVERIFY2(control->inherits(classOf(r.kind)), control->metaObject()->className());
    QCOMPARE(control->geometry(), r.place);
    QCOMPARE(control->isVisible(), r.start != mainwindow::StartState::Hidden);
    QCOMPARE(control->isEnabled(), r.start != mainwindow::StartState::Disabled);
    QCOMPARE(control->toolTip(), QString::fromLatin1(r.tip));
    const QString caption = QString::fromLatin1(r.caption);
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        QCOMPARE(button->text(), caption);
    else if (auto *label = qobject_cast<QLabel *>(control))
        QCOMPARE(label->text(), caption);
    else
        QVERIFY2(caption.isEmpty(), "a caption the control cannot show");
    if (r.pointSize > 0)
        QCOMPARE(control->font().pointSizeF(), r.pointSize);
    else
        QCOMPARE(control->font(), f.window->font());
}

void TestMainWindow::spotChecks_data()
{
    // A few places and words as the operator sees them, written out here rather than read
    // from the layout table, so a slip in the table shows.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("tip");
    QTest::newRow("process") << "process" << QRect(360, 0, 113, 25) << "PROCESS RX PIC."
                             << "process RX picture from clipboard";
    QTest::newRow("zoom") << "zoom" << QRect(208, 0, 41, 25) << "ZOOM"
                          << "disply full size play pic";
    QTest::newRow("info") << "cmd_info" << QRect(112, 0, 41, 25) << "info"
                          << "help ";
    QTest::newRow("f3") << "f3" << QRect(552, 0, 25, 17) << "f3"
                        << "click to delete all pictures in foder3";
    QTest::newRow("assemble") << "assemble" << QRect(376, 64, 57, 33) << "assemble   tx pic"
                              << "use after sequence to make tx pic";
    QTest::newRow("continue") << "continue" << QRect(448, 72, 97, 17) << "continue"
                              << "click to contiune picture replace";
    QTest::newRow("play box") << "Image2" << QRect(8, 40, 160, 124) << ""
                              << "the movie plays here; right-click for more: open a picture, "
                                 "follow a receive folder, receive SSTV, export the movie as GIF";
    QTest::newRow("first thumbnail") << "Picture1" << QRect(8, 232, 160, 120) << ""
                                     << "click to play,zoom or tx this pic.";
    QTest::newRow("third thumbnail") << "Picture3" << QRect(328, 232, 160, 120) << ""
                                     << "click to play,zoom or tx this pic";
    QTest::newRow("scroll bar") << "HScroll1" << QRect(0, 384, 481, 17) << ""
                                << "";
    QTest::newRow("folder 4") << "folder4" << QRect(376, 408, 113, 33) << "folder 4"
                              << "";
    QTest::newRow("move") << "movecopy" << QRect(512, 352, 89, 49)
                          << "move to the selected folder in this program"
                          << "";
}

void TestMainWindow::spotChecks()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(QString, tip);
    WindowFixture f;
    auto *control = f.child<QWidget>(name.toLatin1().constData());
    QVERIFY(control);
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(control->toolTip(), tip);
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        QCOMPARE(button->text(), caption);
}

void TestMainWindow::shownControlsDoNotOverlap()
{
    // Every control shown at start lies inside the 620 x 448 client area, whole, and none
    // covers another: only a label may rest its lowest pixel row on the control it names
    // ("play speed" on the speed list, "picture size" on "normal" and "large").
    WindowFixture f;
    f.window->show();
    const QRect client(QPoint(0, 0), MainWindow::ClientSize);
    QCOMPARE(f.window->size(), QSize(620, 448));
    QList<QWidget *> shown;
    for (QWidget *control : f.window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (control->isVisible())
            shown << control;
    }
    QVERIFY(shown.size() >= 2);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QWidget *a = shown[i];
        QVERIFY2(client.contains(a->geometry()), qPrintable(a->objectName()));
        for (qsizetype j = i + 1; j < shown.size(); ++j) {
            const QWidget *b = shown[j];
            const QRect common = a->geometry() & b->geometry();
            if (common.isEmpty())
                continue;
            const bool labelEdge =
                (qobject_cast<const QLabel *>(a) || qobject_cast<const QLabel *>(b)) &&
                common.height() == 1;
            QVERIFY2(labelEdge, qPrintable(a->objectName() + " overlaps " + b->objectName()));
        }
    }
}

void TestMainWindow::windowLayouts_data()
{
    QTest::addColumn<QString>("opener");
    QTest::addColumn<int>("window");
    QTest::newRow("TX picture") << "assemble" << 0;
    QTest::newRow("zoom movie") << "cmd_mkmovie" << 1;
    QTest::newRow("slide copy") << "cmd_sstvcopy" << 2;
}

void TestMainWindow::windowLayouts()
{
    // The windows the main window opens: every row of a window's layout table is a control of
    // that name at that place on its parent.
    QFETCH(QString, opener);
    QFETCH(int, window);
    const std::span<const platform::ControlPlace> layouts[] = {
        txcompose::TxPictureWindow::Layout, txcompose::ZoomMovieWindow::Layout,
        housekeeping::SlideCopyWindow::Layout};
    WindowFixture f;
    f.window->show();
    f.click(opener.toLatin1().constData());
    const QWidget *opened[] = {f.window->txPictureWindow(), f.window->zoomMovieWindow(),
                               f.window->slideCopyWindow()};
    const QWidget *w = opened[window];
    QVERIFY(w && w->isVisible());
    for (const platform::ControlPlace &row : layouts[window]) {
        const QList<QWidget *> named = w->findChildren<QWidget *>(QString::fromLatin1(row.name));
        QVERIFY2(named.size() == 1, row.name);
        QCOMPARE(named.first()->geometry(), row.place);
    }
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

void TestMainWindow::keyboard_data()
{
    // The button that opens a secondary window, and whether the window has a close box.
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("tx picture") << QByteArray("assemble") << true;
    QTest::newRow("sequence") << QByteArray("cmd_sequence") << true;
    QTest::newRow("clean-up") << QByteArray("cmd_delete") << true;
    QTest::newRow("zoom movie") << QByteArray("cmd_mkmovie") << false;
    QTest::newRow("slide copy") << QByteArray("cmd_sstvcopy") << false;
}

// Ctrl+Q ends the program as "exit" does, from whichever of its windows is active; Esc closes a
// secondary window that has a close box, and leaves one without it alone.
void TestMainWindow::keyboard()
{
    QFETCH(QByteArray, button);
    QFETCH(bool, closeBox);
    WindowFixture f;
    f.clipboard.setImage(makePicture(320, 256)); // the zoom movie's still
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    const QWidgetList before = QApplication::topLevelWidgets();
    f.click(button.constData());
    QWidget *opened = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && !before.contains(w))
            opened = w;
    }
    if (!opened) { // a window made before, at the start
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w != f.window.get())
                opened = w;
        }
    }
    QVERIFY(opened);
    QApplication::setActiveWindow(opened);
    QTRY_COMPARE(QApplication::activeWindow(), opened);

    QSignalSpy exits(f.window.get(), &MainWindow::exitRequested);
    QTest::keyClick(opened, Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(exits.count(), 1);

    QTest::keyClick(opened, Qt::Key_Escape);
    QCOMPARE(opened->isVisible(), !closeBox);
    QVERIFY(f.dialogs.messages.isEmpty());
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
