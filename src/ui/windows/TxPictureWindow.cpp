/*
 * Builds the TX picture from the clipboard on "start" and offers it from the picture's context
 * menu: saved as PNG, put in the SSTV program's stock folder, transmitted, or written as a sound
 * file, as well as the station settings. m_shown holds the picture once built. Until then the four
 * picture actions are disabled and carry the "(press start first)" note, and each of their
 * handlers returns at once while m_shown is null. Transmitting and the sound file both go through
 * SstvChoiceDialog and transmissionFor(). The sender is handed to a SendWindow on the main window,
 * so sending outlives this window.
 */
#include "ui/windows/TxPictureWindow.h"

#include "core/io/TimeStampedName.h"
#include "core/pictures/PictureFile.h"
#include "core/session/BusyPointer.h"
#include "core/session/Dialogs.h"
#include "core/session/Session.h"
#include "core/sstv/Sender.h"
#include "core/sstv/SoundFile.h"
#include "core/station/StationFolders.h"
#include "core/station/StockPicture.h"
#include "ui/widgets/PictureBox.h"
#include "ui/widgets/StretchImageView.h"
#include "ui/widgets/WindowPlace.h"
#include "ui/windows/SendWindow.h"
#include "ui/windows/SstvDialogs.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QPushButton>

namespace txcompose {

namespace {
const QString clipboardMessage = QStringLiteral(
    "the tx picture is now on the clipboard,make sure that u are in the large screen mode   "
    "(640 x 496) before u paste it into ur sstv program");
// 4 pixels wider and taller than the 640 x 496 picture it holds.
constexpr QSize pictureBoxTx(644, 500);
const QString rightClickTip = QStringLiteral(
    "right-click (or Shift+F10) for more: save the tx picture, transmit it as SSTV, station "
    "settings");
// What the picture's menu items that need a TX picture say before "start" has made one.
const QString startFirst = QStringLiteral(" (press start first)");
} // namespace

TxPictureWindow::TxPictureWindow(Session &session, QWidget *mainWindow)
    : QWidget(mainWindow, Qt::Window), m_session(session), m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("txpicture"));
    platform::closeOnEscape(this);
    setWindowTitle(QStringLiteral("ZIMVEL TX PICTURE"));
    setFixedSize(ClientSize);
    setFont(mainWindow->font());        // the main window's face, as every window of the program
    setAttribute(Qt::WA_DeleteOnClose); // the close box discards the window

    using platform::placeControl;
    using platform::placeOf;
    // Image1 is a child of Picture1, so hiding the picture box hides the frame view with it.
    m_picture = placeControl(new platform::PictureBox, this, placeOf(Layout, "Picture1"));
    m_frameView =
        placeControl(new platform::StretchImageView, m_picture, placeOf(Layout, "Image1"));
    // "strat" is the button's own name; its caption is "start".
    m_start =
        placeControl(new QPushButton(QStringLiteral("start")), this, placeOf(Layout, "strat"));
    m_exit = placeControl(new QPushButton(QStringLiteral("exit")), this, placeOf(Layout, "exit"));
    // The buttons are raised over the picture box, which may overlap them; assemble() raises them
    // again after showing it.
    m_start->raise();
    m_exit->raise();

    m_saveAs = new QAction(QStringLiteral("Save TX picture as\u2026"), this);
    m_saveAs->setEnabled(false);
    connect(m_saveAs, &QAction::triggered, this, &TxPictureWindow::saveTxPictureAs);
    m_toStock = new QAction(QStringLiteral("Send to the SSTV program"), this);
    m_toStock->setEnabled(false);
    connect(m_toStock, &QAction::triggered, this, &TxPictureWindow::sendToSstvProgram);
    // "Transmit", never "send": this item keys the transmitter, "Send to the SSTV program" copies
    // a file.
    m_send = new QAction(QStringLiteral("Transmit as SSTV\u2026"), this);
    m_send->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    m_send->setShortcutVisibleInContextMenu(true);
    m_send->setEnabled(false);
    connect(m_send, &QAction::triggered, this, &TxPictureWindow::sendAsSstv);
    m_soundFile = new QAction(QStringLiteral("Save as SSTV sound file\u2026"), this);
    m_soundFile->setEnabled(false);
    connect(m_soundFile, &QAction::triggered, this, &TxPictureWindow::saveAsSstvSound);
    m_station = new QAction(QStringLiteral("Station settings\u2026"), this);
    connect(m_station, &QAction::triggered, this, &TxPictureWindow::editStationSettings);
    // The five actions become the right-click menu, and contextMenuOnKeys gives the keyboard route
    // that the tooltip names.
    m_picture->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_picture->addActions({m_saveAs, m_toStock, m_send, m_soundFile, m_station});
    // The menu is found by nobody who is not told of it.
    m_picture->setToolTip(rightClickTip);
    platform::contextMenuOnKeys(this, m_picture);
    // Only the four actions that need a picture get the note. Their data keeps the plain name,
    // which assemble() puts back.
    for (QAction *action : pictureActions()) {
        action->setData(action->text()); // the item's own name, without the note
        action->setText(action->text() + startFirst);
    }

    connect(m_start, &QPushButton::clicked, this, &TxPictureWindow::assemble);
    connect(m_exit, &QPushButton::clicked, this, &TxPictureWindow::leave);
    connect(m_picture, &platform::PictureBox::clicked, this, [this] {
        m_session.dialogs().message(clipboardMessage);
        leave();
    });
}

