/*
 * Builds the fixed-size main window. Every control gets a fixed geometry and an object name, then
 * the movie desk and the folder strip are created, and they share the window's state and widgets.
 * Later lookups go by object name, so the names used in buildControls, connectControls and
 * loadStep must agree. Construction runs buildControls, the desk, the strip, connectControls and
 * then loadStep. The program is left only through the exit button, which sets the flag closeEvent
 * checks.
 */
#include "mainwindow/MainWindow.h"

#include "movie/Playback.h"
#include "movie/RxProcess.h"
#include "movie/SavePicture.h"
#include "movie/ThumbnailPlay.h"
#include "platform/CaptionButton.h"
#include "platform/Clipboard.h"
#include "platform/Dialogs.h"
#include "platform/PictureBox.h"
#include "platform/StretchImageView.h"
#include "store/FolderIndex.h"
#include "store/HomeDir.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>

namespace {
constexpr QSize playBoxNormal(160, 124);
constexpr QSize playBoxLarge(240, 180);
const QString resetTitle = QStringLiteral("DELET FOLDER");
} // namespace

// CustomizeWindowHint with only WindowTitleHint gives a title bar with no close, minimize or
// maximize buttons.
MainWindow::MainWindow(QString homeDir, platform::Clipboard &clipboard, platform::Dialogs &dialogs,
                       QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_homeDir(std::move(homeDir)), m_clipboard(clipboard), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("zimvelv1"));
    setWindowTitle(QStringLiteral("ZIMVEL MOVIE"));
    setFixedSize(ClientSize);
    QFont font = this->font();
    // The narrow buttons were laid out for a small, narrow sans-serif face.
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans Condensed"),
                      QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    font.setPointSizeF(8);
    setFont(font);

    // Must come before the desk and the strip, which keep references to widgets created here;
    // before it, findChild would return null for "zoom".
    buildControls();
    QAbstractButton *zoom = findChild<QPushButton *>(QStringLiteral("zoom"));
    // The last argument, the pause function, starts null; setPauseFunction sets it later.
    m_desk.reset(new movie::MovieDesk{m_homeDir, m_clipboard, m_dialogs, m_state, *m_workBox,
                                      *m_fullBox, *m_playBox, *m_workImage, *m_speedList, *zoom,
                                      movie::waitPauseSteps, nullptr});
    m_strip = std::make_unique<FolderStrip>(m_homeDir, m_state, m_thumbBoxes, m_thumbNames,
                                            m_folderButtons, m_scrollBar);
    // The desk reaches the strip only through this callback, which is set once the strip exists.
    m_desk->selectFolder = [this](int folder) { m_strip->selectFolder(folder); };
    connectControls();
    // Called once; a second call would add the twenty speed rows again.
    loadStep();
}

MainWindow::~MainWindow() = default;

