#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <cstddef>
#include <string_view>

namespace platform {

// Puts a control on its window at a fixed place, under its own name ("cmd1_yes", "Dir1"): the
// windows are laid out in pixels, and the names let tests and tools find the controls.
template <class W> W *placeControl(W *widget, QWidget *parent, const char *name, QRect geometry)
{
    widget->setParent(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

// One row of a window's layout table: a control's name and its place on its parent.
struct ControlPlace
{
    const char *name;
    QRect place;
};

template <class W> W *placeControl(W *widget, QWidget *parent, const ControlPlace &row)
{
    return placeControl(widget, parent, row.name, row.place);
}

// The row of a layout table named name; a name that is not in the table does not compile.
template <std::size_t N>
consteval ControlPlace placeOf(const std::array<ControlPlace, N> &table, std::string_view name)
{
    for (const ControlPlace &row : table) {
        if (name == row.name)
            return row;
    }
    throw "no control of that name in the layout table";
}

} // namespace platform
