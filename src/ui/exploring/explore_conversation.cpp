/*
 * Draws a conversation with a model as a scrolling transcript above an input row and two choice
 * boxes. The view keeps no conversation of its own: typing, sending, answering and choosing are
 * passed to the Exploration, and its change signals bring the new state back through showTurns,
 * showBusy and showChoices. showTurns compares the turns with the copy drawn last and rebuilds
 * entries from the first difference on. The lists behind the choice boxes are kept in step with
 * their items, because a chosen index is looked up in them.
 */
#include "ui/exploring/explore_conversation.h"

#include "exploring/exploration.h"
#include "model/app_model.h"
#include "model/settings.h"
#include "text/l10n.h"
#include "ui/controls/button_styles.h"
#include "ui/controls/form_pieces.h"
#include "ui/controls/plain_label.h"
#include "ui/controls/symbol.h"
#include "ui/controls/tint.h"
#include "ui/controls/wait_lines.h"
#include "ui/editor/chat_input.h"
#include "ui/exploring/explore_parts.h"
#include "ui/theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tovanel {

namespace {

// Pixels kept empty beside a bubble, on the left for the user's turns and on the right for the
// model's, so the side tells who speaks even when the text fills the column.
constexpr int freeSide = 80;

// A model's or the user's words: plain, wrapped and selectable.
PlainLabel* words(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new PlainLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    tint(label, QPalette::WindowText, colour);
    return label;
}

// The symbol before a note, in the note's colour.
class NoteSymbol : public QWidget {
public:
    NoteSymbol(QColor colour, QWidget* parent)
        : QWidget(parent)
        , colour_(std::move(colour))
    {
        setFixedSize(11, 11);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Symbol::draw(painter, Symbol::Shape::docText, rect(), colour_, 1.1);
    }

private:
    QColor colour_;
};

// A bubble as wide as its longest line, wrapping only where the column is narrower: it takes the
// room before the free side's stretch does.
void fitToWords(Bubble* bubble, const QStringList& texts, const QFont& font, int padding)
{
    // The width is measured per written line, because a line break in the text starts a new line
    // in the label too.
    int widest = 0;
    const QFontMetrics metrics(font);
    for (const QString& text : texts) {
        for (const QString& line : text.split(QLatin1Char('\n')))
            widest = qMax(widest, metrics.horizontalAdvance(line));
    }
    // A longest line of 200 pixels with a padding of 12 gives 200 + 24 + 4 = 228. Empty texts give
    // 28, which still leaves room for the minimum width of 24 that an empty model bubble is given.
    bubble->setMaximumWidth(widest + 2 * padding + 4);
}

QFont sized(QFont font, int pixels)
{
    font.setPixelSize(pixels);
    return font;
}

QFont monospaced(int pixels)
{
    QFont font = Theme::mono();
    font.setPixelSize(pixels);
    return font;
}

} // namespace

