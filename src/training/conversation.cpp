#include "training/training.h"

#include "compute/compute.h"
#include "model/app_model.h"
#include "text/l10n.h"
#include "text/references.h"
#include "training/conversation_answer.h"
#include "training/kept_references.h"
#include "training/prompts.h"
#include "training/training_services.h"

#include <QSet>

namespace tovanel {

using KeptReferences::notIn;
using KeptReferences::written;

namespace {

// The shot whose picture a turn carried, if it is still among the shots.
std::optional<Shot> shotOf(const QList<Shot>& shots, const TrainTurn& turn)
{
    if (!turn.image)
        return std::nullopt;
    for (const Shot& shot : shots)
        if (shot.png == *turn.image)
            return shot;
    return std::nullopt;
}

const QString reminder = QStringLiteral("\n\n(Answer with the one JSON object in the shape given above, its "
                                        "fields in that order, and nothing else.)");

} // namespace

void Training::append(TrainTurn turn)
{
    turns_.change([&](QList<TrainTurn>& turns) { turns.append(std::move(turn)); });
}

void Training::note(const QString& text, bool trouble, bool asked)
{
    TrainTurn turn;
    turn.kind = TrainTurn::Kind::noteWith(trouble);
    turn.text = text;
    turn.asked = asked;
    append(std::move(turn));
}

void Training::removeTurn(const QUuid& id)
{
    const QList<TrainTurn>& turns = turns_.get();
    for (qsizetype i = 0; i < turns.size(); ++i)
        if (turns[i].id == id) {
            turns_.change([i](QList<TrainTurn>& all) { all.removeAt(i); });
            return;
        }
}

void Training::markSent(const Shot& shot)
{
    setSent(shot.id, true);
}

void Training::unmarkSent(const Shot& shot)
{
    setSent(shot.id, false);
}

void Training::setSent(const QUuid& shot, bool sent)
{
    const QList<Shot>& shots = shots_.get();
    for (qsizetype i = 0; i < shots.size(); ++i)
        if (shots[i].id == shot) {
            QList<Shot> changed = shots;
            changed[i].sentHere = sent;
            shots_.set(std::move(changed));
            return;
        }
}

void Training::restore(const QString& text)
{
    if (const qsizetype at = said_.lastIndexOf(text); at >= 0)
        said_.removeAt(at);
    const QList<TrainTurn>& turns = turns_.get();
    for (qsizetype i = turns.size() - 1; i >= 0; --i) {
        if (turns[i].kind != TrainTurn::Kind::user)
            continue;
        if (const std::optional<Shot> shot = shotOf(shots_.get(), turns[i]))
            unmarkSent(*shot);
        break;
    }
    for (qsizetype i = turns_.get().size() - 1; i >= 0; --i) {
        const TrainTurn& turn = turns_.get()[i];
        if (turn.kind == TrainTurn::Kind::user && turn.text == text) {
            removeTurn(turn.id);
            break;
        }
    }
    input_.set(text);
}

// ---- Asking -----------------------------------------------------------------------------------

void Training::open()
{
    const std::optional<Shot> shot = shownShot();
    if (mode_.kind != Mode::Kind::fresh || openingArrived_.get() || busy_.get() || !shot)
        return;
    markSent(*shot);
    TrainTurn opening;
    opening.kind = TrainTurn::Kind::hidden;
    opening.text = QStringLiteral(
        "Here is the first snapshot of the area. Describe what it shows, as someone learning this program "
        "would: "
        "what kind of area it is, how its messages are laid out, and what you cannot tell yet.");
    opening.image = shot->png;
    append(std::move(opening));
    ask(std::nullopt, std::nullopt, std::nullopt);
}

void Training::send()
{
    // A message sent while AI: Analyze reads would go without what it finds.
    if (busy_.get() || analyzing())
        return;
    if (!openingArrived_.get() && mode_.kind == Mode::Kind::fresh) {
        const QList<TrainTurn>& turns = turns_.get();
        for (qsizetype i = turns.size() - 1; i >= 0; --i)
            if (turns[i].kind == TrainTurn::Kind::hidden) {
                removeTurn(turns[i].id);
                break;
            }
        if (const std::optional<Shot> shot = shownShot())
            unmarkSent(*shot);
        open();
        return;
    }
    const QString typed = input_.get();
    if (typed.trimmed().isEmpty())
        return;
    input_.set(QString());
    suggestion_.set(std::nullopt);
    if (isCompile(typed)) {
        typedCompile_ = typed;
        compileInstructions();
        typedCompile_.reset();
        return;
    }

    std::optional<QByteArray> image;
    if (const std::optional<Shot> shot = shownShot(); shot && !shot->sentHere) {
        image = shot->png;
        markSent(*shot);
    }
    QString toModel = typed;
    if (pendingAnalysis_) {
        toModel += QStringLiteral(
                       "\n\n(What Tovanel read from the snapshot under the instructions as they stand:\n")
            + *pendingAnalysis_ + u')';
        analysisSent_ = std::exchange(pendingAnalysis_, std::nullopt);
    }
    TrainTurn message;
    message.kind = TrainTurn::Kind::user;
    message.text = typed;
    message.image = image;
    append(std::move(message));
    said_.append(typed);
    ask(toModel, typed, std::nullopt);
    analysisSent_.reset();
}

void Training::ask(
    std::optional<QString> userText, std::optional<QString> putBack, std::optional<QString> again)
{
    const std::optional<ModelRef> model = ref();
    if (!model) {
        note(L10n::text(QStringLiteral("No model for refining is chosen: choose one in Settings.")), true);
        if (putBack)
            restore(*putBack);
        return;
    }
    busy_.set(true);
    TrainTurn waiting;
    waiting.kind = TrainTurn::Kind::model;
    waiting.text = QStringLiteral("…");
    waiting.working = true;
    const QUuid waitingId = waiting.id;
    append(std::move(waiting));

    std::optional<QString> last = userText;
    if (again)
        last = userText.value_or(QString()) + QStringLiteral("\n\n(") + *again + u')';
    QList<ChatTurn> turns = history(last);
    const CancelToken cancel = startWork();
    Waits::Held held = wait(putBack ? L10n::text(QStringLiteral("Waiting for the model's answer…"))
                                    : L10n::text(QStringLiteral("Reading the first snapshot…")),
        cancel,
        [this, waitingId, putBack, analysis = analysisSent_] { takeBackTurn(waitingId, putBack, analysis); });
    converse(QPointer<Training>(this), *model, std::move(turns), waitingId, std::move(userText),
        std::move(putBack), again.has_value(), cancel, std::move(held));
}

void Training::takeBackTurn(
    const QUuid& waiting, const std::optional<QString>& putBack, const std::optional<QString>& analysis)
{
    busy_.set(false);
    removeTurn(waiting);
    if (putBack) {
        restore(*putBack);
        if (analysis)
            pendingAnalysis_ = analysis;
        return;
    }
    const QList<TrainTurn>& turns = turns_.get();
    for (qsizetype i = turns.size() - 1; i >= 0; --i) {
        if (turns[i].kind != TrainTurn::Kind::hidden)
            continue;
        if (const std::optional<Shot> shot = shotOf(shots_.get(), turns[i]))
            unmarkSent(*shot);
        removeTurn(turns[i].id);
        break;
    }
}

Detached Training::converse(QPointer<Training> self, ModelRef model, QList<ChatTurn> turns, QUuid waiting,
    std::optional<QString> userText, std::optional<QString> putBack, bool retried, CancelToken cancel,
    [[maybe_unused]] Waits::Held held)
{
    std::optional<ConversationAnswer> answer;
    QString raw;
    std::optional<ChatFailure> failure;
    for (int asking = 0; asking < 2; ++asking) {
        if (!self || cancel.isCancelled())
            co_return;
        if (!self->services_->ask && !self->services_->compute)
            co_return;
        const Thinking thinking = self->thinking();
        const Result<QString, ChatFailure> result
            = co_await self->request(self->asker(L10n::text(QStringLiteral("training"))), model, thinking,
                turns, thinking.conversationSeconds(), cancel);
        if (!self || cancel.isCancelled())
            co_return;
        failure.reset();
        if (result) {
            answer = ConversationAnswer::parse(result.value());
            raw = ConversationAnswer::object(result.value()).value_or(result.value());
            if (!answer)
                failure = ChatFailure::empty(NetworkFault::notInShape);
        } else {
            failure = result.failure();
        }
        // Only an answer with nothing readable in it is worth asking for once more.
        if (answer || failure->kind() != ChatFailure::Kind::empty)
            break;
    }

    self->busy_.set(false);
    self->removeTurn(waiting);
    if (answer) {
        self->take(*answer, raw, !putBack, userText, putBack, retried);
        co_return;
    }
    if (putBack)
        self->restore(*putBack);
    self->noteFailure(model, *failure);
}

void Training::noteFailure(const ModelRef& model, const ChatFailure& failure)
{
    TrainTurn turn;
    turn.kind = TrainTurn::Kind::noteWith(true);
    const ChatFailure::Remedy remedy = failure.remedy();
    turn.offersSettings = remedy == ChatFailure::Remedy::settings;
    // The message went back into the box: asking once more sends it again.
    turn.offersRetry = remedy == ChatFailure::Remedy::retry;
    const std::optional<Provider> provider
        = services_->model ? services_->model->settings().provider(model.provider) : std::nullopt;
    turn.text = failure.note(provider ? &*provider : nullptr);
    append(std::move(turn));
}

QString Training::systemPrompt() const
{
    const L10n::EnglishScope english;
    Prompts::TrainingSystem in;
    in.kind = kind_;
    in.commandable = commandable();
    in.instructions = instructions_.get();
    in.main = mainLanguage();
    in.status = status();
    in.flagLines = flagLines({});
    in.records = recordsNow();
    in.asked = asked_;
    in.loopAsked = loopAsked_;
    return Prompts::trainingSystem(in);
}

namespace {

QCoro::Task<Result<QString, ChatFailure>> noModelAccess()
{
    co_return ChatFailure::unreachable(QStringLiteral("no model access"));
}

} // namespace

QCoro::Task<Result<QString, ChatFailure>> Training::request(QString asker, ModelRef model, Thinking thinking,
    QList<ChatTurn> turns, double seconds, CancelToken cancel)
{
    // Not a coroutine of its own: the task asked for holds everything it needs, so the training
    // may go while it waits.
    const Engine::Ask& ask = services_->ask;
    Compute* compute = services_->compute;
    if (!ask && !compute)
        return noModelAccess();
    const Turn turn = Turn::user(compute ? compute->nextSequence() : 0);
    if (ask)
        return ask(std::move(asker), std::move(model), thinking, std::move(turns), seconds, turn, 0.2,
            std::move(cancel));
    return compute->ask(std::move(asker), std::move(model), thinking, std::move(turns), seconds, turn, 0.2,
        std::move(cancel));
}

QString Training::asker(const QString& what) const
{
    return name() + QStringLiteral(" (") + what + u')';
}

QString Training::mainLanguage() const
{
    return services_->model ? services_->model->settings().mainLanguage : QStringLiteral("English");
}

QList<ChatTurn> Training::history(const std::optional<QString>& lastUserText) const
{
    QList<ChatTurn> out { ChatTurn { ChatTurn::Role::system, systemPrompt(), {} } };
    out += replay(lastUserText, true);
    return out;
}

QList<ChatTurn> Training::replay(const std::optional<QString>& lastUserText, bool remind) const
{
    QList<ChatTurn> out;
    const QList<TrainTurn>& turns = turns_.get();
    qsizetype lastMessage = -1;
    for (qsizetype i = turns.size() - 1; i >= 0; --i)
        if (turns[i].kind == TrainTurn::Kind::user || turns[i].kind == TrainTurn::Kind::hidden) {
            lastMessage = i;
            break;
        }
    for (qsizetype i = 0; i < turns.size(); ++i) {
        const TrainTurn& turn = turns[i];
        switch (turn.kind.kind()) {
        case TrainTurn::Kind::user:
        case TrainTurn::Kind::hidden: {
            QString text = turn.text;
            if (i == lastMessage) {
                if (lastUserText)
                    text = *lastUserText;
                if (remind)
                    text += reminder;
            }
            out.append({ ChatTurn::Role::user, text,
                turn.image ? QList<QByteArray> { *turn.image } : QList<QByteArray>() });
            break;
        }
        case TrainTurn::Kind::model: {
            if (turn.working)
                break;
            QString text = turn.answer ? *turn.answer : turn.text;
            if (!turn.answer && !turn.question.isEmpty())
                text += QStringLiteral("\n\n") + turn.question;
            out.append({ ChatTurn::Role::assistant, text, {} });
            break;
        }
        case TrainTurn::Kind::note:
        case TrainTurn::Kind::analyze:
            break;
        }
    }
    return out;
}

// ---- Taking the answer ------------------------------------------------------------------------

QList<FlagRef> Training::wantedReferences() const
{
    QList<FlagRef> all;
    for (const QString& message : said_)
        all += References::distinct(message);
    all += References::distinct(instructions_.get());
    QList<FlagRef> out;
    QSet<QString> seen;
    for (const FlagRef& ref : all)
        if (!seen.contains(ref.key())) {
            seen.insert(ref.key());
            out.append(ref);
        }
    return out;
}

void Training::take(const ConversationAnswer& answer, const QString& raw, bool wasOpening,
    const std::optional<QString>& userText, const std::optional<QString>& putBack, bool retried)
{
    const QString lastSaid = said_.isEmpty() ? QString() : said_.last();
    const QList<FlagRef> missing = notIn(References::distinct(lastSaid), instructions_.get());

    // A reference lost is asked for once more, and the refused answer leaves no trace.
    if (!wasOpening && !retried && !said_.isEmpty()) {
        if (!answer.instructions) {
            if (!missing.isEmpty()) {
                ask(userText, putBack,
                    QStringLiteral("The message names %1, which the instructions do not have yet: put it in, "
                                   "rewriting the instructions with it exactly as written.")
                        .arg(written(missing)));
                return;
            }
        } else if (const QList<FlagRef> lost = notIn(wantedReferences(), *answer.instructions);
                   !lost.isEmpty() && (answer.requests || !missing.isEmpty())) {
            ask(userText, putBack,
                QStringLiteral(
                    "Your rewrite left out %1: rewrite the instructions with every one of them, each "
                    "exactly as written.")
                    .arg(written(lost)));
            return;
        }
    }

    const bool loopQuestion = commandable() && !wasOpening && answer.loop == QStringLiteral("ask");
    TrainTurn turn;
    turn.kind = TrainTurn::Kind::model;
    turn.text = loopQuestion ? L10n::text(QStringLiteral(
                    "Should I do it right now, until you leave Refine, or put it in the instructions?"))
                             : answer.reply;
    if (!loopQuestion) {
        const QString question = answer.question.trimmed();
        if (!question.isEmpty() && !Repeats::isRepeat(question, asked_, 0.7)) {
            turn.question = question;
            asked_.append(question);
        }
    }
    turn.answer = raw;
    append(std::move(turn));

    if (wasOpening) {
        openingArrived_.set(true);
        suggest();
        return;
    }

    const std::optional<QString> earlier = loopAsked_;
    if (commandable())
        loopAsked_.reset();

    if (loopQuestion && !said_.isEmpty()) {
        loopAsked_ = lastSaid;
    } else if (answer.instructions && (answer.requests || !missing.isEmpty())) {
        const QList<FlagRef> keptOut = notIn(wantedReferences(), *answer.instructions);
        instructions_.set(*answer.instructions);
        untold_.set(false);
        note(L10n::text(QStringLiteral("The instructions were rewritten.")), false);
        if (!keptOut.isEmpty())
            note(L10n::text(QStringLiteral("Not in them: {references}."),
                     { { QStringLiteral("references"), written(keptOut) } }),
                true);
        if (kind_ == BehaviorKind::identification)
            putIntoSentences(true);
    } else if (const std::optional<QUuid> id = mode_.behaviorID(); commandable()
               && (answer.command || answer.loop == QStringLiteral("now")) && id && !said_.isEmpty()) {
        command(earlier ? *earlier + u'\n' + lastSaid : lastSaid, *id);
    } else if (answer.user == QStringLiteral("tells")) {
        untold_.set(true);
    }

    if (answer.finishing && untold_.get())
        note(kind_ == BehaviorKind::identification
                ? L10n::text(
                    QStringLiteral("Not everything you told me is in the instructions yet: ask me to put it "
                                   "in, or paste it in with Edit."))
                : L10n::text(
                    QStringLiteral("Not everything you told me is in the instructions yet: ask me to put it "
                                   "in, press Regenerate, or paste it in with Edit.")),
            false);
    suggest();
}

void Training::command(const QString& text, const QUuid& behavior)
{
    TrainTurn doing;
    doing.kind = TrainTurn::Kind::noteWith(false);
    doing.text = L10n::text(QStringLiteral("Doing it…"));
    // The command's latest status replaces the one before it, wherever it stands by then.
    auto status = std::make_shared<QUuid>(doing.id);
    append(std::move(doing));
    if (!services_->doCommand)
        return;
    QPointer<Training> self(this);
    services_->doCommand(text, behavior, [self, status](const QString& said, bool trouble) {
        if (!self)
            return;
        self->removeTurn(*status);
        TrainTurn report;
        report.kind = TrainTurn::Kind::noteWith(trouble);
        report.text = said;
        *status = report.id;
        self->append(std::move(report));
    });
}

// ---- Putting in what was told -----------------------------------------------------------------

QCoro::Task<std::optional<QString>> Training::putInWhatWasTold(ModelRef model, CancelToken cancel)
{
    QPointer<Training> self(this);
    // The closing request is the last message, so it alone carries the reminder of the shape.
    QList<ChatTurn> turns { ChatTurn { ChatTurn::Role::system, systemPrompt(), {} } };
    turns += replay(std::nullopt, false);
    turns.append({ ChatTurn::Role::user,
        QStringLiteral(
            "Put into the instructions everything I told you in this conversation that they do not "
            "say yet, keeping every line and every {{…}} reference exactly as it stands.")
            + reminder,
        {} });
    for (int asking = 0; asking < 2; ++asking) {
        if (!self || cancel.isCancelled())
            co_return std::nullopt;
        const Thinking thinking = self->thinking();
        const Result<QString, ChatFailure> result
            = co_await self->request(self->asker(L10n::text(QStringLiteral("training"))), model, thinking,
                turns, thinking.conversationSeconds(), cancel);
        if (!self || cancel.isCancelled() || !result)
            co_return std::nullopt;
        if (const std::optional<ConversationAnswer> answer = ConversationAnswer::parse(result.value());
            answer && answer->instructions)
            co_return answer->instructions;
    }
    co_return std::nullopt;
}

} // namespace tovanel
