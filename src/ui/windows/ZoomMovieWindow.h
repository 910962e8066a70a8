#pragma once

#include "core/transmit/ZoomEffects.h"
#include "ui/widgets/PlaceControl.h"

#include <QWidget>

#include <array>

class QPushButton;
class Session;

namespace platform {
class PictureBox;
}

namespace txcompose {

// "ZIMVEL ZOOM MOVIE" (mkmovie): 628 x 278, no close box, no taskbar button. Each of the twelve
// effect buttons cuts a sixteen-frame movie out of the 320 x 256 still on the clipboard,
// previewing each frame in Picture2; a click on the preview closes the window.
class ZoomMovieWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize ClientSize{628, 278};
    // The window's own controls; the twelve effect buttons stand where zoomEffects puts them.
    // Picture1 holds the still and is never shown.
    static constexpr auto Layout = std::to_array<platform::ControlPlace>({
        {"Picture1", {8, 8, StillWidth, StillHeight}},
        {"Picture2", {336, 8, 160, 128}},
        {"Label1", {440, 264, 97, 17}},
    });

    ZoomMovieWindow(Session &session, QWidget *mainWindow);

    void runEffect(const ZoomEffect &effect);
    // A click on the preview: clear both boxes, show the main window, hide this one.
    void leave();

    platform::PictureBox &preview() { return *m_preview; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    Session &m_session;
    QWidget *m_mainWindow;
    platform::PictureBox *m_still = nullptr;   // Picture1, always hidden
    platform::PictureBox *m_preview = nullptr; // Picture2
    std::array<QPushButton *, zoomEffects.size()> m_buttons{};
    bool m_leaving = false;
};

} // namespace txcompose
