/*
 * Shows two lists of messages as one column of small wrapped labels, problems above stubs, and
 * hides itself when both are empty. Each change of either list rebuilds the whole column.
 */
#include "ui/editor/reference_notes.h"

#include "text/l10n.h"
#include "ui/controls/plain_label.h"
#include "ui/theme.h"

#include <QPalette>
#include <QVBoxLayout>

namespace tovanel {

namespace {

// The lines hold references as the user wrote them, so they are shown as plain text.
PlainLabel* noteLine(const QString& text, const QColor& colour, QWidget* parent)
{
    auto* line = new PlainLabel(text, parent);
    line->setFont(Theme::small());
    line->setWordWrap(true);
    QPalette colours = line->palette();
    colours.setColor(QPalette::WindowText, colour);
    line->setPalette(colours);
    return line;
}

} // namespace

ReferenceNotes::ReferenceNotes(QWidget* parent)
    : QWidget(parent)
{
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(3);
    setVisible(false);
}

void ReferenceNotes::setNotes(const QStringList& problems, const QStringList& stubs)
{
    // Made without values, so the braces in the help stay as written.
    setToolTip(plainToolTip(L10n::text(QStringLiteral(
        "A flag is named in double braces: {{flag}} its own, {{behavior}}.{{flag}} one of its project's, "
        "{{project}}.{{behavior}}.{{flag}} another project's. A flag not there yet waits, and is read once a "
        "behavior by that name publishes it."))));
    // Equal lists keep their labels. Both lists start empty and the widget starts hidden, so a
    // first call with nothing to say may stop here too.
    if (problems == problems_ && stubs == stubs_)
        return;
    problems_ = problems;
    stubs_ = stubs;
    // takeAt hands the layout item to the caller, and the item does not own its widget, so both
    // are deleted. The labels must go before the new ones are added, or old and new would stand
    // together.
    while (QLayoutItem* item = column_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& problem : problems_)
        column_->addWidget(noteLine(problem, Theme::trouble(), this));
    for (const QString& stub : stubs_)
        column_->addWidget(noteLine(stub, Theme::quiet(), this));
    setVisible(!problems_.isEmpty() || !stubs_.isEmpty());
}

} // namespace tovanel
