#include "app/qt_dialog_window.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>

#include "app/program_icon.h"
#include "app/qt_text.h"
#include "core/setting_values.h"
#include "core/settings_store.h"

namespace resonote::app {
namespace {

// The average character width and line height of the font the templates
// were drawn with (DejaVu Sans 9 pt).
constexpr double kTemplateCharWidth = 7.4;
constexpr double kTemplateLineHeight = 14.0;

// The song bar's keys, as a user reads a horizontal bar whatever the style
// says: Left/Up one back, Right/Down one on, Page Up/Down a page back or on,
// Home and End to the ends (mirrored for right-to-left layouts).
class KeyboardScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const bool mirrored = isRightToLeft();
        SliderAction action = SliderNoAction;
        switch (event->key()) {
        case Qt::Key_Left: action = mirrored ? SliderSingleStepAdd : SliderSingleStepSub; break;
        case Qt::Key_Right: action = mirrored ? SliderSingleStepSub : SliderSingleStepAdd; break;
        case Qt::Key_Up: action = SliderSingleStepSub; break;
        case Qt::Key_Down: action = SliderSingleStepAdd; break;
        case Qt::Key_PageUp: action = SliderPageStepSub; break;
        case Qt::Key_PageDown: action = SliderPageStepAdd; break;
        case Qt::Key_Home: action = SliderToMinimum; break;
        case Qt::Key_End: action = SliderToMaximum; break;
        default: QScrollBar::keyPressEvent(event); return;
        }
        triggerAction(action);
        event->accept();
    }

    // The style draws no focus on a scroll bar; a keyboard user needs it.
    void paintEvent(QPaintEvent* event) override {
        QScrollBar::paintEvent(event);
        if (!hasFocus()) return;
        QStylePainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
    }
};

// Two stacked arrows; each press reports one step and changes nothing
// itself, like the Windows up-down control with a buddy the program updates.
// Tab reaches it, and the Up and Down keys step it as the arrows do.
class UpDownControl : public QWidget {
public:
    UpDownControl(QWidget* parent, std::function<void(int)> onStep) : QWidget(parent), onStep_(onStep) {
        setFocusPolicy(Qt::StrongFocus);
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

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Up)
            onStep_(+1);
        else if (event->key() == Qt::Key_Down)
            onStep_(-1);
        else
            QWidget::keyPressEvent(event);
    }

    // The arrows take no focus themselves, so the control shows it.
    void paintEvent(QPaintEvent*) override {
        if (!hasFocus()) return;
        QStylePainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
    }
    void focusInEvent(QFocusEvent* event) override {
        QWidget::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QWidget::focusOutEvent(event);
        update();
    }

private:
    std::function<void(int)> onStep_;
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
// An option's edit takes only what can make a number of the option's type
// (Qt's validators, in the C locale: the store writes "125.0" everywhere),
// and shows a value the option does not allow in dark red on light red with
// the reason as its tool tip, until it is mended; "OK" refuses it.
void limitToOption(QLineEdit* edit, const SettingKey& option) {
    if (option.type == SettingType::Integer) {
        auto* validator = new QIntValidator(static_cast<int>(option.minimum), static_cast<int>(option.maximum), edit);
        validator->setLocale(QLocale::c());
        edit->setValidator(validator);
    } else if (option.type == SettingType::Decimal) {
        auto* validator = new QDoubleValidator(option.minimum, option.maximum, 6, edit);
        validator->setLocale(QLocale::c());
        edit->setValidator(validator);
    }
    const QPalette normal = edit->palette();
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, &option, normal](const QString& text) {
        const std::string problem = settingValueError(option, fromQt(text));
        QPalette palette = normal;
        if (!problem.empty()) {
            palette.setColor(QPalette::Text, QColor(0xa0, 0x00, 0x00));
            palette.setColor(QPalette::Base, QColor(0xff, 0xdc, 0xdc));
        }
        edit->setPalette(palette);
        edit->setToolTip(toQt(problem));
    });
}

}  // namespace

