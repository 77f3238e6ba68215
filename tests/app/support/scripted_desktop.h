// A desktop without a screen, for tests.
//
// Message boxes, file dialogs and modal dialogs are answered from queues the
// test fills beforehand; everything the shell shows is recorded in order
// (messages, dialogs, status texts, progress-bar steps, wait cursor,
// repaints), so a test states what the user would have seen. A question the
// script does not answer is recorded and answered with the safe choice
// ("No", "Cancel"). Background jobs run on a real worker thread; their
// progress steps are shown once the job has returned, as a real desktop
// would show them on its own thread, and the user's Cancel is scripted.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/desktop.h"

namespace resonote::app {

// The controls of one scripted form or dialog, in plain values.
class ScriptedWindow : public DialogWindow {
public:
    // `refuse` shows why "OK" was refused (an edit holds a value its option
    // does not allow).
    ScriptedWindow(const DialogTemplate& dialog, DialogLogic& logic,
                   std::function<void(const std::string&)> refuse = {});

    void setText(int id, const std::string& text) override;
    std::string text(int id) const override;
    void setChecked(int id, bool checked) override;
    bool isChecked(int id) const override;
    void setEnabled(int id, bool enabled) override;
    bool isEnabled(int id) const override;
    void setScrollRange(int id, int minimum, int maximum, int page) override;
    void setScrollPosition(int id, int position) override;
    ScrollInfo scrollInfo(int id) const override;
    void setToolTip(int id, const std::string& text) override { at(id).toolTip = text; }
    std::string toolTip(int id) const override { return at(id).toolTip; }

    // The user's actions. Each refuses (returns false) what a real control
    // would not allow: a disabled or unknown control, a read-only edit.
    bool click(int id);  // button, check box, radio button
    // Replaces an edit's text, key by key: a key the edit refuses (beyond
    // its limit, or one that cannot make a number of its option) is left
    // out, as a real edit leaves it. False when some key was refused.
    bool type(int id, const std::string& text);
    bool step(int id, int delta);  // up-down control; false when refused
    bool scroll(int id, ScrollCode code, int position = 0);
    bool choose(int id, const std::string& item);  // drop-down: only one of its items
    bool pressOk();                                // true when the dialog accepted
    void pressCancel();                            // ends the dialog without OK

    const DialogTemplate& dialogTemplate() const { return dialog_; }
    bool ended() const { return ended_; }
    bool accepted() const { return accepted_; }

private:
    struct State {
        ControlKind kind = ControlKind::Label;
        std::string text;
        bool checked = false;
        bool enabled = true;
        int maxLength = 0;
        int group = 0;
        const SettingKey* option = nullptr;
        ScrollInfo scroll;
        std::vector<std::string> items;  // a drop-down's
        std::string toolTip;
    };
    State& at(int id);
    const State& at(int id) const;
    // The control a user action reaches: null once the window has ended or
    // for a number the window does not have.
    State* reachable(int id);

    const DialogTemplate& dialog_;
    DialogLogic& logic_;
    std::function<void(const std::string&)> refuse_;
    std::map<int, State> controls_;
    bool ended_ = false;
    bool accepted_ = false;
};

// One thing the shell showed, in the order it happened.
struct ShownEvent {
    enum class Kind {
        Message,         // text, icon, buttons
        OpenDialog,      // title, default extension, filter
        SaveDialog,      // proposed name, default extension, filter
        ModalDialog,     // the dialog's caption; number = dialog id
        StatusText,      // text
        ProgressCreate,  // number = left offset
        ProgressStep,
        ProgressRemove,
        WaitCursorOn,
        WaitCursorOff,
        Repaint,
        WindowTitle,
        BackgroundStart,  // a job went to the worker thread
        BackgroundEnd,    // text = "cancelled" when the job was asked to stop, else ""
    };
    ShownEvent(Kind kind_, std::string text_ = {}) : kind(kind_), text(std::move(text_)) {}

    Kind kind;
    std::string text;
    int number = 0;
    MessageIcon icon = MessageIcon::Error;
    MessageButtons buttons = MessageButtons::Ok;
    std::string defaultExtension;
    std::string filter;
    std::string directory;  // open dialog: where it opens
};

class ScriptedDesktop;

// Progress straight onto a scripted desktop's progress bar, for driving a
// progress sink by hand on the test's own thread; never cancelled.
class ScriptedProgress : public BackgroundProgress {
public:
    explicit ScriptedProgress(ScriptedDesktop& desktop) : desktop_(desktop) {}
    void step() override;
    bool cancelRequested() const override { return false; }

private:
    ScriptedDesktop& desktop_;
};

class ScriptedDesktop : public Desktop {
public:
    // Runs a modal dialog: the script acts on the window and ends it with
    // pressOk() or pressCancel(); a script that does neither cancels.
    using DialogScript = std::function<void(ScriptedWindow&)>;

