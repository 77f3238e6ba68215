// Forms and dialogs as the shell's logic sees them.
//
// A window is built from a DialogTemplate (a resource: caption, size and a
// list of numbered controls). The logic never touches a widget: it finds
// controls by their numbers through DialogWindow and receives the user's
// actions through DialogLogic. The Qt layer turns a template into widgets;
// the scripted layer keeps the same state in plain values, so every form and
// dialog can be driven and inspected without a screen.
#pragma once

#include <string>
#include <vector>

namespace resonote {
struct SettingKey;
}

namespace resonote::app {

enum class ControlKind {
    Label,          // static text, left-aligned
    CenteredLabel,  // static text, centred
    Button,
    DefaultButton,  // the button that Enter presses
    CheckBox,
    Radio,  // automatic radio button; `group` ties a set together
    Edit,
    ReadOnlyEdit,
    ScrollBar,  // horizontal
    UpDown,     // arrow pair; reports steps, changes nothing itself
    GroupBox,
    Icon,   // the program's icon
    Frame,  // sunken static text (the buddy of an up-down control)
    // A list to choose one item from; the template's text holds the items,
    // each ended by '\n'. setText() selects the item of that text (any other
    // text selects none), text() is the selected item, empty for none.
    DropDown,
};

// The items of a drop-down's template text.
inline std::vector<std::string> dropDownItems(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        items.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

// Numbers shared by every dialog.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdStatic = -1;  // a control nobody addresses

struct ControlTemplate {
    int id = kIdStatic;
    ControlKind kind = ControlKind::Label;
    std::string text;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int maxLength = 0;      // edits: longest text the user can type; 0 = no limit
    int group = 0;          // radio buttons: buttons with the same group exclude each other
    bool disabled = false;  // initial state
    // Edits of an option: the key whose type and range the text must fit.
    // The edit refuses keys that cannot make such a number, and "OK" is
    // refused while the text is not an allowed value.
    const SettingKey* option = nullptr;
};

struct DialogTemplate {
    int id = 0;
    std::string caption;
    int width = 0;
    int height = 0;
    std::vector<ControlTemplate> controls;

    const ControlTemplate* find(int controlId) const {
        for (const ControlTemplate& control : controls)
            if (control.id == controlId) return &control;
        return nullptr;
    }
};

// The scroll codes a horizontal scroll bar reports (the values of the
// Windows SB_* codes, so logs and tests read the same everywhere).
enum class ScrollCode {
    LineLeft = 0,
    LineRight = 1,
    PageLeft = 2,
    PageRight = 3,
    ThumbPosition = 4,
    ThumbTrack = 5,
    Left = 6,
    Right = 7,
    EndScroll = 8,
};

struct ScrollInfo {
    int minimum = 0;
    int maximum = 0;
    int page = 1;
    int position = 0;
};

// A form or dialog whose controls are found by their numbers.
class DialogWindow {
public:
    virtual ~DialogWindow() = default;

    virtual void setText(int id, const std::string& text) = 0;
    virtual std::string text(int id) const = 0;
    virtual void setChecked(int id, bool checked) = 0;
    virtual bool isChecked(int id) const = 0;
    virtual void setEnabled(int id, bool enabled) = 0;
    virtual bool isEnabled(int id) const = 0;
    virtual void setScrollRange(int id, int minimum, int maximum, int page) = 0;
    virtual void setScrollPosition(int id, int position) = 0;
    virtual ScrollInfo scrollInfo(int id) const = 0;
    // The text shown when the pointer rests on the control; "" for none.
    virtual void setToolTip(int id, const std::string& text) = 0;
    virtual std::string toolTip(int id) const = 0;
};

// What a form or dialog does with the user's actions. Check boxes and radio
// buttons have already changed their state when onCommand is called.
class DialogLogic {
public:
    virtual ~DialogLogic() = default;

    virtual void onInitDialog(DialogWindow&) {}
    virtual void onCommand(DialogWindow&, int /*id*/) {}
    virtual void onScroll(DialogWindow&, int /*id*/, ScrollCode, int /*position*/) {}
    // A step of an up-down control; returning false refuses it.
    virtual bool onDeltaPosition(DialogWindow&, int /*id*/, int /*delta*/) { return true; }
    // "OK" was pressed; returning false keeps the dialog open.
    virtual bool onOk(DialogWindow&) { return true; }
};

}  // namespace resonote::app
