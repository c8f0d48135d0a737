#include "ui/training/conversation.h"

#include "base/clock.h"
#include "base/id_hash.h"
#include "text/l10n.h"
#include "ui/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

#include <algorithm>
#include <cmath>

namespace tovanel {

namespace {

constexpr int inset = 20;
constexpr qreal side = 80;
constexpr qreal padding = 12;

QFont systemFont(int pixels, QFont::Weight weight)
{
    return Theme::font(pixels, weight);
}

bool isMine(const TrainTurn& turn)
{
    return turn.kind.kind() == TrainTurn::Kind::user;
}

QString trimmedLineEnds(QString text)
{
    auto lineEnd = [](QChar c) { return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator; };
    qsizetype start = 0;
    while (start < text.size() && lineEnd(text[start]))
        ++start;
    qsizetype end = text.size();
    while (end > start && lineEnd(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// Whether a turn's bubble stands at the right edge: the user's do, the model's stand at the left;
// a right-to-left interface mirrors the conversation.
bool atRight(const TrainTurn& turn)
{
    return isMine(turn) != QGuiApplication::isRightToLeft();
}

// One label row: "YOU" at the outer end of the user's bubble with the link before it, or the
// model's label at its outer end with the link at the other. The row is laid out left to right in
// every language with its two ends placed by hand: a right-to-left row would count the tab from
// its other edge and push the link onto a line of its own.
void label(QTextCursor& cursor, const TrainTurn& turn, int index, bool first, std::optional<bool> copied,
    qreal width, bool fresh)
{
    const bool mine = isMine(turn);
    const bool right = atRight(turn);
    QTextBlockFormat row;
    row.setLayoutDirection(Qt::LeftToRight);
    row.setTopMargin(first ? 0 : 14);
    row.setBottomMargin(4);
    row.setLeftMargin(right ? side : 0);
    row.setRightMargin(right ? 0 : side);
    // Tab positions count from the block's own left edge, inside its margin.
    const qreal rowWidth = width - side;
    row.setTabPositions({ QTextOption::Tab(rowWidth - 1, QTextOption::RightTab) });

    QTextCharFormat base;
    base.setProperty(Conversation::turnIndexProperty, index);
    base.setProperty(Conversation::chromeProperty, true);
    base.setFont(systemFont(10, QFont::Normal));

    const QString who = turn.kind.kind() == TrainTurn::Kind::analyze
        ? L10n::text(QStringLiteral("AI: ANALYZE"))
        : mine ? L10n::text(QStringLiteral("YOU"))
               : L10n::text(QStringLiteral("MODEL"));
    QTextCharFormat labelFormat = base;
    labelFormat.setFont(systemFont(10, QFont::DemiBold));
    labelFormat.setForeground(Theme::quiet());
    const QString labelText = L10n::locale().toUpper(who);

    QTextCharFormat linkFormat = base;
    QString linkText;
    if (!turn.working) {
        linkText = !copied ? L10n::text(QStringLiteral("Copy"))
            : *copied      ? L10n::text(QStringLiteral("Copied"))
                           : L10n::text(QStringLiteral("Not copied"));
        linkFormat.setForeground(copied == false ? Theme::trouble() : Theme::quiet());
        linkFormat.setAnchor(true);
        linkFormat.setAnchorHref(
            QString::fromLatin1(Conversation::copyScheme) + u':' + QString::number(index));
    }

    if (fresh) {
        cursor.setBlockFormat(row);
        cursor.setBlockCharFormat(base);
    } else {
        cursor.insertBlock(row, base);
    }
    if (right) {
        cursor.insertText(linkText, linkFormat);
        cursor.insertText(QStringLiteral("\t"), base);
        cursor.insertText(labelText, labelFormat);
    } else {
        cursor.insertText(labelText, labelFormat);
        cursor.insertText(QStringLiteral("\t"), base);
        cursor.insertText(linkText, linkFormat);
    }
}

void bubble(QTextCursor& cursor, const TrainTurn& turn, int index)
{
    const bool mine = isMine(turn);
    QTextFrameFormat frame;
    frame.setPadding(padding);
    frame.setLeftMargin(atRight(turn) ? side : 0);
    frame.setRightMargin(atRight(turn) ? 0 : side);
    frame.setBorder(0);
    frame.setProperty(Conversation::bubbleFillProperty, mine ? Theme::field() : Theme::surface());
    if (!mine)
        frame.setProperty(Conversation::bubbleLineProperty, Theme::line());
    QTextFrame* made = cursor.insertFrame(frame);
    Q_UNUSED(made);

    QTextCharFormat words;
    words.setFont(systemFont(14, QFont::Normal));
    words.setForeground(Theme::text());
    words.setProperty(Conversation::turnIndexProperty, index);
    QTextBlockFormat paragraph;
    cursor.setBlockFormat(paragraph);
    cursor.setBlockCharFormat(words);
    QString body = turn.text;
    if (!turn.question.isEmpty())
        body += QStringLiteral("\n\n") + turn.question;
    // Inserted as plain text: nothing in a model's answer becomes markup, a link or a picture.
    cursor.insertText(body, words);
    // Out of the frame again, after it.
    cursor.movePosition(QTextCursor::End);
}

void noteLine(QTextCursor& cursor, const TrainTurn& turn, int index, bool fresh)
{
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    centred.setTopMargin(index == 0 ? 0 : 14);
    QTextCharFormat words;
    words.setFont(systemFont(11, QFont::Normal));
    words.setForeground(turn.kind.trouble() ? Theme::trouble() : Theme::quiet());
    words.setProperty(Conversation::turnIndexProperty, index);
    if (fresh) {
        cursor.setBlockFormat(centred);
        cursor.setBlockCharFormat(words);
    } else {
        cursor.insertBlock(centred, words);
    }
    cursor.insertText(turn.text, words);
    if (!turn.offersSettings && !turn.offersRetry)
        return;
    // The way on is chrome: copying the note leaves it out.
    QTextCharFormat chrome = words;
    chrome.setProperty(Conversation::chromeProperty, true);
    cursor.insertText(QStringLiteral("  "), chrome);
    QTextCharFormat link = chrome;
    link.setForeground(Theme::watchingDot());
    link.setAnchor(true);
    link.setAnchorHref(
        QString::fromLatin1(turn.offersRetry ? Conversation::retryLink : Conversation::settingsLink));
    cursor.insertText(
        turn.offersRetry ? L10n::text(QStringLiteral("Try again")) : L10n::text(QStringLiteral("Settings")),
        link);
}

} // namespace

Conversation::Conversation(Clock& clock, QWidget* parent)
    : QTextBrowser(parent)
    , clock_(clock)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setTextInteractionFlags(
        Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(inset);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QPalette palette = this->palette();
    QColor selection = Theme::watching();
    selection.setAlphaF(0.5);
    palette.setColor(QPalette::Highlight, selection);
    palette.setColor(QPalette::HighlightedText, Theme::text());
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    viewport()->setCursor(Qt::IBeamCursor);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { clickLink(url.toString()); });
    // Only the copy links show the pointing hand; their colour and font stay their run's.
    connect(this, &QTextBrowser::highlighted, this, [this](const QUrl& link) {
        viewport()->setCursor(link.isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
    });
}

void Conversation::setTurns(const QList<TrainTurn>& turns)
{
    if (turns == turns_ && renderedWidth_ >= 0)
        return;
    // What the user just asked for is shown wherever the reader was: their own message and the
    // outcome of AI: Analyze or Compile instructions.
    bool asked = renderedWidth_ < 0;
    for (const TrainTurn& turn : turns) {
        const TrainTurn::Kind kind = turn.kind.kind();
        if (asked || (kind != TrainTurn::Kind::user && kind != TrainTurn::Kind::analyze && !turn.asked))
            continue;
        asked = std::none_of(
            turns_.cbegin(), turns_.cend(), [&turn](const TrainTurn& was) { return was.id == turn.id; });
    }
    turns_ = turns;
    render(asked);
}

QList<TrainTurn> Conversation::shown() const
{
    QList<TrainTurn> result;
    for (const TrainTurn& turn : turns_) {
        if (turn.kind.kind() != TrainTurn::Kind::hidden)
            result.append(turn);
    }
    return result;
}

std::optional<bool> Conversation::copiedMark(const QUuid& turn) const
{
    const auto found = copied_.constFind(turn);
    return found == copied_.constEnd() ? std::nullopt : std::optional<bool>(*found);
}

void Conversation::render(bool scrollToEnd)
{
    // Laying out the new text can bring or take away the scroll bar, whose width change asks for
    // a render from inside this one. Made then, it would clear the text under the cursor that is
    // still writing it, which goes on inside the first bubble: the text is made again here instead.
    if (rendering_) {
        renderAgain_ = true;
        return;
    }
    const QScopedValueRollback<bool> inside(rendering_, true);
    QScrollBar* bar = verticalScrollBar();
    // Decided before the text changes: a reader near the bottom keeps following.
    const bool stick = scrollToEnd || bar->value() >= bar->maximum() - stickWithin;
    const int keptValue = bar->value();
    const QTextCursor before = textCursor();
    const int anchor = before.anchor();
    const int position = before.position();

    // The bar that comes with the text leaves it narrower, so it is laid out once more for that;
    // a bar that comes and goes with each width stops after a few rounds.
    for (int round = 0; round < 3; ++round) {
        renderAgain_ = false;
        renderedWidth_ = viewport()->width();
        const int width = renderedWidth_ - 2 * inset;
        text(*document(), shown(), copied_, std::max<qreal>(width, 100));
        if (!renderAgain_)
            break;
    }
    renderAgain_ = false;

    QTextCursor again(document());
    const int end = document()->characterCount() - 1;
    if (before.hasSelection() && anchor <= end && position <= end) {
        again.setPosition(anchor);
        again.setPosition(position, QTextCursor::KeepAnchor);
    }
    setTextCursor(again);
    if (stick)
        bar->setValue(bar->maximum());
    else
        bar->setValue(keptValue);
    viewport()->update();
}

void Conversation::text(
    QTextDocument& document, const QList<TrainTurn>& shown, const IdHash<bool>& copied, qreal width)
{
    document.clear();
    QTextCursor cursor(&document);
    // The cursor's block is empty and unused: at the start, and after each bubble's frame, which
    // Qt always follows with a block of its own.
    bool fresh = true;
    for (int index = 0; index < shown.size(); ++index) {
        const TrainTurn& turn = shown[index];
        switch (turn.kind.kind()) {
        case TrainTurn::Kind::user:
        case TrainTurn::Kind::model:
        case TrainTurn::Kind::analyze: {
            const auto mark = copied.constFind(turn.id);
            label(cursor, turn, index, index == 0,
                mark == copied.constEnd() ? std::nullopt : std::optional<bool>(*mark), width, fresh);
            bubble(cursor, turn, index);
            fresh = true;
            continue;
        }
        case TrainTurn::Kind::note:
            noteLine(cursor, turn, index, fresh);
            break;
        case TrainTurn::Kind::hidden:
            continue;
        }
        fresh = false;
    }
}

QString Conversation::plain(const QTextDocument& document, const QList<std::pair<int, int>>& ranges)
{
    struct Piece {
        int index = -1;
        QString text;
    };
    QList<Piece> pieces;
    auto add = [&pieces](int index, const QString& text) {
        if (!pieces.isEmpty() && pieces.last().index == index)
            pieces.last().text += text;
        else
            pieces.append({ index, text });
    };
    for (const auto& [start, end] : ranges) {
        if (end <= start)
            continue;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            const int blockStart = block.position();
            const int separator = blockStart + block.length() - 1;
            if (separator < start || blockStart >= end)
                continue;
            int lastIndex = -1;
            // An empty line inside a message has no fragment: the block's own format says whose it is.
            if (block.begin() == block.end()) {
                const QTextCharFormat format = block.charFormat();
                const QVariant index = format.property(turnIndexProperty);
                if (!format.boolProperty(chromeProperty) && index.isValid())
                    lastIndex = index.toInt();
            }
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const int from = std::max(fragment.position(), start);
                const int to = std::min(fragment.position() + fragment.length(), end);
                if (to <= from)
                    continue;
                const QTextCharFormat format = fragment.charFormat();
                if (format.boolProperty(chromeProperty))
                    continue;
                const QVariant index = format.property(turnIndexProperty);
                if (!index.isValid())
                    continue;
                add(index.toInt(), fragment.text().mid(from - fragment.position(), to - from));
                lastIndex = index.toInt();
            }
            // A line end inside a message belongs to it.
            if (lastIndex >= 0 && separator >= start && separator < end)
                add(lastIndex, QStringLiteral("\n"));
        }
    }
    QStringList texts;
    for (const Piece& piece : std::as_const(pieces)) {
        QString text = trimmedLineEnds(piece.text);
        text.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts.join(QStringLiteral("\n\n"));
}

QString Conversation::copyText(const TrainTurn& turn)
{
    return turn.question.isEmpty() ? turn.text : turn.text + QStringLiteral("\n\n") + turn.question;
}

bool Conversation::clickLink(const QString& link)
{
    if (link == QLatin1String(settingsLink)) {
        emit settingsAsked();
        return true;
    }
    if (link == QLatin1String(retryLink)) {
        emit retryAsked();
        return true;
    }
    const QString prefix = QString::fromLatin1(copyScheme) + u':';
    if (!link.startsWith(prefix))
        return false;
    const QString digits = link.mid(prefix.size());
    bool number = false;
    const int index = digits.toInt(&number);
    const QList<TrainTurn> turns = shown();
    if (digits.isEmpty() || !number || index < 0 || index >= turns.size())
        return false;
    const TrainTurn& turn = turns[index];
    const QString copied = copyText(turn);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(copied);
    // The clipboard tells nothing of a refusal; reading it back does.
    copied_.insert(turn.id, clipboard->text() == copied);
    render(false);
    QPointer<Conversation> self(this);
    const QUuid id = turn.id;
    clock_.callAt(clock_.monotonicMs() + copiedMarkMs, [self, id] {
        if (self)
            self->forget(id);
    });
    return true;
}

void Conversation::forget(const QUuid& turn)
{
    copied_.remove(turn);
    render(false);
}

void Conversation::copySelection()
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return;
    const QString text = plain(*document(), { { cursor.selectionStart(), cursor.selectionEnd() } });
    if (text.isEmpty())
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

QMimeData* Conversation::createMimeDataFromSelection() const
{
    // Dragged text and the selection clipboard carry the same words as Copy.
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(plain(*document(), { { cursor.selectionStart(), cursor.selectionEnd() } }));
    return data;
}

void Conversation::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    QTextBrowser::keyPressEvent(event);
}

void Conversation::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copy = menu.addAction(L10n::text(QStringLiteral("Copy")));
    connect(copy, &QAction::triggered, this, &Conversation::copySelection);
    menu.exec(event->globalPos());
}

void Conversation::resizeEvent(QResizeEvent* event)
{
    // A reader at the end stays there as the transcript grows shorter, as it does when a wait
    // line comes up under it: the newest turn must not slip below the edge.
    QScrollBar* bar = verticalScrollBar();
    const bool stick = renderedWidth_ >= 0 && bar->value() >= bar->maximum() - stickWithin;
    QTextBrowser::resizeEvent(event);
    // The right tab stops follow the width.
    if (renderedWidth_ >= 0 && std::abs(viewport()->width() - renderedWidth_) > 0)
        render(stick);
    else if (stick)
        bar->setValue(bar->maximum());
}

void Conversation::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(viewport()->rect(), Theme::surface());
    painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    for (QTextFrame* frame : document()->rootFrame()->childFrames()) {
        const QTextFrameFormat format = frame->frameFormat();
        const QVariant fill = format.property(bubbleFillProperty);
        if (!fill.isValid())
            continue;
        // The bounding rectangle takes in the margins that set the bubble to its side.
        const QRectF box = layout->frameBoundingRect(frame).adjusted(format.leftMargin() + 0.5,
            format.topMargin() + 0.5, -format.rightMargin() - 0.5, -format.bottomMargin() - 0.5);
        QPainterPath path;
        path.addRoundedRect(box, 6, 6);
        painter.fillPath(path, fill.value<QColor>());
        const QVariant line = format.property(bubbleLineProperty);
        if (line.isValid()) {
            painter.setPen(QPen(line.value<QColor>(), 1));
            painter.drawPath(path);
        }
    }
    painter.end();
    QTextBrowser::paintEvent(event);
}

} // namespace tovanel
