/*
 * Drives the timed rules of one behavior with a fake clock, fake idle time, and fake pictures,
 * model answers and acting, then checks the act log and the jobs handed over. Most tests put rules
 * in place with add() and start a run directly through run() or runOnce(); those built on
 * TimersTest turn looping on and let the engine start runs when they are due. A run that has to
 * wait stays suspended until the test advances the clock, so waits are checked to the millisecond.
 * add() also fills the fixture's compiled, which run() reads, so it has to come first.
 */
#include "engine/engine.h"

#include "base/detached.h"
#include "base/sleep.h"
#include "capture/capture.h"
#include "compute/picture.h"
#include "engine_fixture.h"
#include "fake_clock.h"
#include "model/app_model.h"
#include "platform/idle_clock.h"
#include "reading_fakes.h"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// Lets a test say how long the hands have been still. The default of 10 s is well above the 1.5 s
// that these tests show to be enough, so rules that wait for still hands pass unless a test lowers
// it.
class FakeIdle final : public IdleClock {
public:
    double seconds = 10;
    double handsStill() const override { return seconds; }
};

// Takes the task by value so that the coroutine frame owns it while it is suspended. The flag is a
// reference written after the task ends, so it has to outlive the run.
Detached finish(QCoro::Task<void> task, bool& done)
{
    co_await std::move(task);
    done = true;
}

// Both wordings are the same, so what lines() reads from the log is exactly the text a test passed
// in.
Said plain(const QString& text)
{
    return Said { text, text };
}

// An empty condition makes a rule that acts on its timer without looking. The default interval is
// what puts "every 10 s" in the expected log lines.
Rule timedRule(const QString& when, QList<Step> steps, Every every = Every { 10, 10 })
{
    Rule rule;
    rule.when = when;
    rule.steps = std::move(steps);
    rule.every = every;
    return rule;
}

// A condition that the flag read is yes.
Requirement isYes(FlagRead read)
{
    Requirement requirement;
    requirement.read = std::move(read);
    return requirement;
}

// Presses a on a timer while the door is open.
Rule onDoorOpen()
{
    // The flag is read from a publisher called Door, so a test has to add one; without it the run
    // is skipped, as the case condition_unknown shows.
    Rule rule = timedRule(QString(), { Step::press(QStringLiteral("a")) });
    rule.requires_ = { isYes(FlagRead { {}, "Door", "open" }) };
    return rule;
}

// Timed rules of one identification behavior named Chat, with fake identification, model and
// acting; runs are started by hand unless a test lets the loops run.
class TimedRulesTest : public ::testing::Test, public EngineParts {
public:
    TimedRulesTest()
    {
        readThrough(engine, capture, ask);
        engine.setIdleClock(&idle);
        // The lambda merely forwards. The coroutine is a static member taking its arguments by
        // value, so the job lives in the coroutine frame and not in a closure.
        engine.hands().setActing([this](Hands::Job job, quint64) { return act(this, std::move(job)); });
        capturer.picture = picture(2);
        // Needed before add() and addPublisher(), which both place their behavior in this project.
        project = model.addProject().id;
    }

    static QCoro::Task<Hands::Outcome> act(TimedRulesTest* test, Hands::Job job)
    {
        // Recorded before the delay, so a job counts in jobs as soon as acting on it starts, even
        // while actMs keeps it going.
        test->jobs.append(job);
        if (test->actMs > 0)
            co_await sleepFor(test->clock, test->actMs, CancelToken());
        // A copy: co_return would move from a member it is given.
        co_return Hands::Outcome(test->outcome);
    }

