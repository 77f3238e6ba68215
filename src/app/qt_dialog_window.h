// A form or dialog built from its template with Qt widgets.
//
// Every control of the template becomes a widget at its fixed place, scaled
// with the desktop font so no text is clipped; the widgets are found by their
// control numbers, and the user's actions on them reach the window's
// DialogLogic. "OK" and "Cancel" go to the callbacks the owner gives, so the
// same class serves modal dialogs and the main form.
#pragma once

#include <functional>
#include <map>

#include "app/controls.h"

class QButtonGroup;
class QWidget;

namespace resonote::app {

class QtDialogWindow : public DialogWindow {
public:
    // Builds the controls of `dialog` as children of `root` and fixes the
    // root's size.
    QtDialogWindow(QWidget* root, const DialogTemplate& dialog, DialogLogic& logic, std::function<void()> onOk,
                   std::function<void()> onCancel);

    // The widget of a control, or nullptr.
    QWidget* widget(int id) const;

    void setText(int id, const std::string& text) override;
    std::string text(int id) const override;
    void setChecked(int id, bool checked) override;
    bool isChecked(int id) const override;
    void setEnabled(int id, bool enabled) override;
    bool isEnabled(int id) const override;
    void setScrollRange(int id, int minimum, int maximum, int page) override;
    void setScrollPosition(int id, int position) override;
    ScrollInfo scrollInfo(int id) const override;
    void setToolTip(int id, const std::string& text) override;
    std::string toolTip(int id) const override;

private:
    QWidget* create(QWidget* root, const ControlTemplate& control, DialogLogic& logic,
                    const std::function<void()>& onOk, const std::function<void()>& onCancel);

    std::map<int, QWidget*> widgets_;
    std::map<int, QButtonGroup*> groups_;
    std::map<int, int> page_;
};

}  // namespace resonote::app
