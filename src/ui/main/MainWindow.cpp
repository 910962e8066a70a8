#include "ui/main/MainWindow.h"

#include "core/library/FolderIndex.h"
#include "core/library/HomeDir.h"
#include "core/movie/MovieFormat.h"
#include "core/movie/Playback.h"
#include "core/movie/RxProcess.h"
#include "core/movie/SavePicture.h"
#include "core/movie/ThumbnailPlay.h"
#include "core/session/BusyPointer.h"
#include "core/session/Clipboard.h"
#include "core/session/Dialogs.h"
#include "core/transmit/FrameResize.h"
#include "ui/main/HelpText.h"
#include "ui/main/MainLayout.h"
#include "ui/widgets/CaptionButton.h"
#include "ui/widgets/DirectoryList.h"
#include "ui/widgets/DriveList.h"
#include "ui/widgets/FileList.h"
#include "ui/widgets/PictureBox.h"
#include "ui/widgets/StretchImageView.h"
#include "ui/widgets/WindowPlace.h"
#include "ui/windows/TxPictureWindow.h"
#include "ui/windows/ZoomMovieWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QUrl>

#include <optional>

namespace {
constexpr QSize playBoxNormal(160, 124);
constexpr QSize playBoxLarge(240, 180);
constexpr int helpHeight = 330; // Text4 from the first time the help is shown
const QString resetTitle = QStringLiteral("DELET FOLDER");
} // namespace

