/*
 * Carries out the shell's requests for windows and dialogs with Qt widgets. createMainWindow has
 * to come first: until it has run, the calls that change the main window do nothing, and a job
 * runs on the caller's thread. With a window, runInBackground starts a worker, receives its steps
 * as queued calls to stepProgressBar and spins a local event loop until the worker is done. Modal
 * dialogs block in exec() and hand back plain values. The wait cursor's depth is shared by
 * beginWaitCursor, endWaitCursor and execAsking, so a question can show an arrow in the middle of
 * a wait.
 */
#include "app/qt_desktop.h"

#include <atomic>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include "app/input_check.h"
#include "app/qt_dialog_window.h"
#include "app/qt_file_filters.h"
#include "app/qt_main_window.h"
#include "app/qt_text.h"
#include "app/resources.h"
#include "app/worker_thread.h"

namespace resonote::app {

QtDesktop::QtDesktop(SettingsStore& store) : store_(store) {}

// Defined here because unique_ptr needs the complete QtMainWindow to delete it, and the header
// merely declares that class.
QtDesktop::~QtDesktop() = default;

QMainWindow* QtDesktop::mainWindow() const { return window_.get(); }

QWidget* QtDesktop::formControl(int id) const { return window_ ? window_->form().widget(id) : nullptr; }

int QtDesktop::execAsking(QDialog& dialog) const {
    // The wait cursor is not for the user's answer.
    if (waitCursorDepth_ > 0) QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int answer = dialog.exec();
    if (waitCursorDepth_ > 0) QApplication::restoreOverrideCursor();
    return answer;
}

MessageResult QtDesktop::messageBox(const std::string& text, MessageIcon icon, MessageButtons buttons) {
    // The hook answers before any widget is built, and its result is returned unchanged.
    if (messageHook_) return messageHook_(text, icon, buttons);
    QMessageBox box(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::Warning, text::kApplicationTitle,
                    toQt(text), buttons == MessageButtons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                    // Over the dialog that asks, else over the main window.
                    QApplication::activeModalWidget() ? QApplication::activeModalWidget() : window_.get());
    const int answer = execAsking(box);
    // With Yes and No on offer, an answer other than Yes, such as closing the box, counts as No.
    if (buttons == MessageButtons::Ok) return MessageResult::Ok;
    return answer == QMessageBox::Yes ? MessageResult::Yes : MessageResult::No;
}

std::optional<std::string> QtDesktop::openFileDialog(const OpenFileRequest& request) {
    QFileDialog dialog(window_.get(), toQt(request.title));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    setUpFileDialog(dialog, request.defaultExtension, request.filter);
    if (!request.initialDirectory.empty()) dialog.setDirectory(toQt(request.initialDirectory));
    // Cancelling and an empty selection both come back as nullopt, so a returned path is one the
    // user chose.
    if (execAsking(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return fromQt(dialog.selectedFiles().front());
}

SaveFileResult QtDesktop::saveFileDialog(const SaveFileRequest& request) {
    QFileDialog dialog(window_.get());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    setUpFileDialog(dialog, request.defaultExtension, request.filter);
    if (!request.initialDirectory.empty()) dialog.setDirectory(toQt(request.initialDirectory));
    dialog.selectFile(toQt(request.proposedName));
    // Qt asks before replacing an existing file unless told otherwise.
    const bool accepted = execAsking(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    SaveFileResult result;
    // A cancelled dialog returns the result as default-constructed, with no path filled in.
    if (!accepted) return result;
    const QFileInfo chosen(dialog.selectedFiles().front());
    result.accepted = true;
    result.fullPath = fromQt(chosen.absoluteFilePath());
    result.fileName = fromQt(chosen.fileName());
    return result;
}

bool QtDesktop::runModal(const DialogTemplate& dialog, DialogLogic& logic) {
    QDialog qdialog(window_.get());
    qdialog.setWindowTitle(toQt(dialog.caption));
    qdialog.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    DialogLogic* logicPointer = &logic;
    std::unique_ptr<QtDialogWindow> window;
    // The OK handler captures the window pointer by reference, because the object it needs is
    // still being constructed here. It is dereferenced when OK is pressed, by which time the
    // pointer is set.
    window = std::make_unique<QtDialogWindow>(
        &qdialog, dialog, logic,
        [this, &dialog, &qdialog, &window, logicPointer] {
            // A value the option does not allow is never stored: the
            // dialog stays open on the edit that holds it.
            const InputProblem problem = firstInputProblem(dialog, *window);
            // An id of 0 means that all input is acceptable. Otherwise the handler returns before
            // onOk, so the logic does not get to read the bad value.
            if (problem.id != 0) {
                messageBox(problem.message, MessageIcon::Warning, MessageButtons::Ok);
                if (auto* edit = qobject_cast<QLineEdit*>(window->widget(problem.id))) {
                    edit->setFocus(Qt::OtherFocusReason);
                    edit->selectAll();
                }
                return;
            }
            // The logic can refuse as well: when onOk returns false the dialog stays open.
            if (logicPointer->onOk(*window)) qdialog.accept();
        },
        [&qdialog] { qdialog.reject(); });
    // Runs once the controls exist and before the dialog is shown, so the user first sees it
    // filled in.
    logic.onInitDialog(*window);
    if (modalHook_) {
        qdialog.show();
        QApplication::processEvents();
        const bool accepted = modalHook_(qdialog);
        qdialog.hide();
        return accepted;
    }
    return qdialog.exec() == QDialog::Accepted;
}

DialogWindow& QtDesktop::createMainWindow(const DialogTemplate& form, DialogLogic& formLogic, CommandTarget& frame) {
    // The window owns the form returned below, so that reference lasts as long as window_ does. A
    // second call would destroy the first window and its form.
    window_ = std::make_unique<QtMainWindow>(form, formLogic, frame, waitCursorDepth_);
    window_->setWindowTitle(text::kApplicationTitle);
    return window_->form();
}

void QtDesktop::showMainWindow() {
    if (!window_) return;
    window_->show();
}

void QtDesktop::setWindowTitle(const std::string& title) {
    if (!window_) return;
    window_->setWindowTitle(toQt(title));
}

void QtDesktop::setRecentFiles(const std::vector<std::string>& paths) {
    if (!window_) return;
    window_->setRecentFiles(paths);
}

void QtDesktop::setStatusBarVisible(bool visible) {
    if (!window_) return;
    window_->statusBar()->setVisible(visible);
    // Keeps the action's tick in step when the bar is switched from code.
    if (QAction* action = window_->statusBarAction()) action->setChecked(visible);
}

bool QtDesktop::isStatusBarVisible() const {
    if (!window_) return false;
    // isHidden() reads the bar's own state. isVisible() would also be false while the main window
    // itself is not shown yet.
    return !window_->statusBar()->isHidden();
}

void QtDesktop::fitFrameToForm() {
    if (!window_) return;
    window_->centralWidget()->updateGeometry();
    const QSize fitted = window_->sizeHint();
    const QSize current = window_->size();
    // A window on screen may shrink but does not grow: at 800 by 500 with a fitted size of 640 by
    // 520, it is asked to become 640 by 500. One not yet shown takes the fitted size whole.
    window_->resize(std::min(current.width(), fitted.width()), std::min(current.height(), fitted.height()));
    if (!window_->isVisible()) window_->resize(fitted);
}

void QtDesktop::quit() {
    // Before the main window exists (start-up) there is nothing to close.
    if (window_) window_->close();
    QApplication::quit();
}

void QtDesktop::setStatusText(const std::string& text) {
    if (!window_) return;
    window_->messagePane()->setText(toQt(text));
}

int QtDesktop::statusTextWidth(const std::string& text) const {
    if (!window_) return 0;
    QLabel* pane = window_->messagePane();
    // Measured from the pane's left edge, the same origin as the left offset of createProgressBar,
    // so a bar can be placed just after the text.
    return pane->fontMetrics().horizontalAdvance(toQt(text)) + pane->contentsMargins().left();
}

void QtDesktop::createProgressBar(int left, int minimum, int maximum, int step) {
    if (!window_) return;
    removeProgressBar();
    auto* bar = new QProgressBar(window_->statusBar());
    bar->setRange(minimum, maximum);
    bar->setValue(minimum);
    bar->setTextVisible(false);
    // Step and offset travel with the bar as properties; stepProgressBar and fitProgressBar read
    // them back later.
    bar->setProperty("step", step);
    bar->setProperty("left", left);
    window_->setProgressBar(bar);
    fitProgressBar();
    bar->show();
}

void QtDesktop::stepProgressBar() {
    if (!window_) return;
    QProgressBar* bar = window_->progressBar();
    if (!bar) return;
    const int step = bar->property("step").toInt();
    // With a range of 0 to 10 and a step of 4, the bar shows 4, 8, then 4 again, since 12 is past
    // the end. Landing exactly on the maximum is kept.
    int value = bar->value() + step;
    // Stepping past the end starts again, as the Windows control does.
    if (value > bar->maximum()) value = bar->minimum() + step;
    bar->setValue(value);
    // Paints at once, so the step shows even if the caller keeps the event loop waiting.
    bar->repaint();
}

void QtDesktop::removeProgressBar() {
    if (!window_) return;
    // Deleting a null bar is harmless. The window's pointer is cleared straight after, so later
    // steps and fits find no bar.
    delete window_->progressBar();
    window_->setProgressBar(nullptr);
}

void QtDesktop::repaint() {
    if (!window_) return;
    window_->repaint();
}

namespace {

// The worker's view of the desktop: steps go to the desktop's thread as
// queued calls, the cancel request is a flag both threads read.
class QueuedProgress : public BackgroundProgress {
public:
    QueuedProgress(QObject* receiver, std::function<void()> step) : receiver_(receiver), step_(std::move(step)) {}

    // Returns without waiting: step_ runs when the receiver's thread handles the event, which
    // keeps the worker away from widgets.
    void step() override { QMetaObject::invokeMethod(receiver_, step_, Qt::QueuedConnection); }
    bool cancelRequested() const override { return cancelled_.load(); }
    // Sets the flag and stops nothing by itself; the job ends early if it polls cancelRequested().
    void cancel() { cancelled_.store(true); }

private:
    QObject* receiver_;
    std::function<void()> step_;
    std::atomic<bool> cancelled_{false};
};

}  // namespace

void QtDesktop::runInBackground(const std::function<void(BackgroundProgress&)>& job) {
    if (!window_) {
        // No window to keep alive (start-up): the job simply runs.
        QueuedProgress progress(QCoreApplication::instance(), [] {});
        // There is no Cancel button here, so cancelRequested() stays false, and each step queues
        // an empty function.
        job(progress);
        return;
    }
    QEventLoop loop;
    QueuedProgress progress(window_.get(), [this] { stepProgressBar(); });

    auto* cancel = new QPushButton(toQt(text::kCancelButton), window_->statusBar());
    cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    cancel->setToolTip(toQt(text::kCancelTip));
    QObject::connect(cancel, &QPushButton::clicked, cancel, [&progress, cancel] {
        progress.cancel();
        cancel->setEnabled(false);
    });
    // After the message pane (the only ordinary widget), before the lock keys.
    window_->statusBar()->insertPermanentWidget(1, cancel);
    window_->setJobRunning(true, [cancel] { cancel->click(); });
    // Lays the status bar out now, so that fitProgressBar measures the pane as narrowed by the new
    // button.
    window_->statusBar()->layout()->activate();
    fitProgressBar();
    // The wait cursor is not for the Cancel button: busy, but pointing.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // Called before the worker starts, so a Cancel pressed by the hook is already set at the job's
    // first check.
    if (jobHook_) jobHook_(*cancel);

    // The quit is queued after the worker's last progress step, so the loop
    // shows every step before it ends.
    WorkerThread worker([&] { job(progress); },
                        [&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
    // The quit waits as a posted event, so it still ends the loop if the job finishes before
    // exec() begins. Other window events are handled here too, while the caller stays blocked.
    loop.exec();

    // The window comes back before an error of the job is reported.
    QApplication::restoreOverrideCursor();
    // The callback given to the window holds the button's pointer, so it is replaced before the
    // button is deleted.
    window_->setJobRunning(false, {});
    delete cancel;
    fitProgressBar();
    // The worker uses the job, the progress object and the loop by reference, so it must be over
    // before they go out of scope.
    worker.wait();
}

void QtDesktop::fitProgressBar() {
    QProgressBar* bar = window_ ? window_->progressBar() : nullptr;
    if (!bar) return;
    const QRect paneRect = window_->messagePane()->geometry();
    const int left = bar->property("left").toInt();
    // In a pane 400 wide, an offset of 120 leaves 276 pixels; an offset of 380 would leave 16, so
    // the minimum of 40 applies.
    const int width = std::max(40, paneRect.width() - left - 4);
    bar->setGeometry(paneRect.x() + left, paneRect.y() + 2, width, std::max(8, paneRect.height() - 4));
}

void QtDesktop::beginWaitCursor() {
    // Waits may nest: the outermost begin sets the cursor and its matching end restores it.
    if (waitCursorDepth_++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void QtDesktop::endWaitCursor() {
    // An end without a begin is ignored, so the depth cannot go below zero or pop a cursor set
    // elsewhere.
    if (waitCursorDepth_ > 0 && --waitCursorDepth_ == 0) QApplication::restoreOverrideCursor();
}

}  // namespace resonote::app
