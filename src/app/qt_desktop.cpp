#include "app/qt_desktop.h"

#include <array>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/lock_keys.h"
#include "app/program_icon.h"
#include "app/resources.h"

namespace app {
namespace {

QString toQt(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string fromQt(const QString& text) { return text.toUtf8().toStdString(); }

// The status-bar prompt of a menu item is the text before its "\n" (the
// rest is the item's tool tip).
QString promptLine(const std::string& prompt) { return toQt(prompt.substr(0, prompt.find('\n'))); }

// Two stacked arrows; each press reports one step and changes nothing
// itself, like the Windows up-down control with a buddy the program updates.
class UpDownControl : public QWidget {
public:
    UpDownControl(QWidget* parent, std::function<void(int)> onStep) : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (int delta : {+1, -1}) {
            auto* arrow = new QToolButton(this);
            arrow->setArrowType(delta > 0 ? Qt::UpArrow : Qt::DownArrow);
            arrow->setAutoRepeat(true);
            arrow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            arrow->setFocusPolicy(Qt::NoFocus);
            QObject::connect(arrow, &QToolButton::clicked, this, [onStep, delta] { onStep(delta); });
            layout->addWidget(arrow);
        }
    }
};

ScrollCode scrollCodeOf(int action) {
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return ScrollCode::LineLeft;
    case QAbstractSlider::SliderSingleStepAdd: return ScrollCode::LineRight;
    case QAbstractSlider::SliderPageStepSub: return ScrollCode::PageLeft;
    case QAbstractSlider::SliderPageStepAdd: return ScrollCode::PageRight;
    case QAbstractSlider::SliderToMinimum: return ScrollCode::Left;
    case QAbstractSlider::SliderToMaximum: return ScrollCode::Right;
    case QAbstractSlider::SliderMove: return ScrollCode::ThumbTrack;
    default: return ScrollCode::EndScroll;
    }
}

}  // namespace

// A form or dialog made of widgets, found by their control numbers.
class QtDialogWindow : public DialogWindow {
public:
    // The average character width and line height of the font the templates
    // were drawn with (DejaVu Sans 9 pt).
    static constexpr double kTemplateCharWidth = 7.4;
    static constexpr double kTemplateLineHeight = 14.0;

    QtDialogWindow(QWidget* root, const DialogTemplate& dialog, DialogLogic& logic, std::function<void()> onOk,
                   std::function<void()> onCancel) {
        // The templates are laid out for a 9-point sans-serif font; with a
        // larger desktop font everything grows with it, as dialog units do
        // on Windows, so no text is clipped.
        const QFontMetricsF metrics(root->font());
        const double scaleX =
            std::max(1.0, metrics.horizontalAdvance("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") / 52.0 /
                              kTemplateCharWidth);
        const double scaleY = std::max(1.0, metrics.height() / kTemplateLineHeight);
        const auto x = [scaleX](int value) { return static_cast<int>(value * scaleX + 0.5); };
        const auto y = [scaleY](int value) { return static_cast<int>(value * scaleY + 0.5); };
        root->setFixedSize(x(dialog.width), y(dialog.height));
        for (const ControlTemplate& control : dialog.controls) {
            QWidget* widget = create(root, control, logic, onOk, onCancel);
            widget->setGeometry(x(control.x), y(control.y), x(control.width), y(control.height));
            widget->setEnabled(!control.disabled);
            if (control.id != kIdStatic) widgets_[control.id] = widget;
        }
    }

    QWidget* widget(int id) const {
        auto it = widgets_.find(id);
        return it == widgets_.end() ? nullptr : it->second;
    }

    void setText(int id, const std::string& text) override {
        QWidget* w = widget(id);
        if (auto* label = qobject_cast<QLabel*>(w))
            label->setText(toQt(text));
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->setText(toQt(text));
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            button->setText(toQt(text));
    }

    std::string text(int id) const override {
        QWidget* w = widget(id);
        if (auto* label = qobject_cast<QLabel*>(w)) return fromQt(label->text());
        if (auto* edit = qobject_cast<QLineEdit*>(w)) return fromQt(edit->text());
        if (auto* button = qobject_cast<QAbstractButton*>(w)) return fromQt(button->text());
        return {};
    }