    // The behavior, watching, with rules made from its present instructions.
    void add(QList<Rule> rules, bool act = true, const std::function<void(Behavior&)>& edit = {})
    {
        // The same text goes into the instructions below. Rules count as current while the two
        // agree; NoTimersTest breaks that on purpose.
        compiled.source = QStringLiteral("Keep the chat going");
        compiled.rules = std::move(rules);
        Behavior behavior;
        behavior.id = id;
        behavior.name = QStringLiteral("Chat");
        behavior.kind = BehaviorKind::identification;
        behavior.watching = true;
        behavior.act = act;
        behavior.instructions = compiled.source;
        behavior.compiled = compiled;
        behavior.area.rect = QRectF(0, 0, 200, 100);
        // Comes last so that a test can override anything set above. It changes the behavior
        // alone: the fixture's compiled keeps the rules even if the edit resets the behavior's
        // copy.
        if (edit)
            edit(behavior);
        model.addBehavior(behavior, project);
        // sync() has to come first, because the next line uses the watch for this behavior.
        // Ticking by hand then makes the timers even where the loops are off, so that run() finds
        // them.
        engine.sync();
        engine.tickTimers(*model.behavior(id), engine.watch(id));
    }
    // A behavior that records the yes/no flag "open".
    QUuid addPublisher(const QString& name, bool watching = true)
    {
        Behavior behavior;
        behavior.id = QUuid::createUuid();
        behavior.name = name;
        behavior.watching = watching;
        behavior.compiled = recording(QStringLiteral("open"));
        behavior.area.rect = QRectF(0, 0, 200, 100);
        const QUuid added = model.addBehavior(behavior, project)->id;
        engine.sync();
        return added;
    }
    // Starts one run of the rule at the index; `done` tells when it has ended.
    void run(int index, bool& done)
    {
        const std::shared_ptr<Watch> watch = engine.watch(id);
        // value() gives null for an index without a timer. The Timed made in its place is not
        // stored in the watch by this method, so a later call would start with another one.
        std::shared_ptr<Timed> timed = watch->timed.value(index);
        if (!timed)
            timed = std::make_shared<Timed>();
        // Passes the rules as add() left them, even if the model's copy has been changed since.
        // That is how a test can have a run going with outdated rules.
        finish(engine.runTimed(index, compiled.rules.at(index), compiled, id, watch, timed), done);
    }
    // Tells whether the run has ended after thenMs more milliseconds. The flag lives in this call,
    // so thenMs has to be long enough for the run to finish.
    bool runOnce(int index = 0, qint64 thenMs = 0)
    {
        bool done = false;
        run(index, done);
        clock.advanceMs(thenMs);
        return done;
    }
    void setAct(bool on)
    {
        model.updateBehavior(id, [on](Behavior& behavior) { behavior.act = on; });
    }
    // The act log, oldest first.
    QStringList lines() const
    {
        QStringList shown;
        // The log holds the newest entry first, so prepending turns it round.
        for (const ActEntry& entry : engine.actLog().value(id))
            shown.prepend(entry.said.shown);
        return shown;
    }
    QList<ActEntry::Kind> kinds() const
    {
        QList<ActEntry::Kind> all;
        for (const ActEntry& entry : engine.actLog().value(id))
            all.prepend(entry.kind);
        return all;
    }

    // Shares the fixture's clock, so an answer given a delay arrives when the test advances the
    // time that far.
    FakeAsk ask { clock };
    FakeIdle idle;
    QUuid project;
    // Known before the behavior exists, so that a prepare function can already use it, as
    // three_waiting does for its jobs.
    QUuid id = QUuid::createUuid();
    Compiled compiled;
    // What act() reports for each job until a test sets something else.
    Hands::Outcome outcome = Hands::Outcome::done({ plain(QStringLiteral("press a")) });
    // Zero ends acting without a wait; a larger value keeps the hands busy while the clock runs.
    qint64 actMs = 0;
    QList<Hands::Job> jobs;
};

// ---- Skips ----------------------------------------------------------------------------------------------

struct SkipCase {
    const char* name;
    // Runs before add(), so it can still change the rule, the model, the fakes and the fixture.
    std::function<void(TimedRulesTest&, Rule&)> prepare;
    // The log line after "skipped: ", compared word for word.
    QString reason;
    // How far to advance the clock after starting, for reasons that come only after a wait has run
    // out.
    qint64 thenMs = 0;
};

class TimedSkipTest : public TimedRulesTest, public ::testing::WithParamInterface<SkipCase> {
public:
    // Read when the rule is added, after prepare has run, so that a case can start with acting
    // turned off.
    bool act = true;
};

TEST_P(TimedSkipTest, ARunThatMayNotActSaysWhyOnce)
{
    Rule rule = timedRule(QStringLiteral("OK dialog"), { Step::click(Step::Click::left) });
    // Has to come before add(), which stores a copy of the rule.
    GetParam().prepare(*this, rule);
    add({ rule }, act);

    EXPECT_TRUE(runOnce(0, GetParam().thenMs));
    EXPECT_EQ(lines(), QStringList({ QStringLiteral("Rule 1 (every 10 s) skipped: ") + GetParam().reason }));
    EXPECT_EQ(kinds(), QList<ActEntry::Kind>({ ActEntry::Kind::plain }));
    // A skipped run must not close a flag's gate, or a rule that did nothing would count as having
    // acted on it.
    EXPECT_TRUE(engine.flagGates().isEmpty());

    // The same reason again is not logged again.
    EXPECT_TRUE(runOnce(0, GetParam().thenMs));
    EXPECT_EQ(lines().size(), 1);
}

