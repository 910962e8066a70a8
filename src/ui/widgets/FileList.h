#pragma once

#include "core/io/DirListing.h"
#include "core/io/Result.h"

#include <QListWidget>

namespace platform {

// The file list: the ordinary files directly in one directory, sorted by name; hidden (dot)
// files only where the list is made to show them. A click on a name, or moving to it with the
// keyboard, emits fileClicked with the name.
class FileList : public QListWidget
{
    Q_OBJECT
public:
    explicit FileList(HiddenEntries hidden = HiddenEntries::Skip, QWidget *parent = nullptr);

    // Lists dir afresh; nothing is selected afterwards. A directory that cannot be listed
    // leaves the list empty and says why.
    Status setDirectory(const QString &dir);
    const QString &directory() const { return m_directory; }

    // The selected file's name; empty when none is selected.
    QString selectedName() const;

signals:
    void fileClicked(const QString &name);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    HiddenEntries m_hidden;
    QString m_directory;
};

} // namespace platform
