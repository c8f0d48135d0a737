/*
 * Builds the picker's strip of controls and keeps it in step with the picker. User actions go to
 * the picker, and the picker's signals come back to refresh() or the narrower refreshNumbers(),
 * which show its state afresh. The bar keeps no copy of the area, so a typed number passes through
 * commitNumber() to the picker and is then read back. The mouse handlers share press_ to tell a
 * click from a drag. The picker is held by plain pointer and used in nearly every handler, so it
 * must outlive the bar's use.
 */
#include "ui/area_picker/area_bar.h"

#include "text/l10n.h"
#include "ui/area_picker/area_picker.h"
#include "ui/controls/button_styles.h"
#include "ui/controls/form_pieces.h"
#include "ui/controls/plain_label.h"
#include "ui/theme.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tovanel {

namespace {

// A drag of the bar starts only once the mouse has gone this far, so a click stays a click.
constexpr int dragThreshold = 2;

// HexArgb keeps the transparency: half-transparent black becomes "#80000000", where the default
// format would drop the alpha and make it opaque.
QString css(const QColor& colour)
{
    return colour.name(QColor::HexArgb);
}

// Serves both to fill the fields and to parse them, so a number shown can be read back. Group
// separators are left out, so 1920 does not appear as "1,920".
QLocale numberLocale()
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

// Adding the control to the column makes the box its parent, so the box then owns it. The box
// itself is returned without a parent and gets one from the layout it is added to.
QWidget* labelled(const QString& text, QWidget* control)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::small());
    label->setStyleSheet(QStringLiteral("color: %1;").arg(css(Theme::quiet())));
    column->addWidget(label);
    column->addWidget(control);
    return box;
}

QPushButton* segment(const QString& title)
{
    auto* button = new QPushButton(title);
    button->setFont(Theme::body());
    button->setCheckable(true);
    // Without focus of its own, a clicked segment does not take the keyboard from a number field
    // being edited.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedHeight(32);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 0; padding: 0 16px; }"
        "QPushButton:checked { color: white; background: %4; border: none; }")
                              .arg(css(Theme::text()), css(Theme::chrome()), css(Theme::line()),
                                  css(Theme::watching())));
    return button;
}

} // namespace

