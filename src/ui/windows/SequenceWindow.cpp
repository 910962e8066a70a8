#include "ui/windows/SequenceWindow.h"

#include "core/imports/SequenceImport.h"
#include "core/session/Dialogs.h"
#include "core/io/DirListing.h"
#include "ui/widgets/DirectoryList.h"
#include "ui/widgets/FileList.h"
#include "ui/widgets/PictureBox.h"
#include "ui/widgets/PlaceControl.h"
#include "core/session/Session.h"
#include "ui/widgets/WindowPlace.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace housekeeping {

namespace {

using platform::placeControl;

QLabel *centredLabel(QWidget *parent, const char *name, const QString &text, QRect geometry)
{
    auto *label = placeControl(new QLabel(text), parent, name, geometry);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

SequenceWindow::SequenceWindow(Session &session, QWidget *mainWindow)
    : QWidget(mainWindow, Qt::Window), m_session(session)
{
    setObjectName(QStringLiteral("sequence"));
    platform::closeOnEscape(this);
    // "seqential" is the caption's own spelling; it stays.
    setWindowTitle(QStringLiteral("zimvel seqential order"));
    setFixedSize(ClientSize);
    // The small, narrow face of the main window: the captions were laid out for it.
    setFont(mainWindow->font());
    setAttribute(Qt::WA_DeleteOnClose); // the close box discards the window

    centredLabel(this, "Label1", QStringLiteral("TO PUT PICTURES IN SEQUENTIAL ORDER"),
                 {8, 8, 265, 17});
    m_exit =
        placeControl(new QPushButton(QStringLiteral("exit")), this, "cmd1_exit", {8, 40, 33, 33});
    centredLabel(this, "Label2", QStringLiteral("how many pictures"), {128, 24, 105, 17});
    m_countList = placeControl(new QListWidget, this, "List1", {128, 40, 105, 30});
    m_picture = placeControl(new platform::PictureBox, this, "Picture1", {8, 88, 289, 241});
    m_dirLabel = centredLabel(this, "Label3", QStringLiteral("select the source directory"),
                              {336, 16, 105, 25});
    m_dirList = placeControl(new platform::DirectoryList, this, "Dir1", {336, 40, 105, 141});
    m_fileLabel =
        centredLabel(this, "Label4", QStringLiteral("select beginning file "), {336, 200, 105, 17});
    m_fileList = placeControl(new platform::FileList(platform::HiddenEntries::List), this, "File1",
                              {336, 216, 105, 110});
    m_destinationLabel =
        placeControl(new QLabel(QStringLiteral("destination folder will be   zimvel")), this,
                     "Label5", {336, 328, 105, 25});
    m_destinationLabel->setWordWrap(true);
    m_start = placeControl(new QPushButton(QStringLiteral("start")), this, "cmd2_start",
                           {376, 360, 33, 25});

    // The window's load: the later steps hidden, the count list filled, nothing chosen.
    hideSteps();
    for (const ImportCountEntry &entry : importCountEntries)
        m_countList->addItem(QString::fromLatin1(entry.text));
    m_countList->setCurrentRow(-1);
    (void)m_dirList->showPath(platform::browseStartDir()); // an unreadable home lists nothing

    // A click on an entry, or moving to it with the keyboard, chooses it.
    connect(m_countList, &QListWidget::currentRowChanged, this, &SequenceWindow::countChosen);
    // A click on the entry that is still chosen (the window was left with "exit" and opened
    // again, its later steps hidden) changes no row: it shows the steps again all the same.
    connect(m_countList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { countChosen(m_countList->row(item)); });
    connect(m_dirList, &platform::DirectoryList::changed, this, &SequenceWindow::directoryChanged);
    connect(m_dirList, &platform::DirectoryList::openFailed, this,
            [this](const QString &message) { m_session.dialogs().message(message); });
    // A click in the file list only redraws; the selected name is read by "start".
    connect(m_fileList, &platform::FileList::fileClicked, this, [this] { update(); });
    connect(m_start, &QPushButton::clicked, this, &SequenceWindow::start);
    connect(m_exit, &QPushButton::clicked, this, &SequenceWindow::leave);
}

void SequenceWindow::hideSteps()
{
    for (QWidget *control : std::initializer_list<QWidget *>{
             m_start, m_dirList, m_dirLabel, m_fileLabel, m_destinationLabel, m_fileList})
        control->hide();
}

void SequenceWindow::countChosen(int row)
{
    if (row < 0 || row >= int(importCountEntries.size()))
        return;
    m_importCount = importCountEntries[size_t(row)].count;
    m_dirLabel->show();
    m_dirList->show();
    m_start->show();
}

void SequenceWindow::directoryChanged(const QString &path)
{
    m_fileLabel->show();
    m_fileList->show();
    m_destinationLabel->show();
    m_sourceDir = path;
    if (platform::Status listed = m_fileList->setDirectory(path); !listed)
        m_session.dialogs().message(listed.error());
}

void SequenceWindow::start()
{
    // Before the first change of the directory list nothing is listed, so nothing is selected.
    const QString first = m_fileList->selectedName();
    m_importing = true;
    startSequenceImport(m_session, {m_sourceDir, first, m_importCount},
                        [this](int, const QImage &picture) {
                            m_picture->setPicture(picture);
                            m_picture->repaint();
                            // The window repaints and the clipboard answers other programs
                            // meanwhile; clicks and keys wait until the import is over.
                            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                        });
    m_importing = false;
}

void SequenceWindow::closeEvent(QCloseEvent *event)
{
    // The import lets the window repaint; a close box pressed meanwhile would discard the
    // window under the running import. It waits until the import is over.
    if (m_importing)
        event->ignore();
    else
        QWidget::closeEvent(event);
}

void SequenceWindow::leave()
{
    hideSteps();
    hide();
}

} // namespace housekeeping
