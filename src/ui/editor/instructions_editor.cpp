/*
 * Wraps a reference text view as a plain editor widget and holds the look that the chat input
 * shares with it. Edits go out through textEdited, and the owner's value comes back through
 * setText, which raises no edit signal, so the two cannot call each other in a circle.
 */
#include "ui/editor/instructions_editor.h"

#include "ui/theme.h"

#include <QPalette>
#include <QVBoxLayout>

namespace tovanel {

void dressTextInput(ReferenceTextView& view)
{
    view.setFrameShape(QFrame::NoFrame);
    view.setFont(Theme::body());
    view.setUndoRedoEnabled(true);
    view.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setTextInset(4, 6);

    QPalette colours = view.palette();
    colours.setColor(QPalette::Text, Theme::text());
    // A transparent base lets whatever the host draws behind the view show through.
    colours.setColor(QPalette::Base, Qt::transparent);
    view.setPalette(colours);
    view.setBackgroundVisible(false);
    view.viewport()->setAutoFillBackground(false);
    view.setAutoFillBackground(false);
}

InstructionsEditor::InstructionsEditor(QWidget* parent)
    : QWidget(parent)
{
    view_ = new ReferenceTextView(this);
    dressTextInput(*view_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    setFocusProxy(view_);

    connect(view_, &ReferenceTextView::textEdited, this, [this] {
        // The owner hears the edit before the list opens, so an offer it replaces in answer is
        // already the one asked for candidates.
        emit textEdited(view_->toPlainText());
        view_->offerIfOpened();
    });
}

QString InstructionsEditor::text() const
{
    return view_->toPlainText();
}

void InstructionsEditor::setText(const QString& text)
{
    if (view_->toPlainText() != text)
        view_->replaceText(text);
}

void InstructionsEditor::setOffer(ReferenceTextView::Offer offer)
{
    view_->setOffer(std::move(offer));
}

} // namespace tovanel
