#pragma once

#include "CoreSupport.h"
#include "ui/main/MainWindow.h"

#include <memory>

class QListWidget;

namespace testsupport {

// A mouse click (or double-click) on the line of a list that reads text; false when no line
// reads it. The list's window is shown first, so the click lands where a
// user's would.
bool clickListItem(QListWidget *list, const QString &text);
bool doubleClickListItem(QListWidget *list, const QString &text);

struct WindowFixture;
// The row of the speed list List1 that is selected, -1 when none is.
int selectedSpeedRow(const WindowFixture &f);

// A main window over a fresh homeDir, with a fake clipboard and scripted dialogs. Playback's
// pauses are recorded instead of waited for.
struct WindowFixture
{
    WindowFixture();
    ~WindowFixture();
    QString home() const { return dir.path(); }
    QString path(const QString &name) const { return dir.filePath(name); }
    template <class W> W *child(const char *name) const
    {
        // Only the main window's own controls: the secondary windows reuse names ("Dir1").
        return window->findChild<W *>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    }
    void click(const char *name) const;
    // Rebuilds the window over the same homeDir (a second start of the program).
    void restart();
    // Saves count mosaics into the selected folder through the "save" button; picture k is
    // makeMosaic(k). Leaves the clipboard holding the last one.
    void savePictures(int count);

    QTemporaryDir dir;
    platform::FakeClipboard clipboard;
    platform::ScriptedDialogs dialogs;
    QList<qint64> pauses;
    std::unique_ptr<MainWindow> window;
};

} // namespace testsupport
