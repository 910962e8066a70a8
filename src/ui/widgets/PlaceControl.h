#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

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

} // namespace platform
