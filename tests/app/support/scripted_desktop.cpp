// The scripted desktop: answers from queues, records what was shown.
#include "app/support/scripted_desktop.h"

#include "app/input_check.h"
#include "app/worker_thread.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace resonote::app {

// The template and the logic are kept by reference, so both must outlive the window. Each
// control's state is copied from the template, so later changes here leave the template as it was.
ScriptedWindow::ScriptedWindow(const DialogTemplate& dialog, DialogLogic& logic,
                               std::function<void(const std::string&)> refuse)
    : dialog_(dialog), logic_(logic), refuse_(std::move(refuse)) {
    for (const ControlTemplate& control : dialog.controls) {
        // Static controls get no state: at() throws for this id and reachable() gives null.
        if (control.id == kIdStatic) continue;
        State state;
        state.kind = control.kind;
        state.text = control.text;
        state.enabled = !control.disabled;
        state.maxLength = control.maxLength;
        state.group = control.group;
        state.option = control.option;
        if (control.kind == ControlKind::DropDown) {
            // For a drop-down the template's text is its list of choices, not a selection, so it
            // is split into items and then cleared.
            state.items = dropDownItems(control.text);
            state.text.clear();  // nothing selected yet
        }
        controls_[control.id] = state;
    }
}

// Used by the dialog logic's calls, where an unknown id is a programming error and throws. User
// actions go through reachable() instead, which reports the same case as null.
ScriptedWindow::State& ScriptedWindow::at(int id) {
    auto it = controls_.find(id);
    if (it == controls_.end())
        throw std::out_of_range("no control " + std::to_string(id) + " in dialog " + std::to_string(dialog_.id));
    return it->second;
}

// Casting const away lets both versions share one lookup; the other at() only searches the map and
// changes nothing.
const ScriptedWindow::State& ScriptedWindow::at(int id) const { return const_cast<ScriptedWindow*>(this)->at(id); }

void ScriptedWindow::setText(int id, const std::string& text) {
    State& state = at(id);
    // A drop-down selects one of its items, or none.
    if (state.kind == ControlKind::DropDown &&
        std::find(state.items.begin(), state.items.end(), text) == state.items.end()) {
        state.text.clear();
        return;
    }
    state.text = text;
}

std::string ScriptedWindow::text(int id) const { return at(id).text; }

void ScriptedWindow::setChecked(int id, bool checked) { at(id).checked = checked; }

bool ScriptedWindow::isChecked(int id) const { return at(id).checked; }

void ScriptedWindow::setEnabled(int id, bool enabled) { at(id).enabled = enabled; }

bool ScriptedWindow::isEnabled(int id) const { return at(id).enabled; }

// A position left outside the new range is pulled to the nearer end: position 15 becomes 10 when
// the range shrinks to 0..10. The page size is stored but does not shorten the reachable range.
void ScriptedWindow::setScrollRange(int id, int minimum, int maximum, int page) {
    ScrollInfo& info = at(id).scroll;
    info.minimum = minimum;
    info.maximum = maximum;
    info.page = page;
    if (info.position < minimum) info.position = minimum;
    if (info.position > maximum) info.position = maximum;
}

void ScriptedWindow::setScrollPosition(int id, int position) {
    ScrollInfo& info = at(id).scroll;
    info.position = position < info.minimum ? info.minimum : position > info.maximum ? info.maximum : position;
}

ScrollInfo ScriptedWindow::scrollInfo(int id) const { return at(id).scroll; }

ScriptedWindow::State* ScriptedWindow::reachable(int id) {
    if (ended_) return nullptr;
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : &it->second;
}