// On failure only a message is shown, so a picture built earlier stays shown and usable.
void TxPictureWindow::assemble()
{
    const platform::Result<QImage> picture =
        m_assembler.makeTxPicture(m_session.homeDir(), m_session.clipboard());
    if (!picture) {
        m_session.dialogs().message(picture.error());
        return;
    }
    m_picture->setOuterSize(pictureBoxTx);
    // copy() gives m_shown pixel data of its own.
    m_shown = picture->copy();
    m_picture->setPicture(m_shown);
    for (QAction *action : pictureActions()) {
        action->setEnabled(true);
        action->setText(action->data().toString());
    }
    // A quarter of 640 x 496 each way: 160 x 124.
    m_frameView->resize(160, 124);
    m_frameView->setPicture(m_assembler.lastFrame());
    m_picture->show();
    m_start->raise();
    m_exit->raise();
}

// The station settings action is left out: it needs no picture.
std::array<QAction *, 4> TxPictureWindow::pictureActions() const
{
    return {m_saveAs, m_toStock, m_send, m_soundFile};
}

void TxPictureWindow::saveTxPictureAs()
{
    if (m_shown.isNull())
        return;
    const QString path =
        m_session.dialogs().askSaveFile(QStringLiteral("Save TX picture as"),
                                        platform::txPictureSuggestion(QDateTime::currentDateTime()),
                                        QStringLiteral("PNG pictures (*.png)"));
    // An empty path is a cancelled dialog.
    if (path.isEmpty())
        return;
    if (const platform::Status saved = platform::savePng(m_shown, path); !saved)
        m_session.dialogs().message(saved.error());
}

void TxPictureWindow::sendToSstvProgram()
{
    if (m_shown.isNull())
        return;
    // On success the result is the path written, which the message then names.
    const platform::Result<QString> sent = station::sendToStockFolder(
        m_shown, platform::sstvStockFolder(), QDateTime::currentDateTime());
    if (!sent) {
        m_session.dialogs().message(sent.error());
        return;
    }
    m_session.dialogs().message(
        QStringLiteral("the TX picture is in the SSTV program's stock folder as %1: pick %2 in "
                       "the SSTV program")
            .arg(QDir::toNativeSeparators(*sent), station::moviePictureModes()));
}

namespace {

// The picture's sound as the settings ask for it: the mode, the level, the PD colour range, the
// Morse identification when it is on, at rate.
platform::Result<sstv::Transmission>
transmissionFor(const QImage &picture, const sstv::StationSettings &settings, int rate)
{
    // A mode name that is not known falls back to the first mode. The callsign is added only with
    // Morse identification on, while the tone is always passed.
    const std::optional<sstv::Mode> mode = sstv::modeNamed(settings.mode);
    sstv::SignalOptions options;
    options.sampleRate = rate;
    options.peakDbfs = settings.levelDbfs;
    options.range = settings.pdRange;
    if (settings.cwId)
        options.cwCall = settings.callsign;
    options.cwToneHz = settings.cwToneHz;
    return sstv::Transmission::create(picture, mode ? *mode : sstv::modes[0], options);
}

} // namespace

