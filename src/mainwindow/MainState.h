#pragma once

#include "store/FolderIndex.h"

#include <QString>
#include <QStringList>

#include <array>

// The state the main window holds for the whole run, shared by folder selection, the movie
// operations and the housekeeping windows.
struct MainState
{
    QString folderNo = QStringLiteral("0"); // "0" until a folder is selected, then its digit
    QString folderPath;       // the selected folder's directory; ends in "/" when it holds pictures
    store::FolderIndex index; // pictureCount, thumbNames, fullNames of the selected folder
    std::array<int, 3> stripIndex = {0, 0, 0}; // picture numbers in Picture1..3, 0 for none
    QString replaceMode;                       // "1" while a picture replace is pending
    QString outsideFile;
    QString outsideDir;

    // Multi-part play: on while multiAnswer is not empty.
    QString multiAnswer;
    double multiTotal = 0;
    int multiNext = 0;
    QStringList multiList; // entries 1 to MaxMultiPictures, full paths in playing order

    int folder() const { return folderNo.toInt(); }
    bool multiOn() const { return !multiAnswer.isEmpty(); }
};
