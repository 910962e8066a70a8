/*
 * Connects the main window's outside-picture browsing controls to the session. A drive change
 * opens its root in the directory list, a directory change relists the file list, and each button
 * leads to the load, move, cancel or replace step. A file click records the outside file in the
 * session state, and replacePending decides whether the click offers the three load buttons or
 * "continue". Each step shows or hides its controls as it ends; a failure shows its error and
 * leaves the controls up for another try.
 */
#include "ui/main/OutsidePanel.h"

#include "core/library/OutsidePicture.h"
#include "core/session/Dialogs.h"
#include "core/io/DirListing.h"
#include "ui/widgets/DirectoryList.h"
#include "ui/widgets/DriveList.h"
#include "ui/widgets/FileList.h"
#include "core/session/Session.h"

#include <QLabel>
#include <QPushButton>

namespace housekeeping {

OutsidePanel::OutsidePanel(Session &session, OutsideControls controls, QObject *parent)
    : QObject(parent), m_session(session), m_controls(controls)
{
    const OutsideControls &c = m_controls;
    // A drive change only opens its root; the file list follows through the directory list's
    // changed signal connected below.
    connect(c.driveList, &platform::DriveList::driveChanged, this,
            [this](const QString &root) { m_controls.dirList->open(root); });
    connect(c.dirList, &platform::DirectoryList::changed, this, [this](const QString &path) {
        if (platform::Status listed = m_controls.fileList->setDirectory(path); !listed)
            m_session.dialogs().message(listed.error());
    });
    connect(c.dirList, &platform::DirectoryList::openFailed, this,
            [this](const QString &message) { m_session.dialogs().message(message); });
    connect(c.fileList, &platform::FileList::fileClicked, this, &OutsidePanel::fileClicked);
    connect(c.loadForPlay, &QPushButton::clicked, this, &OutsidePanel::loadForPlay);
    connect(c.move, &QPushButton::clicked, this, &OutsidePanel::move);
    connect(c.cancel, &QPushButton::clicked, this, &OutsidePanel::cancel);
    connect(c.continueReplace, &QPushButton::clicked, this, &OutsidePanel::continueReplace);
}

void OutsidePanel::fillListsOnce()
{
    // Only the first showing fills the lists; later showings keep whatever drive, directory and
    // files were last browsed.
    if (m_filled)
        return;
    m_filled = true;
    m_controls.driveList->refresh();
    // This runs before showLoadControls makes the lists visible, so they are filled while still
    // hidden; the file list is set only when the start directory could be shown.
    if (m_controls.dirList->showPath(platform::browseStartDir()))
        (void)m_controls.fileList->setDirectory(m_controls.dirList->path());
}

void OutsidePanel::showLoadControls(bool on)
{
    if (on)
        fillListsOnce();
    for (QWidget *control : std::initializer_list<QWidget *>{
             m_controls.selectFolderLabel, m_controls.driveList, m_controls.dirList,
             m_controls.selectFileLabel, m_controls.fileList})
        control->setVisible(on);
}

void OutsidePanel::showLoadButtons(bool on)
{
    for (QWidget *control : std::initializer_list<QWidget *>{m_controls.loadForPlay,
                                                             m_controls.move, m_controls.cancel})
        control->setVisible(on);
}

void OutsidePanel::load()
{
    showLoadControls(true);
    // Clearing the flag means a file click after "load" offers the load buttons, not "continue",
    // even if a replace was left pending.
    m_session.state().replacePending = false;
}

void OutsidePanel::fileClicked(const QString &name)
{
    recordOutsideFile(m_session.state(), m_controls.dirList->path(), name);
    // replacePending, cleared by load, cancel and continueReplace, decides which buttons this
    // click brings up.
    if (m_session.state().replacePending)
        m_controls.continueReplace->show();
    else
        showLoadButtons(true);
}

void OutsidePanel::loadForPlay()
{
    if (platform::Status played = housekeeping::loadForPlay(m_session); !played) {
        // The controls stay, so another file can be picked.
        m_session.dialogs().message(played.error());
        return;
    }
    showLoadControls(false);
    showLoadButtons(false);
}

void OutsidePanel::move()
{
    const platform::Result<QString> moved = moveIntoFolder(m_session);
    if (!moved) {
        m_session.dialogs().message(moved.error());
        return;
    }
    showLoadControls(false);
    showLoadButtons(false);
    // The file is gone from the directory shown.
    (void)m_controls.fileList->setDirectory(m_controls.fileList->directory());
    // An empty success text means there is nothing more to tell; a non-empty one is shown as a
    // message.
    if (!moved->isEmpty())
        m_session.dialogs().message(*moved);
}

void OutsidePanel::cancel()
{
    showLoadControls(false);
    showLoadButtons(false);
    m_session.state().replacePending = false;
}

void OutsidePanel::replace()
{
    if (!startReplace(m_session))
        return;
    // A replace reuses the browsing controls but not the three load buttons; only "cancel" is
    // shown beside "continue", so the replace can be given up.
    m_controls.continueReplace->show();
    showLoadControls(true);
    m_controls.cancel->show();
}

void OutsidePanel::continueReplace()
{
    const platform::Result<QString> replaced = replacePicture(m_session);
    // At every end the replace is over: "continue" goes and a new replace starts afresh.
    m_controls.continueReplace->hide();
    m_session.state().replacePending = false;
    if (!replaced) {
        // The load controls and "cancel" stay, so another try can follow.
        m_session.dialogs().message(replaced.error());
        return;
    }
    showLoadControls(false);
    (void)m_controls.fileList->setDirectory(m_controls.fileList->directory());
    if (!replaced->isEmpty())
        m_session.dialogs().message(*replaced);
}

} // namespace housekeeping