    explicit ScriptedDesktop(SettingsStore& store);
    ~ScriptedDesktop() override;

    // Answers, used in order.
    void answerMessage(MessageResult result) { messageAnswers_.push_back(result); }
    void answerOpen(std::optional<std::string> path) { openAnswers_.push_back(std::move(path)); }
    void answerSave(SaveFileResult result) { saveAnswers_.push_back(std::move(result)); }
    void answerDialog(int dialogId, DialogScript script) { dialogAnswers_.push_back({dialogId, std::move(script)}); }
    // The next background job that asks sees the user's Cancel once it has
    // shown `steps` progress steps (0: at its first report).
    void cancelAfterSteps(int steps) { cancelAfterSteps_ = steps; }

    // What was shown.
    const std::vector<ShownEvent>& events() const { return events_; }
    std::vector<ShownEvent> eventsOf(ShownEvent::Kind kind) const;
    std::vector<std::string> messages() const;  // texts of the message boxes
    void clearEvents() { events_.clear(); }
    int waitCursorDepth() const { return waitCursorDepth_; }
    bool progressBarShown() const { return progressShown_; }
    int progressPosition() const { return progressPosition_; }
    const std::vector<std::string>& recentFiles() const { return recentFiles_; }
    const std::string& windowTitle() const { return windowTitle_; }
    const std::string& statusText() const { return statusText_; }
    bool unansweredQuestion() const { return unanswered_; }
    bool quitRequested() const { return quitRequested_; }

    // The main window.
    ScriptedWindow& form();
    CommandTarget& frame();
    void dropFiles(const std::vector<std::string>& paths) { frame().onDropFiles(paths); }
    void command(int commandId) { frame().onCommand(commandId); }

    // Desktop
    SettingsStore& settings() override { return store_; }
    MessageResult messageBox(const std::string& text, MessageIcon icon, MessageButtons buttons) override;
    std::optional<std::string> openFileDialog(const OpenFileRequest& request) override;
    SaveFileResult saveFileDialog(const SaveFileRequest& request) override;
    bool runModal(const DialogTemplate& dialog, DialogLogic& logic) override;
    DialogWindow& createMainWindow(const DialogTemplate& form, DialogLogic& formLogic, CommandTarget& frame) override;
    void showMainWindow() override {}
    void setWindowTitle(const std::string& title) override;
    void setRecentFiles(const std::vector<std::string>& paths) override { recentFiles_ = paths; }
    void setStatusBarVisible(bool visible) override { statusBarVisible_ = visible; }
    bool isStatusBarVisible() const override { return statusBarVisible_; }
    void fitFrameToForm() override {}
    void quit() override { quitRequested_ = true; }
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
    void record(ShownEvent event) { events_.push_back(std::move(event)); }
    // The next scripted answer, or `none` when the script has run out, which
    // marks the question as unanswered.
    template <typename Answer>
    Answer nextAnswer(std::deque<Answer>& answers, std::type_identity_t<Answer> none) {
        if (answers.empty()) {
            unanswered_ = true;
            return none;
        }
        Answer answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }

    SettingsStore& store_;
    std::deque<MessageResult> messageAnswers_;
    std::deque<std::optional<std::string>> openAnswers_;
    std::deque<SaveFileResult> saveAnswers_;
    std::deque<std::pair<int, DialogScript>> dialogAnswers_;
    std::vector<ShownEvent> events_;
    std::unique_ptr<ScriptedWindow> form_;
    CommandTarget* frame_ = nullptr;
    std::vector<std::string> recentFiles_;
    std::string windowTitle_;
    std::string statusText_;
    bool statusBarVisible_ = true;
    bool progressShown_ = false;
    int progressPosition_ = 0;
    int progressMaximum_ = 100;
    int progressStep_ = 0;
    int waitCursorDepth_ = 0;
    std::optional<int> cancelAfterSteps_;
    bool unanswered_ = false;
    bool quitRequested_ = false;
};

}  // namespace resonote::app
