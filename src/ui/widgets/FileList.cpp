#include "ui/widgets/FileList.h"

#include <QDir>
#include <QKeyEvent>

namespace platform {

FileList::FileList(HiddenEntries hidden, QWidget *parent) : QListWidget(parent), m_hidden(hidden)
{
    // Every line is one name of the same height: the view lays out thousands of them at once.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        if (item->flags() & Qt::ItemIsEnabled) // a name that cannot be used is only shown
            emit fileClicked(item->text());
    });
}

Status FileList::setDirectory(const QString &dir)
{
    clear();
    m_directory = QDir::cleanPath(QDir(dir).absolutePath());
    Result<DirEntries> entries = listDirectory(m_directory, m_hidden);
    if (!entries)
        return fail(entries.error());
    addItems(entries->files);
    // A name that is not valid UTF-8 is shown but cannot be chosen: the program would reach
    // another file by the name it shows, or none.
    for (const QString &name : std::as_const(entries->unnamable)) {
        auto *item = new QListWidgetItem(name, this);
        item->setFlags(Qt::NoItemFlags);
        item->setToolTip(QStringLiteral("this name is not valid UTF-8: rename the file to use it"));
    }
    return {};
}

QString FileList::selectedName() const
{
    const QList<QListWidgetItem *> selected = selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

void FileList::keyPressEvent(QKeyEvent *event)
{
    QListWidgetItem *before = currentItem();
    QListWidget::keyPressEvent(event);
    if (currentItem() && currentItem() != before)
        emit fileClicked(currentItem()->text());
}

} // namespace platform
