#include "engine/engine.h"

#include "compute/compute.h"
#include "model/app_model.h"
#include "model/behavior.h"
#include "rules/sentences.h"
#include "text/l10n.h"

#include <QPointer>
#include <QScopeGuard>

namespace tovanel {

namespace {

Said notInShape()
{
    return Said::make([] { return L10n::text(QStringLiteral("the answer was not in the shape asked")); });
}

// The stored form was made from the behavior's instructions as they are now.
bool fits(const Behavior& behavior)
{
    return behavior.compiled && behavior.compiled->source == behavior.instructions;
}

} // namespace

bool Engine::needsEmptyRules(const Behavior& behavior) const
{
    return !fits(behavior) && !compiling_.get().contains(behavior.id)
        && behavior.instructions.trimmed().isEmpty();
}

void Engine::ensureRulesUnasked(const Behavior& behavior)
{
    if (!fits(behavior) && !behavior.instructions.trimmed().isEmpty()) {
        // A behavior that does not watch neither reads nor acts: its rules are made when it starts
        // watching, which brings this pass again.
        if (!behavior.watching)
            return;
        const auto failed = failedMakings_.constFind(behavior.id);
        if (failed != failedMakings_.cend() && failed->instructions == behavior.instructions
            && clock_.monotonicMs() < failed->againAtMs)
            return;
    }
    ensureRules(behavior.id, {});
}

void Engine::noteMaking(const QUuid& id, const QString& instructions, bool failed)
{
    if (const auto known = failedMakings_.constFind(id); known != failedMakings_.cend())
        clock_.cancelTimer(known->timer);
    if (!failed) {
        failedMakings_.remove(id);
        return;
    }
    constexpr qint64 firstWaitMs = 60'000;
    constexpr qint64 longestWaitMs = 30 * 60'000;
    FailedMaking& making = failedMakings_[id];
    making.waitMs
        = making.instructions == instructions ? std::min(making.waitMs * 2, longestWaitMs) : firstWaitMs;
    making.instructions = instructions;
    making.againAtMs = clock_.monotonicMs() + making.waitMs;
    QPointer<Engine> self(this);
    making.timer = clock_.callAt(making.againAtMs, [self, id] {
        if (!self)
            return;
        if (const std::optional<Behavior> behavior = self->model_ ? self->model_->behavior(id) : std::nullopt)
            self->ensureRulesUnasked(*behavior);
    });
}

void Engine::ensureRules(const QUuid& id, std::function<void()> then)
{
    const std::optional<Behavior> behavior = model_ ? model_->behavior(id) : std::nullopt;
    if (!behavior)
        return;
    const std::optional<QUuid> project = projectId(id);

    if (const std::optional<Compiled>& form = behavior->compiled;
        form && form->source == behavior->instructions) {
        if (form->braces && form->parts && linkage(*form, project, id) != form->linked)
            relink(id, *form, *form->parts);
        if (then)
            then();
        return;
    }

    // The running making adopts or drops its result; whoever waited for it waits for that.
    if (compiling_.get().contains(id)) {
        if (then)
            afterRules_[id].append(std::move(then));
        return;
    }

    if (behavior->instructions.trimmed().isEmpty()) {
        model_->updateBehavior(
            id, [](Behavior& changed) { changed.compiled = Compiled::empty(changed.instructions); });
        if (then)
            then();
        return;
    }

    const bool logs = behavior->kind == BehaviorKind::identification;
    const std::optional<ModelRef> ref = refiningRef(*behavior);
    if (!ref) {
        if (logs)
            log(
                [] {
                    return L10n::text(
                        QStringLiteral("The rules could not be made: no model for refining is chosen."));
                },
                ActEntry::Kind::trouble, id);
        return;
    }

    setCompiling(id, true);
    afterRules_[id]
        = then ? QList<std::function<void()>> { std::move(then) } : QList<std::function<void()>> {};
    const QString asker = behavior->name + QStringLiteral(" (") + L10n::text(QStringLiteral("rules")) + u')';
    makeRules(id, behavior->instructions, *ref, refiningThinking(*behavior, *ref), asker, project);
}

Detached Engine::makeRules(QUuid id, QString instructions, ModelRef ref, Thinking thinking, QString asker,
    std::optional<QUuid> project)
{
    QPointer<Engine> self(this);
    const Result<Compiled, CompileFailure> made
        = co_await compile(instructions, std::move(ref), thinking, std::move(asker), project, id);
    // An engine on its way out may resume this from its own destructor.
    if (!self || self->ending_.isCancelled())
        co_return;
    self->setCompiling(id, false);
    const QList<std::function<void()>> waiting = self->afterRules_.take(id);
    const auto runWaiting = [waiting] {
        for (const std::function<void()>& then : waiting)
            then();
    };

    const std::optional<Behavior> now = self->model_ ? self->model_->behavior(id) : std::nullopt;
    if (!now)
        co_return;
    if (now->instructions != instructions) {
        // The result is for words the user no longer has; the rules for the new ones are made now,
        // so the behavior does not stay without rules until something else asks for them.
        self->ensureRules(
            id, waiting.isEmpty() ? std::function<void()>() : std::function<void()>(runWaiting));
        co_return;
    }
    self->noteMaking(id, instructions, !made);
    if (!made) {
        if (now->kind == BehaviorKind::identification) {
            const Said reason = made.failure().why;
            self->log(
                [reason] {
                    return L10n::text(
                        QStringLiteral("The rules could not be made: {reason}. They are asked for again "
                                       "at the next launch, the next save, or when Act is switched on."),
                        { { QStringLiteral("reason"), reason } });
                },
                ActEntry::Kind::trouble, id);
        }
        co_return;
    }
    self->adopt(made.value(), id, now->compiled);
    runWaiting();
}

QCoro::Task<Result<Compiled, CompileFailure>> Engine::compile(QString instructions, ModelRef ref,
    Thinking thinking, QString asker, std::optional<QUuid> project, std::optional<QUuid> me,
    CancelToken cancel)
{
    QPointer<Engine> self(this);
    // The requests are let go when the engine goes or the caller cancels.
    const CancelToken ending = ending_;
    const CancelToken asking = cancel.child();
    const CancelToken::CallbackId letGo = ending.onCancel([asking] { asking.cancel(); });
    // Unhooks from both, which may live much longer than this compile.
    const auto unhook = qScopeGuard([ending, asking, letGo] {
        ending.removeCallback(letGo);
        asking.cancel();
    });
    const Sentences::Resolve resolve = resolver(project, me);
    const QList<ChatTurn> turns = Sentences::turns(instructions);
    const double limitSeconds = Sentences::timeLimitSeconds(thinking);
    const std::optional<double> temperature = Sentences::temperature(thinking);

    // A form whose sentences lost a reference, kept in case no better one comes.
    std::optional<Compiled> candidate;
    Said reason;
    const auto gone = [&self, &asking] { return !self || asking.isCancelled(); };
    for (int asked = 0; asked < 3; ++asked) {
        if (gone())
            break;
        const qint64 number = self->compute_ ? self->compute_->nextSequence() : 0;
        // Let go when the engine goes: nobody is left to adopt the answer.
        const Result<QString, ChatFailure> answer = co_await self->ask(
            asker, ref, thinking, turns, limitSeconds, Turn::user(number), temperature, asking);
        if (!answer) {
            const ChatFailure failure = answer.failure();
            co_return CompileFailure { Said::make([failure] { return failure.detail(); }) };
        }
        std::optional<Compiled> form = Sentences::compile(answer.value(), instructions, resolve);
        if (!form) {
            reason = notInShape();
            continue;
        }
        if (gone())
            break;
        form->linked = self->linkage(*form, project, me);
        if (form->lost.isEmpty())
            co_return *std::move(form);
        // A second form that loses references too is no better than the first: the instructions
        // as written stand in for its sentences.
        if (candidate) {
            form->sentences = instructions;
            co_return *std::move(form);
        }
        candidate = std::move(form);
    }
    if (candidate) {
        candidate->sentences = instructions;
        co_return *std::move(candidate);
    }
    if (gone())
        co_return CompileFailure { Said::make([] { return ChatFailure::cancelled().detail(); }) };
    co_return CompileFailure { reason };
}

void Engine::adopt(const Compiled& form, const QUuid& id, const std::optional<Compiled>& was)
{
    const std::optional<Behavior> behavior = model_ ? model_->behavior(id) : std::nullopt;
    if (!behavior)
        return;
    const bool samePublishes = was && was->publishes == form.publishes;
    model_->updateBehavior(id, [&](Behavior& changed) { changed.compiled = form; });

    if (behavior->kind == BehaviorKind::identification) {
        const qsizetype count = form.rules.size();
        log([count] { return L10n::counted(QStringLiteral("Rules ready: {count}."), count); },
            ActEntry::Kind::plain, id);
        const bool english = form.notUsedEnglish && form.notUsedEnglish->size() == form.notUsed.size();
        for (qsizetype i = 0; i < form.notUsed.size(); ++i) {
            const Said line { form.notUsed.at(i), english ? form.notUsedEnglish->at(i) : form.notUsed.at(i) };
            log(
                [line] {
                    return L10n::text(QStringLiteral("Not used from its instructions: {line}"),
                        { { QStringLiteral("line"), line } });
                },
                ActEntry::Kind::trouble, id);
        }
        if (!form.lost.isEmpty()) {
            const QString references = form.lost.join(QStringLiteral(", "));
            log(
                [references] {
                    return L10n::text(
                        QStringLiteral(
                            "Its sentences lost {references}, so its instructions run as written."),
                        { { QStringLiteral("references"), references } });
                },
                ActEntry::Kind::trouble, id);
        }
    }

    // Readers of this behavior's flags link their rules to what it records now.
    if (!samePublishes) {
        for (const Behavior& other : model_->allBehaviors()) {
            if (other.id != id)
                ensureRulesUnasked(other);
        }
    }
}

void Engine::relink(const QUuid& id, const Compiled& current, const QString& parts)
{
    const std::optional<QUuid> project = projectId(id);
    std::optional<Compiled> again = Sentences::compile(parts, current.source, resolver(project, id));
    if (!again)
        return;
    // Lost references come only from a model's answer; a new link does not bring them back.
    again->lost = current.lost;
    if (!current.lost.isEmpty())
        again->sentences = current.sentences;
    again->linked = linkage(*again, project, id);
    const bool sameRules = again->rules == current.rules;
    adopt(*again, id, current);
    if (!sameRules)
        trace(name(id) + QStringLiteral(": made again as the flags it reads changed"));
}

Sentences::Resolve Engine::resolver(std::optional<QUuid> project, std::optional<QUuid> me)
{
    QPointer<Engine> weak(this);
    return [weak, project, me](const FlagRead& read) -> std::optional<FlagSpec> {
        if (!weak)
            return std::nullopt;
        const std::optional<PublishedFlag> found = weak->spec(read, project, me);
        if (!found)
            return std::nullopt;
        return found->spec;
    };
}

std::optional<ModelRef> Engine::refiningRef(const Behavior& behavior) const
{
    const Settings settings = model_ ? model_->settings() : Settings();
    if (behavior.refineModel && settings.offered(behavior.refineModel))
        return behavior.refineModel;
    return settings.refiningDefault;
}

Thinking Engine::refiningThinking(const Behavior& behavior, const ModelRef& ref) const
{
    const Settings settings = model_ ? model_->settings() : Settings();
    const std::optional<Provider> provider = settings.provider(ref.provider);
    if (!provider)
        return Thinking::none;
    const std::optional<ModelEntry> entry = provider->model(ref.model);
    const QList<Thinking> offered = Thinking::offered(provider->api, entry && entry->onOff);
    // Its own level holds whenever it chose a model of its own, even one the default stands in for.
    if (behavior.refineModel && behavior.refineThinking)
        return behavior.refineThinking->fitted(offered);
    return settings.thinking(ref, true);
}

} // namespace tovanel
