#include "ui/editor/reference_text_view.h"

#include "text/names.h"
#include "ui/theme.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextBlock>

namespace tovanel {

ReferenceTextView::ReferenceTextView(QWidget* parent)
    : QPlainTextEdit(parent)
{
    entries_ = new QStringListModel(this);
    completer_ = new QCompleter(entries_, this);
    // The entries are filtered here, by name rules the completer does not know; it only shows them.
    completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer_->setWidget(this);
    completer_->setMaxVisibleItems(8);
    completer_->popup()->setFont(Theme::body());
    connect(completer_, qOverload<const QString&>(&QCompleter::activated), this,
        &ReferenceTextView::insertCompletion);

    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (replacing_)
            return;
        refreshCompletions();
        emit textEdited();
    });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (!replacing_)
            refreshCompletions();
    });
}

void ReferenceTextView::setOffer(Offer offer)
{
    offer_ = std::move(offer);
    if (!offer_)
        hideCompletions();
}

void ReferenceTextView::replaceText(const QString& text)
{
    hideCompletions();
    replacing_ = true;
    setPlainText(text);
    replacing_ = false;
}

std::optional<TypedReference> ReferenceTextView::typing() const
{
    if (!offer_)
        return std::nullopt;
    const QString text = toPlainText();
    const qsizetype caret = textCursor().selectionStart();
    if (caret < 0 || caret > text.size())
        return std::nullopt;
    return References::typing(text, caret);
}

qsizetype ReferenceTextView::completionStart() const
{
    if (const std::optional<TypedReference> typed = typing())
        return typed->start;
    return textCursor().selectionStart();
}

QString ReferenceTextView::partial() const
{
    const qsizetype start = completionStart();
    const qsizetype caret = textCursor().selectionStart();
    return toPlainText().mid(start, caret - start);
}

QStringList ReferenceTextView::completions(const QString& partial) const
{
    const std::optional<TypedReference> typed = typing();
    if (!typed || !offer_)
        return {};
    const QStringList candidates = offer_(typed->before);
    const QString lowered = partial.toLower();
    if (lowered.isEmpty())
        return candidates;
    // "t" finds "Start-time" through its normal form "start time"; "sta" finds it directly.
    const QString folded = Names::folded(partial);
    QStringList kept;
    for (const QString& candidate : candidates) {
        if (candidate.toLower().startsWith(lowered) || Names::folded(candidate).startsWith(folded))
            kept.append(candidate);
    }
    return kept;
}

void ReferenceTextView::offerIfOpened()
{
    if (!offer_)
        return;
    const qsizetype caret = textCursor().position();
    if (caret < 2 || textCursor().hasSelection())
        return;
    if (QStringView(toPlainText()).mid(caret - 2, 2) != u"{{")
        return;
    showCompletions();
}

bool ReferenceTextView::completionShown() const
{
    return completer_->popup()->isVisible();
}

void ReferenceTextView::showCompletions()
{
    const QStringList entries = completions(partial());
    if (entries.isEmpty()) {
        hideCompletions();
        return;
    }
    entries_->setStringList(entries);
    QAbstractItemView* list = completer_->popup();
    // The caret's rectangle is in the viewport's coordinates; the completer places the list in ours.
    QRect at = cursorRect().translated(viewport()->geometry().topLeft());
    at.setWidth(qMax(160, list->sizeHintForColumn(0) + list->verticalScrollBar()->sizeHint().width() + 8));
    completer_->complete(at);
    list->setCurrentIndex(entries_->index(0, 0));
}

void ReferenceTextView::refreshCompletions()
{
    if (completionShown())
        showCompletions();
}

void ReferenceTextView::hideCompletions()
{
    if (completionShown())
        completer_->popup()->hide();
}

void ReferenceTextView::insertCompletion(const QString& word)
{
    const std::optional<TypedReference> typed = typing();
    hideCompletions();
    if (!typed)
        return;
    QTextCursor cursor = textCursor();
    const qsizetype caret = cursor.selectionStart();
    cursor.setPosition(int(typed->start));
    cursor.setPosition(int(caret), QTextCursor::KeepAnchor);
    cursor.insertText(word + QStringLiteral("}}"));
    setTextCursor(cursor);
}

void ReferenceTextView::keyPressEvent(QKeyEvent* event)
{
    // While the list is open these keys belong to it: the completer takes them once the editor
    // declines, so Escape closes the list and goes no further, and Return or Tab choose.
    if (completionShown()) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            event->ignore();
            return;
        default:
            break;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ReferenceTextView::setTextInset(int across, int down)
{
    // The document margin would apply one size to all four sides, so the inset is the viewport's;
    // 5 more across stand for the padding a line keeps inside its container.
    document()->setDocumentMargin(0);
    setViewportMargins(across + 5, down, across + 5, down);
}

} // namespace tovanel
