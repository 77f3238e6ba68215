// The desktop services over Qt Widgets.
//
// Message boxes, file dialogs, modal dialogs and the main window with its
// status bar and progress bar, for the shell. The forms and dialogs are built
// by QtDialogWindow, the main window by QtMainWindow, the file filters are
// translated by qtNameFilters; this class puts them to work.
//
// Hooks let a caller take over the modal parts (dialogs and message boxes),
// so the same windows can be photographed or driven by tests without anyone
// at the keyboard.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "app/desktop.h"

class QDialog;
class QMainWindow;
class QPushButton;
class QWidget;

namespace resonote::app {

class QtMainWindow;

class QtDesktop : public Desktop {
public:
    explicit QtDesktop(SettingsStore& store);
    ~QtDesktop() override;

    // Replaces exec() of modal dialogs: the hook gets the dialog, already
    // shown, and returns whether it ended with "OK" (after pressing it, for
    // instance).
    void setModalHook(std::function<bool(QDialog&)> hook) { modalHook_ = std::move(hook); }
    // Replaces message boxes.
    void setMessageHook(std::function<MessageResult(const std::string&, MessageIcon, MessageButtons)> hook) {
        messageHook_ = std::move(hook);
    }

    // Called on the desktop's thread when a background job starts, with its
    // Cancel button (tests press it).
    void setJobHook(std::function<void(QPushButton&)> hook) { jobHook_ = std::move(hook); }

    QMainWindow* mainWindow() const;
    // The widget of a control of the main form, or nullptr.
    QWidget* formControl(int id) const;

    // Desktop
    SettingsStore& settings() override { return store_; }
    MessageResult messageBox(const std::string& text, MessageIcon icon, MessageButtons buttons) override;
    std::optional<std::string> openFileDialog(const OpenFileRequest& request) override;
    SaveFileResult saveFileDialog(const SaveFileRequest& request) override;
    bool runModal(const DialogTemplate& dialog, DialogLogic& logic) override;
    DialogWindow& createMainWindow(const DialogTemplate& form, DialogLogic& formLogic, CommandTarget& frame) override;
    void showMainWindow() override;
    void setWindowTitle(const std::string& title) override;
    void setRecentFiles(const std::vector<std::string>& paths) override;
    void setStatusBarVisible(bool visible) override;
    bool isStatusBarVisible() const override;
    void fitFrameToForm() override;
    void quit() override;
    void setStatusText(const std::string& text) override;
    int statusTextWidth(const std::string& text) const override;
    void createProgressBar(int left, int minimum, int maximum, int step) override;
    void stepProgressBar() override;
    void removeProgressBar() override;
    void repaint() override;
    void runInBackground(const std::function<void(BackgroundProgress&)>& job) override;
    void beginWaitCursor() override;
    void endWaitCursor() override;

private:
    // Runs a dialog that waits for the user with the arrow cursor, even
    // inside a wait.
    int execAsking(QDialog& dialog) const;
    // Places the progress bar in the message pane at its offset.
    void fitProgressBar();

    SettingsStore& store_;
    std::unique_ptr<QtMainWindow> window_;
    std::function<bool(QDialog&)> modalHook_;
    std::function<MessageResult(const std::string&, MessageIcon, MessageButtons)> messageHook_;
    std::function<void(QPushButton&)> jobHook_;
    int waitCursorDepth_ = 0;
};

}  // namespace resonote::app
