/*
 * Runs the rules of a watching behavior that act on a timer. runTimers ticks for as long as the
 * behavior watches; tickTimers keeps one Timed record per timed rule in the shared Watch and
 * starts a detached run when one is due. The run, runTimed, passes a row of checks, may ask the
 * model for one fresh look through lookFor, and hands the steps to hands_ as a job. Runs outlive
 * the tick that started them, so they hold copies and shared pointers, and test the engine and the
 * rules again after waiting. The busy flag in Timed keeps a rule from overlapping itself.
 */
#include "engine/engine.h"

#include "base/clock.h"
#include "base/sleep.h"
#include "capture/capture.h"
#include "compute/picture.h"
#include "engine/act_texts.h"
#include "engine/look_loop.h"
#include "identification/identifier.h"
#include "model/app_model.h"
#include "model/behavior.h"
#include "platform/idle_clock.h"
#include "text/l10n.h"

#include <QPointer>

#include <cmath>

namespace tovanel {

namespace {

// A rule that waits for still hands gives up after this long.
constexpr qint64 handsWaitMs = 60'000;
constexpr qint64 handsPollMs = 250;
constexpr double lookTemperature = 0.2;

// Turns the seconds picked for a rule into whole milliseconds, rounded to the nearest: 2.5 gives
// 2500.
qint64 delayMs(const Every& every)
{
    return qint64(std::llround(every.pick() * 1000.0));
}

Said said(const L10n::Key& key, const L10n::Values& values = {})
{
    return Said::make([key, values] { return L10n::text(key, values); });
}

// One run of a timed rule in a task of its own. The engine is held weakly: when it is gone before
// the run, nothing runs, and a count of overlaps is dropped untold.
Detached startRun(QPointer<Engine> engine, int index, Rule rule, Compiled compiled, QUuid id,
    std::shared_ptr<Watch> watch, std::shared_ptr<Timed> timed)
{
    // The arguments are moved into the run, so only `engine`, `index`, `id` and `timed` may be
    // used after this. The engine can go during the wait, which is why it is tested again before
    // logging.
    if (engine)
        co_await engine->runTimed(index, std::move(rule), std::move(compiled), id, std::move(watch), timed);
    // runTimed has many early exits; clearing the flag here covers them all. A flag left set would
    // make tickTimers count overlaps for this rule and not start it again.
    timed->busy = false;
    if (timed->overlapped > 0) {
        if (engine) {
            const int number = index + 1;
            const int count = timed->overlapped;
            engine->log(
                [number, count] {
                    return L10n::counted(
                        QStringLiteral("Rule {number}: {count} times skipped while the last was under way."),
                        count, { { QStringLiteral("number"), number } });
                },
                ActEntry::Kind::plain, id);
        }
        timed->overlapped = 0;
    }
}

} // namespace

Detached Engine::runTimers(QUuid id, std::shared_ptr<Watch> watch, CancelToken cancel)
{
    // As the look loop: every wait is followed by a look at the token, which the engine cancels
    // when it goes.
    Clock& clock = clock_;
    co_await SleepAwaiter(clock, clock.monotonicMs(), cancel);
    while (!cancel.isCancelled()) {
        // Read from the model on each turn, so a changed behavior is picked up by the next tick
        // and one that was removed or stopped watching ends the loop.
        const std::optional<Behavior> behavior = model_ ? model_->behavior(id) : std::nullopt;
        if (!behavior || !behavior->watching)
            co_return;
        tickTimers(*behavior, watch);
        if (watch->timed.isEmpty()) {
            // Nothing to tick: timed rules come with a change of the behavior, which ends this.
            co_await LookLoop::pause(
                clock, clock.monotonicMs() + LookLoop::onDemandIdlePauseMs, watch->timersWaker, cancel);
        } else {
            // A timer is noticed at the first tick at or after its due time, so a rule can start
            // about one tickMs late.
            co_await SleepAwaiter(clock, clock.monotonicMs() + tickMs, cancel);
        }
    }
}

void Engine::tickTimers(const Behavior& behavior, const std::shared_ptr<Watch>& watch)
{
    if (behavior.kind != BehaviorKind::identification)
        return;
    // Rules made from older instructions are not the behavior's rules any more.
    std::optional<Compiled> current;
    // With no current rules `current` stays empty, which differs from a filled `timedFor` below
    // and so clears the old timers.
    if (behavior.compiled && behavior.compiled->source == behavior.instructions)
        current = behavior.compiled;
    const qint64 nowMs = clock_.monotonicMs();

    // Any difference in the compiled rules rebuilds all timers, so unchanged rules start their
    // wait again too. A run still under way keeps its old Timed through its shared pointer; its
    // busy flag does not hold back the new timer.
    if (watch->timedFor != current) {
        watch->timedFor = current;
        watch->timed.clear();
        if (current) {
            for (qsizetype i = 0; i < current->rules.size(); ++i) {
                const std::optional<Every>& every = current->rules[i].every;
                if (!every)
                    continue;
                auto timed = std::make_shared<Timed>();
                // The first run comes one full delay after the timer is made, not at once.
                timed->nextMs = nowMs + delayMs(*every);
                watch->timed.insert(int(i), timed);
            }
        }
    }
    if (!current)
        return;

    // The loop walks a copy, so a change to `watch->timed` while runs are being started cannot
    // invalidate its iterators. The Timed records themselves are shared, not copied.
    const QHash<int, std::shared_ptr<Timed>> timers = watch->timed;
    for (auto it = timers.cbegin(); it != timers.cend(); ++it) {
        const int index = it.key();
        const std::shared_ptr<Timed>& timed = it.value();
        // However late the tick, a timer comes due once. With a delay of 10000, a timer due at
        // 10000 but ticked at 35000 is next due at 45000; the missed times are not made up.
        if (timed->nextMs > nowMs || index >= current->rules.size())
            continue;
        const Rule& rule = current->rules[index];
        if (!rule.every)
            continue;
        // Drawn from this tick, not from the old due time.
        timed->nextMs = nowMs + delayMs(*rule.every);
        // The next due time is already drawn, so an overlapped run is counted and dropped, not
        // queued. startRun reports the count when the run ends.
        if (timed->busy) {
            ++timed->overlapped;
            continue;
        }
        // Set before the run starts: set afterwards, it would overwrite the cleared flag of a run
        // that had already ended, and the rule would stay busy.
        timed->busy = true;
        startRun(QPointer<Engine>(this), index, rule, *current, behavior.id, watch, timed);
    }
}

// The parameters are taken by value because the tick that passed them is over before the run is.
// After every co_await `self` is tested before any member of the engine is touched. A skip is
// logged through `skip`, while a run whose rules or behavior are no longer current ends silently.
QCoro::Task<void> Engine::runTimed(int index, Rule rule, Compiled compiled, QUuid id,
    std::shared_ptr<Watch> watch, std::shared_ptr<Timed> timed)
{
    QPointer<Engine> self(this);
    Clock& clock = clock_;
    const int number = index + 1;
    const Every every = rule.every.value_or(Every {});

    // The run goes on only for the rules it was started for, and while the behavior watches.
    const auto recheck = [&]() -> std::optional<Behavior> {
        // tickTimers writes `timedFor`, so edited instructions stop a run here once a tick has
        // taken them in.
        if (!watch->timedFor || !(*watch->timedFor == compiled))
            return std::nullopt;
        std::optional<Behavior> behavior = model_ ? model_->behavior(id) : std::nullopt;
        if (!behavior || !behavior->watching)
            return std::nullopt;
        return behavior;
    };
    // A rule skipped again for the same reason says so once.
    const auto skip = [&](const Said& reason) {
        // Only the last reason is kept. Three skips for A log one line; A, then B, then A again
        // log three.
        if (timed->lastSkip == reason)
            return;
        timed->lastSkip = reason;
        log(
            [number, every, reason] {
                return L10n::text(QStringLiteral("Rule {number} ({every}) skipped: {reason}"),
                    { { QStringLiteral("number"), number }, { QStringLiteral("every"), every.shown() },
                        { QStringLiteral("reason"), reason } });
            },
            ActEntry::Kind::plain, id);
    };

    std::optional<Behavior> behavior = recheck();
    if (!behavior)
        co_return;
    // Tested before any waiting or looking, so a rule that may not act costs no model request. It
    // is tested again before the job is made, as it can be switched off meanwhile.
    if (!behavior->act) {
        skip(said(QStringLiteral("Act is off.")));
        co_return;
    }

    const QList<Behavior> waitFor = publishers(*behavior, &rule);
    if (!waitFor.isEmpty()) {
        const OnReading onReading = [self, id, number, every](const Behavior& publisher) {
            if (!self)
                return;
            const QString name = publisher.name;
            self->log(
                [number, every, name] {
                    return L10n::text(
                        QStringLiteral("Rule {number} ({every}): waiting for {behavior}'s current reading."),
                        { { QStringLiteral("number"), number }, { QStringLiteral("every"), every.shown() },
                            { QStringLiteral("behavior"), name } });
                },
                ActEntry::Kind::plain, id);
        };
        const Currency currency = co_await makeCurrent(waitFor, id, onReading, CancelToken());
        if (!self)
            co_return;
        behavior = recheck();
        if (!behavior)
            co_return;
        // One late behavior is enough to end the run, and only the first one found late is named.
        for (const Behavior& publisher : waitFor) {
            if (!currency.late.contains(publisher.id))
                continue;
            skip(said(QStringLiteral("{behavior}'s reading did not come in time."),
                { { QStringLiteral("behavior"), name(publisher.id) } }));
            co_return;
        }
    }

    // An empty result, where the requirements could not be decided, skips the rule just as false
    // does.
    if (!rule.requires_.isEmpty() && requirementsMet(rule, id) != std::optional<bool>(true)) {
        skip(Said::make([rule] {
            return L10n::text(QStringLiteral("only if {conditions}."),
                { { QStringLiteral("conditions"), ActTexts::conditions(rule) } });
        }));
        co_return;
    }

    if (rule.needsObject() && rule.when.isEmpty()) {
        skip(said(QStringLiteral("it names nothing to see, and says to click or scroll over something.")));
        co_return;
    }

    // The picture of this run's own look, and only that: a job must never carry a picture that
    // another rule's run, or an earlier one, looked at.
    std::optional<Found> found;
    std::optional<QImage> picture;
    // A rule that names something to see needs a look. Without that, a non-empty `onlyIf` needs
    // one only when `requires_` is empty. Other rules go on with no object and no picture.
    const bool looks
        = !rule.when.isEmpty() || (rule.requires_.isEmpty() && rule.onlyIf && !rule.onlyIf->isEmpty());
    if (looks) {
        const Result<TimedLook, CompileFailure> looked = co_await lookFor(index, compiled, *behavior);
        if (!self)
            co_return;
        if (!looked) {
            skip(looked.failure().why);
            co_return;
        }
        if (!looked.value().found) {
            if (!rule.when.isEmpty())
                skip(said(QStringLiteral("{when} - not seen."), { { QStringLiteral("when"), rule.when } }));
            else
                skip(said(QStringLiteral("not {condition}."),
                    { { QStringLiteral("condition"), rule.onlyIf.value_or(QString()) } }));
            co_return;
        }
        found = looked.value().found;
        picture = looked.value().picture;
    }

    if (rule.waitsForHands) {
        const qint64 deadlineMs = clock.monotonicMs() + handsWaitMs;
        while (true) {
            // Stillness is tested before the deadline, so hands that are already still cost no
            // sleep, and hands found still at the last poll let the rule go on.
            if (handsStill() >= handsStillSeconds)
                break;
            if (clock.monotonicMs() >= deadlineMs) {
                skip(said(QStringLiteral("your keyboard and mouse were not still for a minute.")));
                co_return;
            }
            co_await sleepFor(clock, handsPollMs, CancelToken());
            if (!self)
                co_return;
        }
    }

    // The look and the wait for still hands can take long, so the behavior is read again just
    // before acting.
    behavior = recheck();
    if (!behavior)
        co_return;
    if (!behavior->act) {
        skip(said(QStringLiteral("Act is off.")));
        co_return;
    }

    Hands::Job job;
    job.behavior = id;
    job.found = found;
    if (found) {
        // The look yields a single object, so each click step with a named target gets that same
        // object.
        for (const Step& step : std::as_const(rule.steps)) {
            if (const auto* click = std::get_if<ClickStep>(&step.action); click && click->target)
                job.targets.insert(*click->target, *found);
        }
    }
    job.steps = rule.steps;
    job.waitsForHands = rule.waitsForHands;
    job.command = false;
    job.picture = picture;
    const std::optional<Hands::Outcome> outcome = co_await hands_.act(std::move(job));
    if (!self)
        co_return;

    // An empty outcome means the job was not taken; the rule is tried again when its timer is next
    // due.
    if (!outcome) {
        skip(said(QStringLiteral("three sequences are already waiting.")));
        co_return;
    }
    switch (outcome->kind) {
    case Hands::Outcome::Kind::notDone:
        skip(outcome->reason.value_or(Said()));
        co_return;
    case Hands::Outcome::Kind::waitForWindow:
        skip(outcome->reason ? *outcome->reason : said(QStringLiteral("its window is not in use.")));
        co_return;
    case Hands::Outcome::Kind::gone:
        skip(said(QStringLiteral("it is no longer where it was found")));
        co_return;
    case Hands::Outcome::Kind::waitForHands:
        skip(said(QStringLiteral("your keyboard and mouse were not still.")));
        co_return;
    case Hands::Outcome::Kind::done:
        break;
    }

    // Forgetting the reason lets the next skip be logged even if it repeats the one before this
    // action.
    timed->lastSkip.reset();
    const QList<Said> performed = outcome->performed;
    const auto happened = [performed] { return ActTexts::whatHappened(performed); };
    if (!outcome->stopped) {
        log(
            [number, every, happened] {
                return L10n::text(QStringLiteral("Rule {number} ({every}): {what_happened}."),
                    { { QStringLiteral("number"), number }, { QStringLiteral("every"), every.shown() },
                        { QStringLiteral("what_happened"), happened() } });
            },
            ActEntry::Kind::acting, id);
    } else {
        const Said stopped = *outcome->stopped;
        log(
            [number, every, happened, stopped] {
                return L10n::text(
                    QStringLiteral("Rule {number} ({every}): {what_happened}, then stopped: {reason}"),
                    { { QStringLiteral("number"), number }, { QStringLiteral("every"), every.shown() },
                        { QStringLiteral("what_happened"), happened() },
                        { QStringLiteral("reason"), stopped } });
            },
            ActEntry::Kind::trouble, id);
    }
    // A stopped run counts as well: if one of three steps was performed before the stop, the flags
    // are still acted on. With nothing performed they are left alone.
    if (!performed.isEmpty())
        actedOnFlags(rule, id);
}

// Takes one snapshot and asks the model about one rule. A failure means the question could not be
// settled; a result without an object means the model answered and did not see it.
QCoro::Task<Result<Engine::TimedLook, CompileFailure>> Engine::lookFor(
    int index, Compiled compiled, Behavior behavior)
{
    QPointer<Engine> self(this);
    const auto fail = [](const L10n::Key& key) { return CompileFailure { said(key) }; };

    const Settings settings = model_ ? model_->settings() : Settings();
    if (!settings.behaviorsDefault)
        co_return fail(QStringLiteral("no model for behaviors is chosen."));
    std::optional<Result<Capture::Snapshot, CaptureFailure>> shot;
    if (capture_)
        shot.emplace(capture_->snapshot(behavior.area, otherWindow(behavior)));
    // Empty when there is no capture, the snapshot failed or the image could not be encoded; all
    // three end in the same failure.
    const std::optional<QByteArray> png = shot && *shot ? Picture::png(shot->value().image) : std::nullopt;
    if (!png)
        co_return fail(QStringLiteral("no snapshot of its area could be taken."));
    const QImage picture = shot->value().image;
    const ModelRef ref = *settings.behaviorsDefault;
    const Thinking thinking = settings.thinking(ref, false);
    // The model sees this rule, and only this one, as rule 1; it records no flags here.
    const QList<ChatTurn> turns
        = Identifier::turns(compiled.forTimed(index), *png, flagLines(behavior, {}), {});
    const QString asker
        = behavior.name + QStringLiteral(" (") + L10n::text(QStringLiteral("timed rule")) + u')';
    const double limitSeconds = timeLimit(behavior);
    const qint64 maxMs = qint64(behavior.maxSeconds * 1000.0);

    // The second attempt follows an unreadable answer or a failure that asksAgain accepts; other
    // failures return at once. Both attempts send the same picture.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Made anew for each attempt, so the second gets the full `maxSeconds` again.
        const Turn turn = Turn::deadline(clock_.wallNow().addMSecs(maxMs), 0.0);
        const Result<QString, ChatFailure> asked
            = co_await ask(asker, ref, thinking, turns, limitSeconds, turn, lookTemperature, CancelToken());
        // runTimed tests its own pointer before it reads the result, so this text is not logged
        // when the engine is gone.
        if (!self)
            co_return fail(QStringLiteral("the model's answer was not in the shape asked."));
        if (!asked) {
            if (asksAgain(asked.failure()))
                continue;
            const ChatFailure failure = asked.failure();
            co_return CompileFailure { Said::make([failure] {
                return L10n::text(QStringLiteral("the model could not look: {reason}"),
                    { { QStringLiteral("reason"), failure.detail() } });
            }) };
        }
        const std::optional<IdentifierAnswer> answer = Identifier::parseWithFlags(asked.value());
        if (!answer)
            continue;
        if (answer->leftOut > 0)
            trace(behavior.name
                + QStringLiteral(
                    " (timed rule): the answer held more objects than the %1 read; %2 more were left out")
                      .arg(Identifier::mostObjects)
                      .arg(answer->leftOut));
        // Flags in the answer are not this look's business.
        for (const Found& object : answer->found) {
            // The first object given for rule 1 is taken; further ones and those with other rule
            // numbers are ignored.
            if (object.rule == 1)
                co_return TimedLook { object, picture };
        }
        // A readable answer without the object is a success, so it is not asked again; runTimed
        // logs it as not seen.
        co_return TimedLook { std::nullopt, picture };
    }
    co_return fail(QStringLiteral("the model's answer was not in the shape asked."));
}

} // namespace tovanel
