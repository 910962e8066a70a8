#pragma once

#include "core/io/Result.h"

#include <QListWidget>

namespace platform {

// The directory list: the path to the current directory, one line a level from "/" down, and
// under it the current directory's subdirectories (hidden ones left out). A double-click on a
// line, or Return, opens that directory: the list shows it and emits changed, the "change" of
// the directory list that the windows react to. Lines hold the bare names (typing a name's
// first letters finds it); the indentation is drawn.
class DirectoryList : public QListWidget
{
    Q_OBJECT
public:
    static constexpr int PathRole = Qt::UserRole;
    static constexpr int DepthRole = Qt::UserRole + 1; // 0 for "/", one more a level down

    explicit DirectoryList(QWidget *parent = nullptr);

    // The directory shown; empty before the first showPath or open.
    const QString &path() const { return m_path; }

    // Shows dir without a change event, as the list stands when a window first shows it.
    Status showPath(const QString &dir);
    // Opens dir as a double-click does: shows it and emits changed. A directory that cannot be
    // listed leaves the list as it was and emits openFailed.
    void open(const QString &dir);

signals:
    void changed(const QString &path);
    void openFailed(const QString &message);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_path;
};

} // namespace platform
