/*
 * Builds the main window's widgets from the mainControls table. makeControl chooses the widget
 * class for each kind. BuiltControls places each widget on the window and applies its tip, font
 * and start state. Each pointer is stored at its row's index, which lets at<Row>() cast it to the
 * class that WidgetOf gives for that row.
 */
#include "ui/main/MainLayout.h"

#include "ui/widgets/CaptionButton.h"
#include "ui/widgets/DirectoryList.h"
#include "ui/widgets/DriveList.h"
#include "ui/widgets/FileList.h"
#include "ui/widgets/PictureBox.h"
#include "ui/widgets/PlaceControl.h"
#include "ui/widgets/StretchImageView.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>

namespace mainwindow {

namespace {

QWidget *makeControl(const ControlRow &row)
{
    // Kinds that have no caption get an empty string, which they never use.
    const QString caption = QString::fromLatin1(row.caption);
    switch (row.kind) {
    case ControlKind::Button: {
        auto *button = new platform::CaptionButton(caption);
        // TabFocus lets buttons take focus from Tab but not from a mouse click.
        button->setFocusPolicy(Qt::TabFocus);
        return button;
    }
    case ControlKind::PictureBox:
        return new platform::PictureBox;
    case ControlKind::PlayView:
        return new platform::StretchImageView;
    case ControlKind::TextBox: {
        auto *text = new QPlainTextEdit;
        text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        return text;
    }
    case ControlKind::TextLine:
        return new QLineEdit;
    case ControlKind::Label:
        return new QLabel(caption);
    case ControlKind::List: {
        auto *list = new QListWidget;
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        return list;
    }
    case ControlKind::DriveList:
        return new platform::DriveList;
    case ControlKind::DirectoryList:
        return new platform::DirectoryList;
    case ControlKind::FileList:
        return new platform::FileList;
    case ControlKind::ScrollBar:
        return new QScrollBar(Qt::Horizontal);
    }
    // Every enumerator returns inside the switch, so this line is reached only by a value outside
    // the enum.
    Q_UNREACHABLE();
}

} // namespace

BuiltControls::BuiltControls(QWidget *window)
{
    for (std::size_t i = 0; i < mainControls.size(); ++i) {
        const ControlRow &row = mainControls[i];
        QWidget *control = platform::placeControl(makeControl(row), window, row.name, row.place);
        // The default tip is "", and an empty tip sets no tooltip.
        if (*row.tip != '\0')
            control->setToolTip(QString::fromLatin1(row.tip));
        // A pointSize of 0 keeps the window's font. Text4's 9.75 copies the window's font and
        // changes only its size.
        if (row.pointSize > 0) {
            QFont font = window->font();
            font.setPointSizeF(row.pointSize);
            control->setFont(font);
        }
        if (row.start == StartState::Hidden)
            control->hide();
        else if (row.start == StartState::Disabled)
            control->setEnabled(false);
        // Storing at index i keeps widget and row aligned, so at<rowOf(name)>() finds the right
        // widget.
        m_widgets[i] = control;
    }
}

} // namespace mainwindow
