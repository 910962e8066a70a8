#pragma once

#include "ui/widgets/PictureBox.h"
#include "core/library/FolderIndex.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>

// The work box Picture4 of the main window, kept as plain values: it is never shown. Every cut
// frame and every drawn thumbnail passes through it. Its outer size sets the pixel size of the
// frames cut from a mosaic later (160 x 124 at start; saving a picture leaves 164 x 124 and the
// frame resize 164 x 128). Its drawing surface is the outer size less the 2-pixel border.
struct WorkBox
{
    static constexpr QSize StartSize{160, 124};

    QSize outer = StartSize;
    QImage picture; // the last frame cut or picture drawn

    QSize surface() const { return platform::PictureBox::surfaceFor(outer); }
};

// The state the main window holds for the whole run, shared by folder selection, the movie
// operations, the transmit road and the housekeeping windows.
struct MainState
{
    QString folderNo = QStringLiteral("0"); // "0" until a folder is selected, then its digit
    QString folderPath;       // the selected folder's directory; ends in "/" when it holds pictures
    store::FolderIndex index; // pictureCount, thumbNames, fullNames of the selected folder
    std::array<int, 3> stripIndex = {0, 0, 0}; // picture numbers in Picture1..3, 0 for none
    QString replaceMode;                       // "1" while a picture replace is pending
    QString outsideFile;
    QString outsideDir;
    WorkBox workBox; // Picture4

    // Multi-part play: on while multiAnswer is not empty.
    QString multiAnswer;
    double multiTotal = 0;
    int multiNext = 0;
    QStringList multiList; // entries 1 to MaxMultiPictures, full paths in playing order

    int folder() const { return folderNo.toInt(); }
    bool multiOn() const { return !multiAnswer.isEmpty(); }
};
