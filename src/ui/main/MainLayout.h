#pragma once

#include <QRect>

#include <array>
#include <cstddef>
#include <string_view>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QScrollBar;
class QWidget;

namespace platform {
class CaptionButton;
class DirectoryList;
class DriveList;
class FileList;
class PictureBox;
class StretchImageView;
} // namespace platform

namespace mainwindow {

// What a control of the main window is; each kind is one widget class (WidgetOf below).
enum class ControlKind : unsigned char
{
    Button,        // a push button whose caption wraps onto several lines
    PictureBox,    // a picture in a 2-pixel sunken frame
    PlayView,      // the play box: the frame stretched over the whole box
    TextBox,       // several lines of text with a vertical scroll bar always shown
    TextLine,      // one line of text
    Label,         // a caption of its own
    List,          // a list of entries, one of them selectable
    DriveList,     // the file-system roots to browse from
    DirectoryList, // the directory tree of the selected root
    FileList,      // the files of the selected directory
    ScrollBar,     // a horizontal scroll bar
};

// How a control starts when the window opens; the window's own steps change it later.
enum class StartState : unsigned char
{
    Shown,
    Hidden,
    Disabled, // shown, greyed out
};

// One control of the main window: the window is laid out in pixels.
struct ControlRow
{
    const char *name; // the object name tests and tools find it by ("process", "List1")
    ControlKind kind;
    const char *caption; // a button's or a label's text; empty for other kinds
    QRect place;         // in the window's client area
    const char *tip = "";
    StartState start = StartState::Shown;
    double pointSize = 0; // a font size of its own; 0 keeps the window's font
};

// The main window's controls in the order they are made, which is also their stacking order
// (a later control lies over an earlier one) and their keyboard order: top to bottom, left to
// right, as the window is laid out.
inline constexpr auto mainControls = std::to_array<ControlRow>({
    // The full-size box of ZOOM: it grows to the picture and lies over everything else.
    {"Picture6", ControlKind::PictureBox, "", {8, 0, 33, 25}, "", StartState::Hidden},
    {"cmd_fdelete", ControlKind::Button, "F", {64, 0, 41, 25}, "click to select f1-f4"},
    {"cmd_info", ControlKind::Button, "info", {112, 0, 41, 25}, "help "},
    {"replay", ControlKind::Button, "play", {160, 0, 41, 25}, "play or replay movie"},
    {"zoom",
     ControlKind::Button,
     "ZOOM",
     {208, 0, 41, 25},
     "disply full size play pic",
     StartState::Disabled},
    {"save", ControlKind::Button, "save", {256, 0, 49, 25}, "see info"},
    {"exit", ControlKind::Button, "exit", {312, 0, 41, 25}},
    {"process",
     ControlKind::Button,
     "PROCESS RX PIC.",
     {360, 0, 113, 25},
     "process RX picture from clipboard"},
    // The folder resets, enabled by "F" for one click.
    {"f1",
     ControlKind::Button,
     "f1",
     {488, 0, 25, 17},
     "click to delete all pictures in folder1",
     StartState::Disabled},
    {"f2",
     ControlKind::Button,
     "f2",
     {520, 0, 25, 17},
     "click to delete all pictures in folder2",
     StartState::Disabled},
    // "foder3" is the tip's own spelling; it stays.
    {"f3",
     ControlKind::Button,
     "f3",
     {552, 0, 25, 17},
     "click to delete all pictures in foder3",
     StartState::Disabled},
    {"f4",
     ControlKind::Button,
     "f4",
     {584, 0, 25, 17},
     "click to delete all pictures in folder 4",
     StartState::Disabled},
    // The help text; "info" makes it 330 pixels high over the window's upper part.
    {"Text4", ControlKind::TextBox, "", {176, 24, 425, 18}, "", StartState::Hidden, 9.75},
    // The play box tells of its right-click menu (StationMenu), found by nobody not told of it.
    {"Image2",
     ControlKind::PlayView,
     "",
     {8, 40, 160, 124},
     "the movie plays here; right-click for more: open a picture, follow a receive folder, "
     "receive SSTV, export the movie as GIF"},
    {"cmd_sequence",
     ControlKind::Button,
     "sequence",
     {376, 40, 57, 17},
     "use to put pic in sequence from ur video capture card"},
    {"multi",
     ControlKind::Button,
     "multi part pictures",
     {264, 48, 81, 33},
     "play several pictures as one"},
    {"replace",
     ControlKind::Button,
     "replace picture",
     {448, 48, 97, 17},
     "use to replace a pic in any folder"},
    {"cmd_mkmovie",
     ControlKind::Button,
     "make a zoom movie",
     {560, 48, 49, 41},
     "use with pic on clipboard"},
    {"assemble",
     ControlKind::Button,
     "assemble   tx pic",
     {376, 64, 57, 33},
     "use after sequence to make tx pic"},
    // "contiune" is the tip's own spelling; it stays.
    {"continue",
     ControlKind::Button,
     "continue",
     {448, 72, 97, 17},
     "click to contiune picture replace",
     StartState::Hidden},
    {"multiend",
     ControlKind::Button,
     "END MULTI",
     {264, 88, 81, 33},
     "reset to normal play",
     StartState::Hidden},
    {"Label1", ControlKind::Label, "select folder", {520, 96, 65, 17}, "", StartState::Hidden},
    {"load",
     ControlKind::Button,
     "load",
     {376, 104, 57, 17},
     "use to load a pic outside of this program"},
    {"Drive1", ControlKind::DriveList, "", {496, 112, 121, 21}, "", StartState::Hidden},
    {"cmd_resize", ControlKind::Button, "resize", {376, 128, 57, 17}, "see info"},
    {"Dir1", ControlKind::DirectoryList, "", {496, 136, 121, 81}, "", StartState::Hidden},
    {"Label4", ControlKind::Label, "play speed", {376, 152, 57, 17}},
    {"List1", ControlKind::List, "", {376, 168, 57, 30}},
    {"Label3", ControlKind::Label, "picture size", {280, 192, 65, 17}},
    {"normal", ControlKind::Button, "normal", {256, 208, 57, 17}},
    {"large", ControlKind::Button, "large", {320, 208, 57, 17}},
    {"cmd_sstvcopy",
     ControlKind::Button,
     "slide copy",
     {384, 208, 57, 17},
     "use to manually copy from slide show"},
    {"cmd_delete",
     ControlKind::Button,
     "delete",
     {448, 208, 41, 17},
     "use for capture card or zimvel folder"},
    {"Label2", ControlKind::Label, "select file", {536, 224, 49, 17}, "", StartState::Hidden},
    // The thumbnail strip, each box with its name below it. Only the first box's tip ends with
    // a full stop.
    {"Picture1",
     ControlKind::PictureBox,
     "",
     {8, 232, 160, 120},
     "click to play,zoom or tx this pic."},
    {"Text1", ControlKind::TextLine, "", {16, 360, 129, 19}},
    {"Picture2",
     ControlKind::PictureBox,
     "",
     {168, 232, 160, 120},
     "click to play,zoom or tx this pic"},
    {"Text2", ControlKind::TextLine, "", {176, 360, 137, 19}},
    {"Picture3",
     ControlKind::PictureBox,
     "",
     {328, 232, 160, 120},
     "click to play,zoom or tx this pic"},
    {"Text3", ControlKind::TextLine, "", {336, 360, 145, 19}},
    {"File1", ControlKind::FileList, "", {496, 240, 121, 71}, "", StartState::Hidden},
    {"replayload",
     ControlKind::Button,
     "load for play",
     {512, 320, 89, 25},
     "",
     StartState::Hidden},
    {"movecopy",
     ControlKind::Button,
     "move to the selected folder in this program",
     {512, 352, 89, 49},
     "",
     StartState::Hidden},
    {"HScroll1", ControlKind::ScrollBar, "", {0, 384, 481, 17}},
    // The folder buttons' captions turn to capitals for the selected folder once it holds
    // pictures.
    {"folder1", ControlKind::Button, "folder 1", {8, 408, 113, 33}},
    {"folder2", ControlKind::Button, "folder 2", {128, 408, 113, 33}},
    {"folder3", ControlKind::Button, "folder 3", {256, 408, 113, 33}},
    {"folder4", ControlKind::Button, "folder 4", {376, 408, 113, 33}},
    {"cancel", ControlKind::Button, "cancel", {512, 408, 89, 33}, "", StartState::Hidden},
});

// The row of the control named name; a name that is not in the table does not compile.
consteval std::size_t rowOf(std::string_view name)
{
    for (std::size_t row = 0; row < mainControls.size(); ++row) {
        if (name == mainControls[row].name)
            return row;
    }
    throw "no control of that name in mainControls";
}

// The widget class of each kind.
template <ControlKind> struct WidgetOf;
template <> struct WidgetOf<ControlKind::Button>
{
    using type = platform::CaptionButton;
};
template <> struct WidgetOf<ControlKind::PictureBox>
{
    using type = platform::PictureBox;
};
template <> struct WidgetOf<ControlKind::PlayView>
{
    using type = platform::StretchImageView;
};
template <> struct WidgetOf<ControlKind::TextBox>
{
    using type = QPlainTextEdit;
};
template <> struct WidgetOf<ControlKind::TextLine>
{
    using type = QLineEdit;
};
template <> struct WidgetOf<ControlKind::Label>
{
    using type = QLabel;
};
template <> struct WidgetOf<ControlKind::List>
{
    using type = QListWidget;
};
template <> struct WidgetOf<ControlKind::DriveList>
{
    using type = platform::DriveList;
};
template <> struct WidgetOf<ControlKind::DirectoryList>
{
    using type = platform::DirectoryList;
};
template <> struct WidgetOf<ControlKind::FileList>
{
    using type = platform::FileList;
};
template <> struct WidgetOf<ControlKind::ScrollBar>
{
    using type = QScrollBar;
};

// The window's controls as built from mainControls, one a row.
class BuiltControls
{
public:
    // Makes every control of the table on window, in the table's order, and gives each its
    // name, place, caption, tip, font and start state.
    explicit BuiltControls(QWidget *window);

    // The control of a row, as the class of the row's kind:
    // controls.at<rowOf("process")>() is the "process" button.
    template <std::size_t Row> auto *at() const
    {
        using Widget = typename WidgetOf<mainControls[Row].kind>::type;
        return static_cast<Widget *>(m_widgets[Row]);
    }
    QWidget *widget(std::size_t row) const { return m_widgets[row]; }

private:
    std::array<QWidget *, mainControls.size()> m_widgets{};
};

} // namespace mainwindow
