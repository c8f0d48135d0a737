#include "exploring/exploration.h"

#include "base/clock.h"
#include "base/sleep.h"
#include "exploring/explore_host.h"
#include "model/app_model.h"
#include "platform/key_stroke.h"
#include "rules/keys.h"
#include "rules/step.h"
#include "text/l10n.h"
#include "text/said.h"
#include "text/white_space.h"

#include <QSet>

#include <algorithm>
#include <variant>

namespace tovanel {

namespace {

const QString closing = QStringLiteral("\n\n(Answer with the one JSON object in the shape given above, its "
                                       "fields in that order, and nothing else.)");

// The answer as it is kept for the history: its JSON object, without what the model wrote around it.
QString objectText(const QString& answer)
{
    const qsizetype open = answer.indexOf(u'{');
    const qsizetype close = answer.lastIndexOf(u'}');
    if (open < 0 || close < open)
        return answer;
    return answer.mid(open, close - open + 1);
}

QString stepsText(const ExplorePrompts::Answer::Steps& steps)
{
    return steps.steps.join(QStringLiteral(", "));
}

// The steps of an order or a proposal as they would be done, or the note that refuses them all:
// one step that may not be done, or one item that is not a step at all, stops them all, before
// anything is done. Typing is refused, by any means: text the model would type comes from what it
// read on screen. A lone character key is how many programs take a command ("press F", "press
// shift+f"), so the user's own order may press one, Shift or not: it gives one character either
// way. A second would begin to spell a word, and a proposal's keys may have been read off the
// screen.
std::variant<Commands::Parsed, QString> checked(const ExplorePrompts::Answer::Steps& steps, bool userOrder)
{
    if (steps.unreadable)
        return L10n::text(QStringLiteral("Not done: “{step}” is not a click, a scroll or a key."),
            { { QStringLiteral("step"), *steps.unreadable } });
    const QStringList& texts = steps.steps;
    if (const std::optional<CompileFailure> refused = Commands::tooMany(texts.size()))
        return L10n::text(
            QStringLiteral("Not done: {reason}"), { { QStringLiteral("reason"), refused->why.shown } });
    Commands::Parsed command;
    bool pressedPrintable = false;
    for (const QString& text : texts) {
        const L10n::Values values { { QStringLiteral("step"), text } };
        // The rest of a step of several lines would be taken as the name of what a click aims at.
        if (std::any_of(text.cbegin(), text.cend(), [](QChar c) { return isLineBreak(c.unicode()); }))
            return L10n::text(QStringLiteral("Not done: “{step}” holds more than one line."), values);
        const std::optional<Step> step = Step::parse(text);
        if (!step) {
            if (const std::optional<Said> notUsed = Step::notUsed(text))
                return L10n::text(
                    QStringLiteral("Not done: {reason}"), { { QStringLiteral("reason"), notUsed->shown } });
            return L10n::text(
                QStringLiteral("Not done: “{step}” is not a click, a scroll or a key."), values);
        }
        if (std::holds_alternative<TypeStep>(step->action))
            return L10n::text(
                QStringLiteral("Not done: “{step}” is not a click, a scroll or a key."), values);
        // A key that types a character spells text one key at a time; a paste types the clipboard.
        if (const auto* press = std::get_if<PressStep>(&step->action)) {
            const std::optional<KeyStroke> stroke = Keys::parse(press->keys);
            if (stroke && typesText(*stroke)) {
                // Ctrl, Alt or Super with it, or a key that types nothing alone (Shift+Insert),
                // make a paste; Shift alone only picks the character.
                const KeyModifiers& held = stroke->modifiers;
                const bool paste = held.control || held.alt || held.super
                    || !typesText(KeyStroke { stroke->keysym, KeyModifiers {} });
                if (paste)
                    return L10n::text(
                        QStringLiteral("Not done: “{step}” types text, and exploring never types."), values);
                if (!userOrder || pressedPrintable)
                    return L10n::text(
                        QStringLiteral("Not done: “{step}” types a character, and such a key is "
                                       "pressed only once, in an order you give."),
                        values);
                pressedPrintable = true;
            }
        }
        command.steps.append(*step);
    }
    return command;
}

} // namespace

struct Exploration::Asking {
    QString asker;
    ModelRef ref;
    Thinking thinking;
    QList<ChatTurn> turns;
    // The plain text of the turn, as the history keeps it.
    QString user;
    // The user's own text; none for the turns the system writes.
    std::optional<QString> shown;
    bool counted = false;
    // The notes the message carries: a turn that comes to nothing hands them on to the next.
    QStringList notes;
    // The "…" turn that stands for the answer meanwhile.
    QUuid placeholder;
};

// ---- Sending and asking ---------------------------------------------------------------------------

void Exploration::send()
{
    const QString text = input().trimmed();
    if (busy() || text.isEmpty())
        return;
    setInput(QString());
    append(ExploreTurn::make(ExploreTurn::Kind::user, text));
    bool counted = false;
    if (waiting()) {
        answered_.set(answered() + 1);
        waiting_.set(false);
        counted = true;
    }
    ask(text, text, counted);
}

void Exploration::takeBack(const QString& shown, bool counted)
{
    setInput(shown);
    for (qsizetype i = turns().size() - 1; i >= 0; --i) {
        if (turns()[i].kind == ExploreTurn::Kind::user && turns()[i].text == shown) {
            turns_.change([i](QList<ExploreTurn>& turns) { turns.removeAt(i); });
            break;
        }
    }
    // The message is back in the input box, so the question it answered waits again, and the
    // watcher leaves the conversation to the user meanwhile.
    if (counted) {
        answered_.set(std::max(0, answered() - 1));
        waiting_.set(true);
    }
}

void Exploration::tryAgain(const QUuid& note)
{
    const qsizetype at = std::find_if(turns().cbegin(), turns().cend(), [&note](const ExploreTurn& turn) {
        return turn.id == note && turn.offersRetry;
    }) - turns().cbegin();
    if (at >= turns().size() || !retry_ || busy())
        return;
    const Retry retry = *std::exchange(retry_, std::nullopt);
    turns_.change([at](QList<ExploreTurn>& turns) { turns[at].offersRetry = false; });
    if (!retry.shown) {
        ask(retry.user, std::nullopt, false);
        return;
    }
    // The message went back to the input box, where the user may have changed it since.
    if (input().trimmed().isEmpty())
        setInput(*retry.shown);
    send();
}

void Exploration::ask(const QString& user, const std::optional<QString>& shown, bool counted)
{
    // A new turn leaves an older one nothing to try again.
    if (retry_) {
        retry_.reset();
        turns_.change([](QList<ExploreTurn>& turns) {
            for (ExploreTurn& turn : turns)
                turn.offersRetry = false;
        });
    }
    const std::optional<ModelRef> model = ref();
    if (!model) {
        append(ExploreTurn::note(
            L10n::text(QStringLiteral("No model for refining is chosen: choose one in Settings.")), true));
        if (shown)
            takeBack(*shown, counted);
        return;
    }
    busy_.set(true);
    lastLookMs_ = host_->clock().monotonicMs();
    // What asking changes, kept so that a cancel puts it back.
    const QHash<QUuid, QDateTime> sentBefore = sentPictures_;

    Asking asking;
    asking.ref = *model;
    asking.thinking = thinkingNow();
    asking.user = user;
    asking.shown = shown;
    asking.counted = counted;
    asking.notes = notes_;
    asking.asker = asker();
    {
        L10n::EnglishScope english;
        QString message = user;
        if (!notes_.isEmpty()) {
            message += QStringLiteral("\n\n(") + notes_.join(u' ') + u')';
            notes_.clear();
        }
        QList<QByteArray> images;
        QStringList captions;
        for (const Behavior& view : views()) {
            const std::optional<Picture> newest = unsentPicture(view);
            if (!newest)
                continue;
            images.append(newest->png);
            sentPictures_.insert(view.id, newest->time);
            captions.append(QStringLiteral("Picture ") + QString::number(images.size()) + QStringLiteral(": ")
                + viewName(view) + QStringLiteral(", ") + liveness(view).toLower() + QStringLiteral(" at ")
                + newest->time.toLocalTime().toString(QStringLiteral("HH:mm:ss")));
        }
        if (!captions.isEmpty())
            message += QStringLiteral("\n\n") + captions.join(u'\n');
        message += closing;

        asking.turns.append(ChatTurn { ChatTurn::Role::system, englishPrompt(), {} });
        const qsizetype from = std::max<qsizetype>(0, history_.size() - historyKept);
        for (qsizetype i = from; i < history_.size(); ++i) {
            asking.turns.append(ChatTurn { ChatTurn::Role::user, history_[i].user, {} });
            asking.turns.append(ChatTurn { ChatTurn::Role::assistant, history_[i].answer, {} });
        }
        asking.turns.append(ChatTurn { ChatTurn::Role::user, message, images });
    }

    ExploreTurn placeholder = ExploreTurn::make(ExploreTurn::Kind::model, QStringLiteral("…"));
    asking.placeholder = placeholder.id;
    append(placeholder);

    // A turn starts only when none is under way, so the one before has ended: it is let be.
    const CancelToken cancel;
    work_ = cancel;
    Waits::Held held = waits_.begin(L10n::text(QStringLiteral("Waiting for the model's answer…")),
        host_->clock().monotonicMs(), cancel,
        [this, placeholder = asking.placeholder, shown, counted, sentBefore, notesBefore = asking.notes] {
            busy_.set(false);
            removeTurn(placeholder);
            // The pictures go out again with the next turn, and the notes with it.
            sentPictures_ = sentBefore;
            notes_ = notesBefore + notes_;
            if (shown)
                takeBack(*shown, counted);
        });
    runTurn(QPointer<Exploration>(this), host_, std::move(asking), cancel, std::move(held));
}

Detached Exploration::runTurn(QPointer<Exploration> self, std::shared_ptr<ExploreHost> host, Asking asking,
    CancelToken cancel, [[maybe_unused]] Waits::Held held)
{
    const double timeout = asking.thinking.conversationSeconds();
    std::optional<ExplorePrompts::Answer> parsed;
    QString answerText;
    std::optional<ChatFailure> failure;
    // An answer that cannot be read, or an empty one, is asked for once more; nothing else is.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Result<QString, ChatFailure> answer = co_await host->ask(asking.asker, asking.ref, asking.thinking,
            asking.turns, timeout, Turn::user(host->nextSequence()), 0.2, cancel);
        if (!self || cancel.isCancelled())
            co_return;
        std::optional<ChatFailure> failed;
        if (answer) {
            answerText = answer.value();
            parsed = ExplorePrompts::parse(answerText);
            if (!parsed)
                failed = ChatFailure::empty(NetworkFault::notInShape);
        } else {
            failed = answer.failure();
        }
        if (parsed)
            break;
        failure = failed;
        if (failed->kind() != ChatFailure::Kind::empty)
            break;
    }
    self->finishTurn(asking, parsed, answerText, failure);
}

