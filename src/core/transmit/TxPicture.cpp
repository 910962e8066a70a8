/*
 * Composes the TX picture from the sixteen frame files. assemble loads every frame, then paints
 * them into a canvas it reuses. makeTxPicture checks the frame run and calls assemble. It then
 * encodes the result as a BMP into the reused buffer and writes it, and only after that replaces
 * the clipboard's content.
 */
#include "core/transmit/TxPicture.h"

#include "core/movie/FrameFiles.h"
#include "core/session/Clipboard.h"
#include "core/pictures/PictureClip.h"
#include "core/pictures/PictureFile.h"
#include "core/library/HomeDir.h"

#include <QPainter>

#include <array>

namespace txcompose {

QString txPictureFileName()
{
    return QStringLiteral("006x.bmp");
}

int txFrameAt(int column, int row)
{
    // Rows count from the top and frames from the bottom: column 0, row 3 gives 4·0 + 0 + 1 = 1
    // (bottom-left); column 3, row 0 gives 4·3 + 3 + 1 = 16 (top-right).
    return 4 * (3 - row) + column + 1;
}

platform::Result<QImage> TxAssembler::assemble(const QString &homeDir)
{
    std::array<QImage, TxFrames> frames;
    for (int n = 1; n <= TxFrames; ++n) {
        platform::Result<QImage> frame = platform::loadPicture(movie::frameFilePath(homeDir, n));
        if (!frame)
            return frame.failure();
        frames[size_t(n - 1)] = std::move(frame).value();
    }
    // The canvas is reallocated only when its size is off, so the first call creates it and later
    // calls reuse it.
    if (m_canvas.size() != QSize(TxWidth, TxHeight))
        m_canvas = QImage(TxWidth, TxHeight, QImage::Format_RGB32);
    {
        QPainter painter(&m_canvas);
        // Source mode copies each cell's pixels over whatever the canvas held, so no earlier
        // picture shows through.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        // Row by row from the top, each row from left to right: frames 13..16, 9..12, 5..8, 1..4.
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                const QImage &frame = frames[size_t(txFrameAt(column, row) - 1)];
                painter.drawImage(QPoint(TxCellWidth * column, TxCellHeight * row),
                                  platform::scaledPicture(frame, {TxCellWidth, TxCellHeight}));
            }
        }
    }
    // txFrameAt(3, 3) = 4·0 + 3 + 1 = 4.
    m_lastFrame = frames[size_t(txFrameAt(3, 3) - 1)];
    return m_canvas;
}

platform::Result<QImage> TxAssembler::makeTxPicture(const QString &homeDir,
                                                    platform::Clipboard &clipboard)
{
    if (!movie::frameRunPresent(homeDir))
        return platform::fail(QStringLiteral("THERE IS NO PICTURE ON CLIPBOARD"));
    platform::Result<QImage> picture = assemble(homeDir);
    if (!picture)
        return picture;
    platform::encodeBmp24(*picture, m_file);
    if (platform::Status saved = platform::writeFileAtomic(
            store::homePath(homeDir, txPictureFileName()), m_file, platform::Replace::ScratchFile);
        !saved)
        return platform::fail(saved.error());
    // Reached only after the file is saved, so a failed save leaves the clipboard as it was.
    clipboard.clear();
    clipboard.setImage(*picture);
    return picture;
}

} // namespace txcompose