MainWindow::MainWindow(QString homeDir, platform::Clipboard &clipboard, platform::Dialogs &dialogs,
                       QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_homeDir(homeDir), m_clipboard(clipboard), m_dialogs(dialogs),
      m_session(std::make_unique<Session>(std::move(homeDir), clipboard, dialogs)),
      m_player(std::make_unique<movie::MoviePlayer>(*m_session))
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

    buildControls();
    m_strip = std::make_unique<FolderStrip>(*m_session, m_thumbBoxes, m_thumbNames, m_folderButtons,
                                            m_scrollBar);
    observeSession();
    m_station = new StationMenu(
        *m_session, m_playBox, this,
        [this](const QString &path) {
            whenIdle([this, path] { movie::processPictureFile(*m_session, path); });
        },
        [this] { playHeld(); },
        [this](std::function<void()> action) { whenIdle(std::move(action)); });
    connect(m_player.get(), &movie::MoviePlayer::finished, this, [this] {
        m_station->watch().setHeld(false);
        runHeldClicks();
    });
    setAcceptDrops(true);
    m_outside = std::make_unique<housekeeping::OutsidePanel>(
        *m_session, housekeeping::OutsideControls{m_selectFolderLabel, m_driveList, m_dirList,
                                                  m_selectFileLabel, m_fileList, m_replayLoad,
                                                  m_moveCopy, m_cancel, m_continue});
    connectControls();
    loadStep();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildControls()
{
    using mainwindow::rowOf;
    const mainwindow::BuiltControls controls(this);
    m_fullBox = controls.at<rowOf("Picture6")>();
    m_fullBox->setAutoSize(true);
    m_fdelete = controls.at<rowOf("cmd_fdelete")>();
    m_info = controls.at<rowOf("cmd_info")>();
    m_replay = controls.at<rowOf("replay")>();
    m_zoom = controls.at<rowOf("zoom")>();
    m_save = controls.at<rowOf("save")>();
    m_exit = controls.at<rowOf("exit")>();
    m_process = controls.at<rowOf("process")>();
    m_resetButtons = {controls.at<rowOf("f1")>(), controls.at<rowOf("f2")>(),
                      controls.at<rowOf("f3")>(), controls.at<rowOf("f4")>()};
    m_help = controls.at<rowOf("Text4")>();
    m_help->viewport()->installEventFilter(this); // a double-click puts the help away
    m_playBox = controls.at<rowOf("Image2")>();
    // Before the first picture the box says where pictures come from.
    m_playBox->setEmptyHint(QStringLiteral("no movie yet\n\nright-click here (or Shift+F10): open "
                                           "a picture, receive SSTV, try a demo"));
    m_sequence = controls.at<rowOf("cmd_sequence")>();
    m_multi = controls.at<rowOf("multi")>();
    m_replace = controls.at<rowOf("replace")>();
    m_mkmovie = controls.at<rowOf("cmd_mkmovie")>();
    m_assemble = controls.at<rowOf("assemble")>();
    m_continue = controls.at<rowOf("continue")>();
    m_multiEnd = controls.at<rowOf("multiend")>();
    m_selectFolderLabel = controls.at<rowOf("Label1")>();
    m_load = controls.at<rowOf("load")>();
    m_driveList = controls.at<rowOf("Drive1")>();
    m_resize = controls.at<rowOf("cmd_resize")>();
    m_dirList = controls.at<rowOf("Dir1")>();
    m_speedList = controls.at<rowOf("List1")>();
    m_normal = controls.at<rowOf("normal")>();
    m_large = controls.at<rowOf("large")>();
    m_sstvcopy = controls.at<rowOf("cmd_sstvcopy")>();
    m_delete = controls.at<rowOf("cmd_delete")>();
    m_selectFileLabel = controls.at<rowOf("Label2")>();
    m_thumbBoxes = {controls.at<rowOf("Picture1")>(), controls.at<rowOf("Picture2")>(),
                    controls.at<rowOf("Picture3")>()};
    m_thumbNames = {controls.at<rowOf("Text1")>(), controls.at<rowOf("Text2")>(),
                    controls.at<rowOf("Text3")>()};
    m_fileList = controls.at<rowOf("File1")>();
    m_replayLoad = controls.at<rowOf("replayload")>();
    m_moveCopy = controls.at<rowOf("movecopy")>();
    m_scrollBar = controls.at<rowOf("HScroll1")>();
    m_scrollBar->setRange(1, 5);
    m_scrollBar->setPageStep(3);
    m_scrollBar->setSingleStep(1);
    m_scrollBar->setValue(1);
    m_scrollBar->setTracking(false); // a drag counts when it ends
    m_folderButtons = {controls.at<rowOf("folder1")>(), controls.at<rowOf("folder2")>(),
                       controls.at<rowOf("folder3")>(), controls.at<rowOf("folder4")>()};
    m_cancel = controls.at<rowOf("cancel")>();

    // The full-size box lies over everything else while ZOOM shows it.
    m_fullBox->raise();

    m_hiddenByZoom = {m_replay, m_zoom,          m_process,      m_sequence, m_assemble,
                      m_resize, m_load,          m_normal,       m_replace,  m_speedList,
                      m_multi,  m_mkmovie,       m_large,        m_delete,   m_sstvcopy,
                      m_info,   m_thumbBoxes[0], m_thumbBoxes[1]};
    m_hiddenByHelp = {m_replace, m_mkmovie, m_delete, m_sstvcopy, m_thumbBoxes[1]};
}

void MainWindow::connectControls()
{
    // Every operation runs guarded: memory that runs out ends the operation, not the program.
    // A click made while a movie plays waits until the movie has ended.
    auto onClick = [this](QPushButton *button, auto handler) {
        connect(button, &QPushButton::clicked, this, [this, handler] {
            whenIdle([this, handler] { platform::runOperation(m_dialogs, handler); });
        });
    };
    // "exit" acts at once, within a frame's pause of a movie; so does Ctrl+Q, from any of the
    // program's windows. A shortcut acts only while a window that holds it is shown: the
    // secondary windows hold it too, for the times this window is hidden (slide copy).
    connect(m_exit, &QPushButton::clicked, this, &MainWindow::exitNow);
    m_quit = new QAction(this);
    m_quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_quit->setShortcutContext(Qt::ApplicationShortcut);
    addAction(m_quit);
    connect(m_quit, &QAction::triggered, this, &MainWindow::exitNow);
    onClick(m_process, [this] { movie::processRx(*m_session); });
    onClick(m_replay, [this] { playHeld(); });
    onClick(m_normal, [this] { setPlayBoxLarge(false); });
    onClick(m_large, [this] { setPlayBoxLarge(true); });
    onClick(m_zoom, [this] { showFullSize(); });
    connect(m_fullBox, &platform::PictureBox::clicked, this, &MainWindow::backFromFullSize);
    onClick(m_save, [this] { movie::saveReceivedPicture(*m_session); });
    for (int i = 0; i < 4; ++i) {
        onClick(m_folderButtons[size_t(i)], [this, i] { m_session->selectFolder(i + 1); });
        onClick(m_resetButtons[size_t(i)], [this, i] { resetFolderClicked(i + 1); });
    }
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this] { m_strip->scrollChanged(); });
    for (int i = 0; i < 3; ++i) {
        platform::PictureBox *box = m_thumbBoxes[size_t(i)];
        connect(box, &platform::PictureBox::clicked, this, [this, i, box] {
            whenIdle([this, i, box] {
                platform::runOperation(m_dialogs, [&] {
                    movie::thumbnailClick(*m_session, i + 1, box->hasPicture());
                });
            });
        });
    }
    onClick(m_fdelete, [this] {
        for (QPushButton *reset : m_resetButtons)
            reset->setEnabled(true);
    });
    onClick(m_multi, [this] {
        if (movie::startMulti(*m_session))
            m_multiEnd->show();
    });
    onClick(m_multiEnd, [this] {
        movie::endMulti(*m_session);
        m_multiEnd->hide();
    });
    // Ctrl+V takes a picture from the clipboard as "PROCESS RX PIC." does.
    auto *paste = new QShortcut(QKeySequence::Paste, this);
    connect(paste, &QShortcut::activated, this,
            [this] { whenIdle([this] { movie::processRx(*m_session); }); });
    onClick(m_info, [this] { showHelp(); });
    onClick(m_assemble, [this] { openTxPicture(); });
    onClick(m_mkmovie, [this] { openZoomMovie(); });
    onClick(m_resize, [this] { resizeFrames(); });
    onClick(m_load, [this] { m_outside->load(); });
    onClick(m_replace, [this] { m_outside->replace(); });
    onClick(m_sequence, [this] { openSequence(); });
    onClick(m_sstvcopy, [this] { openSlideCopy(); });
    onClick(m_delete, [this] { openCleanUp(); });
}

