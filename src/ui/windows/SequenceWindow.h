#pragma once

#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;
class Session;

namespace platform {
class DirectoryList;
class FileList;
class PictureBox;
} // namespace platform

namespace housekeeping {

// "zimvel seqential order" (sequence): 448 x 387. It leads through the count list, the
// directory list, the file list and "start", each shown once the step before it is taken, and
// copies a numbered run of capture files into the frames 001.bmp and on, showing each picture
// in Picture1 as it is copied. "exit" only hides it, keeping the choices; the title-bar close
// box discards it and the next opening begins afresh. The main window stays usable.
class SequenceWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize ClientSize{448, 387};

    SequenceWindow(Session &session, QWidget *mainWindow);

    // A click in the count list on the entry in that row.
    void countChosen(int row);
    // The directory list was changed to path.
    void directoryChanged(const QString &path);
    // "start": the import.
    void start();
    // "exit".
    void leave();

    int importCount() const { return m_importCount; }
    const QString &sourceDir() const { return m_sourceDir; }
    platform::DirectoryList &directoryList() { return *m_dirList; }
    platform::FileList &fileList() { return *m_fileList; }
    platform::PictureBox &pictureBox() { return *m_picture; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void hideSteps();

    Session &m_session;
    int m_importCount = 0; // 0 until an entry of the count list is chosen
    QString m_sourceDir;   // empty until the directory list is first changed
    bool m_importing = false;

    QListWidget *m_countList = nullptr;           // List1
    platform::PictureBox *m_picture = nullptr;    // Picture1
    QLabel *m_dirLabel = nullptr;                 // Label3
    platform::DirectoryList *m_dirList = nullptr; // Dir1
    QLabel *m_fileLabel = nullptr;                // Label4
    platform::FileList *m_fileList = nullptr;     // File1, hidden files listed too
    QLabel *m_destinationLabel = nullptr;         // Label5
    QPushButton *m_start = nullptr;               // cmd2_start
    QPushButton *m_exit = nullptr;                // cmd1_exit
};

} // namespace housekeeping
