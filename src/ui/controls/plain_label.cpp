/*
 * Sets up a label that shows text literally, and escapes tooltips so they do the same.
 */
#include "ui/controls/plain_label.h"

namespace tovanel {

PlainLabel::PlainLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setOpenExternalLinks(false);
}

PlainLabel::PlainLabel(const QString& text, QWidget* parent)
    : PlainLabel(parent)
{
    setText(text);
}

void PlainLabel::setPlainToolTip(const QString& tip)
{
    setToolTip(plainToolTip(tip));
}

QString plainToolTip(const QString& text)
{
    if (text.isEmpty())
        return text;
    // pre-wrap keeps line breaks and runs of spaces, which rich text would otherwise fold into one
    // space.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped()
        + QStringLiteral("</p>");
}

} // namespace tovanel