// The control's own state changes before onCommand() runs, so the logic reads the new value. OK
// and Cancel end the window here and are not passed to onCommand().
bool ScriptedWindow::click(int id) {
    State* state = reachable(id);
    if (!state) return false;
    if (!state->enabled) return false;
    switch (state->kind) {
    case ControlKind::CheckBox: state->checked = !state->checked; break;
    case ControlKind::Radio:
        // The whole group is cleared, the clicked button included, before that button is set, so
        // exactly one stays checked.
        for (auto& [otherId, other] : controls_)
            if (other.kind == ControlKind::Radio && other.group == state->group) other.checked = false;
        state->checked = true;
        break;
    case ControlKind::Button:
    case ControlKind::DefaultButton:
        // False here can also mean that the input check or the logic refused, and the window is
        // then still open.
        if (id == kIdOk) return pressOk();
        if (id == kIdCancel) {
            pressCancel();
            return true;
        }
        break;
    default: return false;
    }
    logic_.onCommand(*this, id);
    return true;
}

// Typing starts from an empty text, so the old content is lost even when every key is refused.
// With a limit of 3, "12345" leaves "123" and returns false. The logic is not told about the
// change.
bool ScriptedWindow::type(int id, const std::string& text) {
    State* state = reachable(id);
    if (!state) return false;
    if (state->kind != ControlKind::Edit || !state->enabled) return false;
    std::string typed;
    bool allTaken = true;
    for (const char key : text) {
        // Each key is judged on the whole text it would produce. A refused key is skipped and the
        // following ones are still tried against what was accepted so far.
        std::string next = typed + key;
        // A limit of zero or less means no limit.
        const bool fits = state->maxLength <= 0 || next.size() <= static_cast<std::size_t>(state->maxLength);
        if (fits && (!state->option || typingAccepted(*state->option, next)))
            typed = std::move(next);
        else
            allTaken = false;
    }
    state->text = typed;
    return allTaken;
}

bool ScriptedWindow::step(int id, int delta) {
    State* state = reachable(id);
    if (!state) return false;
    if (state->kind != ControlKind::UpDown || !state->enabled) return false;
    // The window changes nothing itself; the logic decides on the delta and its answer is the
    // result.
    return logic_.onDeltaPosition(*this, id, delta);
}

bool ScriptedWindow::choose(int id, const std::string& item) {
    State* state = reachable(id);
    if (!state) return false;
    if (state->kind != ControlKind::DropDown || !state->enabled) return false;
    // An item not in the list leaves the selection alone, unlike setText(), which clears it.
    if (std::find(state->items.begin(), state->items.end(), item) == state->items.end()) return false;
    state->text = item;
    logic_.onCommand(*this, id);
    return true;
}

bool ScriptedWindow::scroll(int id, ScrollCode code, int position) {
    State* state = reachable(id);
    if (!state) return false;
    if (state->kind != ControlKind::ScrollBar || !state->enabled) return false;
    // The position is only handed on; the bar moves when the logic calls setScrollPosition().
    logic_.onScroll(*this, id, code, position);
    return true;
}

// The checks run in a fixed order: the edits' values first, then the logic's onOk(), which
// therefore sees only input that passed. A refusal by either leaves the window open, so a script
// can correct the input and press OK again.
bool ScriptedWindow::pressOk() {
    if (ended_) return false;
    const InputProblem problem = firstInputProblem(dialog_, *this);
    if (problem.id != 0) {
        if (refuse_) refuse_(problem.message);
        return false;
    }
    if (!logic_.onOk(*this)) return false;
    // Set only after onOk() has agreed, so the window still counts as open while that call runs.
    ended_ = true;
    accepted_ = true;
    return true;
}

void ScriptedWindow::pressCancel() {
    ended_ = true;
    accepted_ = false;
}

ScriptedDesktop::ScriptedDesktop(SettingsStore& store) : store_(store) {}

ScriptedDesktop::~ScriptedDesktop() = default;

std::vector<ShownEvent> ScriptedDesktop::eventsOf(ShownEvent::Kind kind) const {
    std::vector<ShownEvent> result;
    for (const ShownEvent& event : events_)
        if (event.kind == kind) result.push_back(event);
    return result;
}