void Exploration::finishTurn(const Asking& asking, const std::optional<ExplorePrompts::Answer>& answer,
    const QString& answerText, const std::optional<ChatFailure>& failure)
{
    busy_.set(false);
    removeTurn(asking.placeholder);
    if (!answer) {
        forgetSentPictures();
        // The model has not heard them: what was done and what the user decided go with the next turn.
        notes_ = asking.notes + notes_;
        if (asking.shown)
            takeBack(*asking.shown, asking.counted);
        const std::optional<Provider> provider = host_->model().settings().provider(asking.ref.provider);
        ExploreTurn note
            = ExploreTurn::note(failure ? failure->note(provider ? &*provider : nullptr) : QString(), true);
        // An answer in another form may come right when asked once more; nothing in the settings
        // would change it.
        const ChatFailure::Remedy remedy = failure ? failure->remedy() : ChatFailure::Remedy::settings;
        note.offersRetry = remedy == ChatFailure::Remedy::retry;
        note.offersSettings = remedy == ChatFailure::Remedy::settings;
        if (note.offersRetry)
            retry_ = Retry { asking.user, asking.shown };
        append(std::move(note));
        return;
    }
    history_.append(Exchange { asking.user, objectText(answerText) });
    if (history_.size() > historyKept) {
        history_.remove(0, history_.size() - historyKept);
        // The pictures went with the exchanges that are no longer replayed.
        forgetSentPictures();
    }
    const bool fromUser = asking.shown.has_value();
    take(*answer, fromUser);
    if (selfImprove() && fromUser && !answer->improve && !answer->order && !busy())
        improve(*asking.shown, asking.ref, asking.thinking);
}