// The bar has no parent widget, so whoever creates it must also delete it. The controls have to
// exist before the refresh() near the end, which writes to nearly all of them.
AreaBar::AreaBar(AreaPicker* picker)
    : QWidget(nullptr,
        Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint)
    , picker_(picker)
{
    // As wide as its words need in a long language, never narrower than usual.
    setFixedHeight(barHeight);
    setMinimumWidth(barWidth);
    // Closing the bar only hides it, which leaves its lifetime to its owner.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 14, 20, 14);
    column->setSpacing(10);

    auto* first = new QHBoxLayout;
    first->setSpacing(14);
    auto* heading = new PlainLabel(picker->heading());
    heading->setFont(Theme::heading());
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(css(Theme::text())));
    first->addWidget(heading, 0, Qt::AlignBaseline);
    // Like the heading, the step is read once here; refresh() does not update either of them.
    if (picker->step()) {
        auto* step = new PlainLabel(*picker->step());
        step->setFont(Theme::mono());
        step->setStyleSheet(QStringLiteral("color: %1;").arg(css(Theme::quiet())));
        first->addWidget(step, 0, Qt::AlignBaseline);
    }
    first->addStretch(1);
    hint_ = new PlainLabel;
    hint_->setFont(Theme::small());
    first->addWidget(hint_, 0, Qt::AlignBaseline);
    column->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(10);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    windowSegment_ = segment(L10n::text(QStringLiteral("Inside a window")));
    screenSegment_ = segment(L10n::text(QStringLiteral("On the screen")));
    segments->addWidget(windowSegment_);
    segments->addWidget(screenSegment_);
    second->addLayout(segments);
    second->addSpacing(6);
    // A click toggles a checkable button by itself, so clicking the segment already chosen would
    // leave both unchecked. refresh() sets both again from the picker's basis.
    connect(windowSegment_, &QPushButton::clicked, this, [this] {
        picker_->setBasis(Area::Basis::window);
        refresh();
    });
    connect(screenSegment_, &QPushButton::clicked, this, [this] {
        picker_->setBasis(Area::Basis::screen);
        refresh();
    });

    chooser_ = new QComboBox;
    // Wide enough for its own prompt in every language; window names longer than that are elided.
    const int prompt
        = QFontMetrics(chooser_->font()).horizontalAdvance(L10n::text(QStringLiteral("Choose a window")));
    // A prompt 120 pixels wide needs 168 and so gets the minimum of 190; one of 180 gets 228.
    chooser_->setFixedWidth(std::max(190, prompt + 48));
    chooser_->installEventFilter(this);
    // activated is emitted for a choice by the user and not for changes made in code, so refilling
    // the list does not choose a window.
    connect(chooser_, &QComboBox::activated, this, [this](int index) {
        const quint32 id = chooser_->itemData(index).toUInt();
        // Zero is the data of the prompt entry, which stands for no window.
        if (id != 0)
            picker_->chooseWindow(id);
    });
    second->addWidget(labelled(L10n::text(QStringLiteral("Window")), chooser_), 0, Qt::AlignBottom);

    // The order X, Y, Width, Height is shared by these names, fields_, the values in
    // refreshNumbers() and the cases in commitNumber(); change them together.
    const QString names[4] = { L10n::text(QStringLiteral("X")), L10n::text(QStringLiteral("Y")),
        L10n::text(QStringLiteral("Width")), L10n::text(QStringLiteral("Height")) };
    for (int i = 0; i < 4; ++i) {
        auto* field = new QLineEdit;
        field->setFont(Theme::body());
        field->setFixedSize(64, 32);
        // Without bounds the validator takes negative numbers too, which screen positions left of
        // or above the primary screen need.
        field->setValidator(new QIntValidator(field));
        field->setStyleSheet(QStringLiteral(
            "QLineEdit { color: %1; background: %2; border: none; border-radius: 3px; padding: 0 8px; }")
                                 .arg(css(Theme::text()), css(Theme::field())));
        field->installEventFilter(this);
        // Left empty or holding a lone sign, a field shows the area's number again.
        finishEditingOnLeave(field);
        connect(field, &QLineEdit::editingFinished, this, [this, i] { commitNumber(i); });
        fields_[i] = field;
        second->addWidget(labelled(names[i], field), 0, Qt::AlignBottom);
    }
    second->addStretch(1);

    cancel_ = OutlineButtonStyle::apply(new QPushButton(L10n::text(QStringLiteral("Cancel"))));
    connect(cancel_, &QPushButton::clicked, this, [this] { picker_->cancel(); });
    second->addWidget(cancel_, 0, Qt::AlignBottom);
    confirm_ = PrimaryButtonStyle::apply(new QPushButton);
    connect(confirm_, &QPushButton::clicked, this, [this] { picker_->next(); });
    second->addWidget(confirm_, 0, Qt::AlignBottom);
    column->addLayout(second);

    // A shortcut works throughout its window by default, so Esc cancels whichever control has the
    // focus, as long as the bar is the active window.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { picker_->cancel(); });

    // A changed rectangle updates the numbers alone, so drawing an area does not clear and refill
    // the chooser at each step.
    connect(picker, &AreaPicker::rectChanged, this, &AreaBar::refreshNumbers);
    connect(picker, &AreaPicker::basisChanged, this, &AreaBar::refresh);
    connect(picker, &AreaPicker::windowIDChanged, this, &AreaBar::refresh);
    connect(picker, &AreaPicker::windowsChanged, this, &AreaBar::refresh);
    connect(picker, &AreaPicker::problemChanged, this, &AreaBar::refresh);
    connect(picker, &AreaPicker::busyChanged, this, &AreaBar::refresh);
    refresh();
    // Measured after refresh(), because the hint and the confirm button have no text before it. A
    // minimum width of 1180 gives a bar of 1180, one of 900 gives 1000.
    resize(std::max(barWidth, minimumSizeHint().width()), barHeight);
}

QString AreaBar::hintText() const
{
    return hint_->text();
}

