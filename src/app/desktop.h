// The desktop services the shell rests on.
//
// Everything the application object, the main frame, the view, the option
// dialogs and the conversion command need from a windowing system goes
// through this one interface: the settings store, message boxes, file
// dialogs, modal dialogs and the main form, the status bar with its progress
// bar, the wait cursor, repainting and jobs on a worker thread. QtDesktop
// implements it over Qt Widgets; ScriptedDesktop answers from a script and
// records what was shown, so the shell runs in tests without a screen (it
// lives with the tests).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/controls.h"

namespace resonote {
class SettingsStore;
}

namespace resonote::app {

enum class MessageIcon { Error, Warning };
enum class MessageButtons { Ok, YesNo };
enum class MessageResult { Ok, Yes, No };

struct OpenFileRequest {
    std::string title;
    std::string defaultExtension;  // with its dot, e.g. ".txt"
    std::string filter;            // "(Text files) *.txt|*.txt|(All files) *.*|*.*||"
    std::string initialDirectory;  // where the dialog opens; empty = the working folder
};

struct SaveFileRequest {
    std::string proposedName;
    std::string defaultExtension;
    std::string filter;
    std::string initialDirectory;  // where the dialog opens; empty = the working folder
};

struct SaveFileResult {
    bool accepted = false;
    std::string fullPath;  // folder and name as the user chose them
    std::string fileName;  // the name alone
};

// What a job run in the background sees of the desktop. Both calls are safe
// on any thread: a step is shown by the desktop on its own thread.
class BackgroundProgress {
public:
    virtual ~BackgroundProgress() = default;
    // Advances the status bar's progress bar by one step.
    virtual void step() = 0;
    // The user asked to stop (Cancel or Esc).
    virtual bool cancelRequested() const = 0;
};

// The frame's own commands (menu items and accelerators) arrive here.
class CommandTarget {
public:
    virtual ~CommandTarget() = default;
    virtual void onCommand(int commandId) = 0;
    virtual void onDropFiles(const std::vector<std::string>& paths) = 0;
    // The main window is being closed by the window system.
    virtual void onClose() {}
};

class Desktop {
public:
    virtual ~Desktop() = default;

    // Settings store.
    virtual SettingsStore& settings() = 0;

    // Messages and file dialogs.
    virtual MessageResult messageBox(const std::string& text, MessageIcon icon,
                                     MessageButtons buttons = MessageButtons::Ok) = 0;
    virtual std::optional<std::string> openFileDialog(const OpenFileRequest& request) = 0;
    virtual SaveFileResult saveFileDialog(const SaveFileRequest& request) = 0;

    // A modal dialog built from a template; true when it ended with "OK".
    virtual bool runModal(const DialogTemplate& dialog, DialogLogic& logic) = 0;

    // The main window: the frame with its menu and status bar around the
    // form view built from `form`.
    virtual DialogWindow& createMainWindow(const DialogTemplate& form, DialogLogic& formLogic,
                                           CommandTarget& frame) = 0;
    virtual void showMainWindow() = 0;
    virtual void setWindowTitle(const std::string& title) = 0;
    virtual void setRecentFiles(const std::vector<std::string>& paths) = 0;
    virtual void setStatusBarVisible(bool visible) = 0;
    virtual bool isStatusBarVisible() const = 0;
    // Shrinks the frame to fit the form where it is larger; never enlarges it.
    virtual void fitFrameToForm() = 0;
    virtual void quit() = 0;

    // Status bar and progress bar. The progress bar lives in the first pane,
    // `left` pixels from the pane's left edge.
    virtual void setStatusText(const std::string& text) = 0;
    virtual int statusTextWidth(const std::string& text) const = 0;
    virtual void createProgressBar(int left, int minimum, int maximum, int step) = 0;
    virtual void stepProgressBar() = 0;
    virtual void removeProgressBar() = 0;

    // Paints the main window now.
    virtual void repaint() = 0;

    // Runs `job` on a worker thread. Meanwhile the window keeps painting,
    // the status bar offers Cancel (Esc presses it) and the rest of the
    // window takes no input. Returns when the job has returned; an exception
    // the job throws is thrown again here.
    virtual void runInBackground(const std::function<void(BackgroundProgress&)>& job) = 0;

    virtual void beginWaitCursor() = 0;
    virtual void endWaitCursor() = 0;
};

// Shows the wait cursor for the life of the object.
class WaitCursor {
public:
    explicit WaitCursor(Desktop& desktop) : desktop_(desktop) { desktop_.beginWaitCursor(); }
    ~WaitCursor() { desktop_.endWaitCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    Desktop& desktop_;
};

}  // namespace resonote::app