void MainWindow::exitNow()
{
    m_heldClicks.clear();
    m_player->stop();
    m_station->watch().stop();
    m_station->listener().stop();
    m_exiting = true;
    emit exitRequested();
}

void MainWindow::loadStep()
{
    const platform::Status storeReady = store::firstRunCheck(m_homeDir);
    for (QLineEdit *name : m_thumbNames)
        name->clear();
    state().folder.reset();
    // Which controls start hidden or greyed out is the layout table's (mainControls).
    m_session->setZoomEnabled(false);
    state().replacePending = false;
    for (int speed = 1; speed <= movie::SpeedCount; ++speed)
        m_speedList->addItem(QString::number(speed));
    m_speedList->setCurrentRow(-1);
    m_speedList->clearSelection();
    m_session->selectFolder(1);
    if (!storeReady)
        m_dialogs.message(storeReady.error());
}

void MainWindow::setPauseFunction(PauseFn pause)
{
    m_session->setPause(std::move(pause));
}

void MainWindow::observeSession()
{
    Session &session = *m_session;
    connect(&session, &Session::fullPictureChanged, m_fullBox, &platform::PictureBox::setPicture);
    connect(&session, &Session::frameShown, this, [this](const QImage &frame) {
        m_playBox->setPicture(frame);
        m_playBox->repaint(); // shown now, while a movie plays between the pauses
    });
    connect(&session, &Session::zoomEnabledChanged, m_zoom, &QWidget::setEnabled);
    connect(&session, &Session::messageShown, this,
            [this](const QString &text) { m_dialogs.message(text); });
    connect(&session, &Session::speedSelected, this, [this](int speed) {
        m_speedList->setCurrentRow(speed - 1, QItemSelectionModel::ClearAndSelect);
        if (speed >= 1)
            m_speedList->scrollToItem(m_speedList->item(speed - 1));
    });
    connect(m_speedList, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem *> selected = m_speedList->selectedItems();
        const int speed = selected.isEmpty() ? 0 : m_speedList->row(selected.first()) + 1;
        if (speed != m_session->speed())
            m_session->selectSpeed(speed);
    });
    connect(&session, &Session::folderChanged, this,
            [this](int folder) { m_strip->showFolder(folder); });
}

