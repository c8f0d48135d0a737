#include "engine/engine.h"

#include "base/sleep.h"
#include "compute/compute.h"
#include "model/app_model.h"
#include "model/behavior.h"
#include "rules/sentences.h"
#include "text/l10n.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QScopeGuard>

#include <algorithm>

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
        if (!behavior.watching || heldBack(behavior))
            return;
    }
    ensureRules(behavior.id, {}, Pace::spread);
}

QString Engine::asked(const QString& instructions, const std::optional<ModelRef>& ref, Thinking thinking)
{
    // Each part led by its length, so that no text can pass for another split elsewhere.
    QByteArray text;
    for (const QString& part :
        { instructions, ref ? ref->key() : QString(), ref ? thinking.word() : QString() }) {
        const QByteArray bytes = part.toUtf8();
        text += QByteArray::number(bytes.size()) + ':' + bytes;
    }
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().left(32));
}

QString Engine::askedFor(const Behavior& behavior) const
{
    const std::optional<ModelRef> ref = refiningRef(behavior);
    return asked(
        behavior.instructions, ref, ref ? refiningThinking(behavior, *ref) : Thinking(Thinking::none));
}

bool Engine::heldBack(const Behavior& behavior)
{
    const QString asking = askedFor(behavior);
    const qint64 now = clock_.monotonicMs();
    if (const auto known = failedMakings_.constFind(behavior.id); known != failedMakings_.cend())
        return known->asked == asking && now < known->againAtMs;
    const std::optional<FailedMaking>& kept = behavior.failedMaking;
    if (!kept || kept->asked != asking || !kept->againAt.isValid())
        return false;
    // A wall clock set back since would stretch the wait: it is never longer than the wait itself.
    const qint64 leftMs = std::min(clock_.wallNow().msecsTo(kept->againAt), kept->waitMs);
    if (leftMs <= 0)
        return false;
    holdUntil(behavior.id, asking, kept->waitMs, now + leftMs);
    return true;
}

void Engine::holdUntil(const QUuid& id, const QString& asked, qint64 waitMs, qint64 dueMs)
{
    if (const auto known = failedMakings_.constFind(id); known != failedMakings_.cend())
        clock_.cancelTimer(known->timer);
    HeldMaking& making = failedMakings_[id];
    making.asked = asked;
    making.waitMs = waitMs;
    making.againAtMs = dueMs;
    QPointer<Engine> self(this);
    making.timer = clock_.callAt(dueMs, [self, id] {
        if (!self)
            return;
        if (const std::optional<Behavior> behavior = self->model_ ? self->model_->behavior(id) : std::nullopt)
            self->ensureRulesUnasked(*behavior);
    });
}

void Engine::noteMaking(const QUuid& id, const QString& asked, bool failed)
{
    const std::optional<Behavior> behavior = model_ ? model_->behavior(id) : std::nullopt;
    if (!failed) {
        if (const auto known = failedMakings_.constFind(id); known != failedMakings_.cend())
            clock_.cancelTimer(known->timer);
        failedMakings_.remove(id);
        if (behavior && behavior->failedMaking)
            model_->updateBehavior(id, [](Behavior& changed) { changed.failedMaking.reset(); });
        return;
    }
    // The wait goes on growing from where it stood, in this run or as kept from the one before.
    QString before;
    qint64 waitedMs = 0;
    if (const auto known = failedMakings_.constFind(id); known != failedMakings_.cend()) {
        before = known->asked;
        waitedMs = known->waitMs;
    } else if (behavior && behavior->failedMaking) {
        before = behavior->failedMaking->asked;
        waitedMs = behavior->failedMaking->waitMs;
    }
    const qint64 waitMs = before == asked
        ? std::clamp(std::min(waitedMs, longestMakingWaitMs) * 2, firstMakingWaitMs, longestMakingWaitMs)
        : firstMakingWaitMs;
    holdUntil(id, asked, waitMs, clock_.monotonicMs() + waitMs);
    if (!behavior)
        return;
    // Kept to the whole second after, as stored dates hold no fractions: never sooner than here.
    QDateTime againAt = clock_.wallNow().addMSecs(waitMs).toUTC();
    if (const int ms = againAt.time().msec(); ms != 0)
        againAt = againAt.addMSecs(1000 - ms);
    const FailedMaking kept { asked, againAt, waitMs,
        behavior->failedMaking ? behavior->failedMaking->kept : JsonKept {} };
    model_->updateBehavior(id, [&kept](Behavior& changed) { changed.failedMaking = kept; });
}

