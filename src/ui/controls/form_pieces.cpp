/*
 * Builds small styled widgets for forms and pages, and adds a focus filter to line edits. The
 * builders return a new widget parented to the one passed in, which then owns it.
 */
#include "ui/controls/form_pieces.h"

#include "ui/controls/tint.h"
#include "ui/theme.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

namespace tovanel {

namespace {

class FinishOnLeave : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A field that takes acceptable text reports the finished edit itself; a pop-up of the
        // field's own, such as its context menu, leaves the edit going.
        if (event->type() == QEvent::FocusOut
            && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            // The cast holds because finishEditingOnLeave() is where the filter is installed, and
            // it takes a QLineEdit.
            auto* field = static_cast<QLineEdit*>(watched);
            if (!field->hasAcceptableInput())
                emit field->editingFinished();
        }
        // False lets the field handle its own focus loss as usual.
        return false;
    }
};

} // namespace

void finishEditingOnLeave(QLineEdit* field)
{
    // The field is the filter's parent, so the filter is deleted with it. Call this once per
    // field: a second filter would report the same edit twice.
    field->installEventFilter(new FinishOnLeave(field));
}

QWidget* ruleLine(QWidget* parent, Qt::Orientation orientation)
{
    auto* line = new QWidget(parent);
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    // A plain QWidget leaves its background unpainted unless it fills it from the palette, so the
    // line would not show.
    line->setAutoFillBackground(true);
    tint(line, QPalette::Window, Theme::line());
    return line;
}

QLabel* themedText(const QString& words, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(words, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    tint(label, QPalette::WindowText, colour);
    return label;
}

QWidget* band(QWidget* parent, int left, int right, int spacing)
{
    auto* made = new QWidget(parent);
    made->setFixedHeight(64);
    auto* row = new QHBoxLayout(made);
    row->setContentsMargins(left, 0, right, 0);
    // A negative spacing, the default, keeps the style's own.
    if (spacing >= 0)
        row->setSpacing(spacing);
    return made;
}

QPushButton* plainTextButton(const QString& words, QWidget* parent)
{
    auto* button = new QPushButton(words, parent);
    button->setFlat(true);
    button->setFont(Theme::body());
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; }"));
    tint(button, QPalette::ButtonText, Theme::text());
    return button;
}

} // namespace tovanel