void AreaBar::refresh()
{
    if (const std::optional<QString>& problem = picker_->problem()) {
        hint_->setText(*problem);
        hint_->setStyleSheet(QStringLiteral("color: %1;").arg(css(Theme::trouble())));
    } else {
        hint_->setText(L10n::text(QStringLiteral(
            "Drag to draw · drag a handle to adjust · drag this bar to move it · Esc cancels")));
        hint_->setStyleSheet(QStringLiteral("color: %1;").arg(css(Theme::quiet())));
    }
    windowSegment_->setChecked(picker_->basis() == Area::Basis::window);
    screenSegment_->setChecked(picker_->basis() == Area::Basis::screen);
    // While the picker is busy the button shows an ellipsis and is disabled, so a second click
    // cannot call next() again.
    confirm_->setText(picker_->busy() ? QStringLiteral("…") : picker_->nextLabel());
    confirm_->setEnabled(!picker_->busy());
    refreshChooser();
    refreshNumbers();
}

void AreaBar::refreshChooser()
{
    refreshingChooser_ = true;
    chooser_->clear();
    // The prompt is listed only while no window is chosen. Its zero matches the value_or(0) below,
    // which then selects it.
    if (!picker_->windowID())
        chooser_->addItem(L10n::text(QStringLiteral("Choose a window")), quint32(0));
    for (const WindowInfo& window : picker_->windows())
        chooser_->addItem(window.listLabel(), window.id);
    // If the chosen window is no longer listed, findData gives -1 and the chooser shows no
    // selection.
    const int selected = chooser_->findData(picker_->windowID().value_or(0));
    chooser_->setCurrentIndex(selected);
    refreshingChooser_ = false;
}

void AreaBar::refreshNumbers()
{
    const QRectF numbers = picker_->numbers();
    const double values[4] = { numbers.x(), numbers.y(), numbers.width(), numbers.height() };
    const QLocale locale = numberLocale();
    for (int i = 0; i < 4; ++i) {
        fields_[i]->setEnabled(picker_->rect().has_value());
        // Fractions are cut towards zero: 12.7 shows as 12 and -3.6 as -3.
        fields_[i]->setText(locale.toString(qint64(std::trunc(values[i]))));
    }
}

void AreaBar::commitNumber(int index)
{
    bool ok = false;
    const int value = numberLocale().toInt(fields_[index]->text(), &ok);
    if (ok && picker_->rect()) {
        // Starts from the picker's numbers rather than the texts of the other fields, so their
        // hidden fractions survive an edit of this one.
        QRectF numbers = picker_->numbers();
        switch (index) {
        case 0:
            // Moving keeps the size: with X 100 and width 300, typing 50 gives X 50 and still
            // width 300. setLeft would stretch the width to 350.
            numbers.moveLeft(value);
            break;
        case 1:
            numbers.moveTop(value);
            break;
        case 2:
            numbers.setWidth(value);
            break;
        default:
            numbers.setHeight(value);
            break;
        }
        picker_->setNumbers(numbers);
    }
    // An ignored edit shows the numbers as they still are.
    refreshNumbers();
}

void AreaBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Theme::chrome());
    painter.setPen(QPen(Theme::line(), 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the middle of the one-pixel pen on pixel centres, so the border is
    // sharp and stays inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

void AreaBar::mousePressEvent(QMouseEvent* event)
{
    activateWindow();
    // Global coordinates are needed because the bar moves under the mouse, which shifts local
    // positions during the drag.
    if (event->button() == Qt::LeftButton)
        press_ = Press { event->globalPosition().toPoint(), pos(), false };
}

void AreaBar::mouseMoveEvent(QMouseEvent* event)
{
    if (!press_)
        return;
    const QPoint travel = event->globalPosition().toPoint() - press_->mouse;
    // A travel of (1, 1) is about 1.4 long and still a click; (0, 2) starts a drag. Once started,
    // the drag goes on even if the mouse returns to where it was pressed.
    if (!press_->dragging && std::hypot(travel.x(), travel.y()) < dragThreshold)
        return;
    press_->dragging = true;
    // Placed from the origin plus the whole travel, not step by step, so a skipped move event
    // causes no drift.
    move(press_->origin + travel);
}

void AreaBar::mouseReleaseEvent(QMouseEvent*)
{
    // A plain click leaves the bar unreported as moved.
    if (press_ && press_->dragging)
        picker_->setBarMoved();
    press_.reset();
}

bool AreaBar::eventFilter(QObject* watched, QEvent* event)
{
    // The bar bypasses the window manager, which therefore never gives it the keyboard: a press
    // on a field or the chooser takes it.
    if (event->type() == QEvent::MouseButtonPress)
        activateWindow();
    // The filter only watches: the press still reaches the control after the window is activated.
    return QWidget::eventFilter(watched, event);
}

} // namespace tovanel