// Builds the widget for one turn and returns it without a parent, so the caller has to take it
// over. It reads no state of the view. A null exploration leaves out the retry link and makes the
// answer buttons do nothing; an empty openSettings leaves out the settings link.
QWidget* ExploreConversation::turn(
    const ExploreTurn& turn, Exploration* exploration, const std::function<void()>& openSettings)
{
    auto* entry = new QWidget;
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(0, 0, 0, 0);
    const QFont fourteen = sized(Theme::body(), 14);
    switch (turn.kind) {
    case ExploreTurn::Kind::user: {
        entry->setObjectName(QStringLiteral("user"));
        auto* bubble = new Bubble(Theme::line(), QColor(), entry);
        auto* inside = new QVBoxLayout(bubble);
        inside->setContentsMargins(12, 9, 12, 9);
        inside->addWidget(words(turn.text, fourteen, Theme::text(), bubble));
        fitToWords(bubble, { turn.text }, fourteen, 12);
        row->addSpacing(freeSide);
        row->addStretch(1);
        // With a stretch of 100 against 1 the bubble takes nearly all the width up to its maximum,
        // and the stretch gets what is left, which pushes the bubble to the right.
        row->addWidget(bubble, 100, Qt::AlignVCenter);
        break;
    }
    case ExploreTurn::Kind::model: {
        entry->setObjectName(QStringLiteral("model"));
        auto* bubble = new Bubble(QColor(), Theme::field(), entry);
        auto* inside = new QVBoxLayout(bubble);
        inside->setContentsMargins(12, 9, 12, 9);
        inside->setSpacing(6);
        // Text and question are separate labels, and either may be missing; an empty label would
        // still add its line and the spacing.
        if (!turn.text.isEmpty())
            inside->addWidget(words(turn.text, fourteen, Theme::text(), bubble));
        if (!turn.question.isEmpty()) {
            PlainLabel* question = words(turn.question, fourteen, Theme::watchingDot(), bubble);
            question->setObjectName(QStringLiteral("question"));
            inside->addWidget(question);
        }
        // A turn with neither text nor question would shrink to its margins, so the bubble is
        // given a size at which it still shows.
        if (turn.text.isEmpty() && turn.question.isEmpty())
            bubble->setMinimumSize(24, 20);
        fitToWords(bubble, { turn.text, turn.question }, fourteen, 12);
        row->addWidget(bubble, 100, Qt::AlignVCenter);
        row->addStretch(1);
        row->addSpacing(freeSide);
        break;
    }
    case ExploreTurn::Kind::note: {
        entry->setObjectName(QStringLiteral("note"));
        const QColor colour = turn.trouble ? Theme::trouble() : Theme::quiet();
        row->setSpacing(6);
        row->addStretch(1);
        row->addWidget(new NoteSymbol(colour, entry), 0, Qt::AlignVCenter);
        PlainLabel* text = words(turn.text, Theme::small(), colour, entry);
        text->setAlignment(Qt::AlignCenter);
        // One line while the column is wide enough, wrapped only where it is not.
        text->setMaximumWidth(QFontMetrics(Theme::small()).horizontalAdvance(turn.text) + 4);
        row->addWidget(text, 100, Qt::AlignVCenter);
        // Only this program's own words are links; the note beside them stays plain text.
        const auto link = [&](const QString& name, const QString& words, std::function<void()> go) {
            auto* made
                = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(name, words.toHtmlEscaped()), entry);
            made->setObjectName(name);
            made->setFont(Theme::small());
            made->setTextFormat(Qt::RichText);
            made->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
            tint(made, QPalette::Link, Theme::watchingDot());
            // The entry is the context of the connection, so the action is dropped together with
            // the entry it was made for.
            QObject::connect(made, &QLabel::linkActivated, entry, [go = std::move(go)] { go(); });
            row->addWidget(made, 0, Qt::AlignVCenter);
        };
        if (turn.offersSettings && openSettings)
            link(QStringLiteral("settings"), L10n::text(QStringLiteral("Settings")), openSettings);
        if (turn.offersRetry && exploration) {
            // The entry can outlive the exploration, so the link holds a guarded pointer and does
            // nothing once the exploration is gone.
            QPointer<Exploration> held(exploration);
            link(QStringLiteral("retry"), L10n::text(QStringLiteral("Try again")), [held, id = turn.id] {
                if (held)
                    held->tryAgain(id);
            });
        }
        row->addStretch(1);
        break;
    }
    // Both kinds share one card and one way of answering. They differ in colour, in the words on
    // the buttons, and in the font: an improvement's text is monospaced.
    case ExploreTurn::Kind::proposal:
    case ExploreTurn::Kind::improvement: {
        const bool proposal = turn.kind == ExploreTurn::Kind::proposal;
        entry->setObjectName(proposal ? QStringLiteral("proposal") : QStringLiteral("improvement"));
        auto* card = new Bubble(proposal ? Theme::acting() : Theme::watching(), QColor(), entry);
        auto* inside = new QVBoxLayout(card);
        inside->setContentsMargins(12, 12, 12, 12);
        inside->setSpacing(8);
        PlainLabel* text
            = words(turn.text, proposal ? sized(Theme::body(), 13) : monospaced(13), Theme::text(), card);
        text->setObjectName(QStringLiteral("text"));
        inside->addWidget(text);
        // A settled turn shows its outcome in place of the buttons, so it cannot be answered again
        // from here.
        if (turn.settled) {
            QLabel* settled = themedText(*turn.settled, Theme::small(), Theme::quiet(), card);
            settled->setObjectName(QStringLiteral("settled"));
            inside->addWidget(settled);
        } else {
            auto* buttons = new QHBoxLayout;
            buttons->setSpacing(8);
            auto* yes = PrimaryButtonStyle::apply(new QPushButton(
                proposal ? L10n::text(QStringLiteral("Yes")) : L10n::text(QStringLiteral("Accept")), card));
            auto* no = OutlineButtonStyle::apply(new QPushButton(
                proposal ? L10n::text(QStringLiteral("No")) : L10n::text(QStringLiteral("Decline")), card));
            QPointer<Exploration> held(exploration);
            // The id is copied because the turn is a reference that need not live until a button
            // is clicked.
            const QUuid id = turn.id;
            QObject::connect(yes, &QPushButton::clicked, card, [held, id] {
                if (held)
                    held->answer(id, true);
            });
            QObject::connect(no, &QPushButton::clicked, card, [held, id] {
                if (held)
                    held->answer(id, false);
            });
            buttons->addWidget(yes);
            buttons->addWidget(no);
            buttons->addStretch(1);
            inside->addLayout(buttons);
        }
        row->addWidget(card, 1);
        break;
    }
    }
    return entry;
}