QtDialogWindow::QtDialogWindow(QWidget* root, const DialogTemplate& dialog, DialogLogic& logic,
                               std::function<void()> onOk, std::function<void()> onCancel) {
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

QWidget* QtDialogWindow::widget(int id) const {
    auto it = widgets_.find(id);
    return it == widgets_.end() ? nullptr : it->second;
}

void QtDialogWindow::setText(int id, const std::string& text) {
    QWidget* w = widget(id);
    if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(toQt(text));
    else if (auto* list = qobject_cast<QComboBox*>(w))
        list->setCurrentIndex(list->findText(toQt(text)));
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->setText(toQt(text));
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(toQt(text));
}

std::string QtDialogWindow::text(int id) const {
    QWidget* w = widget(id);
    if (auto* label = qobject_cast<QLabel*>(w)) return fromQt(label->text());
    if (auto* list = qobject_cast<QComboBox*>(w))
        return list->currentIndex() < 0 ? std::string() : fromQt(list->currentText());
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return fromQt(edit->text());
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return fromQt(button->text());
    return {};
}

void QtDialogWindow::setChecked(int id, bool checked) {
    auto* button = qobject_cast<QAbstractButton*>(widget(id));
    if (!button) return;
    // An exclusive group refuses to untick its last ticked button.
    QButtonGroup* group = button->group();
    const bool exclusive = group && group->exclusive();
    if (exclusive && !checked) group->setExclusive(false);
    button->setChecked(checked);
    if (exclusive && !checked) group->setExclusive(true);
}

bool QtDialogWindow::isChecked(int id) const {
    auto* button = qobject_cast<QAbstractButton*>(widget(id));
    return button && button->isChecked();
}

void QtDialogWindow::setEnabled(int id, bool enabled) {
    if (QWidget* w = widget(id)) w->setEnabled(enabled);
}

bool QtDialogWindow::isEnabled(int id) const {
    QWidget* w = widget(id);
    return w && w->isEnabled();
}

void QtDialogWindow::setScrollRange(int id, int minimum, int maximum, int page) {
    if (auto* bar = qobject_cast<QScrollBar*>(widget(id))) {
        // Windows counts the page into the range; Qt's range is that of
        // the positions.
        bar->setRange(minimum, std::max(minimum, maximum - page + 1));
        bar->setPageStep(page);
        page_[id] = page;
    }
}

void QtDialogWindow::setScrollPosition(int id, int position) {
    if (auto* bar = qobject_cast<QScrollBar*>(widget(id))) {
        bar->setSliderPosition(position);
        bar->setValue(position);
    }
}

ScrollInfo QtDialogWindow::scrollInfo(int id) const {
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

void QtDialogWindow::setToolTip(int id, const std::string& text) {
    if (QWidget* w = widget(id)) w->setToolTip(toQt(text));
}

std::string QtDialogWindow::toolTip(int id) const {
    QWidget* w = widget(id);
    return w ? fromQt(w->toolTip()) : std::string();
}

QWidget* QtDialogWindow::create(QWidget* root, const ControlTemplate& control, DialogLogic& logic,
                                const std::function<void()>& onOk, const std::function<void()>& onCancel) {
    const int id = control.id;
    const QString text = toQt(control.text);
    switch (control.kind) {
    case ControlKind::Label:
    case ControlKind::CenteredLabel:
    case ControlKind::Frame: {
        auto* label = new QLabel(text, root);
        label->setAlignment((control.kind == ControlKind::Label ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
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
    case ControlKind::DropDown: {
        auto* list = new QComboBox(root);
        for (const std::string& item : dropDownItems(control.text)) list->addItem(toQt(item));
        list->setCurrentIndex(-1);
        QObject::connect(list, &QComboBox::activated, root, [this, &logic, id] { logic.onCommand(*this, id); });
        return list;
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
        if (control.option) limitToOption(edit, *control.option);
        return edit;
    }
    case ControlKind::ScrollBar: {
        auto* bar = new KeyboardScrollBar(Qt::Horizontal, root);
        // Tab reaches the bar; the arrow keys, Page Up/Down, Home and End
        // then move it through the same actions as the mouse.
        bar->setFocusPolicy(Qt::StrongFocus);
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

}  // namespace resonote::app
