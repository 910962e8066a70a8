#include "ui/windows/ZoomMovieWindow.h"

#include "core/session/Clipboard.h"
#include "core/session/Dialogs.h"
#include "core/session/Session.h"
#include "ui/widgets/CaptionButton.h"
#include "ui/widgets/PictureBox.h"

#include <QCloseEvent>
#include <QLabel>

namespace txcompose {

ZoomMovieWindow::ZoomMovieWindow(Session &session, QWidget *mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_session(session), m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("mkmovie"));
    setWindowTitle(QStringLiteral("ZIMVEL ZOOM MOVIE"));
    setFixedSize(ClientSize);
    // A window does not take its parent's font: the main window's small, narrow face is the
    // one the captions and the three-line buttons were laid out for.
    setFont(mainWindow->font());

    using platform::placeControl;
    using platform::placeOf;
    m_still = placeControl(new platform::PictureBox, this, placeOf(Layout, "Picture1"));
    m_still->hide();
    m_preview = placeControl(new platform::PictureBox, this, placeOf(Layout, "Picture2"));
    placeControl(new QLabel(QStringLiteral("click picture to exit")), this,
                 placeOf(Layout, "Label1"));

    for (size_t i = 0; i < zoomEffects.size(); ++i) {
        const ZoomEffect &effect = zoomEffects[i];
        auto *button = placeControl(
            new platform::CaptionButton(QString::fromLatin1(effect.caption)), this, effect.name,
            QRect(effect.button, QSize(ZoomButtonWidth, ZoomButtonHeight)));
        connect(button, &QPushButton::clicked, this, [this, &effect] { runEffect(effect); });
        m_buttons[i] = button;
    }
    m_preview->raise();
    connect(m_preview, &platform::PictureBox::clicked, this, &ZoomMovieWindow::leave);
    connect(m_still, &platform::PictureBox::clicked, this, &ZoomMovieWindow::leave);
}

void ZoomMovieWindow::runEffect(const ZoomEffect &effect)
{
    // A picture too large to take is said so, not taken for "no picture on clipboard".
    const platform::Result<QImage> offered = m_session.clipboard().readPicture();
    if (!offered) {
        m_session.dialogs().message(offered.error());
        return;
    }
    const QImage still = *offered;
    m_still->setPicture(still);
    m_session.clearRunMarks(); // a new run: no received picture's marks on it
    const platform::Status made =
        runZoomEffect(m_session.homeDir(), still, effect, [this](const QImage &frame) {
            m_preview->setOuterSize(frame.size());
            m_preview->setPicture(frame);
            m_preview->repaint();
        });
    if (!made)
        m_session.dialogs().message(made.error());
}

void ZoomMovieWindow::leave()
{
    m_still->clear();
    m_preview->clear();
    m_mainWindow->show();
    m_leaving = true;
    hide();
    m_leaving = false;
}

void ZoomMovieWindow::closeEvent(QCloseEvent *event)
{
    // No close box: only a click on the preview closes the window. A window manager that shows
    // one anyway must not close it.
    if (m_leaving)
        event->accept();
    else
        event->ignore();
}

} // namespace txcompose