// The model in use is put first when the default candidates lack it, so the box can show it as
// chosen: candidates A and B with C in use give C, A, B. If it is among them, their order stays as
// it is.
QList<ModelRef> ExploreConversation::choices(const Exploration& exploration, const Settings& settings)
{
    QList<ModelRef> list = settings.defaultCandidates();
    const std::optional<ModelRef> ref = exploration.ref();
    if (ref && !list.contains(*ref))
        list.prepend(*ref);
    return list;
}

// Gives an empty list when no model is chosen or its provider is no longer in the settings.
QList<Thinking> ExploreConversation::thinkingChoices(const Exploration& exploration, const Settings& settings)
{
    const std::optional<ModelRef> ref = exploration.ref();
    if (!ref)
        return {};
    for (const Provider& provider : settings.providers) {
        if (provider.id != ref->provider)
            continue;
        const std::optional<ModelEntry> entry = provider.model(ref->model);
        // A model the provider does not list counts as one without onOff; the levels then follow
        // from the provider's api alone.
        return Thinking::offered(provider.api, entry && entry->onOff);
    }
    return {};
}

// A provider that is not in the settings shows as a question mark, so the model's name can still
// be read.
QString ExploreConversation::title(const ModelRef& ref, const Settings& settings)
{
    QString provider = QStringLiteral("?");
    for (const Provider& candidate : settings.providers) {
        if (candidate.id == ref.provider) {
            provider = candidate.name;
            break;
        }
    }
    return provider + QStringLiteral(" · ") + ref.model;
}

QString ExploreConversation::foot(const Exploration& exploration)
{
    const QString separator = QStringLiteral(" · ");
    return L10n::counted(QStringLiteral("{count} asked"), exploration.asked()) + separator
        + L10n::counted(QStringLiteral("{count} answered"), exploration.answered()) + separator
        + L10n::counted(QStringLiteral("{count} records"), exploration.records().size());
}

