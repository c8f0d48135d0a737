#include "base/id_hash.h"
#include "engine/engine.h"

#include "base/clock.h"
#include "compute/picture.h"
#include "engine/act_texts.h"
#include "flags/flag_prompts.h"
#include "identification/appearances.h"
#include "identification/identifier.h"
#include "model/app_model.h"
#include "model/behavior.h"
#include "store/store.h"
#include "text/l10n.h"

#include <QPointer>

#include <algorithm>

namespace tovanel {

namespace {

// The compiled form whose rules are the behavior's now: made from its instructions as they stand.
std::optional<Compiled> currentRules(const Behavior& behavior)
{
    if (behavior.compiled && behavior.compiled->source == behavior.instructions)
        return behavior.compiled;
    return std::nullopt;
}

// A look asks for flags alone when the behavior has nothing to find but records flags.
bool asksOnlyForFlags(const std::optional<Compiled>& compiled)
{
    return compiled && compiled->rules.isEmpty() && !compiled->publishes.isEmpty();
}

// The rule an object names in the form, when it names one.
const Rule* ruleOf(const std::optional<Compiled>& rules, int number)
{
    if (!rules || number < 1 || number > rules->rules.size())
        return nullptr;
    return &rules->rules.at(number - 1);
}

// The followed object a reaction was planned for, found again: a wait, or an act's report, may have
// changed the list under the plan. The entry at the planned place when it is still the same object,
// else the first that is; else the first of the same name, rule and overlapping box. None when it
// went: a reaction must never land on another object that took its place.
std::optional<qsizetype> findAgain(const QList<Tracked>& tracked, qsizetype planned, const Found& object)
{
    if (planned >= 0 && planned < tracked.size() && tracked.at(planned).found == object)
        return planned;
    for (qsizetype i = 0; i < tracked.size(); ++i) {
        if (tracked.at(i).found == object)
            return i;
    }
    for (qsizetype i = 0; i < tracked.size(); ++i) {
        if (tracked.at(i).found.rule == object.rule && tracked.at(i).found.sameObject(object))
            return i;
    }
    return std::nullopt;
}

} // namespace

QCoro::Task<void> Engine::identify(QUuid id, std::shared_ptr<Watch> watch, QImage image, Signature signature,
    qint64 sinceMs, IdSet late, CancelToken cancel)
{
    QPointer<Engine> self(this);
    std::optional<Behavior> behavior = model_ ? model_->behavior(id) : std::nullopt;
    if (!behavior)
        co_return;
    const std::optional<Asking> asking = prepare(id, watch, *behavior, image, signature, sinceMs);
    if (!asking)
        co_return;
    const QByteArray& png = asking->png;
    const std::optional<Compiled> compiled = currentRules(*behavior);
    const bool asNew = std::exchange(watch->lookAsNew, false);
    const qint64 takenMs = watch->sentTakenMs;
    const QList<FlagSpec> publishes = compiled ? compiled->publishes : QList<FlagSpec>();
    const bool flagsOnly = asksOnlyForFlags(compiled);
    const QStringList flags = flagLines(*behavior, late);
    const QList<ChatTurn> turns = flagsOnly
        ? Identifier::flagsOnly(compiled->sentences, png, flags, publishes)
        : Identifier::turns(
            compiled ? compiled->forReading() : behavior->instructions, png, flags, publishes);
    const QString asker = behavior->name + QStringLiteral(" (")
        + (flagsOnly ? L10n::text(QStringLiteral("reading")) : L10n::text(QStringLiteral("identifying")))
        + u')';
    const Area area = behavior->area;

    std::optional<IdentifierAnswer> answer;
    const std::optional<ChatFailure> failure = co_await askTwice(
        asker, *asking, turns,
        [&answer, flagsOnly](const QString& text) {
            if (!flagsOnly) {
                answer = Identifier::parseWithFlags(text);
            } else if (std::optional<QJsonObject> flags = FlagPrompts::flagsAnswer(text)) {
                answer = IdentifierAnswer { {}, std::move(flags) };
            }
            return answer.has_value();
        },
        cancel);
    if (!self || cancel.isCancelled())
        co_return;

    // What the behavior watches now may not be what was looked at.
    behavior = model_->behavior(id);
    if (!behavior || !behavior->watching || !behavior->area.measuresSame(area))
        co_return;

    if (!answer) {
        // The next look still owes every object a reaction as new.
        if (asNew)
            watch->lookAsNew = true;
        if (asksAgain(*failure)) {
            // The model did answer; this picture is given up on, without a back-off.
            answered(id, *watch);
            log([] { return L10n::text(QStringLiteral("A snapshot could not be identified.")); },
                ActEntry::Kind::trouble, id);
            co_return;
        }
        backOff(id, *watch, *behavior, *failure, std::move(image), signature, sinceMs);
        co_return;
    }

    if (answer->leftOut > 0)
        traceFor(id,
            QStringLiteral(": the answer held more objects than the %1 read; %2 more were left out")
                .arg(Identifier::mostObjects)
                .arg(answer->leftOut));

    // Only rules the prompt offered can be met: one beyond the form, or a timed one, is none.
    QList<Found> found = answer->found;
    if (compiled) {
        for (Found& object : found) {
            const Rule* rule = ruleOf(compiled, object.rule);
            if (!rule || rule->every)
                object.rule = 0;
        }
    }

    answered(id, *watch);
    read(*watch, signature, takenMs);
    const QDateTime taken = wallAt(takenMs);
    publish(id, publishes, answer->flags, taken);
    if (!self)
        co_return;
    setSight(Sight { image, found, clock_.wallNow() }, id);
    keep(id, png, taken);
    if (!self || flagsOnly)
        co_return;

    const Appearances::Outcome outcome
        = Appearances::follow(watch->tracked, found, clock_.monotonicMs(), asNew);
    watch->tracked = outcome.tracked;

    // The user may have changed the behavior while the model was asked: nothing is done on rules
    // the model did not see.
    behavior = model_->behavior(id);
    if (!behavior)
        co_return;
    const std::optional<Compiled> current = currentRules(*behavior);
    const bool unchanged = (current ? std::optional<QString>(current->source) : std::nullopt)
        == (compiled ? std::optional<QString>(compiled->source) : std::nullopt);
    const std::optional<Compiled> rules = unchanged ? current : std::nullopt;

    // Each planned reaction remembers its object, so that it is found again after the waits below.
    struct Planned {
        qsizetype index = 0;
        Found object;
    };
    const auto plan = [&outcome](const QList<qsizetype>& indices) {
        QList<Planned> planned;
        for (const qsizetype index : indices)
            planned.append({ index, outcome.tracked.at(index).found });
        return planned;
    };
    const QList<Planned> fresh = plan(outcome.new_);
    const QList<Planned> meets = plan(outcome.meets);
    const QList<Planned> again = plan(outcome.again);

    // Rules that read flags act on readings as new as this look: their publishers are asked first.
    Late lateOnes;
    if (behavior->act && rules) {
        QList<Planned> candidates = fresh + again + meets;
        for (const Found& held : std::as_const(watch->held)) {
            for (qsizetype i = 0; i < watch->tracked.size(); ++i) {
                const Found& object = watch->tracked.at(i).found;
                if (object.rule == held.rule && object.sameObject(held)) {
                    candidates.append({ i, object });
                    break;
                }
            }
        }
        QList<Behavior> waitFor;
        // The publisher's id with the name of the first object that needs it.
        QList<std::pair<QUuid, QString>> neededBy;
        for (const Planned& candidate : std::as_const(candidates)) {
            const Rule* rule = ruleOf(rules, candidate.object.rule);
            if (!rule || rule->requires_.isEmpty() || rule->fromFlag || rule->steps.isEmpty())
                continue;
            for (const Behavior& publisher : publishers(*behavior, rule)) {
                const bool listed = std::any_of(waitFor.cbegin(), waitFor.cend(),
                    [&publisher](const Behavior& other) { return other.id == publisher.id; });
                if (listed)
                    continue;
                waitFor.append(publisher);
                neededBy.append({ publisher.id, candidate.object.name });
            }
        }
        if (!waitFor.isEmpty()) {
            const OnReading onReading = [self, id, neededBy](const Behavior& publisher) {
                if (!self)
                    return;
                for (const auto& [publisherId, object] : neededBy) {
                    if (publisherId != publisher.id)
                        continue;
                    const QString name = publisher.name;
                    self->log(
                        [object, name] {
                            return L10n::text(
                                QStringLiteral("{object}: waiting for {behavior}'s current reading."),
                                { { QStringLiteral("object"), object },
                                    { QStringLiteral("behavior"), name } });
                        },
                        ActEntry::Kind::plain, id);
                    return;
                }
            };
            const Currency currency = co_await makeCurrent(waitFor, id, onReading, cancel);
            if (!self || cancel.isCancelled())
                co_return;
            trace(behavior->name + QStringLiteral(": action waited ")
                + QString::number(currency.seconds, 'f', 1) + QStringLiteral(" s"));
            for (const Behavior& publisher : std::as_const(waitFor)) {
                if (currency.late.contains(publisher.id))
                    lateOnes.append({ publisher.id, name(publisher.id) });
            }
        }
    }

    behavior = model_->behavior(id);
    if (!behavior || !behavior->watching)
        co_return;
    const auto reactTo = [&](const Planned& planned, bool isAgain, bool tellMeets) {
        const std::optional<qsizetype> index = findAgain(watch->tracked, planned.index, planned.object);
        if (!index)
            return;
        if (tellMeets) {
            const QString object = planned.object.name;
            const int number = planned.object.rule;
            log(
                [object, number] {
                    return L10n::text(QStringLiteral("{object} now meets rule {number}."),
                        { { QStringLiteral("object"), object }, { QStringLiteral("number"), number } });
                },
                ActEntry::Kind::plain, id);
        }
        react(*index, *watch, *behavior, rules, isAgain, lateOnes);
    };
    for (const Planned& planned : fresh)
        reactTo(planned, false, false);
    for (const Planned& planned : meets)
        reactTo(planned, false, true);
    for (const Planned& planned : again)
        reactTo(planned, true, false);

    if (unchanged && lateOnes.isEmpty())
        release(*watch, *behavior, current);
    scheduleRetry(*watch);
}

// ---- Reacting to found objects ------------------------------------------------------------------

void Engine::react(qsizetype index, Watch& watch, const Behavior& behavior,
    const std::optional<Compiled>& rules, bool again, const Late& late)
{
    if (index < 0 || index >= watch.tracked.size())
        return;
    // Before anything is queued: a job that ends at once reports before this function returns.
    if (again)
        watch.tracked[index].retrySpent = true;
    const Tracked tracked = watch.tracked.at(index);
    const Found found = tracked.found;
    const QString object = found.name;
    const int number = found.rule;
    const QUuid id = behavior.id;
    const auto note
        = [this, &id, &object, &number](const L10n::Key& key, ActEntry::Kind kind, L10n::Values more) {
              more.insert(QStringLiteral("object"), object);
              more.insert(QStringLiteral("number"), number);
              log([key, more] { return L10n::text(key, more); }, kind, id);
          };

    if (number < 1) {
        note(QStringLiteral("Found {object}."), ActEntry::Kind::plain, {});
        return;
    }
    const Rule* ruleFound = ruleOf(rules, number);
    if (!ruleFound) {
        note(QStringLiteral("Found {object} - its rules are not ready, so nothing is done."),
            ActEntry::Kind::plain, {});
        return;
    }
    const Rule rule = *ruleFound;
    if (rule.steps.isEmpty()) {
        note(
            QStringLiteral("Found {object} - rule {number}, which does nothing."), ActEntry::Kind::plain, {});
        return;
    }
    if (rule.fromFlag) {
        note(QStringLiteral("Found {object} - rule {number} waits on a decision: a flag changing does not "
                            "start a rule yet."),
            ActEntry::Kind::plain, {});
        return;
    }
    if (!late.isEmpty()) {
        const QList<Behavior> reads = publishers(behavior, &rule);
        for (const auto& [publisher, publisherName] : late) {
            const bool readHere = std::any_of(reads.cbegin(), reads.cend(),
                [&publisher](const Behavior& one) { return one.id == publisher; });
            if (!readHere)
                continue;
            hold(watch, found);
            watch.heldLate.insert(publisher);
            note(QStringLiteral(
                     "Found {object} - rule {number} held: {behavior}'s reading did not come in time. "
                     "It is taken up at its next reading."),
                ActEntry::Kind::plain, { { QStringLiteral("behavior"), publisherName } });
            return;
        }
    }
    if (!rule.requires_.isEmpty() && requirementsMet(rule, id) != std::optional<bool>(true)) {
        hold(watch, found);
        const Said conditions = Said::make([rule] { return ActTexts::conditions(rule); });
        note(QStringLiteral("Found {object} - rule {number} held: only if {conditions}."),
            ActEntry::Kind::plain, { { QStringLiteral("conditions"), conditions } });
        return;
    }
    if (!behavior.act) {
        const Said action = Said::make([rule] { return ActTexts::action(rule); });
        note(QStringLiteral("Found {object} - rule {number} would {action}. Act is off."),
            ActEntry::Kind::plain, { { QStringLiteral("action"), action } });
        return;
    }
    if (again) {
        note(QStringLiteral("{object} is still there - rule {number} again (try {try})."),
            ActEntry::Kind::acting, { { QStringLiteral("try"), tracked.tries + 1 } });
    }

    Hands::Job job;
    job.behavior = id;
    job.found = found;
    job.steps = rule.steps;
    job.waitsForHands = rule.waitsForHands;
    job.command = false;
    if (sights_.get().contains(id))
        job.picture = sights_.get().value(id).image;
    QPointer<Engine> self(this);
    job.done = [self, id, found, number, rule](const Hands::Outcome& outcome) {
        if (!self)
            return;
        self->acted(outcome, id, found, number, found.name);
        // Flags the rule tested wait for a reading taken after the act, so that the act's own
        // effect is seen before the rule may act again; only an act that did something counts.
        if (self && outcome.kind == Hands::Outcome::Kind::done && !outcome.performed.isEmpty())
            self->actedOnFlags(rule, id);
    };
    if (!hands_.enqueue(std::move(job)))
        note(QStringLiteral("Found {object} - rule {number} not done: three sequences are already waiting."),
            ActEntry::Kind::trouble, {});
}

void Engine::hold(Watch& watch, const Found& found)
{
    const bool there = std::any_of(watch.held.cbegin(), watch.held.cend(),
        [&found](const Found& held) { return held.sameObject(found); });
    if (!there)
        watch.held.append(found);
}

void Engine::release(Watch& watch, const Behavior& behavior, const std::optional<Compiled>& rules)
{
    if (watch.held.isEmpty())
        return;
    const QList<Found> held = std::exchange(watch.held, {});
    QList<Found> kept;
    for (const Found& object : held) {
        qsizetype index = -1;
        for (qsizetype i = 0; i < watch.tracked.size(); ++i) {
            const Found& tracked = watch.tracked.at(i).found;
            if (tracked.rule == object.rule && tracked.sameObject(object)) {
                index = i;
                break;
            }
        }
        if (index < 0)
            continue;
        const Rule* rule = ruleOf(rules, object.rule);
        if (rule && requirementsMet(*rule, behavior.id) == std::optional<bool>(true)) {
            react(index, watch, behavior, rules, false, {});
            continue;
        }
        kept.append(watch.tracked.at(index).found);
    }
    // A reaction above holds nothing as a rule (its flags allow it), but keep whatever it did hold.
    const QList<Found> heldMeanwhile = std::exchange(watch.held, kept);
    for (const Found& object : heldMeanwhile)
        hold(watch, object);
}

void Engine::lookAgain(const QUuid& behavior, bool asNew)
{
    const std::shared_ptr<Watch> held = watches_.value(behavior);
    if (!held)
        return;
    held->forceLook = true;
    if (asNew)
        held->lookAsNew = true;
}

void Engine::scheduleRetry(Watch& watch) const
{
    std::optional<qint64> earliest;
    for (const Tracked& tracked : std::as_const(watch.tracked)) {
        if (tracked.found.rule < 1 || !tracked.actedAtMs || tracked.tries >= Appearances::triesKept
            || tracked.retrySpent)
            continue;
        const qint64 due = *tracked.actedAtMs + Appearances::againAfterMs;
        if (!earliest || due < *earliest)
            earliest = due;
    }
    watch.retryAtMs = earliest;
}

// ---- Acting's report --------------------------------------------------------------------------------

void Engine::acted(
    const Hands::Outcome& outcome, const QUuid& behavior, const Found& found, int rule, const QString& name)
{
    const std::shared_ptr<Watch> watch = watches_.value(behavior);
    if (!watch)
        return;
    const L10n::Values values { { QStringLiteral("object"), name }, { QStringLiteral("number"), rule } };
    const auto write
        = [this, &behavior](const L10n::Key& key, ActEntry::Kind kind, const L10n::Values& filled) {
              log([key, filled] { return L10n::text(key, filled); }, kind, behavior);
          };

    switch (outcome.kind) {
    case Hands::Outcome::Kind::done: {
        for (Tracked& tracked : watch->tracked) {
            if (!tracked.found.sameObject(found))
                continue;
            tracked.actedAtMs = clock_.monotonicMs();
            ++tracked.tries;
            tracked.retrySpent = false;
            if (!outcome.performed.isEmpty())
                tracked.acted.insert(rule);
            break;
        }
        L10n::Values filled = values;
        const QList<Said> performed = outcome.performed;
        if (outcome.stopped) {
            filled.insert(QStringLiteral("what_happened"),
                Said::make([performed] { return ActTexts::whatHappened(performed); }));
            filled.insert(QStringLiteral("reason"), *outcome.stopped);
            write(QStringLiteral("{object} - rule {number}: {what_happened}, then stopped: {reason}"),
                ActEntry::Kind::trouble, filled);
        } else {
            filled.insert(QStringLiteral("what_happened"),
                Said::make([performed] { return ActTexts::whatHappened(performed) + u'.'; }));
            write(
                QStringLiteral("{object} - rule {number}: {what_happened}"), ActEntry::Kind::acting, filled);
        }
        scheduleRetry(*watch);
        break;
    }
    case Hands::Outcome::Kind::notDone: {
        L10n::Values filled = values;
        filled.insert(QStringLiteral("reason"), outcome.reason.value_or(Said {}));
        write(QStringLiteral("{object} - rule {number} not done: {reason}"), ActEntry::Kind::trouble, filled);
        break;
    }
    case Hands::Outcome::Kind::waitForWindow:
        if (!watch->waitingForWindow) {
            if (outcome.reason)
                write(QStringLiteral("{reason} Waiting for its window to be in use."), ActEntry::Kind::plain,
                    { { QStringLiteral("reason"), *outcome.reason } });
            else
                write(QStringLiteral("Waiting for its window to be in use."), ActEntry::Kind::plain, {});
        }
        watch->waitingForWindow = true;
        break;
    case Hands::Outcome::Kind::gone: {
        const Said gone = Said::make([] {
            return L10n::text(QStringLiteral("{reason} - looking again shortly."),
                { { QStringLiteral("reason"),
                    L10n::text(QStringLiteral("it is no longer where it was found")) } });
        });
        L10n::Values filled = values;
        const QList<Said> performed = outcome.performed;
        if (!performed.isEmpty()) {
            filled.insert(QStringLiteral("what_happened"),
                Said::make([performed] { return ActTexts::whatHappened(performed); }));
            filled.insert(QStringLiteral("reason"), gone);
            write(QStringLiteral("{object} - rule {number}: {what_happened}, then stopped: {reason}"),
                ActEntry::Kind::plain, filled);
        } else {
            filled.insert(QStringLiteral("what_happened"), gone);
            write(QStringLiteral("{object} - rule {number}: {what_happened}"), ActEntry::Kind::plain, filled);
        }
        watch->tracked.removeIf([&found](const Tracked& tracked) { return tracked.found.sameObject(found); });
        watch->held.removeIf([&found](const Found& held) { return held.sameObject(found); });
        scheduleRetry(*watch);
        watch->forceLook = true;
        break;
    }
    case Hands::Outcome::Kind::waitForHands:
        if (!watch->waitingForHands)
            write(QStringLiteral("Waiting for your keyboard and mouse to be still."), ActEntry::Kind::plain,
                {});
        watch->waitingForHands = true;
        break;
    }
}

} // namespace tovanel