void Exploration::forgetSentPictures()
{
    for (const Behavior& view : views())
        sentPictures_.remove(view.id);
}

// ---- Taking an answer ------------------------------------------------------------------------------

void Exploration::take(const ExplorePrompts::Answer& answer, bool fromUser)
{
    // Only the user's own message may order an action, and only one the answer judged an order: an
    // answer to a question, or to a turn the system wrote, may have copied its order from the
    // pictures of other programs, whose text must not act. Such an order waits for the user's Yes
    // like a proposal. An order carried out reports its own outcome in place of the reply.
    const bool ordered = answer.order && fromUser && answer.user == u"orders";
    ExploreTurn reply = ExploreTurn::make(ExploreTurn::Kind::model, ordered ? QString() : answer.reply);
    if (!answer.question.isEmpty()) {
        reply.question = answer.question;
        asked_.set(asked() + 1);
        waiting_.set(true);
    }
    if (!reply.text.isEmpty() || !reply.question.isEmpty())
        append(reply);

    write(answer.records);
    if (answer.order) {
        if (ordered)
            doOrder(*answer.order);
        else
            propose(*answer.order);
    }
    if (answer.propose)
        propose(*answer.propose);
    if (answer.improve && selfImprove())
        offer(*answer.improve);
}

void Exploration::doOrder(const ExplorePrompts::Answer::Steps& order)
{
    if (!act()) {
        append(ExploreTurn::note(
            L10n::text(QStringLiteral("Act is off: switch it on, and tell me again to have it done.")),
            true));
        return;
    }
    const std::optional<QString> said = order.every
        ? std::optional<QString>(L10n::text(QStringLiteral("Done once: a timer is taught in Refine.")))
        : std::nullopt;
    // Found by its own name, as a proposal is: an order for a view that is not here is not done on
    // whichever view happens to be the only one, nor one for a name two views share on either.
    const std::variant<Behavior, QString> target = named(order.view);
    if (const auto* refused = std::get_if<QString>(&target)) {
        append(ExploreTurn::note(*refused, true));
        return;
    }
    run(order, std::get<Behavior>(target), said, true);
}

