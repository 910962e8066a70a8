/*
 * Drives the main window the way a user would: list lines are found by their text and clicked with
 * the mouse, and buttons are clicked by object name. The fixture can tear its window down and
 * rebuild it over the same temporary home.
 */
#include "TestSupport.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QTest>

namespace testsupport {

namespace {

QListWidgetItem *lineReading(QListWidget *list, const QString &text)
{
    if (!list)
        return nullptr;
    // The window is shown so that the item rectangles are laid out and clicks reach real geometry.
    list->window()->show();
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem *item = list->item(row);
        if (item->text() == text) {
            // Scrolling keeps the item's rectangle inside the viewport, where the click is aimed.
            list->scrollToItem(item);
            return item;
        }
    }
    return nullptr;
}

} // namespace

bool clickListItem(QListWidget *list, const QString &text)
{
    QListWidgetItem *item = lineReading(list, text);
    if (!item)
        return false;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    return true;
}

bool doubleClickListItem(QListWidget *list, const QString &text)
{
    QListWidgetItem *item = lineReading(list, text);
    if (!item)
        return false;
    const QPoint at = list->visualItemRect(item).center();
    // A press and release come before the double-click, as in the event sequence of a real
    // double-click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    return true;
}

int selectedSpeedRow(const WindowFixture &f)
{
    const QList<QListWidgetItem *> selected = f.child<QListWidget>("List1")->selectedItems();
    return selected.isEmpty() ? -1 : f.child<QListWidget>("List1")->row(selected.first());
}

WindowFixture::WindowFixture()
{
    restart();
}

WindowFixture::~WindowFixture() = default;

void WindowFixture::restart()
{
    // The old window is destroyed before the new one is built, so two windows never exist over the
    // same homeDir at once.
    window.reset();
    window = std::make_unique<MainWindow>(dir.path(), clipboard, dialogs);
    window->setPauseFunction([this](qint64 steps) { pauses << steps; });
}

void WindowFixture::savePictures(int count)
{
    const int before = window->state().index.count();
    for (int k = before + 1; k <= before + count; ++k) {
        clipboard.setImage(makeMosaic(k));
        click("save");
    }
}

void WindowFixture::click(const char *name) const
{
    auto *button = child<QAbstractButton>(name);
    // A misspelt name ends the test program instead of letting a test click nothing.
    if (!button)
        qFatal("no button %s", name);
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace testsupport
