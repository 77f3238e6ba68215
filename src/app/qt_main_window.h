// The main window over Qt Widgets: menu 128, the form view, the status bar.
//
// The menu comes from the resources with its accelerators and status-bar
// prompts; the File menu lists the recent files in place of "Recent File".
// The status bar has the message pane (which says "Ready" again when a menu
// prompt goes away, unless a conversion shows its progress there), room for
// the progress bar, and the caps-lock, num-lock and scroll-lock panes. Files
// dropped on the window and the menu commands go to the frame, except while
// a background job runs.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QMainWindow>

#include "app/desktop.h"
#include "app/qt_dialog_window.h"

class QAction;
class QLabel;
class QMenu;
class QProgressBar;

namespace resonote::app {

struct MenuItem;

class QtMainWindow : public QMainWindow {
public:
    // `busy` is read at every close and status-bar change: non-zero while a
    // conversion runs.
    QtMainWindow(const DialogTemplate& form, DialogLogic& formLogic, CommandTarget& frame, const int& busy);
    ~QtMainWindow() override;

    QtDialogWindow& form() { return *form_; }
    QLabel* messagePane() { return message_; }
    QAction* statusBarAction() { return statusBarAction_; }
    QProgressBar* progressBar() const { return progress_; }
    void setProgressBar(QProgressBar* bar) { progress_ = bar; }

    void setRecentFiles(const std::vector<std::string>& paths);

    // While a background job runs the window takes no commands, drops or
    // form input. Closing it then cancels the job (through `cancel`) and
    // closes the window once the job has ended.
    void setJobRunning(bool running, std::function<void()> cancel);
    bool jobRunning() const { return jobRunning_; }

    // Like the Windows status bar: a pane shows its name while the key is
    // on. Where the platform does not tell, the names stay greyed out.
    void updateLockPanes();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QAction* makeAction(const MenuItem& item, QWidget* owner);
    void buildMenu();
    // The File menu with the recent files in place of "Recent File".
    void fillFileMenu();

    CommandTarget& frame_;
    const int& busy_;
    std::unique_ptr<QtDialogWindow> form_;
    QMenu* fileMenu_ = nullptr;
    QAction* statusBarAction_ = nullptr;
    QLabel* message_ = nullptr;
    QProgressBar* progress_ = nullptr;
    std::array<QLabel*, 3> lockPanes_{};
    std::vector<std::string> recentFiles_;
    bool jobRunning_ = false;
    bool closeAfterJob_ = false;
    std::function<void()> cancelJob_;
};

}  // namespace resonote::app