void Exploration::propose(const ExplorePrompts::Answer::Steps& steps)
{
    if (!act())
        return;
    // The behavior is decided now, by its own name: the Yes the user gives is for the view the
    // proposal names, never for another that a loose name would fall back to.
    const std::variant<Behavior, QString> target = named(steps.view);
    if (const auto* refused = std::get_if<QString>(&target)) {
        append(ExploreTurn::note(*refused, true));
        return;
    }
    const Behavior& meant = std::get<Behavior>(target);
    // What could never be done is not offered.
    const std::variant<Commands::Parsed, QString> read = checked(steps, false);
    if (const auto* refused = std::get_if<QString>(&read)) {
        append(ExploreTurn::note(*refused, true));
        return;
    }
    const L10n::Values values { { QStringLiteral("steps"), stepsText(steps) },
        { QStringLiteral("view"), viewName(meant) }, { QStringLiteral("why"), steps.why } };
    const QString text = steps.why.isEmpty()
        ? L10n::text(QStringLiteral("I could {steps} in {view}. Shall I?"), values)
        : L10n::text(QStringLiteral("I could {steps} in {view} — {why}. Shall I?"), values);
    const ExploreTurn turn = ExploreTurn::make(ExploreTurn::Kind::proposal, text);
    proposals_.insert(turn.id, OpenProposal { steps, meant.id });
    append(turn);
    waiting_.set(true);
}

// ---- The user's Yes and No --------------------------------------------------------------------------

