/*
 * Styles a label and upper-cases its text while keeping the text as given.
 */
#include "ui/controls/field_label.h"

#include "text/l10n.h"
#include "ui/theme.h"

#include <QPalette>

namespace tovanel {

FieldLabel::FieldLabel(const QString& text, QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setFont(Theme::label());
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, Theme::quiet());
    setPalette(colours);
    setText(text);
}

// Hides QLabel's setText, which is not virtual: a call through a QLabel pointer skips the
// upper-casing and leaves givenText() as it was.
void FieldLabel::setText(const QString& text)
{
    given_ = text;
    QLabel::setText(L10n::locale().toUpper(text));
}

} // namespace tovanel