// While m_sending holds a send window, a second transmission is refused.
void TxPictureWindow::sendAsSstv()
{
    if (m_shown.isNull())
        return;
    if (m_sending) {
        m_session.dialogs().message(QStringLiteral("a picture is being sent already"));
        return;
    }
    auto *dialog = new SstvChoiceDialog(SstvChoiceDialog::Purpose::Send, m_session.station(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The sound, the output device and the keyer are all made before anything keys; the first
    // failure shows its message and stops.
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const sstv::StationSettings settings = dialog->chosen();
        platform::Result<sstv::Transmission> transmission =
            transmissionFor(m_shown, settings, sstv::DefaultSampleRate);
        if (!transmission) {
            m_session.dialogs().message(transmission.error());
            return;
        }
        // The device and the rig are checked before anything is keyed.
        platform::Result<std::unique_ptr<sstv::SoundOutput>> output =
            m_session.station().openOutput(settings.outputDevice);
        if (!output) {
            m_session.dialogs().message(output.error());
            return;
        }
        platform::Result<std::unique_ptr<sstv::PushToTalk>> ptt =
            m_session.station().makePtt(settings);
        if (!ptt) {
            m_session.dialogs().message(ptt.error());
            return;
        }
        auto sender = std::make_unique<sstv::Sender>(std::move(*output), std::move(*ptt));
        // The receiver hears the station's own transmission: it is told before the transmitter
        // is keyed, and again once the last sample has played.
        const QString mode = QLatin1String(transmission->mode().name);
        // The finished handler captures the session, not this window, and has the session as its
        // context, because the window can be deleted while the picture is still being sent.
        Session &session = m_session;
        connect(sender.get(), &sstv::Sender::finished, &session,
                [&session](const sstv::SendOutcome &outcome) {
                    session.setPttNotReleased(outcome.releaseFailed ? outcome.releaseFailed->message
                                                                    : QString());
                    session.setSending(QString());
                });
        // The receiver is told before start(), and the mark is cleared again if start() fails.
        session.setSending(mode);
        if (platform::Status started = sender->start(std::move(*transmission)); !started) {
            session.setSending(QString());
            m_session.dialogs().message(started.error());
            return;
        }
        // A window of the main window's: closing the TX picture window does not stop it.
        m_sending = new SendWindow(m_shown, std::move(sender), m_mainWindow);
        platform::showCentred(m_sending);
    });
    dialog->open();
}

void TxPictureWindow::saveAsSstvSound()
{
    if (m_shown.isNull())
        return;
    // The dialog offers the sample rate, and settings.fileRate is the rate used for the sound.
    auto *dialog =
        new SstvChoiceDialog(SstvChoiceDialog::Purpose::SaveFile, m_session.station(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const sstv::StationSettings settings = dialog->chosen();
        platform::Result<sstv::Transmission> transmission =
            transmissionFor(m_shown, settings, settings.fileRate);
        if (!transmission) {
            m_session.dialogs().message(transmission.error());
            return;
        }
        // The suggested name is the mode name and a time stamp, in the home folder, for example
        // "<mode>_<stamp>.wav".
        const QString suggestion = QStringLiteral("%1_%2.wav")
                                       .arg(QLatin1String(transmission->mode().name),
                                            platform::fileTimeStamp(QDateTime::currentDateTime()));
        const QString path = m_session.dialogs().askSaveFile(
            QStringLiteral("Save as SSTV sound file"), QDir(QDir::homePath()).filePath(suggestion),
            QStringLiteral("Sound files (*.wav *.flac *.ogg)"));
        if (path.isEmpty())
            return;
        // The busy pointer lasts until the file is written or the write fails.
        platform::BusyPointer busy;
        if (platform::Status written = sstv::writeSoundFile(*transmission, path); !written)
            m_session.dialogs().message(written.error());
    });
    dialog->open();
}

void TxPictureWindow::editStationSettings()
{
    // Opened without blocking this window, and deleted when closed.
    auto *dialog = new StationSettingsDialog(m_session.station(), m_session.dialogs(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void TxPictureWindow::leave()
{
    // The picture box stays hidden until the next "start", although m_shown and the enabled
    // actions remain.
    m_picture->hide();
    m_mainWindow->show();
    hide();
}

void TxPictureWindow::closeEvent(QCloseEvent *event)
{
    // The close box also hides the picture; WA_DeleteOnClose then deletes the window.
    m_picture->hide();
    QWidget::closeEvent(event);
}

} // namespace txcompose