// The exploration and the model must both exist here, since they are read and connected without a
// check. Later calls do check the exploration.
ExploreConversation::ExploreConversation(
    Exploration* exploration, AppModel* model, Clock& clock, QWidget* parent)
    : QWidget(parent)
    , exploration_(exploration)
    , model_(model)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* transcript = new QWidget;
    transcript->setAutoFillBackground(false);
    transcriptLayout_ = new QVBoxLayout(transcript);
    transcriptLayout_->setContentsMargins(16, 16, 16, 16);
    transcriptLayout_->setSpacing(10);
    // This stretch stays the last item of the layout. It keeps a short transcript at the top, and
    // showTurns relies on it when it inserts entries at count() - 1.
    transcriptLayout_->addStretch(1);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The transcript takes the width of the viewport, so its texts wrap there and need no
    // horizontal scrolling.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidget(transcript);
    scroll_->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll_, 1);
    followEnd_ = new QTimer(this);
    followEnd_->setSingleShot(true);
    followEnd_->setInterval(250);
    // Once the time is over, a growing range, as when a narrower window wraps the texts anew, no
    // longer pulls the reader to the bottom.
    connect(followEnd_, &QTimer::timeout, this, [this] { following_ = false; });
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        if (following_)
            scroll_->verticalScrollBar()->setValue(maximum);
    });

    waitLines_ = new WaitLines(clock, exploration->waits(), this);
    column->addWidget(waitLines_);
    column->addWidget(ruleLine(this));

    auto* inputArea = new QVBoxLayout;
    inputArea->setContentsMargins(14, 14, 14, 14);
    inputArea->setSpacing(8);
    column->addLayout(inputArea);

    auto* inputRow = new QHBoxLayout;
    inputRow->setSpacing(8);
    // The field's colour and corners are drawn around the input, which draws no background.
    auto* field = new Bubble(QColor(), Theme::field(), this, 3);
    auto* fieldInside = new QVBoxLayout(field);
    fieldInside->setContentsMargins(0, 0, 0, 0);
    input_ = new ChatInput(field);
    fieldInside->addWidget(input_);
    input_->setToolTip(L10n::text(
        QStringLiteral("Answer, or tell it something… Press Return to send, Shift+Return for a new line.")));
    input_->setText(exploration->input());
    inputRow->addWidget(field, 1, Qt::AlignBottom);
    send_ = PrimaryButtonStyle::apply(new QPushButton(this));
    inputRow->addWidget(send_, 0, Qt::AlignBottom);
    inputArea->addLayout(inputRow);

    auto* choicesRow = new QHBoxLayout;
    choicesRow->setSpacing(8);
    choicesRow->addWidget(
        themedText(L10n::text(QStringLiteral("Explore with")), Theme::small(), Theme::quiet(), this));
    models_ = new QComboBox(this);
    models_->setFixedWidth(280);
    choicesRow->addWidget(models_);
    choicesRow->addWidget(
        themedText(L10n::text(QStringLiteral("Thinking")), Theme::small(), Theme::quiet(), this));
    levels_ = new QComboBox(this);
    levels_->setFixedWidth(110);
    choicesRow->addWidget(levels_);
    choicesRow->addStretch(1);
    inputArea->addLayout(choicesRow);

    // The handlers below hold a guarded pointer, so a key or click that comes after the
    // exploration is gone does nothing.
    QPointer<Exploration> held(exploration);
    connect(input_, &ChatInput::textEdited, this, [held](const QString& text) {
        if (held)
            held->setInput(text);
    });
    // This also brings in changes made elsewhere. Text that merely comes back from typing equals
    // what the field holds, and setText then leaves the caret where it is.
    connect(exploration, &Exploration::inputChanged, this, [this] {
        if (exploration_)
            input_->setText(exploration_->input());
    });
    connect(input_, &ChatInput::send, this, [held] {
        if (held)
            held->send();
    });
    connect(send_, &QPushButton::clicked, this, [held] {
        if (held)
            held->send();
    });
    connect(exploration, &Exploration::busyChanged, this, &ExploreConversation::showBusy);
    connect(exploration, &Exploration::turnsChanged, this, &ExploreConversation::showTurns);
    connect(exploration, &Exploration::modelRefChanged, this, &ExploreConversation::showChoices);
    connect(exploration, &Exploration::thinkingChanged, this, &ExploreConversation::showChoices);
    connect(model, &AppModel::settingsChanged, this, &ExploreConversation::showChoices);
    // The activated signal comes from a choice by the user and not from code, so refilling the box
    // in showChoices does not write a choice back.
    connect(models_, &QComboBox::activated, this, [this, held](int index) {
        if (!held || index < 0 || index >= offered_.size())
            return;
        // Choosing a model keeps the thinking level in use, and choosing a level below keeps the
        // model.
        held->choose(offered_[index], held->thinkingNow());
    });
    connect(levels_, &QComboBox::activated, this, [this, held](int index) {
        if (!held || index < 0 || index >= levelsOffered_.size())
            return;
        held->choose(held->ref(), levelsOffered_[index]);
    });

    // The signals connected above report later changes, so the state at the start has to be drawn
    // by hand.
    showBusy();
    showChoices();
    // Opening on a conversation already under way shows it as it is, without scrolling.
    showTurns();
}

