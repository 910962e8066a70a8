#include "ui/windows/SlideCopyWindow.h"

#include "core/imports/SlideCopy.h"
#include "core/library/FolderIndex.h"
#include "core/session/Clipboard.h"
#include "core/session/Dialogs.h"
#include "core/session/Session.h"
#include "ui/widgets/PictureBox.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>

namespace housekeeping {

namespace {
// The program named here is the slide-show program this window sits above; the text keeps its
// own spelling.
const QString infoText = QStringLiteral(
    "move chrpmapix down and put this just above chromapix and align the 2 copy buttons then "
    "start slide show,after the pic is on chromapix hit copy then hit this copy .if pic are out "
    "of order then only copy the ones you are interested in");
} // namespace

SlideCopyWindow::SlideCopyWindow(Session &session, QWidget *mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_session(session), m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("sstvcopy"));
    setWindowTitle(QStringLiteral("zimvel slideshow copy"));
    setFixedSize(ClientSize);
    // The small, narrow face of the main window: the captions were laid out for it.
    setFont(mainWindow->font());

    using platform::placeControl;
    using platform::placeOf;
    m_picture = placeControl(new platform::PictureBox, this, placeOf(Layout, "pct_pict1"));
    m_info =
        placeControl(new QPushButton(QStringLiteral("info")), this, placeOf(Layout, "cmd1_info"));
    m_exit =
        placeControl(new QPushButton(QStringLiteral("exit")), this, placeOf(Layout, "cmd5_exit"));
    m_counter = placeControl(new QLineEdit, this, placeOf(Layout, "Text1"));
    m_copy =
        placeControl(new QPushButton(QStringLiteral("copy")), this, placeOf(Layout, "cmd4_copy"));

    connect(m_copy, &QPushButton::clicked, this, &SlideCopyWindow::copy);
    connect(m_info, &QPushButton::clicked, this, &SlideCopyWindow::info);
    connect(m_exit, &QPushButton::clicked, this, &SlideCopyWindow::leave);

    // The window's load: the counter starts again, so the first slide becomes 001.bmp.
    m_counter->setText(QString::number(SlideCounterStart));
    if (platform::Status started = startSlideCounter(m_session.homeDir()); !started)
        m_session.dialogs().message(started.error());
}

void SlideCopyWindow::copy()
{
    // A picture too large to take is said so, not copied as "no picture".
    const platform::Result<QImage> offered = m_session.clipboard().readPicture();
    if (!offered) {
        m_session.dialogs().message(offered.error());
        return;
    }
    const int n = nextSlideNumber(m_session.homeDir());
    m_counter->setText(store::numberToText(n));
    m_picture->setPicture(*offered);
    m_session.clearRunMarks(); // a new run: no received picture's marks on it
    // The clipboard itself is left as it is.
    if (platform::Status copied = copySlide(m_session.homeDir(), n, m_picture->picture()); !copied)
        m_session.dialogs().message(copied.error());
}

void SlideCopyWindow::info()
{
    m_session.dialogs().message(infoText);
}

void SlideCopyWindow::leave()
{
    m_mainWindow->show();
    hide();
}

void SlideCopyWindow::closeEvent(QCloseEvent *event)
{
    // No close box: "exit" is the only way back to the main window. A window manager that
    // shows one anyway must not close the window and leave the main window hidden. ("exit"
    // only hides it.)
    event->ignore();
}

} // namespace housekeeping
