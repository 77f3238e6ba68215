#include "app/qt_main_window.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include "app/lock_keys.h"
#include "app/program_icon.h"
#include "app/qt_text.h"
#include "app/resources.h"

namespace resonote::app {
namespace {

constexpr const char* kLockNames[3] = {"CAP", "NUM", "SCRL"};

// The status-bar prompt of a menu item is the text before its "\n" (the
// rest is the item's tool tip).
QString promptLine(const std::string& prompt) { return toQt(prompt.substr(0, prompt.find('\n'))); }

}  // namespace

QtMainWindow::QtMainWindow(const DialogTemplate& form, DialogLogic& formLogic, CommandTarget& frame, const int& busy)
    : frame_(frame), busy_(busy) {
    setWindowIcon(programIcon());
    setAcceptDrops(true);
    auto* formWidget = new QWidget(this);
    form_ = std::make_unique<QtDialogWindow>(
        formWidget, form, formLogic, [] {}, [] {});
    setCentralWidget(formWidget);
    buildMenu();

    message_ = new QLabel(toQt(text::kReady), this);
    message_->setMinimumWidth(120);
    statusBar()->addWidget(message_, 1);
    // When a menu prompt goes away the pane says "Ready" again, unless
    // a conversion is showing its progress there.
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& message) {
        if (message.isEmpty() && busy_ == 0) message_->setText(toQt(text::kReady));
    });
    for (std::size_t i = 0; i < lockPanes_.size(); ++i) {
        auto* pane = new QLabel(kLockNames[i], this);
        pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        pane->setAlignment(Qt::AlignCenter);
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance("SCRL") + 12);
        statusBar()->addPermanentWidget(pane);
        lockPanes_[i] = pane;
    }
    updateLockPanes();
    // The window system sends no event when a lock key changes while
    // another window has the focus; a light poll keeps the panes right.
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this] { updateLockPanes(); });
    poll->start(250);
}

QtMainWindow::~QtMainWindow() = default;

void QtMainWindow::updateLockPanes() {
    const LockKeyState state = readLockKeys();
    const bool on[] = {state.capsLock, state.numLock, state.scrollLock};
    for (std::size_t i = 0; i < lockPanes_.size(); ++i) {
        QLabel* pane = lockPanes_[i];
        if (state.known) {
            pane->setEnabled(true);
            pane->setText(on[i] ? kLockNames[i] : "");
            pane->setToolTip({});
        } else {
            pane->setEnabled(false);
            pane->setText(kLockNames[i]);
            pane->setToolTip("The lock-key state is not reported on this platform");
        }
    }
}

void QtMainWindow::setRecentFiles(const std::vector<std::string>& paths) {
    recentFiles_ = paths;
    fillFileMenu();
}

void QtMainWindow::setJobRunning(bool running, std::function<void()> cancel) {
    jobRunning_ = running;
    cancelJob_ = std::move(cancel);
    centralWidget()->setEnabled(!running);
    menuBar()->setEnabled(!running);
    // The lock-key panes make room for the progress bar and Cancel.
    for (QLabel* pane : lockPanes_) pane->setVisible(!running);
    if (!running && closeAfterJob_) {
        closeAfterJob_ = false;
        // After the command that ran the job has finished with the window.
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

void QtMainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!jobRunning_ && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void QtMainWindow::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths.push_back(fromQt(url.toLocalFile()));
    event->acceptProposedAction();
    if (!paths.empty() && !jobRunning_) frame_.onDropFiles(paths);
}

void QtMainWindow::closeEvent(QCloseEvent* event) {
    if (jobRunning_) {
        closeAfterJob_ = true;
        if (cancelJob_) cancelJob_();
        event->ignore();
        return;
    }
    // A message box of a command is open; the window closes with the
    // command's end, not under it.
    if (busy_ > 0) {
        event->ignore();
        return;
    }
    frame_.onClose();
    event->accept();
}

QAction* QtMainWindow::makeAction(const MenuItem& item, QWidget* owner) {
    auto* action = new QAction(toQt(item.text), owner);
    if (!item.accelerator.empty()) {
        action->setShortcut(QKeySequence(toQt(item.accelerator)));
        addAction(action);  // accelerators work while the menu is closed
    }
    if (!item.prompt.empty()) action->setStatusTip(promptLine(item.prompt));
    const int command = item.command;
    connect(action, &QAction::triggered, this, [this, command] {
        if (!jobRunning_) frame_.onCommand(command);
    });
    return action;
}

void QtMainWindow::buildMenu() {
    for (const Menu& menu : mainMenu()) {
        QMenu* qmenu = menuBar()->addMenu(toQt(menu.title));
        if (menu.title == "&File") {
            fileMenu_ = qmenu;
            continue;
        }
        for (const MenuItem& item : menu.items) {
            if (item.command == 0) {
                qmenu->addSeparator();
                continue;
            }
            QAction* action = makeAction(item, qmenu);
            if (item.command == kIdViewStatusBar) {
                action->setCheckable(true);
                action->setChecked(true);
                statusBarAction_ = action;
            }
            qmenu->addAction(action);
        }
    }
    fillFileMenu();
}

void QtMainWindow::fillFileMenu() {
    for (QAction* action : fileMenu_->actions()) {
        removeAction(action);
        delete action;
    }
    fileMenu_->clear();
    for (const MenuItem& item : mainMenu().front().items) {
        if (item.command == 0) {
            fileMenu_->addSeparator();
        } else if (item.command == kIdFileMru1) {
            if (recentFiles_.empty()) {
                QAction* placeholder = makeAction(item, fileMenu_);
                placeholder->setEnabled(false);
                fileMenu_->addAction(placeholder);
            }
            for (std::size_t i = 0; i < recentFiles_.size(); ++i) {
                MenuItem recent = item;
                recent.command = kIdFileMru1 + static_cast<int>(i);
                QAction* action = makeAction(recent, fileMenu_);
                // "&1 name": the number is the mnemonic, an '&' in the
                // path is shown as it is.
                action->setText(QString("&%1 %2").arg(i + 1).arg(toQt(recentFiles_[i]).replace("&", "&&")));
                fileMenu_->addAction(action);
            }
        } else {
            fileMenu_->addAction(makeAction(item, fileMenu_));
        }
    }
}

}  // namespace resonote::app
