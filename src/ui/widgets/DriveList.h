#pragma once

#include <QComboBox>
#include <QStringList>

namespace platform {

// The drive list: the file-system roots a Linux user browses from, "/", the home directory and
// the mounted volumes (disks, USB sticks, other partitions). Choosing one emits driveChanged.
class DriveList : public QComboBox
{
    Q_OBJECT
public:
    explicit DriveList(QWidget *parent = nullptr);

    // Fills the list afresh (volumes come and go) and selects the home directory.
    void refresh();
    QString currentRoot() const;

    // "/", the home directory, then the mount points of real volumes, each once.
    static QStringList roots();

signals:
    void driveChanged(const QString &root);
};

} // namespace platform