// The same answers for each of the two runs.
const auto answers = [](QList<Result<QString, ChatFailure>> results) {
    // The results are copied into the closure, because it runs after the argument of the outer
    // call has gone.
    return [results](TimedRulesTest& test, Rule&) {
        for (int run = 0; run < 2; ++run) {
            for (const auto& result : results)
                test.ask.answer(result);
        }
    };
};
const auto outcomeOf = [](Hands::Outcome outcome) {
    return [outcome](TimedRulesTest& test, Rule& rule) {
        // With nothing to look for, the run goes straight to acting, so no model answers need to
        // be queued and the outcome alone decides the reason.
        rule.when.clear();
        rule.steps = { Step::press(QStringLiteral("a")) };
        test.outcome = outcome;
    };
};

// The cast in act_off holds because prepare is called from TimedSkipTest alone.
INSTANTIATE_TEST_SUITE_P(Reasons, TimedSkipTest,
    ::testing::Values(SkipCase { "act_off",
                          [](TimedRulesTest& test, Rule&) { static_cast<TimedSkipTest&>(test).act = false; },
                          QStringLiteral("Act is off.") },
        SkipCase { "publisher_late",
            [](TimedRulesTest& test, Rule& rule) {
                // Asked for a look, it never takes one.
                test.addPublisher(QStringLiteral("Door"));
                // The publisher is watching, so the run waits for its reading; the five minutes
                // passed below let that wait run out.
                rule.requires_ = { isYes(FlagRead { {}, "Door", "open" }) };
            },
            QStringLiteral("Door's reading did not come in time."), 300'000 },
        SkipCase { "condition_unknown",
            [](TimedRulesTest&, Rule& rule) {
                // No publisher was added, so there is nothing to wait for and the run is skipped
                // without any time passing.
                rule.requires_ = { isYes(FlagRead { {}, "Door", "open" }) };
            },
            QStringLiteral("only if {{Door}}.{{open}} is yes.") },
        SkipCase { "conditions_false",
            [](TimedRulesTest& test, Rule& rule) {
                // Not watching, so not waited for; its last value still counts.
                const QUuid door = test.addPublisher(QStringLiteral("Door"), false);
                test.engine.setFlags(
                    { { QStringLiteral("open"), FlagReading { FlagValue::no(), {} } } }, door);
                // One flag is unknown and the other is no. The reason names both conditions, so an
                // unknown value counts as not met.
                rule.requires_
                    = { isYes(FlagRead { {}, "Lamp", "lit" }), isYes(FlagRead { {}, "Door", "open" }) };
            },
            QStringLiteral("only if {{Lamp}}.{{lit}} is yes and {{Door}}.{{open}} is yes.") },
        SkipCase { "names_nothing",
            [](TimedRulesTest&, Rule& rule) {
                // A scroll needs something to be over, and with the condition cleared the rule
                // names no object that could be it.
                rule.when.clear();
                rule.steps = { Step::scroll(true, false) };
            },
            QStringLiteral("it names nothing to see, and says to click or scroll over something.") },
        SkipCase { "no_model",
            [](TimedRulesTest& test, Rule&) {
                test.model.changeSettings([](Settings& settings) { settings.behaviorsDefault.reset(); });
            },
            QStringLiteral("no model for behaviors is chosen.") },
        SkipCase { "no_snapshot",
            [](TimedRulesTest& test, Rule&) {
                // Without a picture there is nothing to ask the model about, so no answer is
                // queued.
                test.capturer.fails = CaptureFailure::failed(QStringLiteral("gone"));
            },
            QStringLiteral("no snapshot of its area could be taken.") },
        SkipCase { "model_could_not_look", answers({ ChatFailure::timedOut() }),
            QStringLiteral("the model could not look: No answer before the time limit") },
        SkipCase { "wrong_shape_twice", answers({ QStringLiteral("a dialog"), QStringLiteral("a dialog") }),
            QStringLiteral("the model's answer was not in the shape asked.") },
        SkipCase { "declined_then_wrong_shape",
            answers({ ChatFailure::refusal(QStringLiteral("no")), QStringLiteral("a dialog") }),
            QStringLiteral("the model's answer was not in the shape asked.") },
        SkipCase { "not_seen", answers({ objects({}) }), QStringLiteral("OK dialog - not seen.") },
        SkipCase { "only_another_rules_object", answers({ objects({ { QStringLiteral("Cancel"), 2 } }) }),
            QStringLiteral("OK dialog - not seen.") },
        SkipCase { "condition_not_met",
            [](TimedRulesTest& test, Rule& rule) {
                // The rule has no object to find, but onlyIf still needs a look. One empty answer
                // is queued for each of the two runs, and an empty answer means that the condition
                // was not seen.
                rule.when.clear();
                rule.onlyIf = QStringLiteral("the light is red");
                rule.steps = { Step::press(QStringLiteral("a")) };
                test.ask.answer(objects({}));
                test.ask.answer(objects({}));
            },
            QStringLiteral("not the light is red.") },
        SkipCase { "hands_never_still",
            [](TimedRulesTest& test, Rule& rule) {
                rule.when.clear();
                rule.steps = { Step::press(QStringLiteral("a")) };
                rule.waitsForHands = true;
                // Just under the 1.5 s that StillHandsAreWaitedForAQuarterSecondAtATime accepts,
                // so the minute runs out.
                test.idle.seconds = 1.4;
            },
            QStringLiteral("your keyboard and mouse were not still for a minute."), 60'000 },
        SkipCase { "three_waiting",
            [](TimedRulesTest& test, Rule& rule) {
                rule.when.clear();
                rule.steps = { Step::press(QStringLiteral("a")) };
                // One being acted for a long while, and three more waiting behind it.
                test.actMs = 3'600'000;
                // actMs is set before this loop because the first job may start as soon as it is
                // added. That one is being acted, which leaves three of the four waiting, and the
                // hour it takes keeps them there through both runs.
                for (int i = 0; i < 4; ++i)
                    test.engine.hands().enqueue(Hands::Job { test.id, {}, {}, {}, false, false, {}, {} });
            },
            QStringLiteral("three sequences are already waiting.") },
        SkipCase { "not_done",
            outcomeOf(Hands::Outcome::notDone(plain(QStringLiteral("Acting is not allowed.")))),
            QStringLiteral("Acting is not allowed.") },
        SkipCase { "window_not_in_use", outcomeOf(Hands::Outcome::waitForWindow()),
            QStringLiteral("its window is not in use.") },
        SkipCase { "window_waited_for",
            outcomeOf(Hands::Outcome::waitForWindow(plain(QStringLiteral("Mail is minimised.")))),
            QStringLiteral("Mail is minimised.") },
        SkipCase { "gone", outcomeOf(Hands::Outcome::gone({ plain(QStringLiteral("press a")) })),
            QStringLiteral("it is no longer where it was found") },
        SkipCase { "hands_busy", outcomeOf(Hands::Outcome::waitForHands()),
            QStringLiteral("your keyboard and mouse were not still.") }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimedRulesTest, ASkipIsLoggedAgainOnceTheReasonChangedOrTheRuleActed)
{
    add({ timedRule(QString(), { Step::press(QStringLiteral("a")) }) }, false);
    runOnce();
    // Same reason as the run before, so it adds nothing: six runs give five lines.
    runOnce();
    setAct(true);
    outcome = Hands::Outcome::notDone(plain(QStringLiteral("Acting is not allowed.")));
    runOnce();
    // "Act is off." was logged earlier, but another reason came in between. Repeats are judged
    // against the last reason, not against the whole log.
    setAct(false);
    runOnce();
    setAct(true);
    outcome = Hands::Outcome::done({ plain(QStringLiteral("press a")) });
    // The reason before this run and the one after it are the same; acting in between is what lets
    // it be logged again.
    runOnce();
    setAct(false);
    runOnce();

    EXPECT_EQ(lines(),
        QStringList({ QStringLiteral("Rule 1 (every 10 s) skipped: Act is off."),
            QStringLiteral("Rule 1 (every 10 s) skipped: Acting is not allowed."),
            QStringLiteral("Rule 1 (every 10 s) skipped: Act is off."),
            QStringLiteral("Rule 1 (every 10 s): press a."),
            QStringLiteral("Rule 1 (every 10 s) skipped: Act is off.") }));
}

// ---- Acting -----------------------------------------------------------------------------------------------

struct DoneCase {
    const char* name;
    // Also decides how the line begins: equal ends read "every 10 s", different ones "every 5 to
    // 30 s".
    Every every;
    Hands::Outcome outcome;
    QString line;
    ActEntry::Kind kind;
    // Whether the gate of Door's flag is closed after the run.
    bool actedOnFlags;
};

class TimedDoneTest : public TimedRulesTest, public ::testing::WithParamInterface<DoneCase> { };

TEST_P(TimedDoneTest, WhatTheJobDidIsLogged)
{
    // A rule on a flag of a publisher that stopped watching, so that nothing is waited for.
    const QUuid door = addPublisher(QStringLiteral("Door"), false);
    // The condition has to hold, or the run would be skipped before it came to acting.
    engine.setFlags({ { QStringLiteral("open"), FlagReading { FlagValue::yes(), {} } } }, door);
    Rule rule = timedRule(QString(), { Step::press(QStringLiteral("a")) }, GetParam().every);
    rule.requires_ = { isYes(FlagRead { {}, "Door", "open" }) };
    add({ rule });
    outcome = GetParam().outcome;
    EXPECT_TRUE(runOnce());
    EXPECT_EQ(lines(), QStringList({ GetParam().line }));
    EXPECT_EQ(kinds(), QList<ActEntry::Kind>({ GetParam().kind }));
    // Only steps done close the flag's gate.
    EXPECT_EQ(
        engine.flagGates().contains(Engine::gateKey(door, QStringLiteral("open"))), GetParam().actedOnFlags);
}

// An empty list of steps is still logged as acting, but leaves the gate open. Steps followed by a
// reason for stopping are logged as trouble and close the gate all the same, because something was
// done.
INSTANTIATE_TEST_SUITE_P(Outcomes, TimedDoneTest,
    ::testing::Values(
        DoneCase { "done", Every { 10, 10 },
            Hands::Outcome::done({ plain(QStringLiteral("press a")), plain(QStringLiteral("wait 1 s")) }),
            QStringLiteral("Rule 1 (every 10 s): press a, wait 1 s."), ActEntry::Kind::acting, true },
        DoneCase { "nothing_done", Every { 5, 30 }, Hands::Outcome::done({}),
            QStringLiteral("Rule 1 (every 5 to 30 s): nothing."), ActEntry::Kind::acting, false },
        DoneCase { "stopped", Every { 0.5, 0.5 },
            Hands::Outcome::done(
                { plain(QStringLiteral("click OK")) }, plain(QStringLiteral("the window closed"))),
            QStringLiteral("Rule 1 (every 0.5 s): click OK, then stopped: the window closed"),
            ActEntry::Kind::trouble, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimedRulesTest, ATimerOnlyRuleActsWithoutLooking)
{
    add({ timedRule(QString(), { Step::press(QStringLiteral("a")), Step::wait(2) }) });
    EXPECT_TRUE(runOnce());
    // Neither the model nor the screen is needed for a rule without a condition, so the job below
    // carries no found object, targets or picture.
    EXPECT_TRUE(ask.calls.isEmpty());
    EXPECT_EQ(capturer.shots, 0);
    ASSERT_EQ(jobs.size(), 1);
    const Hands::Job& job = jobs.first();
    EXPECT_EQ(job.behavior, id);
    EXPECT_FALSE(job.found);
    EXPECT_TRUE(job.targets.isEmpty());
    EXPECT_EQ(job.steps, compiled.rules.first().steps);
    EXPECT_FALSE(job.command);
    EXPECT_FALSE(job.picture);
}

TEST_F(TimedRulesTest, ALookAsksForItsRuleAloneAndActsOnWhatItFound)
{
    Rule rule
        = timedRule(QStringLiteral("OK dialog"), { Step::click(Step::Click::left, QStringLiteral("OK")) });
    // The rule under test is second, so that its index and its number within the look differ.
    add({ timedRule(QStringLiteral("Bell"), { Step::press(QStringLiteral("b")) }), rule });
    // Sets the deadline checked below: eight seconds after the run was started.
    model.updateBehavior(id, [](Behavior& behavior) { behavior.maxSeconds = 8; });
    // An empty reply is not the end of the look: the same request is sent once more, and the next
    // answer is used.
    ask.answer(ChatFailure::empty(QStringLiteral("nothing")));
    // The look presents its rule as the only one, so that rule is number 1 whatever its index.
    // Cancel, with 2, is passed over; OK and Other both have 1, and OK, listed first, is the one
    // found.
    ask.answer(objects(
        { { QStringLiteral("Cancel"), 2 }, { QStringLiteral("OK"), 1 }, { QStringLiteral("Other"), 1 } }));
    // Read before the run; the clock does not move during it, so both requests have the same
    // deadline.
    const QDateTime asked = clock.wallNow();
    EXPECT_TRUE(runOnce(1));

    ASSERT_EQ(ask.calls.size(), 2);
    for (const FakeAsk::Call& call : ask.calls) {
        EXPECT_EQ(call.asker, QStringLiteral("Chat (timed rule)"));
        EXPECT_EQ(call.temperature, 0.2);
        EXPECT_DOUBLE_EQ(call.timeoutSeconds, engine.timeLimit(*model.behavior(id)));
        EXPECT_EQ(call.turn.standing(), (Turn::Standing { asked.addSecs(8), 0.0 }));
        EXPECT_EQ(call.turns.last().images, QList<QByteArray>({ *Picture::png(picture(2)) }));
    }
    // Made once; the second request is the same.
    EXPECT_EQ(ask.calls.first().turns, ask.calls.last().turns);
    EXPECT_TRUE(ask.calls.first().turns.first().text.contains(compiled.forTimed(1)));
    // The rule must not be shown under its place in the full list, or the model would answer with
    // the wrong number.
    EXPECT_FALSE(ask.calls.first().turns.first().text.contains(QStringLiteral("Rule 2: ")));

    ASSERT_EQ(jobs.size(), 1);
    const Hands::Job& job = jobs.first();
    // Stops the test here, because the lines below read through the optional.
    ASSERT_TRUE(job.found);
    EXPECT_EQ(job.found->name, QStringLiteral("OK"));
    // The step names OK, so OK is the sole target; the other objects in the answer are not passed
    // on.
    EXPECT_EQ(job.targets, (QHash<QString, Found>({ { QStringLiteral("OK"), *job.found } })));
    ASSERT_TRUE(job.picture);
    EXPECT_EQ(*job.picture, picture(2));
}

TEST_F(TimedRulesTest, AJobCarriesOnlyThePictureItsOwnRunLookedAt)
{
    add({ timedRule(QStringLiteral("OK dialog"), { Step::click(Step::Click::left) }),
        timedRule(QString(), { Step::press(QStringLiteral("a")) }),
        timedRule(QStringLiteral("Bell"), { Step::click(Step::Click::left) }) });

    // The first rule looks slowly; the third looks at a newer picture meanwhile.
    ask.answer(objects({ { QStringLiteral("OK"), 1 } }), 2000);
    bool first = false;
    // Left suspended: its answer is two seconds away, but its snapshot has been taken.
    run(0, first);
    // Changed after the first run's snapshot and before the third rule's, so a picture shared
    // between runs would show up in the wrong job.
    capturer.picture = picture(4);
    ask.answer(objects({ { QStringLiteral("Bell"), 1 } }));
    EXPECT_TRUE(runOnce(2));
    clock.advanceMs(2000);
    ASSERT_TRUE(first);
    // A rule that does not look, after both.
    EXPECT_TRUE(runOnce(1));

    ASSERT_EQ(jobs.size(), 3);
    // Bell comes first although its run started later, because its answer had no delay.
    EXPECT_EQ(jobs[0].found->name, QStringLiteral("Bell"));
    EXPECT_EQ(jobs[0].picture, picture(4));
    EXPECT_EQ(jobs[1].found->name, QStringLiteral("OK"));
    EXPECT_EQ(jobs[1].picture, picture(2));
    EXPECT_FALSE(jobs[2].picture);
}

TEST_F(TimedRulesTest, AFailedLookLeavesNoPictureForALaterRun)
{
    add({ timedRule(QStringLiteral("OK dialog"), { Step::click(Step::Click::left) }),
        timedRule(QString(), { Step::press(QStringLiteral("a")) }) });
    // One look that finds nothing: it takes a picture but makes no job, so the job checked below
    // can only be the second rule's.
    ask.answer(objects({}));
    EXPECT_TRUE(runOnce(0));
    EXPECT_TRUE(runOnce(1));
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_FALSE(jobs.first().picture);
}

// ---- Waiting
// -----------------------------------------------------------------------------------------------

TEST_F(TimedRulesTest, ABusyPublisherIsWaitedForWithOneLine)
{
    const QUuid door = addPublisher(QStringLiteral("Door"));
    engine.setFlags({ { QStringLiteral("open"), FlagReading { FlagValue::yes(), {} } } }, door);
    add({ onDoorOpen() });
    const std::shared_ptr<Watch> publisher = engine.watch(door);
    // A token here marks a reading as under way, which is what the run waits for even though the
    // flag already has a value.
    publisher->request = CancelToken();
    bool done = false;
    run(0, done);
    clock.advanceMs(1000);
    EXPECT_FALSE(done);
    // Ends the reading and gives it a fresh time, then lets the clock move on so that the waiting
    // run checks again. With the token still set it would go on waiting.
    publisher->request.reset();
    publisher->readAtMs = clock.monotonicMs();
    clock.advanceMs(50);

    ASSERT_TRUE(done);
    EXPECT_EQ(lines(),
        QStringList({ QStringLiteral("Rule 1 (every 10 s): waiting for Door's current reading."),
            QStringLiteral("Rule 1 (every 10 s): press a.") }));
}

TEST_F(TimedRulesTest, RulesMadeAgainDuringTheWaitEndTheRunSilently)
{
    const QUuid door = addPublisher(QStringLiteral("Door"));
    add({ onDoorOpen() });
    // Keeps the run waiting, so that the rules can be changed while it is under way.
    engine.watch(door)->request = CancelToken();
    bool done = false;
    run(0, done);
    model.updateBehavior(id, [](Behavior& behavior) {
        behavior.compiled->rules.first().every = Every { 20, 20 };
    });
    // Makes the timers for the changed rules; the waiting run still holds the Timed and the rules
    // it was started with.
    engine.tickTimers(*model.behavior(id), engine.watch(id));
    // The reading now arrives and the wait is over, so the changed rules are what keeps the run
    // from going on.
    engine.watch(door)->request.reset();
    engine.watch(door)->readAtMs = clock.monotonicMs();
    clock.advanceMs(50);

    ASSERT_TRUE(done);
    EXPECT_EQ(
        lines(), QStringList({ QStringLiteral("Rule 1 (every 10 s): waiting for Door's current reading.") }));
    // Nothing is acted and no skip is logged: a run with outdated rules has nothing to tell.
    EXPECT_TRUE(jobs.isEmpty());
}

TEST_F(TimedRulesTest, StillHandsAreWaitedForAQuarterSecondAtATime)
{
    Rule rule = timedRule(QString(), { Step::press(QStringLiteral("a")) });
    rule.waitsForHands = true;
    add({ rule });
    idle.seconds = 0.2;
    bool done = false;
    run(0, done);
    // Twelve checks of 250 ms fit in exactly, so the next one falls at 3250 ms. That is why 249 ms
    // more changes nothing and the last millisecond lets the run go on.
    clock.advanceMs(3000);
    EXPECT_TRUE(jobs.isEmpty());
    idle.seconds = 1.5;
    clock.advanceMs(249);
    EXPECT_TRUE(jobs.isEmpty());
    clock.advanceMs(1);
    ASSERT_TRUE(done);
    ASSERT_EQ(jobs.size(), 1);
    // The wish to wait for still hands goes along with the job and does not end with the run's own
    // wait.
    EXPECT_TRUE(jobs.first().waitsForHands);
}

TEST_F(TimedRulesTest, AStopWhileWaitingForStillHandsEndsTheRunSilently)
{
    Rule rule = timedRule(QString(), { Step::press(QStringLiteral("a")) });
    rule.waitsForHands = true;
    add({ rule });
    idle.seconds = 0;
    bool done = false;
    run(0, done);
    clock.advanceMs(1000);
    // Changing the model is not enough for this test; sync() after it makes the engine act on the
    // change.
    model.updateBehavior(id, [](Behavior& behavior) { behavior.watching = false; });
    engine.sync();
    // The hands are now still long enough, so only the stop can be holding the job back.
    idle.seconds = 2;
    clock.advanceMs(250);
    ASSERT_TRUE(done);
    EXPECT_TRUE(lines().isEmpty());
    EXPECT_TRUE(jobs.isEmpty());
}

// ---- Timers --------------------------------------------------------------------------------------------

class TimersTest : public TimedRulesTest {
protected:
    // On before any test body runs, because add() calls sync() and the loop has to be allowed by
    // then.
    TimersTest() { engine.setLooping(true); }
};

struct NoTimersCase {
    const char* name;
    // Passed to add() as its edit, so it is applied over an otherwise working behavior with
    // current rules.
    std::function<void(Behavior&)> change;
};

class NoTimersTest : public TimersTest, public ::testing::WithParamInterface<NoTimersCase> { };

TEST_P(NoTimersTest, OnlyCurrentRulesOfAnIdentificationBehaviorHaveTimers)
{
    add({ timedRule(QString(), { Step::press(QStringLiteral("a")) }, Every { 1, 1 }) }, true,
        GetParam().change);
    // A timer of one second would have fired many times by now.
    clock.advanceMs(30'000);
    EXPECT_TRUE(jobs.isEmpty());
    // Rules that do not fit are made again, which nothing here answers; no timer says a word.
    for (const QString& line : lines())
        EXPECT_TRUE(line.startsWith(QStringLiteral("The rules could not be made: "))) << line.toStdString();
    // There are no timers at all, which is more than timers that happen not to fire.
    EXPECT_TRUE(engine.watch(id)->timed.isEmpty());
}

// Three ways to have no usable timed rules: the wrong kind of behavior, no rules, and rules whose
// source no longer equals the instructions.
INSTANTIATE_TEST_SUITE_P(Behaviors, NoTimersTest,
    ::testing::Values(
        NoTimersCase { "translation", [](Behavior& behavior) { behavior.kind = BehaviorKind::translation; } },
        NoTimersCase { "no_rules", [](Behavior& behavior) { behavior.compiled.reset(); } },
        NoTimersCase { "instructions_edited",
            [](Behavior& behavior) { behavior.instructions = QStringLiteral("Something else"); } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimersTest, ATimerFiresAtTheFirstTickAtOrAfterItsDueTime)
{
    add({ timedRule(QString(), { Step::press(QStringLiteral("a")) }, Every { 5, 5 }) });
    // One millisecond short of the first due time. The runs come at 5000 and 10,000 ms.
    clock.advanceMs(4999);
    EXPECT_TRUE(jobs.isEmpty());
    clock.advanceMs(1);
    EXPECT_EQ(jobs.size(), 1);
    clock.advanceMs(5000);
    EXPECT_EQ(jobs.size(), 2);
}

TEST_F(TimersTest, DueTimesWhileTheRuleRunsAreCountedAndToldOnce)
{
    // The hourly rule never comes due here; it makes the tested rule the second, so that the log
    // has to name the right number.
    add({ timedRule(QStringLiteral("Bell"), { Step::press(QStringLiteral("b")) }, Every { 3600, 3600 }),
        timedRule(QString(), { Step::press(QStringLiteral("a")) }, Every { 5, 5 }) });
    // The run starts at 5000 ms and ends at 17,000. The due times at 10,000 and 15,000 fall inside
    // it, which makes the two that are counted.
    actMs = 12'000;
    clock.advanceMs(5000);
    EXPECT_EQ(jobs.size(), 1);
    clock.advanceMs(12'000);

    EXPECT_EQ(lines(),
        QStringList({ QStringLiteral("Rule 2 (every 5 s): press a."),
            QStringLiteral("Rule 2: 2 times skipped while the last was under way.") }));
    EXPECT_EQ(kinds(), QList<ActEntry::Kind>({ ActEntry::Kind::acting, ActEntry::Kind::plain }));
    // The next run starts at the next due time, drawn from the tick that counted the last overlap.
    clock.advanceMs(2999);
    EXPECT_EQ(jobs.size(), 1);
    clock.advanceMs(1);
    EXPECT_EQ(jobs.size(), 2);
}

TEST_F(TimersTest, NewRulesMakeTheTimersAgain)
{
    add({ timedRule(QString(), { Step::press(QStringLiteral("a")) }, Every { 5, 5 }) });
    // Holding the old pointer keeps the old Timed alive, so its address cannot be reused and the
    // comparison below proves that a new one was made.
    const std::shared_ptr<Timed> before = engine.watch(id)->timed.value(0);
    clock.advanceMs(3000);
    model.updateBehavior(id, [](Behavior& behavior) {
        behavior.compiled->rules.first().every = Every { 4, 4 };
        Rule untimed = timedRule(QStringLiteral("Bell"), { Step::press(QStringLiteral("c")) });
        // Without an interval this rule must get no timer, which is why one key is expected below
        // for two rules.
        untimed.every.reset();
        behavior.compiled->rules.append(untimed);
    });
    // One tick of the loop, which notices at 3250 ms that the rules have changed.
    clock.advanceMs(250);
    const std::shared_ptr<Watch> watch = engine.watch(id);
    EXPECT_NE(watch->timed.value(0), before);
    // Counted from the tick that made the new timer, not from the old timer's start: 3250 plus
    // 4000 is 7250 ms.
    EXPECT_EQ(watch->timed.value(0)->nextMs, 3250 + 4000);
    EXPECT_EQ(watch->timed.keys().size(), 1);
    // Remembers which rules the timers were made for; a difference from the behavior's rules is
    // the sign to make them again.
    EXPECT_EQ(watch->timedFor, model.behavior(id)->compiled);
}

TEST_F(TimersTest, RulesThatComeToABehaviorWithoutTimersStartTheirTimersAtOnce)
{
    add({ timedRule(QString(), { Step::press(QStringLiteral("a")) }, Every { 5, 5 }) }, true,
        [](Behavior& behavior) { behavior.compiled.reset(); });
    clock.advanceMs(30'000);
    EXPECT_TRUE(engine.watch(id)->timed.isEmpty());
    // The edit above reset only the behavior's copy, so the fixture still has the rules to give
    // back.
    const Compiled made = compiled;
    model.updateBehavior(id, [made](Behavior& behavior) { behavior.compiled = made; });
    // Lets what is already due run without any time passing. The timer has to exist now, not at a
    // later tick.
    clock.advanceMs(0);
    EXPECT_EQ(engine.watch(id)->timed.keys().size(), 1);
    // The five seconds count from when the rules came; the thirty seconds spent without rules do
    // not make the timer due.
    clock.advanceMs(4999);
    EXPECT_TRUE(jobs.isEmpty());
    clock.advanceMs(1);
    EXPECT_EQ(jobs.size(), 1);
}

TEST_F(TimersTest, StoppingWatchingEndsTheTimerLoop)
{
    add({ timedRule(QString(), { Step::press(QStringLiteral("a")) }, Every { 5, 5 }) });
    clock.advanceMs(1000);
    // Copied before the stop, so that the loop's own token can be checked whatever the watch holds
    // afterwards.
    const CancelToken timers = *engine.watch(id)->timerLoop;
    model.updateBehavior(id, [](Behavior& behavior) { behavior.watching = false; });
    engine.sync();
    EXPECT_TRUE(timers.isCancelled());
    // The loop's sleep has to be gone from the clock as well, not just left to wake up and find
    // itself cancelled.
    EXPECT_EQ(clock.pendingTimers(), 0u);
    clock.advanceMs(10'000);
    EXPECT_TRUE(jobs.isEmpty());
}

} // namespace
} // namespace tovanel
