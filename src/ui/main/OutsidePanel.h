#pragma once

#include <QObject>

class QLabel;
class QPushButton;
class Session;

namespace platform {
class DirectoryList;
class DriveList;
class FileList;
} // namespace platform

namespace housekeeping {

// The main window's controls for outside pictures. It builds none of them: the main window
// places them and hands them over.
struct OutsideControls
{
    QLabel *selectFolderLabel;        // Label1
    platform::DriveList *driveList;   // Drive1
    platform::DirectoryList *dirList; // Dir1
    QLabel *selectFileLabel;          // Label2
    platform::FileList *fileList;     // File1
    QPushButton *loadForPlay;         // replayload
    QPushButton *move;                // movecopy
    QPushButton *cancel;              // cancel
    QPushButton *continueReplace;     // continue
};

// The browsing dialogue on the main window: "load" shows the load controls (Label1, Drive1,
// Dir1, Label2, File1); a file click records the outside file and shows the three load
// buttons ("load for play", "move ...", "cancel"), or "continue" while a replace is pending;
// "replace picture" starts a replace and "continue" carries it out. Routes each click to the
// logic in OutsidePicture and shows or hides the controls as each step ends.
class OutsidePanel : public QObject
{
    Q_OBJECT
public:
    OutsidePanel(Session &session, OutsideControls controls, QObject *parent = nullptr);

    void load();                           // "load"
    void fileClicked(const QString &name); // a click in File1
    void loadForPlay();                    // "load for play"
    void move();                           // "move to the selected folder in this program"
    void cancel();                         // "cancel"
    void replace();                        // "replace picture"
    void continueReplace();                // "continue"

private:
    void showLoadControls(bool on);
    void showLoadButtons(bool on);
    // The lists show the home directory when they are first shown.
    void fillListsOnce();

    Session &m_session;
    OutsideControls m_controls;
    bool m_filled = false;
};

} // namespace housekeeping