    void setChecked(int id, bool checked) override {
        auto* button = qobject_cast<QAbstractButton*>(widget(id));
        if (!button) return;
        // An exclusive group refuses to untick its last ticked button.
        QButtonGroup* group = button->group();
        const bool exclusive = group && group->exclusive();
        if (exclusive && !checked) group->setExclusive(false);
        button->setChecked(checked);
        if (exclusive && !checked) group->setExclusive(true);
    }

    bool isChecked(int id) const override {
        auto* button = qobject_cast<QAbstractButton*>(widget(id));
        return button && button->isChecked();
    }

    void setEnabled(int id, bool enabled) override {
        if (QWidget* w = widget(id)) w->setEnabled(enabled);
    }

    bool isEnabled(int id) const override {
        QWidget* w = widget(id);
        return w && w->isEnabled();
    }

    void setScrollRange(int id, int minimum, int maximum, int page) override {
        if (auto* bar = qobject_cast<QScrollBar*>(widget(id))) {
            // Windows counts the page into the range; Qt's range is that of
            // the positions.
            bar->setRange(minimum, std::max(minimum, maximum - page + 1));
            bar->setPageStep(page);
            page_[id] = page;
        }
    }

    void setScrollPosition(int id, int position) override {
        if (auto* bar = qobject_cast<QScrollBar*>(widget(id))) {
            bar->setSliderPosition(position);
            bar->setValue(position);
        }
    }

    ScrollInfo scrollInfo(int id) const override {
        ScrollInfo info;
        if (auto* bar = qobject_cast<QScrollBar*>(widget(id))) {
            auto it = page_.find(id);
            info.page = it == page_.end() ? 1 : it->second;
            info.minimum = bar->minimum();
            info.maximum = bar->maximum() + info.page - 1;
            info.position = bar->value();
        }
        return info;
    }

private:
    QWidget* create(QWidget* root, const ControlTemplate& control, DialogLogic& logic,
                    const std::function<void()>& onOk, const std::function<void()>& onCancel) {
        const int id = control.id;
        const QString text = toQt(control.text);
        switch (control.kind) {
        case ControlKind::Label:
        case ControlKind::CenteredLabel:
        case ControlKind::Frame: {
            auto* label = new QLabel(text, root);
            label->setAlignment((control.kind == ControlKind::Label ? Qt::AlignLeft : Qt::AlignHCenter) |
                                Qt::AlignVCenter);
            if (control.kind == ControlKind::Frame) {
                label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
                label->setAutoFillBackground(true);
                label->setBackgroundRole(QPalette::Base);
            }
            return label;
        }
        case ControlKind::Button:
        case ControlKind::DefaultButton: {
            auto* button = new QPushButton(text, root);
            if (control.kind == ControlKind::DefaultButton) {
                button->setDefault(true);
                button->setAutoDefault(true);
            } else if (id == kIdCancel || !qobject_cast<QDialog*>(root)) {
                button->setAutoDefault(false);
            }
            QObject::connect(button, &QPushButton::clicked, root, [this, &logic, id, onOk, onCancel] {
                if (id == kIdOk)
                    onOk();
                else if (id == kIdCancel)
                    onCancel();
                else
                    logic.onCommand(*this, id);
            });
            return button;
        }
        case ControlKind::CheckBox: {
            auto* box = new QCheckBox(text, root);
            QObject::connect(box, &QCheckBox::clicked, root, [this, &logic, id] { logic.onCommand(*this, id); });
            return box;
        }
        case ControlKind::Radio: {
            auto* radio = new QRadioButton(text, root);
            QButtonGroup*& group = groups_[control.group];
            if (!group) group = new QButtonGroup(root);
            group->addButton(radio);
            QObject::connect(radio, &QRadioButton::clicked, root, [this, &logic, id] { logic.onCommand(*this, id); });
            return radio;
        }
        case ControlKind::Edit:
        case ControlKind::ReadOnlyEdit: {
            auto* edit = new QLineEdit(text, root);
            if (control.maxLength > 0) edit->setMaxLength(control.maxLength);
            if (control.kind == ControlKind::ReadOnlyEdit) {
                // Read-only edits look it: the dialog's colour behind the text.
                edit->setReadOnly(true);
                QPalette palette = edit->palette();
                palette.setColor(QPalette::Base, palette.color(QPalette::Window));
                edit->setPalette(palette);
            }
            return edit;
        }
        case ControlKind::ScrollBar: {
            auto* bar = new QScrollBar(Qt::Horizontal, root);
            bar->setRange(1, 1);
            bar->setPageStep(1);
            QObject::connect(bar, &QScrollBar::actionTriggered, root, [this, &logic, bar, id](int action) {
                // The slider has moved its own position; the view decides
                // where it ends up (setScrollPosition inside onScroll).
                ScrollCode code = scrollCodeOf(action);
                // A slider move without the thumb held down (the mouse wheel)
                // is a finished move, not a drag: no release will follow.
                if (code == ScrollCode::ThumbTrack && !bar->isSliderDown()) code = ScrollCode::ThumbPosition;
                const int reported = bar->sliderPosition();
                bar->setSliderPosition(bar->value());
                logic.onScroll(*this, id, code, reported);
            });
            QObject::connect(bar, &QScrollBar::sliderReleased, root, [this, &logic, bar, id] {
                logic.onScroll(*this, id, ScrollCode::ThumbPosition, bar->sliderPosition());
            });
            return bar;
        }
        case ControlKind::UpDown:
            return new UpDownControl(root, [this, &logic, id](int delta) { logic.onDeltaPosition(*this, id, delta); });
        case ControlKind::GroupBox: {
            auto* box = new QGroupBox(text, root);
            box->lower();
            return box;
        }
        case ControlKind::Icon: {
            auto* icon = new QLabel(root);
            icon->setPixmap(programPixmap(std::min(control.width, control.height)));
            return icon;
        }
        }
        return new QWidget(root);
    }

