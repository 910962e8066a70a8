#pragma once

#include "core/transmit/TxPicture.h"
#include "ui/widgets/PlaceControl.h"
#include "ui/windows/SendWindow.h"

#include <QPointer>
#include <QWidget>

#include <array>

class QAction;

namespace sstv {
struct StationSettings;
} // namespace sstv
class QPushButton;
class Session;

namespace platform {
class PictureBox;
class StretchImageView;
} // namespace platform

namespace txcompose {

// "ZIMVEL TX PICTURE" (txpicture): 650 x 506. "start" assembles the TX picture, shows it in
// Picture1, saves it as 006x.bmp and puts it on the clipboard; a click on the picture shows the
// clipboard message and closes the window, as "exit" does. Its own buttons only hide it; the
// title-bar close box discards it and the next opening makes it afresh.
class TxPictureWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize ClientSize{650, 506};
    // The window's controls; Image1, the last frame, lies in Picture1's top-left corner. The
    // picture box grows to 644 x 500 with the first TX picture, and the two buttons stay above
    // it.
    static constexpr auto Layout = std::to_array<platform::ControlPlace>({
        {"Picture1", {0, 0, 607, 462}},
        {"Image1", {0, 0, 160, 128}},
        {"strat", {64, 480, 73, 25}},
        {"exit", {160, 480, 57, 25}},
    });

    TxPictureWindow(Session &session, QWidget *mainWindow);

    // "start".
    void assemble();
    // "exit": hides the picture box and the window, shows the main window.
    void leave();

    // The picture's right-click menu (Shift+F10 and the Menu key open it too): "Save TX picture
    // as…", a PNG offered in the SSTV program's stock folder. The items that need a TX picture
    // are enabled once one has been made; until then they say to press "start" first.
    void saveTxPictureAs();
    QAction *saveAsAction() const { return m_saveAs; }
    // "Send to the SSTV program": the TX picture written into the SSTV program's stock folder
    // under the name "Save TX picture as…" offers, and the modes that carry it named.
    void sendToSstvProgram();
    QAction *toStockAction() const { return m_toStock; }
    // "Transmit as SSTV…" (Ctrl+T): the mode and device asked in a dialog, then the picture sent
    // in a window of its own while the program stays usable. Named apart from "Send to the SSTV
    // program", which only copies a file: this one keys the transmitter.
    void sendAsSstv();
    // "Save as SSTV sound file…": the mode and rate asked, then the file's name.
    void saveAsSstvSound();
    // "Station settings…".
    void editStationSettings();
    QAction *sendAction() const { return m_send; }
    QAction *soundFileAction() const { return m_soundFile; }
    QAction *stationAction() const { return m_station; }
    // The window of the picture being sent, while there is one.
    SendWindow *sendWindow() const { return m_sending; }

    platform::PictureBox &pictureBox() { return *m_picture; }
    const TxAssembler &assembler() const { return m_assembler; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The menu's items that need a TX picture.
    std::array<QAction *, 4> pictureActions() const;

    Session &m_session;
    QWidget *m_mainWindow;
    TxAssembler m_assembler;
    platform::PictureBox *m_picture = nullptr;         // Picture1
    platform::StretchImageView *m_frameView = nullptr; // Image1
    QPushButton *m_start = nullptr;                    // strat
    QPushButton *m_exit = nullptr;
    QAction *m_saveAs = nullptr;
    QAction *m_toStock = nullptr;
    QAction *m_send = nullptr;
    QAction *m_soundFile = nullptr;
    QAction *m_station = nullptr;
    QPointer<SendWindow> m_sending;
    QImage m_shown; // the TX picture last made
};

} // namespace txcompose
