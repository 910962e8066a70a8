#pragma once

#include "core/movie/Mosaic.h"
#include "core/io/Result.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

namespace platform {
class Clipboard;
}

namespace txcompose {

// The TX picture: frames 001 to 016 drawn into a 640 x 496 picture of 4 x 4 cells of 160 x 124,
// the layout a received movie picture is cut from again. Frame 1 is the bottom-left cell,
// frame 4 the bottom-right, frame 13 the top-left and frame 16 the top-right.
// It is the movie picture's grid, so its sizes are the mosaic's.
constexpr int TxWidth = movie::MosaicWidth;
constexpr int TxHeight = movie::MosaicHeight;
constexpr int TxCellWidth = movie::CellWidth;
constexpr int TxCellHeight = movie::CellHeight;
constexpr int TxFrames = movie::FramesPerMosaic;

// The working file the last TX picture is saved to, in homeDir.
QString txPictureFileName();

// The frame number drawn in column c (0 to 3 from the left) and row r (0 to 3 from the top).
int txFrameAt(int column, int row);

// Builds TX pictures. It keeps its canvas and file buffer from one assembly to the next, so a
// second "start" touches no fresh memory.
class TxAssembler
{
public:
    // Loads and checks all sixteen frames first, then draws them: each frame scaled smoothly
    // into its cell (pixel for pixel when it is 160 x 124 already). A missing, empty or
    // unreadable frame is refused with a message naming it. The picture shares the canvas; it
    // stays valid until the next call.
    platform::Result<QImage> assemble(const QString &homeDir);

    // The whole "start": the frame run must be present (an empty 001.bmp is left when it is
    // not, with the message "THERE IS NO PICTURE ON CLIPBOARD"); the TX picture is assembled,
    // saved as 006x.bmp (replaced atomically) and put on the clipboard. Nothing is written and
    // the clipboard keeps its content when anything fails.
    platform::Result<QImage> makeTxPicture(const QString &homeDir, platform::Clipboard &clipboard);

    // The last frame loaded during an assembly (frame 4, the last cell drawn).
    const QImage &lastFrame() const { return m_lastFrame; }

private:
    QImage m_canvas;
    QByteArray m_file;
    QImage m_lastFrame;
};

} // namespace txcompose