void MainWindow::setPlayBoxLarge(bool large)
{
    m_playBox->resize(large ? playBoxLarge : playBoxNormal);
}

void MainWindow::showFullSize()
{
    for (QWidget *control : m_hiddenByZoom)
        control->hide();
    m_fullBox->setAutoSize(true);
    m_fullBox->move(8, 0);
    m_fullBox->raise();
    m_fullBox->show();
}

void MainWindow::backFromFullSize()
{
    m_fullBox->setAutoSize(false);
    m_fullBox->hide();
    m_session->setZoomEnabled(false);
    for (QWidget *control : m_hiddenByZoom)
        control->show();
}

void MainWindow::resetFolderClicked(int folder)
{
    // "FOLDRE" is the program's own spelling of this question; it stays as it is.
    const bool yes = m_dialogs.askYesNo(
        QStringLiteral("DELETE ALL PICTURES IN FOLDRE%1").arg(folder), resetTitle);
    const platform::Status reset = yes ? store::resetFolder(m_homeDir, folder) : platform::Status();
    for (QPushButton *button : m_resetButtons)
        button->setEnabled(false);
    if (!reset)
        m_dialogs.message(reset.error());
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
    // A one-pixel outline of QRect(x, y, w, h) runs from x to x + w: the corners are exact.
    painter.drawRect(QRect(256, 40, 352 - 256, 128 - 40));
    painter.drawRect(QRect(440, 40, 552 - 440, 96 - 40));
}

void MainWindow::showHelp()
{
    for (QWidget *control : m_hiddenByHelp)
        control->hide();
    m_help->clear();
    m_help->show();
    m_help->resize(m_help->width(), helpHeight);
    m_help->raise();
    // Read afresh every time: what was typed into the box is never kept or written back.
    const platform::Result<QString> text = mainwindow::readHelpText(m_homeDir);
    if (text)
        m_help->setPlainText(*text);
    else
        m_dialogs.message(text.error());
}