void ExploreConversation::showTurns()
{
    if (!exploration_)
        return;
    const QList<ExploreTurn>& turns = exploration_->turns();
    // Taken before shown_ is overwritten below. A turn that changes in place, such as a proposal
    // that has been settled, leaves the count alone and so does not move the reader.
    const bool grew = turns.size() != shown_.size();
    // Entries up to the first changed turn stay, so a selection in them survives.
    qsizetype same = 0;
    // With five turns shown and the third changed, this stops at 2: two entries stay, three are
    // removed, and the turns from the third on are built anew.
    while (same < turns.size() && same < shown_.size() && turns[same] == shown_[same])
        ++same;
    // entries_ and shown_ run in parallel, one widget per turn, so cutting from the end leaves the
    // widgets of the unchanged turns.
    while (entries_.size() > same) {
        QWidget* entry = entries_.takeLast();
        transcriptLayout_->removeWidget(entry);
        // The change may have been set off by a button inside this very entry, whose click is
        // still being handled, so the widget is deleted later. Hiding it keeps it from showing
        // until then.
        entry->hide();
        entry->deleteLater();
    }
    for (qsizetype i = same; i < turns.size(); ++i) {
        QWidget* entry = turn(turns[i], exploration_, [this] { emit settingsAsked(); });
        // From here on the transcript owns the entry, which was built without a parent.
        entry->setParent(transcriptLayout_->parentWidget());
        // Before the closing stretch.
        transcriptLayout_->insertWidget(transcriptLayout_->count() - 1, entry);
        entries_.append(entry);
    }
    // The copy is what the next call compares with, so it must be taken after the entries match
    // the turns.
    shown_ = turns;
    // The first drawing leaves the transcript where it starts.
    if (grew && drawn_ && !turns.isEmpty())
        scrollToNewest();
    drawn_ = true;
}

void ExploreConversation::scrollToNewest()
{
    // The new entry is laid out later, and its wrapped text may grow the transcript more than once:
    // every growth of the range shortly after the turn came follows it to the bottom.
    following_ = true;
    QScrollBar* bar = scroll_->verticalScrollBar();
    bar->setValue(bar->maximum());
    // Starting a running timer begins its 250 ms again, so a turn that arrives meanwhile gets the
    // full time to be laid out.
    followEnd_->start();
}

// While an answer is under way the button is disabled and shows the ellipsis; the input stays open
// for typing.
void ExploreConversation::showBusy()
{
    if (!exploration_)
        return;
    const bool busy = exploration_->busy();
    // The ellipsis is a sign, not a word: it is the same in every language.
    send_->setText(busy ? QStringLiteral("…") : L10n::text(QStringLiteral("Send")));
    send_->setEnabled(!busy);
}

void ExploreConversation::showChoices()
{
    if (!exploration_)
        return;
    const Settings& settings = model_->settings();
    // The list is replaced together with the items of the box, because the handler of the box uses
    // the chosen index in offered_.
    offered_ = choices(*exploration_, settings);
    models_->clear();
    for (const ModelRef& ref : offered_)
        models_->addItem(title(ref, settings));
    const std::optional<ModelRef> ref = exploration_->ref();
    // Adding the first item to an empty box selects it, so the index is set explicitly: to the
    // model in use, which choices() has made sure is in the list, or to -1 for none.
    models_->setCurrentIndex(ref ? int(offered_.indexOf(*ref)) : -1);

    levelsOffered_ = thinkingChoices(*exploration_, settings);
    levels_->clear();
    for (const Thinking level : levelsOffered_)
        levels_->addItem(level.title());
    // A level in use that this model does not offer is not found, which gives -1 and leaves the
    // box without a selection. The same happens when no levels are offered.
    levels_->setCurrentIndex(int(levelsOffered_.indexOf(exploration_->thinkingNow())));
}

} // namespace tovanel
