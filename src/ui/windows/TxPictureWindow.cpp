#include "ui/windows/TxPictureWindow.h"

#include "core/pictures/PictureFile.h"
#include "core/session/Dialogs.h"
#include "core/session/Session.h"
#include "core/station/StationFolders.h"
#include "ui/widgets/PictureBox.h"
#include "ui/widgets/StretchImageView.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QPushButton>

namespace txcompose {

namespace {
const QString clipboardMessage = QStringLiteral(
    "the tx picture is now on the clipboard,make sure that u are in the large screen mode   "
    "(640 x 496) before u paste it into ur sstv program");
constexpr QSize pictureBoxTx(644, 500);
} // namespace

TxPictureWindow::TxPictureWindow(Session &session, QWidget *mainWindow)
    : QWidget(mainWindow, Qt::Window), m_session(session), m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("txpicture"));
    setWindowTitle(QStringLiteral("ZIMVEL TX PICTURE"));
    setFixedSize(ClientSize);
    setFont(mainWindow->font()); // the main window's face, as every window of the program
    setAttribute(Qt::WA_DeleteOnClose); // the close box discards the window

    using platform::placeControl;
    using platform::placeOf;
    m_picture = placeControl(new platform::PictureBox, this, placeOf(Layout, "Picture1"));
    m_frameView =
        placeControl(new platform::StretchImageView, m_picture, placeOf(Layout, "Image1"));
    // "strat" is the button's own name; its caption is "start".
    m_start =
        placeControl(new QPushButton(QStringLiteral("start")), this, placeOf(Layout, "strat"));
    m_exit = placeControl(new QPushButton(QStringLiteral("exit")), this, placeOf(Layout, "exit"));
    m_start->raise();
    m_exit->raise();

    m_saveAs = new QAction(QStringLiteral("Save TX picture as\u2026"), this);
    m_saveAs->setEnabled(false);
    connect(m_saveAs, &QAction::triggered, this, &TxPictureWindow::saveTxPictureAs);
    m_picture->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_picture->addAction(m_saveAs);

    connect(m_start, &QPushButton::clicked, this, &TxPictureWindow::assemble);
    connect(m_exit, &QPushButton::clicked, this, &TxPictureWindow::leave);
    connect(m_picture, &platform::PictureBox::clicked, this, [this] {
        m_session.dialogs().message(clipboardMessage);
        leave();
    });
}

void TxPictureWindow::assemble()
{
    const platform::Result<QImage> picture =
        m_assembler.makeTxPicture(m_session.homeDir(), m_session.clipboard());
    if (!picture) {
        m_session.dialogs().message(picture.error());
        return;
    }
    m_picture->setOuterSize(pictureBoxTx);
    m_shown = picture->copy();
    m_picture->setPicture(m_shown);
    m_saveAs->setEnabled(true);
    m_frameView->resize(160, 124);
    m_frameView->setPicture(m_assembler.lastFrame());
    m_picture->show();
    m_start->raise();
    m_exit->raise();
}

void TxPictureWindow::saveTxPictureAs()
{
    if (m_shown.isNull())
        return;
    const QString path =
        m_session.dialogs().askSaveFile(QStringLiteral("Save TX picture as"),
                                        platform::txPictureSuggestion(QDateTime::currentDateTime()),
                                        QStringLiteral("PNG pictures (*.png)"));
    if (path.isEmpty())
        return;
    if (const platform::Status saved = platform::savePng(m_shown, path); !saved)
        m_session.dialogs().message(saved.error());
}

void TxPictureWindow::leave()
{
    m_picture->hide();
    m_mainWindow->show();
    hide();
}

void TxPictureWindow::closeEvent(QCloseEvent *event)
{
    m_picture->hide();
    QWidget::closeEvent(event);
}

} // namespace txcompose
