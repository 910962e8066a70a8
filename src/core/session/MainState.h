#pragma once

#include "core/library/FolderIndex.h"
#include "core/movie/FrameFiles.h"
#include "core/movie/MovieFormat.h"
#include "core/pictures/BoxGeometry.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <set>

// The work box Picture4 of the main window, kept as plain values: it is never shown. Every cut
// frame and every drawn thumbnail passes through it. Its outer size sets the pixel size of the
// frames cut from a mosaic later (160 x 124 at start; saving a picture leaves 164 x 124 and the
// frame resize 164 x 128). Its drawing surface is the outer size less the 2-pixel border.
struct WorkBox
{
    static constexpr QSize StartSize = movie::CellSize; // frames are cut at the cell size

    QSize outer = StartSize;
    QImage picture; // the last frame cut or picture drawn

    QSize surface() const { return pictures::surfaceFor(outer); }
};

// A multi-part run being collected: the operator said how many pictures (0 when the answer held
// no digits) and clicks them in playing order.
struct MultiRun
{
    int total = 0;
    int next = 1;     // the number the next clicked picture gets
    QStringList list; // entries 1 to MaxMultiPictures, full paths in playing order
};

// The frames of the run just cut that hold lines the receiver never got, so that a picture that
// did not arrive whole is never played as if it had: playback marks these frames and the main
// window names them. Empty for any other run; cutting or loading another run clears it.
struct RunMarks
{
    std::set<int> incompleteFrames; // frame numbers, 1 (bottom-left cell) to 16
    QString missingText;            // "lines 310–496 missing: frames 1–8 incomplete"

    bool isEmpty() const { return incompleteFrames.empty(); }
    bool operator==(const RunMarks &) const = default;
};

// The state of one run of the program, shared by folder selection, the movie operations, the
// transmit road and the housekeeping windows.
struct MainState
{
    std::optional<int> folder; // the selected folder, 1 to 4
    QString folderPath;       // the selected folder's directory; ends in "/" when it holds pictures
    store::FolderIndex index; // pictureCount, thumbNames, fullNames of the selected folder
    std::array<int, 3> stripIndex = {0, 0, 0}; // picture numbers in Picture1..3, 0 for none
    bool replacePending = false;               // a picture replace waits for "continue"
    QString outsideFile;
    QString outsideDir;
    WorkBox workBox; // Picture4

    std::optional<MultiRun> multi; // multi-part play is on while this holds a run
    RunMarks runMarks;             // set through Session::setRunMarks
    // The last whole picture taken down the receive road ("PROCESS RX PIC.", a picture opened,
    // dropped, arriving in the followed folder or received over the air), for "Save received
    // picture to folder"; null before the first.
    QImage receivedPicture;
    // The frame run the receive road cut last, as it lies on disk; a run that differs from it (a
    // movie the operator made, or one there before the program started) is the operator's own.
    std::optional<movie::RunStamp> receivedRun;

    int folderNumber() const { return folder.value_or(0); }
    bool multiOn() const { return multi.has_value(); }
};