std::vector<std::string> ScriptedDesktop::messages() const {
    std::vector<std::string> result;
    for (const ShownEvent& event : events_)
        if (event.kind == ShownEvent::Kind::Message) result.push_back(event.text);
    return result;
}

ScriptedWindow& ScriptedDesktop::form() {
    if (!form_) throw std::logic_error("the main window was not created");
    return *form_;
}

CommandTarget& ScriptedDesktop::frame() {
    if (!frame_) throw std::logic_error("the main window was not created");
    return *frame_;
}

MessageResult ScriptedDesktop::messageBox(const std::string& text, MessageIcon icon, MessageButtons buttons) {
    ShownEvent event{ShownEvent::Kind::Message, text};
    event.icon = icon;
    event.buttons = buttons;
    record(event);
    // A box with only "OK" has nothing to ask; the answers are for questions.
    if (buttons == MessageButtons::Ok) return MessageResult::Ok;
    // Only a real question takes an answer from the queue, so plain notices do not shift the
    // answers meant for later questions.
    return nextAnswer(messageAnswers_, MessageResult::No);
}

std::optional<std::string> ScriptedDesktop::openFileDialog(const OpenFileRequest& request) {
    ShownEvent event{ShownEvent::Kind::OpenDialog, request.title};
    event.defaultExtension = request.defaultExtension;
    event.filter = request.filter;
    event.directory = request.initialDirectory;
    record(event);
    // A scripted nullopt and an empty queue both return nullopt, but only the empty queue marks
    // the question as unanswered.
    return nextAnswer(openAnswers_, std::nullopt);
}

SaveFileResult ScriptedDesktop::saveFileDialog(const SaveFileRequest& request) {
    ShownEvent event{ShownEvent::Kind::SaveDialog, request.proposedName};
    event.defaultExtension = request.defaultExtension;
    event.filter = request.filter;
    record(event);
    return nextAnswer(saveAnswers_, {});
}

bool ScriptedDesktop::runModal(const DialogTemplate& dialog, DialogLogic& logic) {
    ShownEvent event{ShownEvent::Kind::ModalDialog, dialog.caption};
    event.number = dialog.id;
    record(event);
    // A refused OK shows up as a recorded warning box; having only an OK button, it uses up no
    // scripted answer.
    ScriptedWindow window(dialog, logic, [this](const std::string& reason) {
        messageBox(reason, MessageIcon::Warning, MessageButtons::Ok);
    });
    // The logic fills its controls before the script is looked up, so this happens even for a
    // dialog nobody answers.
    logic.onInitDialog(window);
    // Only the front entry is compared. A script for another dialog stays queued, and this dialog
    // counts as cancelled.
    if (dialogAnswers_.empty() || dialogAnswers_.front().first != dialog.id) {
        unanswered_ = true;
        return false;
    }
    DialogScript script = std::move(dialogAnswers_.front().second);
    // The entry leaves the queue before the script runs, so a dialog opened from inside the script
    // finds the next entry at the front.
    dialogAnswers_.pop_front();
    script(window);
    return window.ended() && window.accepted();
}

DialogWindow& ScriptedDesktop::createMainWindow(const DialogTemplate& form, DialogLogic& formLogic,
                                                CommandTarget& frame) {
    // The desktop owns the form, but only points at the frame, which must outlive its use. A
    // second call destroys the earlier form, and references to it become invalid.
    form_ = std::make_unique<ScriptedWindow>(form, formLogic);
    frame_ = &frame;
    return *form_;
}

void ScriptedDesktop::setWindowTitle(const std::string& title) {
    windowTitle_ = title;
    record({ShownEvent::Kind::WindowTitle, title});
}

void ScriptedDesktop::setStatusText(const std::string& text) {
    statusText_ = text;
    record({ShownEvent::Kind::StatusText, text});
}

