#include "training/training.h"

#include "compute/chat_turn.h"
#include "engine/engine.h"
#include "flags/flag_prompts.h"
#include "rules/sentences.h"
#include "text/l10n.h"
#include "text/references.h"
#include "training/kept_references.h"
#include "training/prompts.h"
#include "training/training_services.h"

#include <QCoroTask>

namespace tovanel {

using KeptReferences::notIn;
using KeptReferences::written;

namespace {

// Why a rewrite that came back blank is not taken: the instructions would be wiped.
Said emptyAnswer()
{
    return Said::make([] { return L10n::text(QStringLiteral("the answer was empty")); });
}

} // namespace

// ---- Regenerate -------------------------------------------------------------------------------

void Training::regenerate()
{
    if (isWorking())
        return;
    if (kind_ == BehaviorKind::identification) {
        putIntoSentences(false);
        return;
    }
    const std::optional<ModelRef> model = ref();
    if (!model)
        return;
    beginUpdating();

    // The rewriting prompt asks for plain text, so the conversation goes without its own system
    // prompt and without the reminder to answer in JSON: either would ask for the opposite.
    QList<ChatTurn> turns { ChatTurn {
        ChatTurn::Role::system, Prompts::regenerateSystem(instructions_.get(), mainLanguage()), {} } };
    turns += replay(std::nullopt, false);
    if (turns.last().role != ChatTurn::Role::user)
        turns.append({ ChatTurn::Role::user, QStringLiteral("Rewrite the instructions now."), {} });
    const CancelToken cancel = startWork();
    Waits::Held held
        = wait(L10n::text(QStringLiteral("Rewriting the instructions…")), cancel, [this] { endUpdating(); });
    rewrite(QPointer<Training>(this), *model, std::move(turns), wantedReferences(), instructions_.get(),
        cancel, std::move(held));
}

Detached Training::rewrite(QPointer<Training> self, ModelRef model, QList<ChatTurn> turns,
    QList<FlagRef> wanted, QString from, CancelToken cancel, [[maybe_unused]] Waits::Held held)
{
    if (!self || cancel.isCancelled())
        co_return;
    const QString label = self->asker(L10n::text(QStringLiteral("training")));
    Thinking thinking = self->thinking();
    Result<QString, ChatFailure> result
        = co_await self->request(label, model, thinking, turns, thinking.conversationSeconds(), cancel);
    if (!self || cancel.isCancelled())
        co_return;
    if (result) {
        if (const QList<FlagRef> missing = notIn(wanted, result.value()); !missing.isEmpty()) {
            QList<ChatTurn> again = turns;
            again.append({ ChatTurn::Role::assistant, result.value(), {} });
            again.append({ ChatTurn::Role::user,
                QStringLiteral("You left out ") + written(missing)
                    + QStringLiteral(
                        ": rewrite the whole list with every one of them, each exactly as written."),
                {} });
            thinking = self->thinking();
            result = co_await self->request(
                label, model, thinking, std::move(again), thinking.conversationSeconds(), cancel);
            if (!self || cancel.isCancelled())
                co_return;
        }
    }

    self->endUpdating();
    const auto failed = [&self](const L10n::Value& reason) {
        self->note(L10n::text(QStringLiteral("Regenerate did not answer: {reason}"),
                       { { QStringLiteral("reason"), reason } }),
            true);
    };
    if (!result) {
        failed(result.failure().detail());
        co_return;
    }
    const QString text = FlagPrompts::unfenced(result.value());
    if (text.trimmed().isEmpty()) {
        failed(emptyAnswer());
        co_return;
    }
    if (self->instructions() != from) {
        self->note(L10n::text(QStringLiteral(
                       "The instructions changed while Regenerate ran, so its rewrite was not used.")),
            false);
        co_return;
    }
    const QList<FlagRef> keptOut = notIn(wanted, text);
    self->setInstructions(text);
    self->setUntold(false);
    self->note(L10n::text(QStringLiteral("The instructions were rewritten.")), false);
    if (!keptOut.isEmpty())
        self->note(L10n::text(QStringLiteral("Not in them: {references}."),
                       { { QStringLiteral("references"), written(keptOut) } }),
            true);
}

// ---- Putting the instructions into rules ------------------------------------------------------------

void Training::putIntoSentences(bool clearsUntold)
{
    const std::optional<ModelRef> model = ref();
    if (!model || instructions_.get().trimmed().isEmpty())
        return;
    beginUpdating();
    const CancelToken cancel = startWork();
    Waits::Held held = wait(L10n::text(QStringLiteral("Putting the instructions into rules…")), cancel,
        [this] { endUpdating(); });
    intoSentences(
        QPointer<Training>(this), *model, instructions_.get(), clearsUntold, cancel, std::move(held));
}

Detached Training::intoSentences(QPointer<Training> self, ModelRef model, QString from, bool clearsUntold,
    CancelToken cancel, [[maybe_unused]] Waits::Held held)
{
    if (!self || cancel.isCancelled())
        co_return;
    const QPointer<Engine> engine = self->services_->engine;
    if (!engine) {
        self->endUpdating();
        co_return;
    }
    const Result<Compiled, CompileFailure> made = co_await engine->compile(from, model, self->thinking(),
        self->asker(L10n::text(QStringLiteral("training"))), self->projectID(), self->mode_.behaviorID(),
        cancel);
    if (!self || cancel.isCancelled())
        co_return;
    self->endUpdating();

    // Started by a conversation answer, the step is not Regenerate: the note says which one failed.
    const auto failed = [&self, clearsUntold](const L10n::Value& reason) {
        const L10n::Values values { { QStringLiteral("reason"), reason } };
        self->note(clearsUntold ? L10n::text(
                       QStringLiteral("Putting the instructions into rules did not answer: {reason}"), values)
                                : L10n::text(QStringLiteral("Regenerate did not answer: {reason}"), values),
            true);
    };
    if (!made) {
        failed(made.failure().why);
        co_return;
    }
    if (self->instructions() != from) {
        self->note(L10n::text(QStringLiteral("The instructions changed while they were being put into rules, "
                                             "so those rules were not used.")),
            false);
        co_return;
    }
    const Compiled& result = made.value();
    if (!result.lost.isEmpty()) {
        if (clearsUntold)
            self->setUntold(false);
        self->setCompiled(result);
        self->note(L10n::text(QStringLiteral("The sentences lost {references}, so the instructions stay as "
                                             "written and run so."),
                       { { QStringLiteral("references"), result.lost.join(QStringLiteral(", ")) } }),
            true);
        co_return;
    }
    const Compiled shown = Sentences::shown(result);
    if (shown.source.trimmed().isEmpty()) {
        failed(emptyAnswer());
        co_return;
    }
    if (clearsUntold)
        self->setUntold(false);
    self->setCompiled(shown);
    self->setInstructions(shown.source);
    self->note(
        L10n::text(QStringLiteral("The instructions were put into the sentences that will run.")), false);
}

// ---- Compile instructions ---------------------------------------------------------------------------

void Training::compileInstructions()
{
    const std::optional<QString> typed = std::exchange(typedCompile_, std::nullopt);
    if (isWorking())
        return;
    const std::optional<ModelRef> model = ref();
    if (!model)
        return;
    beginUpdating();
    const CancelToken cancel = startWork();
    Waits::Held held = wait(L10n::text(QStringLiteral("Compiling the instructions…")), cancel, [this, typed] {
        endUpdating();
        // Words typed to ask for it go back to the box, as a cancelled message does, unless
        // the user has begun another meanwhile.
        if (typed && input_.get().trimmed().isEmpty())
            input_.set(*typed);
    });
    compiling(QPointer<Training>(this), *model, typed, cancel, std::move(held));
}

Detached Training::compiling(QPointer<Training> self, ModelRef model, std::optional<QString> typed,
    CancelToken cancel, [[maybe_unused]] Waits::Held held)
{
    if (!self)
        co_return;
    if (self->untold()) {
        const QString before = self->instructions();
        const std::optional<QString> told = co_await self->putInWhatWasTold(model, cancel);
        // A cancel has ended the updating already.
        if (!self || cancel.isCancelled())
            co_return;
        if (told && self->instructions() != before) {
            self->endUpdating();
            self->note(
                L10n::text(QStringLiteral("The instructions changed while what you told me was being put "
                                          "in, so that rewrite was not used.")),
                false);
            co_return;
        }
        if (told) {
            self->setInstructions(*told);
            self->setUntold(false);
            self->note(
                L10n::text(QStringLiteral("The instructions were rewritten with what you told me.")), false);
        }
    }

    const QString from = self->instructions();
    if (from.trimmed().isEmpty()) {
        self->note(
            L10n::text(QStringLiteral("There is nothing to compile: the instructions are empty.")), false);
        self->endUpdating();
        co_return;
    }
    const QPointer<Engine> engine = self->services_->engine;
    if (!engine) {
        self->endUpdating();
        co_return;
    }
    const std::optional<QUuid> project = self->projectID();
    const std::optional<QUuid> me = self->mode_.behaviorID();
    // The same words under the same flag links make the same rules: the summary stands.
    if (const std::optional<LastCompile>& last = self->lastCompile_; last && last->compiled.source == from
        && engine->linkage(last->compiled, project, me) == last->compiled.linked) {
        TrainTurn summary;
        summary.kind = TrainTurn::Kind::analyze;
        summary.text = last->text;
        self->append(std::move(summary));
        self->endUpdating();
        co_return;
    }

    const Result<Compiled, CompileFailure> made = co_await engine->compile(from, model, self->thinking(),
        self->asker(L10n::text(QStringLiteral("training"))), project, me, cancel);
    if (!self || cancel.isCancelled())
        co_return;
    self->endUpdating();
    if (!made) {
        self->note(L10n::text(QStringLiteral("Compile instructions did not answer: {reason}"),
                       { { QStringLiteral("reason"), made.failure().why } }),
            true, true);
        // As after a cancel: the words typed to ask for it go back to the box.
        if (typed && self->input().trimmed().isEmpty())
            self->setInput(*typed);
        co_return;
    }
    if (self->instructions() != from) {
        self->note(
            L10n::text(QStringLiteral(
                "The instructions changed while they were being compiled, so that compile was not used.")),
            false);
        co_return;
    }
    const QString text = self->compiledText(made.value());
    self->setCompiled(made.value());
    self->lastCompile_ = LastCompile { made.value(), text };
    TrainTurn summary;
    summary.kind = TrainTurn::Kind::analyze;
    summary.text = text;
    self->append(std::move(summary));
}

} // namespace tovanel