    std::map<int, QWidget*> widgets_;
    std::map<int, QButtonGroup*> groups_;
    std::map<int, int> page_;
};

// The main window: menu, form view, status bar, dropped files.
class QtMainWindow : public QMainWindow {
public:
    QtMainWindow(const DialogTemplate& form, DialogLogic& formLogic, CommandTarget& frame, const int& busy)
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

    // Like the Windows status bar: a pane shows its name while the key is
    // on. Where the platform does not tell, the names stay greyed out.
    void updateLockPanes() {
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

    QtDialogWindow& form() { return *form_; }
    QLabel* messagePane() { return message_; }
    QAction* statusBarAction() { return statusBarAction_; }

    void setRecentFiles(const std::vector<std::string>& paths) {
        recentFiles_ = paths;
        fillFileMenu();
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (event->mimeData()->hasUrls()) event->acceptProposedAction();
    }

    void dropEvent(QDropEvent* event) override {
        std::vector<std::string> paths;
        for (const QUrl& url : event->mimeData()->urls())
            if (url.isLocalFile()) paths.push_back(fromQt(url.toLocalFile()));
        event->acceptProposedAction();
        if (!paths.empty()) frame_.onDropFiles(paths);
    }

    void closeEvent(QCloseEvent* event) override {
        // A conversion runs on this thread; the window closes when it ends.
        if (busy_ > 0) {
            event->ignore();
            return;
        }
        frame_.onClose();
        event->accept();
    }

private:
    QAction* makeAction(const MenuItem& item, QWidget* owner) {
        auto* action = new QAction(toQt(item.text), owner);
        if (!item.accelerator.empty()) {
            action->setShortcut(QKeySequence(toQt(item.accelerator)));
            addAction(action);  // accelerators work while the menu is closed
        }
        if (!item.prompt.empty()) action->setStatusTip(promptLine(item.prompt));
        const int command = item.command;
        connect(action, &QAction::triggered, this, [this, command] { frame_.onCommand(command); });
        return action;
    }

    void buildMenu() {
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

    // The File menu with the recent files in place of "Recent File".
    void fillFileMenu() {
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

    CommandTarget& frame_;
    const int& busy_;
    std::unique_ptr<QtDialogWindow> form_;
    QMenu* fileMenu_ = nullptr;
    QAction* statusBarAction_ = nullptr;
    QLabel* message_ = nullptr;
    QProgressBar* progress_ = nullptr;
    static constexpr const char* kLockNames[3] = {"CAP", "NUM", "SCRL"};
    std::array<QLabel*, 3> lockPanes_{};
    std::vector<std::string> recentFiles_;

    friend class QtDesktop;
};

std::vector<std::string> qtNameFilters(const std::string& filter) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < filter.size()) {
        const std::size_t bar = filter.find('|', start);
        const std::size_t end = bar == std::string::npos ? filter.size() : bar;
        parts.push_back(filter.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::string> filters;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty()) break;
        // "*.txt;*.mid" lists its patterns with ';', Qt with blanks.
        std::string patterns;
        std::size_t from = 0;
        while (from <= parts[i + 1].size()) {
            const std::size_t semicolon = parts[i + 1].find(';', from);
            const std::size_t to = semicolon == std::string::npos ? parts[i + 1].size() : semicolon;
            const std::string pattern = parts[i + 1].substr(from, to - from);
            if (!patterns.empty()) patterns += ' ';
            patterns += pattern == "*.*" ? "*" : pattern;
            from = to + 1;
        }
        filters.push_back(parts[i] + " (" + patterns + ")");
    }
    return filters;
}

namespace {

void setUpFileDialog(QFileDialog& dialog, const std::string& defaultExtension, const std::string& filter) {
    QStringList filters;
    for (const std::string& f : qtNameFilters(filter)) filters << toQt(f);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    // The descriptions already name their patterns.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    std::string suffix = defaultExtension;
    if (!suffix.empty() && suffix.front() == '.') suffix.erase(0, 1);
    dialog.setDefaultSuffix(toQt(suffix));
}

}  // namespace

QtDesktop::QtDesktop(SettingsStore& store) : store_(store) {}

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
    if (messageHook_) return messageHook_(text, icon, buttons);
    QMessageBox box(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::Warning, text::kApplicationTitle,
                    toQt(text), buttons == MessageButtons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                    window_.get());
    const int answer = execAsking(box);
    if (buttons == MessageButtons::Ok) return MessageResult::Ok;
    return answer == QMessageBox::Yes ? MessageResult::Yes : MessageResult::No;
}