void MainWindow::hideHelp()
{
    for (QWidget *control : m_hiddenByHelp)
        control->show();
    m_help->hide();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_help->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        hideHelp();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::openTxPicture()
{
    state().replacePending = false;
    if (!m_txPicture) {
        m_txPicture = new txcompose::TxPictureWindow(*m_session, this);
        m_txPicture->addAction(m_quit);
    }
    platform::showCentred(m_txPicture);
}

void MainWindow::openZoomMovie()
{
    if (!m_zoomMovie) {
        m_zoomMovie = new txcompose::ZoomMovieWindow(*m_session, this);
        m_zoomMovie->addAction(m_quit);
    }
    platform::showCentred(m_zoomMovie);
}

void MainWindow::playHeld()
{
    // Pictures arriving in a followed folder wait until the movie has ended (finished()).
    m_station->watch().setHeld(true);
    m_player->start();
}

void MainWindow::whenIdle(std::function<void()> click)
{
    if (m_player->isPlaying())
        m_heldClicks.push_back(std::move(click));
    else
        click();
}

void MainWindow::runHeldClicks()
{
    // One of them may start a movie again: the rest wait for that one.
    while (!m_heldClicks.empty() && !m_player->isPlaying()) {
        const std::function<void()> click = std::move(m_heldClicks.front());
        m_heldClicks.erase(m_heldClicks.begin());
        click();
    }
}

QRect MainWindow::stripArea() const
{
    QRect area;
    for (const platform::PictureBox *box : m_thumbBoxes)
        area |= box->geometry();
    for (const QLineEdit *name : m_thumbNames)
        area |= name->geometry();
    return area;
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (data && (data->hasUrls() || data->hasImage()))
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!data)
        return;
    const QPoint at = event->position().toPoint();
    // Onto the play box: taken as "Open picture…" takes a file. Onto the thumbnail strip: each
    // picture stored as the selected folder's next picture, as "save" stores one.
    const bool onPlayBox = m_playBox->geometry().contains(at);
    const bool onStrip = stripArea().contains(at);
    if (!onPlayBox && !onStrip)
        return;
    event->acceptProposedAction();
    // The drop's data lives as long as the event: what is taken is copied, for a drop made while
    // a movie plays waits until it has ended.
    const QList<QUrl> urls = data->urls();
    const QImage picture = data->hasImage() ? qvariant_cast<QImage>(data->imageData()) : QImage();
    whenIdle([this, onStrip, urls, picture] { takeDrop(onStrip, urls, picture); });
}

void MainWindow::takeDrop(bool onStrip, const QList<QUrl> &urls, const QImage &picture)
{
    if (onStrip) {
        if (urls.isEmpty())
            movie::savePictureData(*m_session, picture);
        for (const QUrl &url : urls) {
            if (url.isLocalFile())
                movie::savePictureFile(*m_session, url.toLocalFile());
            else
                m_dialogs.message(QStringLiteral("%1 is not a picture file on this computer")
                                      .arg(url.toDisplayString()));
        }
        return;
    }
    // Files from a file manager, each in turn in the order given; or picture data from an image
    // viewer, taken as a picture on the clipboard is.
    if (!urls.isEmpty()) {
        for (const QUrl &url : urls) {
            if (url.isLocalFile())
                movie::processPictureFile(*m_session, url.toLocalFile());
            else
                m_dialogs.message(QStringLiteral("%1 is not a picture file on this computer")
                                      .arg(url.toDisplayString()));
        }
        return;
    }
    m_clipboard.clear();
    m_clipboard.setImage(picture);
    movie::processRx(*m_session);
}

void MainWindow::openSequence()
{
    // A pending replace no longer reacts to file clicks.
    state().replacePending = false;
    if (!m_sequenceWindow) {
        m_sequenceWindow = new housekeeping::SequenceWindow(*m_session, this);
        m_sequenceWindow->addAction(m_quit);
    }
    platform::showCentred(m_sequenceWindow);
}

void MainWindow::openSlideCopy()
{
    if (!m_slideCopy) {
        m_slideCopy = new housekeeping::SlideCopyWindow(*m_session, this);
        m_slideCopy->addAction(m_quit);
    }
    hide();
    platform::showCentred(m_slideCopy);
}

void MainWindow::openCleanUp()
{
    if (!m_cleanUp) {
        m_cleanUp = new housekeeping::CleanUpWindow(*m_session, this);
        m_cleanUp->addAction(m_quit);
    }
    platform::showCentred(m_cleanUp);
}

void MainWindow::resizeFrames()
{
    std::optional<platform::BusyPointer> busy(std::in_place);
    const platform::Status resized = txcompose::resizeFrames(m_homeDir, state().workBox);
    // The busy pointer lasts until the message is dismissed.
    m_dialogs.message(resized ? QStringLiteral("FINISHED") : resized.error());
}