void Exploration::answer(const QUuid& asked, bool yes)
{
    // A copy: the caller's id may live in the turns list itself, which settling the turn replaces.
    const QUuid id = asked;
    const auto found = std::find_if(
        turns().cbegin(), turns().cend(), [&](const ExploreTurn& turn) { return turn.id == id; });
    // Only an open proposal or rewrite is answered.
    if (found == turns().cend() || found->settled
        || (found->kind != ExploreTurn::Kind::proposal && found->kind != ExploreTurn::Kind::improvement))
        return;
    const QString settled = yes ? L10n::text(QStringLiteral("Yes")) : L10n::text(QStringLiteral("No"));
    turns_.change([&](QList<ExploreTurn>& turns) {
        for (ExploreTurn& turn : turns) {
            if (turn.id == id)
                turn.settled = settled;
        }
    });
    waiting_.set(std::any_of(turns().cbegin(), turns().cend(), [](const ExploreTurn& turn) {
        return (turn.kind == ExploreTurn::Kind::proposal || turn.kind == ExploreTurn::Kind::improvement)
            && !turn.settled;
    }));

    if (proposals_.contains(id)) {
        const OpenProposal proposal = proposals_.take(id);
        if (yes && act()) {
            // Only the behavior it was made for, and only while it is still in view.
            const std::optional<Behavior> target = viewWithId(proposal.behavior);
            const std::optional<QString> said = proposal.steps.every
                ? std::optional<QString>(
                    L10n::text(QStringLiteral("Done once: a timer is taught in Refine.")))
                : std::nullopt;
            run(proposal.steps, target, said, false);
        } else {
            notes_.append(QStringLiteral("The user said no to: ") + stepsText(proposal.steps) + u'.');
        }
    }

    if (improvements_.contains(id)) {
        const OpenRewrite rewrite = improvements_.take(id);
        const std::optional<Behavior> target = yes ? viewWithId(rewrite.behavior) : std::nullopt;
        if (target) {
            host_->saveInstructions(target->id, rewrite.improve.instructions);
            append(ExploreTurn::note(L10n::text(QStringLiteral("{behavior}'s instructions were saved."),
                                         { { QStringLiteral("behavior"), viewName(*target) } }),
                false));
            notes_.append(QStringLiteral("The user accepted the change to ") + viewName(*target)
                + QStringLiteral("'s instructions."));
        } else {
            notes_.append(QStringLiteral("The user did not accept the change to ") + rewrite.improve.behavior
                + QStringLiteral("'s instructions."));
        }
    }

    if (!waiting() && !busy())
        lookIfChanged(true);
}

// ---- Carrying out steps ------------------------------------------------------------------------------

void Exploration::run(const ExplorePrompts::Answer::Steps& steps, const std::optional<Behavior>& target,
    const std::optional<QString>& said, bool userOrder)
{
    if (!target) {
        append(ExploreTurn::note(L10n::text(QStringLiteral("Not done: {view} is not a view here."),
                                     { { QStringLiteral("view"), steps.view } }),
            true));
        return;
    }
    std::variant<Commands::Parsed, QString> read = checked(steps, userOrder);
    if (const auto* refused = std::get_if<QString>(&read)) {
        append(ExploreTurn::note(*refused, true));
        return;
    }
    const Commands::Parsed command = std::get<Commands::Parsed>(std::move(read));
    const ExploreTurn doing = ExploreTurn::note(L10n::text(QStringLiteral("Doing it…")), false);
    append(doing);
    QPointer<Exploration> self(this);
    const QUuid doingId = doing.id;
    const QUuid viewId = target->id;
    host_->runExploring(command, *target, [self, doingId, viewId, said](const Said& outcome) {
        if (self)
            self->finishRun(doingId, viewId, said, outcome);
    });
}

void Exploration::finishRun(
    const QUuid& doing, const QUuid& view, const std::optional<QString>& said, const Said& outcome)
{
    removeTurn(doing);
    const bool done = outcome.english.startsWith(QStringLiteral("Done: "));
    append(ExploreTurn::note(said ? outcome.shown + u' ' + *said : outcome.shown, !done));
    // The model must not read a failure as done.
    notes_.append((done ? QStringLiteral("The action was done: ")
                        : QStringLiteral("The action was not done as asked: "))
        + outcome.english);
    lookAfterAction(QPointer<Exploration>(this), host_, view, running_.child());
}