// Reparenting to the window makes the window own and delete the widget. The object name set here
// is the name findChild looks up later.
template <class W> W *MainWindow::place(W *widget, const char *name, QRect geometry)
{
    widget->setParent(this);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

QPushButton *MainWindow::addButton(const char *name, const QString &caption, const QString &tip,
                                   QRect geometry)
{
    auto *button = place(new platform::CaptionButton(caption), name, geometry);
    button->setToolTip(tip);
    // Tab focus only: a click does not take focus away from the control that holds it.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

void MainWindow::buildControls()
{
    // Top to bottom, left to right, as the window is laid out.
    m_fullBox = place(new platform::PictureBox, "Picture6", QRect(8, 0, 33, 25));
    // Starts at 33 x 25 in the top-left corner; showFullSize and backFromFullSize switch auto-size
    // on and off.
    m_fullBox->setAutoSize(true);
    addButton("cmd_fdelete", QStringLiteral("F"), QStringLiteral("click to select f1-f4"),
              {64, 0, 41, 25});
    addButton("cmd_info", QStringLiteral("info"), QStringLiteral("help "), {112, 0, 41, 25});
    addButton("replay", QStringLiteral("play"), QStringLiteral("play or replay movie"),
              {160, 0, 41, 25});
    addButton("zoom", QStringLiteral("ZOOM"), QStringLiteral("disply full size play pic"),
              {208, 0, 41, 25});
    addButton("save", QStringLiteral("save"), QStringLiteral("see info"), {256, 0, 49, 25});
    addButton("exit", QStringLiteral("exit"), QString(), {312, 0, 41, 25});
    addButton("process", QStringLiteral("PROCESS RX PIC."),
              QStringLiteral("process RX picture from clipboard"), {360, 0, 113, 25});
    const QStringList resetTips = {QStringLiteral("click to delete all pictures in folder1"),
                                   QStringLiteral("click to delete all pictures in folder2"),
                                   QStringLiteral("click to delete all pictures in foder3"),
                                   QStringLiteral("click to delete all pictures in folder 4")};
    static const char *resetNames[] = {"f1", "f2", "f3", "f4"};
    // The reset buttons sit at x = 488, 520, 552 and 584. loadStep disables them, and only F
    // enables them.
    for (int i = 0; i < 4; ++i)
        m_resetButtons[size_t(i)] = addButton(resetNames[i], QStringLiteral("f%1").arg(i + 1),
                                              resetTips[i], {488 + 32 * i, 0, 25, 17});

    // Hidden by loadStep.
    auto *help = place(new QPlainTextEdit, "Text4", QRect(176, 24, 425, 18));
    help->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont helpFont = font();
    helpFont.setPointSizeF(9.75);
    help->setFont(helpFont);

    // The work image, the play box and the work box all share the corner (8, 40).
    m_workImage = place(new platform::StretchImageView, "Image1", QRect(8, 40, 160, 120));
    m_workImage->hide();
    m_playBox =
        place(new platform::StretchImageView, "Image2", QRect(QPoint(8, 40), playBoxNormal));
    m_workBox = place(new platform::PictureBox, "Picture4", QRect(8, 40, 160, 124));

    addButton("cmd_sequence", QStringLiteral("sequence"),
              QStringLiteral("use to put pic in sequence from ur video capture card"),
              {376, 40, 57, 17});
    addButton("multi", QStringLiteral("multi part pictures"),
              QStringLiteral("play several pictures as one"), {264, 48, 81, 33});
    addButton("replace", QStringLiteral("replace picture"),
              QStringLiteral("use to replace a pic in any folder"), {448, 48, 97, 17});
    addButton("cmd_mkmovie", QStringLiteral("make a zoom movie"),
              QStringLiteral("use with pic on clipboard"), {560, 48, 49, 41});
    addButton("assemble", QStringLiteral("assemble   tx pic"),
              QStringLiteral("use after sequence to make tx pic"), {376, 64, 57, 33});
    addButton("continue", QStringLiteral("continue"),
              QStringLiteral("click to contiune picture replace"), {448, 72, 97, 17});
    addButton("multiend", QStringLiteral("END MULTI"), QStringLiteral("reset to normal play"),
              {264, 88, 81, 33});
    place(new QLabel(QStringLiteral("select folder")), "Label1", QRect(520, 96, 65, 17));
    addButton("load", QStringLiteral("load"),
              QStringLiteral("use to load a pic outside of this program"), {376, 104, 57, 17});
    place(new QComboBox, "Drive1", QRect(496, 112, 121, 21));
    addButton("cmd_resize", QStringLiteral("resize"), QStringLiteral("see info"),
              {376, 128, 57, 17});
    place(new QListWidget, "Dir1", QRect(496, 136, 121, 81));
    place(new QLabel(QStringLiteral("play speed")), "Label4", QRect(376, 152, 57, 17));
    m_speedList = place(new QListWidget, "List1", QRect(376, 168, 57, 30));
    m_speedList->setSelectionMode(QAbstractItemView::SingleSelection);
    place(new QLabel(QStringLiteral("picture size")), "Label3", QRect(280, 192, 65, 17));
    addButton("normal", QStringLiteral("normal"), QString(), {256, 208, 57, 17});
    addButton("large", QStringLiteral("large"), QString(), {320, 208, 57, 17});
    addButton("cmd_sstvcopy", QStringLiteral("slide copy"),
              QStringLiteral("use to manually copy from slide show"), {384, 208, 57, 17});
    addButton("cmd_delete", QStringLiteral("delete"),
              QStringLiteral("use for capture card or zimvel folder"), {448, 208, 41, 17});
    place(new QLabel(QStringLiteral("select file")), "Label2", QRect(536, 224, 49, 17));

    static const char *thumbBoxNames[] = {"Picture1", "Picture2", "Picture3"};
    static const char *thumbTextNames[] = {"Text1", "Text2", "Text3"};
    const QRect nameGeometry[] = {{16, 360, 129, 19}, {176, 360, 137, 19}, {336, 360, 145, 19}};
    for (int i = 0; i < 3; ++i) {
        auto *box =
            place(new platform::PictureBox, thumbBoxNames[i], QRect(8 + 160 * i, 232, 160, 120));
        // Only the first box's tip ends with a full stop.
        box->setToolTip(i == 0 ? QStringLiteral("click to play,zoom or tx this pic.")
                               : QStringLiteral("click to play,zoom or tx this pic"));
        m_thumbBoxes[size_t(i)] = box;
        m_thumbNames[size_t(i)] = place(new QLineEdit, thumbTextNames[i], nameGeometry[i]);
    }
    place(new QListWidget, "File1", QRect(496, 240, 121, 71));
    addButton("replayload", QStringLiteral("load for play"), QString(), {512, 320, 89, 25});
    addButton("movecopy", QStringLiteral("move to the selected folder in this program"), QString(),
              {512, 352, 89, 49});

    m_scrollBar = place(new QScrollBar(Qt::Horizontal), "HScroll1", QRect(0, 384, 481, 17));
    // Starts at 1, the lowest of its values 1 to 5.
    m_scrollBar->setRange(1, 5);
    m_scrollBar->setPageStep(3);
    m_scrollBar->setSingleStep(1);
    m_scrollBar->setValue(1);
    m_scrollBar->setTracking(false); // a drag counts when it ends

    static const char *folderNames[] = {"folder1", "folder2", "folder3", "folder4"};
    // The buttons sit at x = 8, 128, 256 and 376; the extra 8 for the last two opens a gap in the
    // middle of the row.
    for (int i = 0; i < 4; ++i)
        m_folderButtons[size_t(i)] =
            addButton(folderNames[i], FolderStrip::buttonCaption(i + 1, false), QString(),
                      {8 + 120 * i + (i >= 2 ? 8 : 0), 408, 113, 33});
    addButton("cancel", QStringLiteral("cancel"), QString(), {512, 408, 89, 33});

    // The full-size box lies over everything else while ZOOM shows it.
    m_fullBox->raise();

    // Every name here must be created above: findChild would store a null, and showFullSize and
    // backFromFullSize call hide and show on each entry.
    static const char *zoomHides[] = {
        "replay", "zoom",       "process",      "cmd_sequence", "assemble", "cmd_resize",
        "load",   "normal",     "replace",      "List1",        "multi",    "cmd_mkmovie",
        "large",  "cmd_delete", "cmd_sstvcopy", "cmd_info",     "Picture1", "Picture2"};
    for (const char *name : zoomHides)
        m_hiddenByZoom.push_back(findChild<QWidget *>(QString::fromLatin1(name)));
}

void MainWindow::connectControls()
{
    // Looks the button up by object name at each call; a name that is not there yields null.
    auto button = [this](const char *name) {
        return findChild<QPushButton *>(QString::fromLatin1(name));
    };
    connect(button("exit"), &QPushButton::clicked, this, [this] {
        // Set before the signal, so that a close this triggers is accepted by closeEvent.
        m_exiting = true;
        emit exitRequested();
    });
    connect(button("process"), &QPushButton::clicked, this, [this] { movie::processRx(*m_desk); });
    connect(button("replay"), &QPushButton::clicked, this, [this] { movie::play(*m_desk); });
    connect(button("normal"), &QPushButton::clicked, this, [this] { setPlayBoxLarge(false); });
    connect(button("large"), &QPushButton::clicked, this, [this] { setPlayBoxLarge(true); });
    connect(button("zoom"), &QPushButton::clicked, this, &MainWindow::showFullSize);
    connect(m_fullBox, &platform::PictureBox::clicked, this, &MainWindow::backFromFullSize);
    connect(button("save"), &QPushButton::clicked, this,
            [this] { movie::saveReceivedPicture(*m_desk); });
    for (int i = 0; i < 4; ++i) {
        connect(m_folderButtons[size_t(i)], &QPushButton::clicked, this,
                [this, i] { m_strip->selectFolder(i + 1); });
        connect(m_resetButtons[size_t(i)], &QPushButton::clicked, this,
                [this, i] { resetFolderClicked(i + 1); });
    }
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this] { m_strip->scrollChanged(); });
    for (int i = 0; i < 3; ++i) {
        platform::PictureBox *box = m_thumbBoxes[size_t(i)];
        connect(box, &platform::PictureBox::clicked, this,
                [this, i, box] { movie::thumbnailClick(*m_desk, i + 1, box->hasPicture()); });
    }
    // F only enables the four reset buttons; resetFolderClicked disables them again after any
    // answer.
    connect(button("cmd_fdelete"), &QPushButton::clicked, this, [this] {
        for (QPushButton *reset : m_resetButtons)
            reset->setEnabled(true);
    });
    // END MULTI is shown only when startMulti reports that multi-part play began.
    connect(button("multi"), &QPushButton::clicked, this, [this, button] {
        if (movie::startMulti(*m_desk))
            button("multiend")->show();
    });
    connect(button("multiend"), &QPushButton::clicked, this, [this, button] {
        movie::endMulti(*m_desk);
        button("multiend")->hide();
    });
}