std::optional<std::string> QtDesktop::openFileDialog(const OpenFileRequest& request) {
    QFileDialog dialog(window_.get(), toQt(request.title));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    setUpFileDialog(dialog, request.defaultExtension, request.filter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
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
    window = std::make_unique<QtDialogWindow>(
        &qdialog, dialog, logic,
        [&qdialog, &window, logicPointer] {
            if (logicPointer->onOk(*window)) qdialog.accept();
        },
        [&qdialog] { qdialog.reject(); });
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
    if (QAction* action = window_->statusBarAction()) action->setChecked(visible);
}

bool QtDesktop::isStatusBarVisible() const {
    if (!window_) return false;
    return !window_->statusBar()->isHidden();
}

void QtDesktop::fitFrameToForm() {
    if (!window_) return;
    window_->centralWidget()->updateGeometry();
    const QSize fitted = window_->sizeHint();
    const QSize current = window_->size();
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
    return pane->fontMetrics().horizontalAdvance(toQt(text)) + pane->contentsMargins().left();
}

void QtDesktop::createProgressBar(int left, int minimum, int maximum, int step) {
    if (!window_) return;
    removeProgressBar();
    QLabel* pane = window_->messagePane();
    const QRect paneRect = pane->geometry();
    auto* bar = new QProgressBar(window_->statusBar());
    bar->setRange(minimum, maximum);
    bar->setValue(minimum);
    bar->setTextVisible(false);
    bar->setProperty("step", step);
    const int width = std::max(40, paneRect.width() - left - 4);
    bar->setGeometry(paneRect.x() + left, paneRect.y() + 2, width, std::max(8, paneRect.height() - 4));
    bar->show();
    window_->progress_ = bar;
}

void QtDesktop::stepProgressBar() {
    if (!window_) return;
    QProgressBar* bar = window_->progress_;
    if (!bar) return;
    const int step = bar->property("step").toInt();
    int value = bar->value() + step;
    // Stepping past the end starts again, as the Windows control does.
    if (value > bar->maximum()) value = bar->minimum() + step;
    bar->setValue(value);
    bar->repaint();
}

void QtDesktop::removeProgressBar() {
    if (!window_) return;
    delete window_->progress_;
    window_->progress_ = nullptr;
}

void QtDesktop::repaint() {
    if (!window_) return;
    window_->repaint();
}

void QtDesktop::keepPainting() { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

void QtDesktop::beginWaitCursor() {
    if (waitCursorDepth_++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void QtDesktop::endWaitCursor() {
    if (waitCursorDepth_ > 0 && --waitCursorDepth_ == 0) QApplication::restoreOverrideCursor();
}

}  // namespace app