qint64 Engine::askTurn()
{
    const qint64 turn = std::max(clock_.monotonicMs(), nextAskMs_);
    nextAskMs_ = turn + askSpacingMs;
    return turn;
}

void Engine::ensureRules(const QUuid& id, std::function<void()> then)
{
    ensureRules(id, std::move(then), Pace::atOnce);
}

void Engine::ensureRules(const QUuid& id, std::function<void()> then, Pace pace)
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
        // Someone waits for it now: its asks no longer wait for their turn, and may end at once.
        if (pace == Pace::atOnce) {
            // A copy: the making it wakes may end, and leave the map, before cancel() returns.
            if (const auto waiting = hurry_.constFind(id); waiting != hurry_.cend())
                CancelToken(*waiting).cancel();
        }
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
    makeRules(id, behavior->instructions, *ref, refiningThinking(*behavior, *ref), asker, project, pace);
}

Detached Engine::makeRules(QUuid id, QString instructions, ModelRef ref, Thinking thinking, QString asker,
    std::optional<QUuid> project, Pace pace)
{
    QPointer<Engine> self(this);
    const QString asking = asked(instructions, ref, thinking);
    std::optional<CancelToken> spread;
    if (pace == Pace::spread) {
        spread = CancelToken();
        hurry_.insert(id, *spread);
    }
    const Result<Compiled, CompileFailure> made
        = co_await compile(instructions, std::move(ref), thinking, std::move(asker), project, id, {}, spread);
    // An engine on its way out may resume this from its own destructor.
    if (!self || self->ending_.isCancelled())
        co_return;
    if (spread)
        self->hurry_.remove(id);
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
        if (waiting.isEmpty())
            self->ensureRules(id, {}, pace);
        else
            self->ensureRules(id, runWaiting, Pace::atOnce);
        co_return;
    }
    self->noteMaking(id, asking, !made);
    if (!made) {
        if (now->kind == BehaviorKind::identification) {
            const Said reason = made.failure().why;
            self->log(
                [reason] {
                    return L10n::text(
                        QStringLiteral("The rules could not be made: {reason}. They are asked for again "
                                       "later, at the next save, or when Act is switched on."),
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
    CancelToken cancel, std::optional<CancelToken> spread)
{
    QPointer<Engine> self(this);
    // The requests are let go when the engine goes or the caller cancels.
    const CancelToken ending = ending_;
    const CancelToken asking = cancel.child();
    const CancelToken::CallbackId letGo = ending.onCancel([asking] { asking.cancel(); });
    // Unhooks from both, which may live much longer than this compile.
    // The wait for each ask's turn ends when someone comes to wait for the answer, or with the asking.
    const CancelToken inTurn = asking.child();
    const CancelToken::CallbackId hurried = spread ? spread->onCancel([inTurn] { inTurn.cancel(); }) : 0;
    const auto unhook = qScopeGuard([ending, asking, letGo, spread, hurried] {
        ending.removeCallback(letGo);
        if (spread)
            spread->removeCallback(hurried);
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
        if (spread && !inTurn.isCancelled()) {
            const qint64 turn = self->askTurn();
            if (turn > self->clock_.monotonicMs())
                co_await SleepAwaiter(self->clock_, turn, inTurn);
            if (gone())
                break;
        }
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