void MainWindow::loadStep()
{
    QString error;
    // Checked first but reported last, once the window is set up.
    const bool storeReady = store::firstRunCheck(m_homeDir, &error);
    for (QLineEdit *name : m_thumbNames)
        name->clear();
    // "0" is the no-folder value until selectFolder(1) below sets a folder.
    m_state.folderNo = QStringLiteral("0");
    for (const char *name : {"Picture4", "Drive1", "Dir1", "File1", "Label1", "Label2",
                             "replayload", "movecopy", "cancel", "multiend", "continue", "Text4"})
        findChild<QWidget *>(QString::fromLatin1(name))->hide();
    m_fullBox->hide();
    // ZOOM stays disabled until other code enables it; backFromFullSize disables it again.
    findChild<QWidget *>(QStringLiteral("zoom"))->setEnabled(false);
    m_state.replaceMode.clear();
    for (QPushButton *reset : m_resetButtons)
        reset->setEnabled(false);
    for (int speed = 1; speed <= 20; ++speed)
        m_speedList->addItem(QString::number(speed));
    // Twenty rows for speeds 1 to 20, with none current or selected.
    m_speedList->setCurrentRow(-1);
    m_speedList->clearSelection();
    m_strip->selectFolder(1);
    if (!storeReady)
        m_dialogs.message(error);
}