Detached Exploration::lookAfterAction(
    QPointer<Exploration> self, std::shared_ptr<ExploreHost> host, QUuid view, CancelToken cancel)
{
    const bool slept = co_await sleepFor(host->clock(), afterActionMs, cancel);
    if (!slept)
        co_return;
    if (!self || self->busy())
        co_return;
    // Its newest picture counts as unsent, so the model sees what came of the action.
    self->sentPictures_.remove(view);
    if (!self->waiting())
        self->lookIfChanged(true);
}

// ---- Rewrites of instructions ---------------------------------------------------------------------

QString Exploration::change(const QString& from, const QString& to)
{
    const QStringList old = from.split(u'\n');
    const QStringList now = to.split(u'\n');
    const QSet<QString> oldSet(old.cbegin(), old.cend());
    const QSet<QString> nowSet(now.cbegin(), now.cend());
    QStringList lines;
    for (const QString& line : old) {
        if (!trimmedSpacesTabs(line).isEmpty() && !nowSet.contains(line))
            lines.append(QStringLiteral("\u2212 ") + line);
    }
    for (const QString& line : now) {
        if (!trimmedSpacesTabs(line).isEmpty() && !oldSet.contains(line))
            lines.append(QStringLiteral("+ ") + line);
    }
    return lines.join(u'\n');
}

void Exploration::offer(const ExplorePrompts::Answer::Improve& improve)
{
    // Only the view the rewrite names: words meant for a behavior not in view, or for a name two
    // views share, must never be offered as another's.
    const std::optional<Behavior> meant = view(improve.behavior);
    if (!meant || meant->instructions == improve.instructions)
        return;
    const L10n::Values values { { QStringLiteral("behavior"), viewName(*meant) },
        { QStringLiteral("why"), improve.why } };
    const QString header = improve.why.isEmpty()
        ? L10n::text(QStringLiteral("A change to {behavior}'s instructions:"), values)
        : L10n::text(QStringLiteral("A change to {behavior}'s instructions — {why}:"), values);
    const ExploreTurn turn = ExploreTurn::make(
        ExploreTurn::Kind::improvement, header + u'\n' + change(meant->instructions, improve.instructions));
    improvements_.insert(turn.id, OpenRewrite { improve, meant->id });
    append(turn);
    waiting_.set(true);
}

void Exploration::improve(const QString& text, const ModelRef& ref, Thinking thinking)
{
    QList<ExplorePrompts::View> shown;
    for (const Behavior& behavior : views()) {
        ExplorePrompts::View view;
        view.behavior = behavior;
        view.name = viewName(behavior);
        shown.append(std::move(view));
    }
    const QList<ChatTurn> turns = ExplorePrompts::improveTurns(text, shown);
    busy_.set(true);
    const CancelToken cancel;
    work_ = cancel;
    Waits::Held held = waits_.begin(L10n::text(QStringLiteral("Writing a change to the instructions…")),
        host_->clock().monotonicMs(), cancel, [this] { busy_.set(false); });
    runImprove(QPointer<Exploration>(this), host_, asker(), ref, thinking, turns, cancel, std::move(held));
}

Detached Exploration::runImprove(QPointer<Exploration> self, std::shared_ptr<ExploreHost> host, QString asker,
    ModelRef ref, Thinking thinking, QList<ChatTurn> turns, CancelToken cancel,
    [[maybe_unused]] Waits::Held held)
{
    const Result<QString, ChatFailure> answer = co_await host->ask(asker, ref, thinking, turns,
        thinking.conversationSeconds(), Turn::user(host->nextSequence()), 0.2, cancel);
    // A stopped exploration cleared `busy` itself, and a cancelled request writes nothing back.
    if (!self || cancel.isCancelled())
        co_return;
    self->busy_.set(false);
    if (!answer)
        co_return;
    if (const std::optional<ExplorePrompts::Answer::Improve> rewrite
        = ExplorePrompts::parseImprove(answer.value()))
        self->offer(*rewrite);
}

} // namespace tovanel
