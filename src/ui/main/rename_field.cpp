#include "ui/main/rename_field.h"

#include "ui/controls/tint.h"
#include "ui/theme.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

namespace tovanel {

RenameField::RenameField(const QString& initial, Done done, QWidget* parent)
    : QLineEdit(parent)
    , done_(std::move(done))
{
    setFrame(false);
    setFont(Theme::font(13, QFont::DemiBold));
    setFixedHeight(26);
    setTextMargins(6, 0, 6, 0);
    setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 3px; "
                       "selection-background-color: %3; }")
            .arg(Theme::field().name(), Theme::text().name(), Theme::watching().name()));
    setText(initial);
    setFocus(Qt::OtherFocusReason);
    // Selected after the focus has settled: a field that gets the focus later would otherwise
    // lose the selection to the focus change.
    QPointer<RenameField> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->setFocus(Qt::OtherFocusReason);
        self->selectAll();
    });
}

void RenameField::report(const std::optional<QString>& text)
{
    if (finished_)
        return;
    finished_ = true;
    // done may end rename mode, which takes this field away: keep nothing of it for later.
    const Done done = done_;
    done(text);
}

void RenameField::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        report(text());
        return;
    case Qt::Key_Escape:
        report(std::nullopt);
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

bool RenameField::focusNextPrevChild(bool next)
{
    // Tab ends the edit like a click elsewhere, even where no other widget would take the focus.
    report(text());
    return QLineEdit::focusNextPrevChild(next);
}

void RenameField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // A menu opened over the field, or another window came forward: the edit goes on. A field
    // that is being hidden loses the focus because it goes, which is no outcome either.
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason || !isVisible())
        return;
    report(text());
}

} // namespace tovanel
