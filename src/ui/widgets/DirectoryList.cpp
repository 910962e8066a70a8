/*
 * Shows one directory as an indented list. showPath lists the directory first, and only then
 * rebuilds the list: a line for each level of the path from "/" down, then the subdirectories one
 * level deeper. open wraps showPath and emits changed or openFailed; double-click and Return both
 * go through it. Each line keeps its path and depth in item roles, which IndentDelegate reads to
 * shift the line right.
 */
#include "ui/widgets/DirectoryList.h"

#include "core/io/DirListing.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QStyle>
#include <QStyledItemDelegate>

namespace platform {

namespace {

constexpr int indentStep = 6; // pixels a level: the list is narrow

// Draws each line indented by its depth.
class IndentDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyleOptionViewItem indented = option;
        // The line moves right by 6 pixels a level, so a line at depth 3 starts 18 pixels in.
        indented.rect.setLeft(option.rect.left() + indentOf(index));
        QStyledItemDelegate::paint(painter, indented, index);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The hint widens by the same indent, so an indented name is not clipped.
        return QStyledItemDelegate::sizeHint(option, index) + QSize(indentOf(index), 0);
    }

private:
    static int indentOf(const QModelIndex &index)
    {
        return indentStep * index.data(DirectoryList::DepthRole).toInt();
    }
};

} // namespace

DirectoryList::DirectoryList(QWidget *parent) : QListWidget(parent)
{
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new IndentDelegate(this));
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { open(item->data(PathRole).toString()); });
}

Status DirectoryList::showPath(const QString &dir)
{
    // An example: "/home/a/../b" becomes "/home/b", which splits into the levels "home" and "b".
    const QString clean = QDir::cleanPath(QDir(dir).absolutePath());
    Result<DirEntries> entries = listDirectory(clean, HiddenEntries::Skip);
    // This returns before clear(), so a directory that cannot be listed leaves the old lines in
    // place, as open promises.
    if (!entries)
        return fail(entries.error());

    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    clear();
    // The path from "/" down, each level one step deeper than the one above it.
    QStringList levels = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString walked = QStringLiteral("/");
    auto addLine = [&](const QString &text, const QString &path, int depth, const QIcon &icon) {
        auto *item = new QListWidgetItem(icon, text);
        item->setData(PathRole, path);
        item->setData(DepthRole, depth);
        addItem(item);
        return item;
    };
    QListWidgetItem *current = addLine(QStringLiteral("/"), walked, 0, openIcon);
    // When the loop ends, current is the line of the directory itself; for "/" it stays the root
    // line.
    for (qsizetype i = 0; i < levels.size(); ++i) {
        walked = joinPath(walked, levels.at(i));
        current = addLine(levels.at(i), walked, int(i) + 1, openIcon);
    }
    // For "/home/b", whose path has two levels, the subdirectories go at depth 3.
    for (const QString &sub : entries->dirs)
        addLine(sub, joinPath(clean, sub), int(levels.size()) + 1, closedIcon);
    m_path = clean;
    setCurrentItem(current);
    scrollToItem(current, QAbstractItemView::PositionAtTop);
    return {};
}

void DirectoryList::open(const QString &dir)
{
    if (Status shown = showPath(dir); !shown) {
        emit openFailed(shown.error());
        return;
    }
    emit changed(m_path);
}

void DirectoryList::keyPressEvent(QKeyEvent *event)
{
    // Return opens a line only when one is current; otherwise the key goes on to QListWidget.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
        open(currentItem()->data(PathRole).toString());
        return;
    }
    QListWidget::keyPressEvent(event);
}

} // namespace platform
