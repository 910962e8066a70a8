#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QPushButton;
class Session;

namespace platform {
class DirectoryList;
class FileList;
} // namespace platform

namespace housekeeping {

// "ZIMVEL DELETE" (delete): 190 x 395. "yes" cleans the program folder at once; "other" shows
// a directory list and a file list, a click on any file shows "start", "start" names the
// pattern for the directory the list shows and shows "delete", and "delete" cleans the
// directory "start" named, and only that one: opening another directory hides "delete" until
// "start" names the new one. A picture folder is refused at "start" (and never cleaned); the
// program folder is cleaned as "yes" cleans it. Every clean-up ends with "deleting complete".
// "exit" only hides it; the title-bar close box discards it and the next opening begins afresh.
class CleanUpWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize ClientSize{190, 395};

    CleanUpWindow(Session &session, QWidget *mainWindow);

    void cleanHome();   // "yes"
    void showOther();   // "other"
    void confirm();     // "start"
    void cleanChosen(); // "delete"
    void leave();       // "exit"

    platform::DirectoryList &directoryList() { return *m_dirList; }
    platform::FileList &fileList() { return *m_fileList; }
    // The directory "start" named, which "delete" cleans; none before "start" or after the
    // directory list opened another.
    const std::optional<QString> &confirmedDir() const { return m_confirmedDir; }

private:
    // The file list shows what a clean-up of dir left, when it shows dir.
    void showWhatIsLeft(const QString &dir);
    // Forgets the directory "start" named and hides "delete".
    void withdrawConfirmation();

    Session &m_session;
    QWidget *m_mainWindow;
    QPushButton *m_yes = nullptr;                 // cmd1_yes
    QPushButton *m_no = nullptr;                  // cmd2_no
    QPushButton *m_other = nullptr;               // cmd3_other
    QPushButton *m_exit = nullptr;                // cmd4_exit
    platform::DirectoryList *m_dirList = nullptr; // Dir1
    platform::FileList *m_fileList = nullptr;     // File1
    QPushButton *m_start = nullptr;               // cmd5_start
    QPushButton *m_delete = nullptr;              // cmd6_deleting
    std::optional<QString> m_confirmedDir;        // shown by "delete" being visible
};

} // namespace housekeeping
