/*
 * Turns key presses in a text field into sending or accepting a suggestion, and keeps the field as
 * high as its text needs. InputTextView catches Return and Tab while no completion list is open
 * and hands them to two callbacks, which ChatInput answers by emitting signals. An edit by the
 * user is reported to the owner first, then the placeholder and the height follow. Text set by the
 * owner raises no edit signal, so setText does those updates itself and queues the measuring.
 */
#include "ui/editor/chat_input.h"

#include "ui/editor/instructions_editor.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QPalette>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

namespace tovanel {

namespace {

constexpr int lineHeight = 18;
constexpr int maxLines = 8;
// Room above and below the lines: the text inset and a little air.
constexpr int lineRoom = 14;
// One line gives 18 + 14 = 32 pixels, the value height_ starts with in the header. The two must
// agree, because the constructor fixes the widget at height_ before anything is measured.
constexpr int oneLineHeight = lineHeight + lineRoom;

} // namespace

InputTextView::InputTextView(QWidget* parent)
    : ReferenceTextView(parent)
{
}

// No value and an empty string are stored alike, so placeholder() gives back no value for both.
void InputTextView::setPlaceholder(const std::optional<QString>& placeholder)
{
    setPlaceholderText(placeholder.value_or(QString()));
    viewport()->update();
}

std::optional<QString> InputTextView::placeholder() const
{
    if (placeholderText().isEmpty())
        return std::nullopt;
    return placeholderText();
}

bool InputTextView::composing() const
{
    // Unfinished text stands in the block's layout and not yet in the document, so toPlainText()
    // does not contain it.
    const QTextLayout* layout = textCursor().block().layout();
    return layout && !layout->preeditAreaText().isEmpty();
}

void InputTextView::keyPressEvent(QKeyEvent* event)
{
    // While the list is open, Return and Tab must reach the base class, which declines them so
    // that the completer can choose an entry.
    if (!completionShown()) {
        const bool shift = event->modifiers() & Qt::ShiftModifier;
        const int key = event->key();
        // A Return pressed during a composition goes on to the base class, so unfinished text is
        // not sent.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !shift && !composing()) {
            if (onReturn)
                onReturn();
            event->accept();
            return;
        }
        // Shift+Tab arrives as Backtab and is never taken.
        if (key == Qt::Key_Tab && !shift && onTab && onTab()) {
            event->accept();
            return;
        }
    }
    ReferenceTextView::keyPressEvent(event);
}

ChatInput::ChatInput(QWidget* parent)
    : QWidget(parent)
{
    view_ = new InputTextView(this);
    dressTextInput(*view_);
    QPalette colours = view_->palette();
    colours.setColor(QPalette::PlaceholderText, QColor(128, 128, 128));
    view_->setPalette(colours);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    setFocusProxy(view_);
    setFixedHeight(height_);

    // The actions are read when the key comes, so an owner that rewires them is heard at once.
    view_->onReturn = [this] { emit send(); };
    // Returning false passes the key on to the base class, so Tab keeps its ordinary effect once
    // something is typed.
    view_->onTab = [this] {
        if (!suggestion_ || !view_->toPlainText().isEmpty())
            return false;
        emit accept();
        return true;
    };

    // The list is offered last, after the owner has heard the new text and the field has taken its
    // new height.
    connect(view_, &ReferenceTextView::textEdited, this, [this] {
        emit textEdited(view_->toPlainText());
        emit changed();
        updatePlaceholder();
        measure();
        view_->offerIfOpened();
    });
}

QString ChatInput::text() const
{
    return view_->toPlainText();
}

void ChatInput::setText(const QString& text)
{
    if (view_->toPlainText() != text) {
        view_->replaceText(text);
        view_->moveCursor(QTextCursor::End);
    }
    updatePlaceholder();
    measureLater();
}

void ChatInput::setSuggestion(const std::optional<QString>& suggestion)
{
    suggestion_ = suggestion;
    updatePlaceholder();
    measureLater();
}

void ChatInput::setOffer(ReferenceTextView::Offer offer)
{
    view_->setOffer(std::move(offer));
}

void ChatInput::updatePlaceholder()
{
    view_->setPlaceholder(view_->toPlainText().isEmpty() ? suggestion_ : std::nullopt);
}

void ChatInput::measureLater()
{
    // After the current update has finished and the text is laid out anew.
    QMetaObject::invokeMethod(this, &ChatInput::measure, Qt::QueuedConnection);
}

// Counts lines as wrapped, not paragraphs; an empty paragraph still counts as one.
int ChatInput::textLines() const
{
    const QTextDocument* document = view_->document();
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    int lines = 0;
    for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next()) {
        // Asking for the block's rectangle lays it out first if it has not been yet.
        layout->blockBoundingRect(block);
        lines += qMax(1, block.layout()->lineCount());
    }
    return lines;
}

int ChatInput::placeholderLines() const
{
    const QString placeholder = view_->placeholderText();
    const qreal width = view_->viewport()->width() - 2 * view_->document()->documentMargin();
    int lines = 0;
    // Laid out as the field draws it: word-wrapped in the text's own width.
    for (const QString& paragraph : placeholder.split(u'\n')) {
        QTextLayout layout(paragraph, view_->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        int paragraphLines = 0;
        layout.beginLayout();
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // A field not yet laid out may have no width, so each line is given at least one
            // pixel.
            line.setLineWidth(qMax<qreal>(1, width));
            ++paragraphLines;
        }
        layout.endLayout();
        lines += qMax(paragraphLines, 1);
    }
    return lines;
}

// Three lines give 18 * 3 + 14 = 68 pixels; ten are capped at eight and give 158.
void ChatInput::measure()
{
    int lines = textLines();
    if (view_->toPlainText().isEmpty() && view_->placeholder())
        lines = placeholderLines();
    const int wanted = lines >= 1 ? lineHeight * qMin(lines, maxLines) + lineRoom : oneLineHeight;
    // Stopping here also ends the round that setFixedHeight starts: the resize queues another
    // measure, which finds the same height and emits nothing.
    if (wanted == height_)
        return;
    height_ = wanted;
    setFixedHeight(height_);
    emit fieldHeightChanged(height_);
}

void ChatInput::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new width wraps the text anew.
    measureLater();
}

} // namespace tovanel
