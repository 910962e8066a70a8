#include "ui/windows/TxPictureWindow.h"

#include "core/session/Dialogs.h"
#include "ui/widgets/PictureBox.h"
#include "core/pictures/PictureFile.h"
#include "core/station/StationFolders.h"
#include "ui/widgets/StretchImageView.h"
#include "core/session/Session.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QPushButton>

namespace txcompose {

namespace {
const QString clipboardMessage = QStringLiteral(
    "the tx picture is now on the clipboard,make sure that u are in the large screen mode   "
    "(640 x 496) before u paste it into ur sstv program");
constexpr QSize pictureBoxFirst(607, 462);
constexpr QSize pictureBoxTx(644, 500);
} // namespace

TxPictureWindow::TxPictureWindow(Session &session, QWidget *mainWindow)
    : QWidget(mainWindow, Qt::Window), m_session(session), m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("txpicture"));
    setWindowTitle(QStringLiteral("ZIMVEL TX PICTURE"));
    setFixedSize(ClientSize);
    setAttribute(Qt::WA_DeleteOnClose); // the close box discards the window

    m_picture = new platform::PictureBox(this);
    m_picture->setObjectName(QStringLiteral("Picture1"));
    m_picture->setGeometry(QRect(QPoint(0, 0), pictureBoxFirst));
    m_frameView = new platform::StretchImageView(m_picture);
    m_frameView->setObjectName(QStringLiteral("Image1"));
    m_frameView->setGeometry(0, 0, 160, 128);

    // "strat" is the button's own name; its caption is "start".
    m_start = new QPushButton(QStringLiteral("start"), this);
    m_start->setObjectName(QStringLiteral("strat"));
    m_start->setGeometry(64, 480, 73, 25);
    m_exit = new QPushButton(QStringLiteral("exit"), this);
    m_exit->setObjectName(QStringLiteral("exit"));
    m_exit->setGeometry(160, 480, 57, 25);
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