// A fixed 7 units per byte keeps layout results the same on every machine: "Ready" is 35 wide.
int ScriptedDesktop::statusTextWidth(const std::string& text) const { return 7 * static_cast<int>(text.size()); }

void ScriptedDesktop::createProgressBar(int left, int minimum, int maximum, int step) {
    ShownEvent event{ShownEvent::Kind::ProgressCreate, ""};
    event.number = left;
    record(event);
    progressShown_ = true;
    progressPosition_ = minimum;
    progressMaximum_ = maximum;
    progressStep_ = step;
}

void ScriptedDesktop::stepProgressBar() {
    record({ShownEvent::Kind::ProgressStep, ""});
    // Like a real progress bar, stepping past the end wraps to the start.
    progressPosition_ += progressStep_;
    // The wrap lands on one step, not on zero: with maximum 100 and step 30 the positions run 30,
    // 60, 90, 30.
    if (progressPosition_ > progressMaximum_) progressPosition_ = progressStep_;
}

void ScriptedProgress::step() { desktop_.stepProgressBar(); }

namespace {

// The worker's side: steps are counted, and the scripted Cancel is seen
// once enough of them were shown.
class CountingProgress : public BackgroundProgress {
public:
    explicit CountingProgress(std::optional<int> cancelAfter) : cancelAfter_(cancelAfter) {}
    void step() override { ++steps_; }
    bool cancelRequested() const override {
        // The request latches once seen. With a cancel after 2 steps, asking at 0 or 1 gives false
        // and asking at 2 or more gives true. A job that does not ask leaves the flag unset, which
        // runInBackground() relies on.
        if (cancelAfter_ && steps_.load() >= *cancelAfter_) asked_ = true;
        return asked_.load();
    }
    int steps() const { return steps_.load(); }
    bool asked() const { return asked_.load(); }

private:
    std::optional<int> cancelAfter_;
    std::atomic<int> steps_{0};
    mutable std::atomic<bool> asked_{false};
};

}  // namespace

void ScriptedDesktop::runInBackground(const std::function<void(BackgroundProgress&)>& job) {
    record({ShownEvent::Kind::BackgroundStart, ""});
    // Declared before the worker, so it is destroyed after it. The worker only counts steps here;
    // the event list is filled from the calling thread.
    CountingProgress progress(cancelAfterSteps_);
    WorkerThread worker([&] { job(progress); });
    // Whatever the job threw: its steps, then its end, as a desktop shows
    // them on its own thread.
    const auto show = [&] {
        // A job that ended before asking (the output exists) leaves the
        // scripted Cancel for the next one.
        if (progress.asked()) cancelAfterSteps_.reset();
        // The counted steps are replayed through stepProgressBar(), so each one is recorded and
        // moves the bar, wrapping included.
        for (int i = 0; i < progress.steps(); ++i) stepProgressBar();
        record({ShownEvent::Kind::BackgroundEnd, progress.asked() ? "cancelled" : ""});
    };
    try {
        worker.wait();
    } catch (...) {
        // Steps and end are recorded before the exception travels on, so a failed job leaves the
        // same kind of trail as a finished one.
        show();
        throw;
    }
    show();
}

void ScriptedDesktop::removeProgressBar() {
    record({ShownEvent::Kind::ProgressRemove, ""});
    // Only the shown flag changes; progressPosition() still gives the last position.
    progressShown_ = false;
}

void ScriptedDesktop::repaint() { record({ShownEvent::Kind::Repaint, ""}); }

void ScriptedDesktop::beginWaitCursor() {
    // A depth rather than a flag, so nested waits can be told apart; it returns to zero once each
    // begin has had its end.
    ++waitCursorDepth_;
    record({ShownEvent::Kind::WaitCursorOn, ""});
}

void ScriptedDesktop::endWaitCursor() {
    --waitCursorDepth_;
    record({ShownEvent::Kind::WaitCursorOff, ""});
}

}  // namespace resonote::app
