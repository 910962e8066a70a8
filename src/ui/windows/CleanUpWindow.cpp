/*
 * Builds the fixed-layout clean-up window and runs its button flow. The constructor places each
 * control at a pixel rectangle, hides the lists and the lower buttons, and wires everything up.
 * The work itself is done by cleanUpProgramFolder, checkOtherTarget and cleanUpOther.
 * m_confirmedDir ties confirm to cleanChosen: it is set only after checkOtherTarget accepts a
 * directory, and cleared whenever the directory list moves and on leave.
 */
#include "ui/windows/CleanUpWindow.h"

#include "core/library/CleanUp.h"
#include "core/session/Dialogs.h"
#include "core/io/DirListing.h"
#include "ui/widgets/DirectoryList.h"
#include "ui/widgets/FileList.h"
#include "ui/widgets/PlaceControl.h"
#include "core/session/Session.h"
#include "ui/widgets/WindowPlace.h"

#include <QLabel>
#include <QPushButton>

namespace housekeeping {

namespace {

using platform::placeControl;

QPushButton *button(QWidget *parent, const char *name, const QString &caption, QRect geometry)
{
    // The button is created without a parent; placeControl then reparents it to the window, which
    // owns it from then on.
    return placeControl(new QPushButton(caption), parent, name, geometry);
}

} // namespace

CleanUpWindow::CleanUpWindow(Session &session, QWidget *mainWindow)
    : QWidget(mainWindow, Qt::Window), m_session(session), m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("delete"));
    platform::closeOnEscape(this);
    setWindowTitle(QStringLiteral("ZIMVEL DELETE"));
    // The size is fixed because every control has fixed pixel geometry within it.
    setFixedSize(ClientSize);
    // The small, narrow face of the main window: the captions were laid out for it.
    setFont(mainWindow->font());
    setAttribute(Qt::WA_DeleteOnClose); // the close box discards the window

    // The label's two blanks are its own.
    placeControl(new QLabel(QStringLiteral("delete  all bmp pictures in zimvel")), this, "Label1",
                 {16, 0, 169, 25});
    m_yes = button(this, "cmd1_yes", QStringLiteral("yes"), {24, 24, 49, 25});
    m_no = button(this, "cmd2_no", QStringLiteral("no"), {112, 24, 41, 25});
    m_other = button(this, "cmd3_other", QStringLiteral("other"), {24, 56, 49, 25});
    m_exit = button(this, "cmd4_exit", QStringLiteral("exit"), {112, 56, 41, 25});
    m_dirList = placeControl(new platform::DirectoryList, this, "Dir1", {24, 96, 129, 111});
    m_fileList = placeControl(new platform::FileList, this, "File1", {24, 216, 129, 97});
    m_start = button(this, "cmd5_start", QStringLiteral("start"), {8, 320, 49, 25});
    m_delete = button(this, "cmd6_deleting", QStringLiteral("delete"), {8, 368, 49, 25});

    // The window's load: the lists and the two lower buttons hidden. The lists stand at the
    // home directory, which "start" names if no other is opened.
    for (QWidget *control :
         std::initializer_list<QWidget *>{m_dirList, m_fileList, m_start, m_delete})
        control->hide();
    // The file list follows the directory list only if the start directory could be opened. The
    // status is dropped because both lists are hidden at this point.
    if (m_dirList->showPath(platform::browseStartDir()))
        (void)m_fileList->setDirectory(m_dirList->path()); // an unreadable home lists nothing

    connect(m_yes, &QPushButton::clicked, this, &CleanUpWindow::cleanHome);
    connect(m_other, &QPushButton::clicked, this, &CleanUpWindow::showOther);
    connect(m_start, &QPushButton::clicked, this, &CleanUpWindow::confirm);
    connect(m_delete, &QPushButton::clicked, this, &CleanUpWindow::cleanChosen);
    connect(m_exit, &QPushButton::clicked, this, &CleanUpWindow::leave);
    // "no" does nothing.
    connect(m_dirList, &platform::DirectoryList::changed, this, [this](const QString &path) {
        // "delete" cleans only the directory "start" named.
        withdrawConfirmation();
        // A directory that cannot be listed is reported, and the file list is left empty.
        if (platform::Status listed = m_fileList->setDirectory(path); !listed)
            m_session.dialogs().message(listed.error());
    });
    connect(m_dirList, &platform::DirectoryList::openFailed, this,
            [this](const QString &message) { m_session.dialogs().message(message); });
    // Which file is clicked does not matter.
    connect(m_fileList, &platform::FileList::fileClicked, this, [this] { m_start->show(); });
}

void CleanUpWindow::showWhatIsLeft(const QString &dir)
{
    // Reloads only while the file list is on screen and showing dir, so a clean-up of another
    // directory leaves the list as it is.
    if (m_fileList->isVisible() && dir == m_fileList->directory())
        (void)m_fileList->setDirectory(dir);
}

void CleanUpWindow::cleanHome()
{
    // The list is refreshed only when the clean-up reports success, and only if it currently shows
    // the home directory.
    if (cleanUpProgramFolder(m_session))
        showWhatIsLeft(m_session.homeDir());
}

void CleanUpWindow::showOther()
{
    m_dirList->show();
    m_fileList->show();
}

void CleanUpWindow::withdrawConfirmation()
{
    m_confirmedDir.reset();
    m_delete->hide();
}

void CleanUpWindow::confirm()
{
    const QString dir = m_dirList->path();
    // On a refusal, any earlier confirmation is withdrawn as well, so "delete" cannot act on a
    // directory confirmed before.
    if (const platform::Result<OtherTarget> target = checkOtherTarget(m_session.homeDir(), dir);
        !target) {
        withdrawConfirmation();
        m_session.dialogs().message(target.error());
        return;
    }
    // The message for dir's pattern is shown before "delete" appears. Hiding "start" keeps the two
    // steps in order.
    m_session.dialogs().message(cleanUpPatternMessage(dir));
    m_confirmedDir = dir;
    m_delete->show();
    m_start->hide();
}

void CleanUpWindow::cleanChosen()
{
    if (!m_confirmedDir)
        return; // "delete" is hidden then
    // The confirmation survives the clean-up: "delete" stays shown for the same directory until
    // the directory list moves or the window is left.
    const QString dir = *m_confirmedDir;
    if (cleanUpOther(m_session, dir))
        showWhatIsLeft(dir);
}

void CleanUpWindow::leave()
{
    // Returns the window to its first-load state without destroying it: confirmation cleared,
    // lower controls hidden, and the main window shown again.
    m_confirmedDir.reset();
    for (QWidget *control :
         std::initializer_list<QWidget *>{m_dirList, m_fileList, m_start, m_delete})
        control->hide();
    m_mainWindow->show();
    hide();
}

} // namespace housekeeping
