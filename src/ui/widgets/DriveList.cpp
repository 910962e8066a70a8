#include "ui/widgets/DriveList.h"

#include "core/io/DirListing.h"

#include <QStorageInfo>

namespace platform {

DriveList::DriveList(QWidget *parent) : QComboBox(parent)
{
    connect(this, &QComboBox::activated, this, [this] { emit driveChanged(currentRoot()); });
}

QStringList DriveList::roots()
{
    QStringList list = {QStringLiteral("/"), browseStartDir()};
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        // Volumes on a device (a disk, a partition, a USB stick); the kernel's own file
        // systems (proc, sysfs, cgroup, tmpfs under /run) are no place for pictures.
        if (!volume.isValid() || !volume.isReady() ||
            !volume.device().startsWith(QByteArrayLiteral("/dev/")) ||
            volume.rootPath().startsWith(QLatin1String("/snap/")) ||
            volume.rootPath().startsWith(QLatin1String("/boot")))
            continue;
        if (!list.contains(volume.rootPath()))
            list << volume.rootPath();
    }
    list.removeDuplicates();
    return list;
}

void DriveList::refresh()
{
    const QSignalBlocker blocker(this);
    clear();
    addItems(roots());
    setCurrentIndex(findText(browseStartDir()));
}

QString DriveList::currentRoot() const
{
    return currentText();
}

} // namespace platform
