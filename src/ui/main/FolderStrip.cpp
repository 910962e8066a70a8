/*
 * Fills the three thumbnail boxes and their name lines from the session's state for the selected
 * folder. showFolder shows the pictures the session placed in stripIndex. scrollChanged reads the
 * scroll bar, reports the position through scrollStrip, and shows the pictures from that position
 * on. Both paths load each thumbnail through showEntry. All picture data stays in the Session;
 * this class holds only the widgets it writes to.
 */
#include "ui/main/FolderStrip.h"

#include "ui/widgets/PictureBox.h"
#include "core/pictures/PictureFile.h"
#include "core/library/FolderIndex.h"
#include "core/session/Session.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>

FolderStrip::FolderStrip(Session &session, std::array<platform::PictureBox *, 3> boxes,
                         std::array<QLineEdit *, 3> names,
                         std::array<QPushButton *, 4> folderButtons, QScrollBar *scrollBar)
    : m_session(session), m_boxes(boxes), m_names(names), m_folderButtons(folderButtons),
      m_scrollBar(scrollBar)
{
}

QString FolderStrip::buttonCaption(int folder, bool selected)
{
    // For example, buttonCaption(2, true) gives "FOLDER 2" and buttonCaption(2, false) gives
    // "folder 2".
    return (selected ? QStringLiteral("FOLDER %1") : QStringLiteral("folder %1")).arg(folder);
}

void FolderStrip::showFolder(int n)
{
    // Everything is cleared first, so an empty folder leaves nothing of the previously shown
    // folder.
    for (QLineEdit *name : m_names)
        name->clear();
    for (platform::PictureBox *box : m_boxes)
        box->clear();
    const MainState &state = m_session.state();
    if (state.index.count() == 0)
        return; // the buttons keep their captions; the boxes stay empty

    // Only the button whose number equals n gets the capitalised caption; the other three get
    // lower case.
    for (int f = 1; f <= store::FolderCount; ++f)
        m_folderButtons[size_t(f - 1)]->setText(buttonCaption(f, f == n));
    for (int box = 1; box <= 3; ++box) {
        // A stripIndex entry of 0 means the box has no picture, so it stays cleared.
        if (const int picture = state.stripIndex[size_t(box - 1)]; picture != 0)
            showEntry(box, picture);
    }
}

void FolderStrip::scrollChanged()
{
    for (QLineEdit *name : m_names)
        name->clear();
    const MainState &state = m_session.state();
    const int max = state.index.count();
    if (max == 0)
        return;
    {
        // A folder of one or two pictures still has positions 1 to 3.
        const QSignalBlocker blocker(m_scrollBar);
        // The blocker keeps setRange from emitting valueChanged, which would call scrollChanged
        // again while it is still running. For example, a folder of 1 picture gets the range 1 to
        // 3.
        m_scrollBar->setRange(1, std::max(max, 3));
    }
    const int v = m_scrollBar->value();
    m_session.scrollStrip(v);
    for (int box = 1; box <= 3; ++box) {
        // For example, at position v = 4 the boxes show pictures 4, 5 and 6; in a folder of 5
        // pictures, box 3 falls in the else branch.
        const int i = v + box - 1;
        if (i <= max) {
            showEntry(box, i);
        } else {
            m_boxes[size_t(box - 1)]->clear();
            m_names[size_t(box - 1)]->setText(state.index.thumbName(i));
        }
    }
}

void FolderStrip::showEntry(int box, int picture)
{
    const MainState &state = m_session.state();
    const QString name = state.index.thumbName(picture);
    // Names from the index are plain file names inside the folder; a missing or unreadable
    // thumbnail leaves its box empty with the name shown.
    const QString path = store::pictureFilePath(m_session.homeDir(), state.folderNumber(), name);
    // An empty path gives a null image without any loading. A failed load also ends as a null
    // QImage on the next line, so the box is left blank.
    const platform::Result<QImage> thumbnail =
        path.isEmpty() ? platform::Result<QImage>(QImage()) : platform::loadPicture(path);
    m_boxes[size_t(box - 1)]->setPicture(thumbnail ? *thumbnail : QImage());
    m_names[size_t(box - 1)]->setText(name);
}