void MainWindow::setPauseFunction(movie::PauseFn pause)
{
    // Replaces the null pause given at construction.
    m_desk->pause = std::move(pause);
}

void MainWindow::setPlayBoxLarge(bool large)
{
    // Keeps the top-left corner and switches between 160 x 124 and 240 x 180.
    m_playBox->resize(large ? playBoxLarge : playBoxNormal);
}

void MainWindow::showFullSize()
{
    for (QWidget *control : m_hiddenByZoom)
        control->hide();
    // Auto-size is switched back on before the box is shown, since backFromFullSize turned it off.
    m_fullBox->setAutoSize(true);
    m_fullBox->move(8, 0);
    m_fullBox->raise();
    m_fullBox->show();
}

void MainWindow::backFromFullSize()
{
    m_fullBox->setAutoSize(false);
    m_fullBox->hide();
    findChild<QWidget *>(QStringLiteral("zoom"))->setEnabled(false);
    for (QWidget *control : m_hiddenByZoom)
        control->show();
}

void MainWindow::resetFolderClicked(int folder)
{
    const bool yes = m_dialogs.askYesNo(
        QStringLiteral("DELETE ALL PICTURES IN FOLDRE%1").arg(folder), resetTitle);
    QString error;
    // No reset is tried when the operator answers no; failed is then false and no message is
    // shown.
    const bool failed = yes && !store::resetFolder(m_homeDir, folder, &error);
    // Disabled after every answer, so each reset needs F again.
    for (QPushButton *reset : m_resetButtons)
        reset->setEnabled(false);
    if (failed)
        m_dialogs.message(error);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The window has no close box: "exit" is the way out. A window manager that shows a close
    // box anyway must not end the program behind the operator's back.
    if (m_exiting)
        event->accept();
    else
        event->ignore();
}

void MainWindow::paintEvent(QPaintEvent *)
{
    // Two frames of straight lines: around "multi" / "END MULTI" and "replace" / "continue".
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // A QRect built from two points includes both corners: this frame spans x 256 to 352 and y 40
    // to 128, around "multi" at (264, 48) and "END MULTI", which ends at y 121.
    painter.drawRect(QRect(QPoint(256, 40), QPoint(352, 128)));
    painter.drawRect(QRect(QPoint(440, 40), QPoint(552, 96)));
}
