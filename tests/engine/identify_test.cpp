/*
 * Runs the engine's identification pass on a fake model, clock, screen and acting queue: a picture
 * is sent, the scripted answer becomes followed objects, each object is checked against its rule,
 * and a job may be queued whose ending marks the object. Some tests go through the whole pass;
 * others fill a behavior's `Watch` by hand and call one step of it, such as `react`, `release`,
 * `dueLook` or `scheduleRetry`. The `Watch` is the state these steps share: followed and held
 * objects, the time of the next retry, and what is being waited for. Scripted answers and
 * `outcome` must be set before the call that uses them, and delayed answers and job endings come
 * when the test advances the clock.
 */
#include "base/id_hash.h"
#include "engine/engine.h"

#include "../text/lang_folder.h"
#include "base/sleep.h"
#include "capture/capture.h"
#include "engine/act_texts.h"
#include "engine_fixture.h"
#include "fake_acting.h"
#include "fake_clock.h"
#include "model/app_model.h"
#include "reading_fakes.h"
#include "text/l10n.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

namespace tovanel {
namespace {

// A form counts as up to date while its `source` equals the behavior's instructions. `formOf` and
// `add` both use this text, so a form made here is current until a test edits one of the two.
const QString instructions = QStringLiteral("Click every door.");

// The box is 100 by 100 and the point is its centre: the default gives 100..200 by 100..200 with
// the point (150, 150). Tests move `x` by 200 or more to get a box that does not overlap the
// default one.
Found seenAt(const QString& name, int rule, double x = 100)
{
    return Found { name, QRectF(x, 100, 100, 100), rule, QPointF(x + 50, 150) };
}

// The step texts must be ones that `Step::parse` accepts, since its result is used without a
// check. An empty list gives a rule that does nothing, which some tests want.
Rule ruleOf(const QStringList& steps, QList<Requirement> conditions = {})
{
    Rule rule;
    rule.when = QStringLiteral("a door");
    for (const QString& step : steps)
        rule.steps.append(*Step::parse(step));
    rule.requires_ = std::move(conditions);
    return rule;
}

// Rules are numbered from 1 in the order given here, and the model's answers and `Found` use those
// numbers. 0 stands for no rule.
Compiled formOf(QList<Rule> rules)
{
    Compiled form;
    form.source = instructions;
    form.sentences = QStringLiteral("A door is a wooden door.");
    form.rules = std::move(rules);
    return form;
}

// The requirement names its publisher by the behavior's name, not its id, so it reads the flag of
// the fixture's "Door" behavior. Until `setOpen(true)` records a reading, it is not met.
Requirement doorOpen()
{
    return Requirement { FlagRead { std::nullopt, QStringLiteral("Door"), QStringLiteral("open"), false },
        Requirement::Test::yes, std::nullopt, std::nullopt };
}

// The identification pass of a behavior "Desk" on a fake model, clock and screen; the acting queue
// takes each job for a second of the fake clock and ends it as `outcome` says. A behavior "Door"
// of the same project records the flag "open" that Desk's rules may read.
class IdentifyTest : public ::testing::Test, protected EngineParts {
protected:
    IdentifyTest()
    {
        // With the engine's own loop off, the tests decide when a look is taken and how much time
        // lies between two looks, which makes the counts of requests exact.
        engine.setLooping(false);
        engine.setCapture(&capture);
        engine.setAsk(ask.fn());
        capturer.picture = picture(0);
        project = model.addProject().id;
        // The job is noted as it begins, so `jobs` counts jobs started, not ended. `outcome` is
        // copied at that moment too: changing it while a job sleeps affects just the jobs that
        // begin later.
        engine.hands().setActing([this](Hands::Job job, quint64) {
            jobs.append(job);
            return actASecond(clock, outcome);
        });
        Behavior door = watchingBehavior(QStringLiteral("Door"), BehaviorKind::identification);
        door.compiled = recording(QStringLiteral("open"));
        // `recording` makes the form without knowing this behavior, so its source is set to the
        // behavior's own instructions here. Otherwise the form would count as made from other
        // instructions.
        door.compiled->source = door.instructions;
        publisher = model.addBehavior(door, project)->id;
    }

    static QCoro::Task<Hands::Outcome> actASecond(FakeClock& clock, Hands::Outcome outcome)
    {
        co_await sleepFor(clock, 1000, CancelToken());
        co_return outcome;
    }

    // Act is off unless asked for, so by default an object is logged with what would be done and
    // nothing is queued. The sync gives the new behavior its `Watch`, which the tests dereference
    // right after this call. Passing no form gives a behavior whose rules are not made yet.
    QUuid add(std::optional<Compiled> form, bool act = false)
    {
        Behavior behavior = watchingBehavior(QStringLiteral("Desk"), BehaviorKind::identification);
        behavior.instructions = instructions;
        behavior.compiled = std::move(form);
        behavior.act = act;
        const QUuid id = model.addBehavior(behavior, project)->id;
        engine.sync();
        return id;
    }
    // Returns a copy of the behavior as it is now. After `updateBehavior`, call this again rather
    // than passing on an earlier copy.
    Behavior behavior(const QUuid& id) const { return *model.behavior(id); }
    std::shared_ptr<Watch> watch(const QUuid& id) const { return engine.watch(id); }

    // Queues a picture as a look does and sends it when it is due.
    Signature send(const QUuid& id, int band = 1) { return sendPicture(engine, id, band); }
    // The act log in English, oldest first.
    QStringList log(const QUuid& id) const
    {
        // The engine keeps the newest entry first, and prepending turns that round. So
        // `log(id).last()` and `actLog().value(id).first()` are the same entry.
        QStringList lines;
        for (const ActEntry& entry : engine.actLog().value(id))
            lines.prepend(entry.said.english);
        return lines;
    }
    // These are the numbers the engine kept, not those the model sent, so a number it refused
    // shows as 0.
    QList<int> sightRules(const QUuid& id) const
    {
        QList<int> rules;
        for (const Found& found : engine.sights().value(id).found)
            rules.append(found.rule);
        return rules;
    }
    // Writes the reading straight into the engine in the publisher's name, stamped with the
    // current time, so no picture of "Door" has to be sent and answered.
    void setOpen(bool open)
    {
        engine.setFlags({ { QStringLiteral("open"),
                            FlagReading { open ? FlagValue::yes() : FlagValue::no(), clock.wallNow() } } },
            publisher);
    }

    // Shares the fixture's clock, so an answer given a delay arrives when the test has advanced
    // that far. An answer without one is there by the time `send` returns.
    FakeAsk ask { clock };
    QUuid project;
    QUuid publisher;
    QList<Hands::Job> jobs;
    Hands::Outcome outcome
        = Hands::Outcome::done({ Said { QStringLiteral("click it"), QStringLiteral("click it") } });
};

// ---- A look ----------------------------------------------------------------------------------------------

TEST_F(IdentifyTest, ALookShowsWhatItFoundAndReactsToEachNewObject)
{
    // Act is off here, so the door's line says what rule 1 would do. The lamp is answered with
    // rule 0 and gets the bare "Found lamp.".
    const QUuid id = add(formOf({ ruleOf({ QStringLiteral("click it"), QStringLiteral("press return") }) }));
    ask.answer(objects({ { QStringLiteral("door"), 1 }, { QStringLiteral("lamp"), 0 } }));
    send(id);

    ASSERT_EQ(ask.calls.size(), 1);
    EXPECT_EQ(ask.calls.first().asker, QStringLiteral("Desk (identifying)"));
    EXPECT_EQ(ask.calls.first().temperature, 0.2);
    EXPECT_TRUE(ask.calls.first().turns.first().text.contains(QStringLiteral("Rule 1: ")));
    EXPECT_EQ(sightRules(id), QList<int>({ 1, 0 }));
    EXPECT_TRUE(engine.lastSent().contains(id));
    EXPECT_TRUE(engine.latestPictures().contains(id));
    EXPECT_EQ(watch(id)->tracked.size(), 2);
    EXPECT_EQ(log(id),
        QStringList({ QStringLiteral("Found door - rule 1 would click it · press return. Act is off."),
            QStringLiteral("Found lamp.") }));

    // The same objects in the next look are not new: nothing more is said.
    ask.answer(objects({ { QStringLiteral("door"), 1 }, { QStringLiteral("lamp"), 0 } }));
    send(id, 2);
    EXPECT_EQ(log(id).size(), 2);
}

TEST_F(IdentifyTest, RuleNumbersBeyondTheRulesOrOfTimedRulesReadAsNone)
{
    // Of the three rules, the second has a timer and the third has no steps. The answer's 5 lies
    // beyond them and 2 is the timed one, so both become 0. 1 is kept, and so is 3: a rule that
    // does nothing is still a valid number.
    Rule timed = ruleOf({ QStringLiteral("click it") });
    timed.every = Every { 5, 10 };
    const QUuid id = add(formOf({ ruleOf({ QStringLiteral("click it") }), timed, ruleOf({}) }));
    ask.answer(objects({ { QStringLiteral("a"), 5 }, { QStringLiteral("b"), 2 }, { QStringLiteral("c"), 1 },
        { QStringLiteral("d"), 3 } }));
    send(id);
    EXPECT_EQ(sightRules(id), QList<int>({ 0, 0, 1, 3 }));
}

TEST_F(IdentifyTest, InstructionsEditedSinceTheRulesSendThemRawAndActOnNothing)
{
    const QUuid id = add(formOf({ ruleOf({ QStringLiteral("click it") }) }), true);
    // Only the instructions change, so the form's source no longer matches them and its rules are
    // out of date. The request then carries the raw instructions, and the model's rule 4 is kept
    // as it came, because there are no current rules to measure it against. Act is on, so the
    // empty `jobs` is due to the stale form alone.
    model.updateBehavior(
        id, [](Behavior& changed) { changed.instructions = QStringLiteral("Click windows."); });
    ask.answer(objects({ { QStringLiteral("window"), 4 } }));
    send(id);

    EXPECT_TRUE(ask.calls.first().turns.first().text.contains(QStringLiteral("Click windows.")));
    EXPECT_EQ(sightRules(id), QList<int>({ 4 }));
    EXPECT_EQ(log(id),
        QStringList({ QStringLiteral("Found window - its rules are not ready, so nothing is done.") }));
    EXPECT_TRUE(jobs.isEmpty());
}

TEST_F(IdentifyTest, RulesMadeAnewWhileTheModelThoughtActOnNothing)
{
    const QUuid id = add(formOf({ ruleOf({ QStringLiteral("click it") }) }), true);
    // The delay of a second leaves room to change the behavior between the request and its answer.
    ask.answer(objects({ { QStringLiteral("door"), 1 } }), 1000);
    send(id);
    // Instructions and source change together, so the new form is itself up to date. Its rule 1
    // need not be the rule 1 the model was asked about, though, so the number in the late answer
    // must not be applied to it.
    model.updateBehavior(id, [](Behavior& changed) {
        changed.instructions = QStringLiteral("Click doors.");
        changed.compiled->source = changed.instructions;
    });
    clock.advanceMs(1000);
    EXPECT_EQ(log(id),
        QStringList({ QStringLiteral("Found door - its rules are not ready, so nothing is done.") }));
    EXPECT_TRUE(jobs.isEmpty());
}

TEST_F(IdentifyTest, AFormWithoutRulesThatRecordsFlagsAsksOnlyForThem)
{
    // With a flag to record but no rules, there is nothing to find objects for. The pass asks
    // under "(reading)" instead of "(identifying)", stores the flag, and leaves both the sight and
    // the followed objects empty.
    Compiled form = recording(QStringLiteral("busy"));
    form.source = instructions;
    form.sentences = QStringLiteral("It records {{busy}}, yes or no: whether the desk is busy.");
    const QUuid id = add(form);
    ask.answer(QStringLiteral("{\"flags\": {\"busy\": true}}"));
    send(id);

    ASSERT_EQ(ask.calls.size(), 1);
    EXPECT_EQ(ask.calls.first().asker, QStringLiteral("Desk (reading)"));
    EXPECT_TRUE(ask.calls.first().turns.first().text.contains(form.sentences));
    EXPECT_EQ(ask.calls.first().turns.last().text, QStringLiteral("Read the flags from this picture."));
    EXPECT_EQ(engine.flagValues().value(id).value(QStringLiteral("busy")).value, FlagValue::yes());
    EXPECT_TRUE(engine.sights().value(id).found.isEmpty());
    EXPECT_TRUE(watch(id)->tracked.isEmpty());
}

TEST_F(IdentifyTest, AFormWithoutRulesOrFlagsStillLooksForObjects)
{
    // Neither rules nor flags: here the pass falls back to looking for objects, so the user still
    // sees what was found. Without a rule such an object just gets its "Found" line.
    Compiled form;
    form.source = instructions;
    const QUuid id = add(form);
    ask.answer(objects({ { QStringLiteral("door"), 0 } }));
    send(id);
    ASSERT_EQ(ask.calls.size(), 1);
    EXPECT_EQ(ask.calls.first().asker, QStringLiteral("Desk (identifying)"));
    EXPECT_EQ(log(id), QStringList { QStringLiteral("Found door.") });
}

// ---- Failures
// ----------------------------------------------------------------------------------------------

struct SecondAskCase {
    // `first` is either an answer's text or a failure. The name becomes part of the test's name,
    // where GoogleTest allows letters, digits and underscores.
    const char* name;
    Result<QString, ChatFailure> first;
};

class SecondAskTest : public IdentifyTest, public ::testing::WithParamInterface<SecondAskCase> { };

TEST_P(SecondAskTest, AnUnreadableDeclinedOrEmptyAnswerIsAskedOnceMore)
{
    const QUuid id = add(formOf({ ruleOf({ QStringLiteral("click it") }) }));
    // Answers are used up in order, so the poor one meets the first request and the good one the
    // second. Both requests belong to the one `send` below, without the clock moving, and the
    // first attempt leaves no trace in the log or the problems.
    ask.answer(GetParam().first);
    ask.answer(objects({ { QStringLiteral("door"), 1 } }));
    send(id);
    EXPECT_EQ(ask.calls.size(), 2);
    EXPECT_EQ(sightRules(id), QList<int>({ 1 }));
    EXPECT_EQ(log(id).size(), 1);
    EXPECT_FALSE(engine.problems().contains(id));
}

TEST_P(SecondAskTest, TwiceIsGivenUpWithoutABackOff)
{
    const QUuid id = add(formOf({ ruleOf({ QStringLiteral("click it") }) }));
    // Set beforehand to show that giving up leaves it standing: the wish to treat the next look as
    // new is not used up by a picture that was never understood.
    watch(id)->lookAsNew = true;
    ask.answer(GetParam().first);
    ask.answer(GetParam().first);
    // A good answer is left ready to show that no third request is made. If one were, the count
    // below would be 3 and the door would be in the sights.
    ask.answer(objects({ { QStringLiteral("door"), 1 } }));
    const Signature signature = send(id);

    EXPECT_EQ(ask.calls.size(), 2);
    EXPECT_EQ(log(id), QStringList({ QStringLiteral("A snapshot could not be identified.") }));
    EXPECT_EQ(engine.actLog().value(id).first().kind, ActEntry::Kind::trouble);
    EXPECT_FALSE(engine.problems().contains(id));
    EXPECT_TRUE(engine.lastSent().contains(id));
    // Giving up is not a failure of the connection: no failure is counted, the next try is not put
    // off and no snapshot waits. The next changed picture can go out at once.
    const std::shared_ptr<Watch> held = watch(id);
    EXPECT_EQ(held->failures, 0);
    EXPECT_EQ(held->nextTryMs, distantPastMs);
    EXPECT_FALSE(held->waiting);
    EXPECT_TRUE(held->lookAsNew);
    EXPECT_FALSE(engine.sights().contains(id));
    // The picture stays among those the gate has let through, so the same one is not sent again
    // only to fail the same way. A hard failure does the opposite and takes it out.
    bool stillSent = false;
    for (const Signature& sent : held->gate.sent)
        stillSent = stillSent || sent.looksLike(signature);
    EXPECT_TRUE(stillSent);
}

INSTANTIATE_TEST_SUITE_P(Answers, SecondAskTest,
    ::testing::Values(SecondAskCase { "Unreadable", QStringLiteral("I see a door.") },
        SecondAskCase { "Declined", ChatFailure::refusal(QStringLiteral("I can't help with that.")) },
        SecondAskCase { "Empty", ChatFailure::empty(QStringLiteral("nothing came")) }),
    [](const auto& info) { return std::string(info.param.name); });

// `problem` is the text the user is shown. `holds` says whether the watch remembers the behavior's
// fingerprint in `heldFor`, as it does for the refusals 401, 403, 404 and 405.
struct HardFailureCase {
    const char* name;
    ChatFailure failure;
    const char* problem;
    bool holds;
};

class HardFailureTest : public IdentifyTest, public ::testing::WithParamInterface<HardFailureCase> { };

TEST_P(HardFailureTest, IsToldBacksOffAndKeepsTheSnapshot)
{
    const QUuid id = add(formOf({ ruleOf({ QStringLiteral("click it") }) }));
    // As with giving up, the flag must outlive a request that brought no answer.
    watch(id)->lookAsNew = true;
    ask.answer(GetParam().failure);
    const Signature signature = send(id);

    EXPECT_EQ(engine.problems().value(id), QString::fromUtf8(GetParam().problem));
    const std::shared_ptr<Watch> held = watch(id);
    // The fingerprint is taken from the behavior as it stands now, so a later change to what it
    // covers can be told from the state that was refused.
    if (GetParam().holds)
        EXPECT_EQ(held->heldFor, engine.fingerprint(behavior(id)));
    else
        EXPECT_FALSE(held->heldFor);
    // The first failure puts the next try off by 5 seconds. The snapshot goes back to waiting and
    // its signature leaves the gate's list, because otherwise the gate would take the retry for a
    // picture already sent and it would never go out.
    EXPECT_EQ(held->failures, 1);
    EXPECT_EQ(held->nextTryMs, clock.monotonicMs() + 5000);
    ASSERT_TRUE(held->waiting);
    EXPECT_TRUE(held->waiting->signature.looksLike(signature));
    for (const Signature& sent : held->gate.sent)
        EXPECT_FALSE(sent.looksLike(signature));
    EXPECT_TRUE(held->lookAsNew);
    // The trouble is told through `problems` and not the act log, so repeated failures do not fill
    // the log.
    EXPECT_TRUE(log(id).isEmpty());
    EXPECT_FALSE(engine.lastSent().contains(id));
}

// A refusal with a message shows it after the code, as in "HTTP 401: bad key"; with an empty
// message the code stands alone. 429 and 500 are told like a model that can't be reached and do
// not set `heldFor`.
INSTANTIATE_TEST_SUITE_P(Failures, HardFailureTest,
    ::testing::Values(
        HardFailureCase { "TimedOut", ChatFailure::timedOut(), "The model did not answer in time", false },
        HardFailureCase {
            "Refused401", ChatFailure::refused(401, QStringLiteral("bad key")), "HTTP 401: bad key", true },
        HardFailureCase { "Refused403", ChatFailure::refused(403, QString()), "HTTP 403", true },
        HardFailureCase { "Refused404", ChatFailure::refused(404, QString()), "HTTP 404", true },
        HardFailureCase { "Refused405", ChatFailure::refused(405, QString()), "HTTP 405", true },
        HardFailureCase {
            "Refused429", ChatFailure::refused(429, QString()), "The model can't be reached", false },
        HardFailureCase {
            "Refused500", ChatFailure::refused(500, QString()), "The model can't be reached", false },
        HardFailureCase { "Unreachable", ChatFailure::unreachable(QStringLiteral("no route")),
            "The model can't be reached", false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IdentifyTest, AnUnreadableAnswerThenATimeoutStandsAsTheTimeout)
{
    const QUuid id = add(formOf({ ruleOf({ QStringLiteral("click it") }) }));
    // The second request of the same send decides how it ends. Two requests were made, yet one
    // failure is counted, so the wait is 5 seconds and not 10.
    ask.answer(QStringLiteral("not json"));
    ask.answer(ChatFailure::timedOut());
    send(id);
    EXPECT_EQ(ask.calls.size(), 2);
    EXPECT_EQ(engine.problems().value(id), QStringLiteral("The model did not answer in time"));
    EXPECT_EQ(watch(id)->failures, 1);
    EXPECT_EQ(watch(id)->nextTryMs, clock.monotonicMs() + 5000);
}

TEST_F(IdentifyTest, SuccessiveFailuresWaitLongerUpToAMinute)
{
    const QUuid id = add(formOf({ ruleOf({ QStringLiteral("click it") }) }));
    // Exactly one answer per try: the one from `send` and the five from the loop.
    for (int i = 0; i < 6; ++i)
        ask.answer(ChatFailure::timedOut());
    send(id);
    const std::shared_ptr<Watch> held = watch(id);
    // The wait doubles with each failure: 5, 10, 20 and 40 seconds. The next would be 80 and is
    // cut to 60, where it stays.
    QList<qint64> waits { held->nextTryMs - clock.monotonicMs() };
    for (int i = 1; i < 6; ++i) {
        // Not before its time.
        engine.sendIfDue(id, held);
        // Moves to the due time exactly, which already counts as due. The early call just above
        // must send nothing, or the total of 6 requests would not hold.
        clock.advanceMs(held->nextTryMs - clock.monotonicMs());
        engine.sendIfDue(id, held);
        waits.append(held->nextTryMs - clock.monotonicMs());
    }
    EXPECT_EQ(ask.calls.size(), 6);
    EXPECT_EQ(waits, QList<qint64>({ 5'000, 10'000, 20'000, 40'000, 60'000, 60'000 }));
}

// ---- Answers for what is no longer watched ----------------------------------------------------------

struct MeanwhileCase {
    const char* name;
    std::function<void(Behavior&)> change;
};

class MeanwhileTest : public IdentifyTest, public ::testing::WithParamInterface<MeanwhileCase> { };

TEST_P(MeanwhileTest, TheAnswerIsDropped)
{
    Compiled form = formOf({ ruleOf({ QStringLiteral("click it") }) });
    // The form has a rule and also records a flag, so an answer wrongly taken would leave traces
    // in both the sights and the flag values.
    form.publishes = { FlagSpec { QStringLiteral("busy"), FlagKind::yesNo, std::nullopt, QString() } };
    const QUuid id = add(form);
    // Kept from before the change: once the behavior stops watching, the engine may no longer give
    // out this `Watch`, and its `lookAsNew` is checked at the end.
    const std::shared_ptr<Watch> held = watch(id);
    held->lookAsNew = true;
    ask.answer(QStringLiteral("{\"objects\": [], \"flags\": {\"busy\": true}}"), 3000);
    send(id);
    // The answer is due after 3000 ms. The change comes at 1000 ms, and the 2000 ms below bring
    // the clock exactly to the answer.
    clock.advanceMs(1000);
    model.updateBehavior(id, GetParam().change);
    clock.advanceMs(2000);

    EXPECT_EQ(ask.calls.size(), 1);
    EXPECT_FALSE(engine.sights().contains(id));
    EXPECT_FALSE(engine.latestPictures().contains(id));
    EXPECT_FALSE(engine.flagValues().contains(id));
    EXPECT_FALSE(engine.lastSent().contains(id));
    EXPECT_TRUE(log(id).isEmpty());
    // Unlike a failed request, a dropped answer does clear the flag.
    EXPECT_FALSE(held->lookAsNew);
}

INSTANTIATE_TEST_SUITE_P(Changes, MeanwhileTest,
    ::testing::Values(MeanwhileCase { "StoppedWatching", [](Behavior& b) { b.watching = false; } },
        MeanwhileCase { "AreaChanged", [](Behavior& b) { b.area.rect = QRectF(0, 0, 100, 50); } }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Reacting
// ------------------------------------------------------------------------------------------------

// One reaction to a door followed as the only object, with the form the test gives.
struct ReactCase {
    const char* name;
    int rule;
    // What `react` is handed as the current rules; none means they are not ready.
    std::function<std::optional<Compiled>()> rules;
    bool act;
    bool doorOpen;
    // Empty when no entry is expected, and `kind` is not compared then.
    const char* entry;
    ActEntry::Kind kind;
    // Whether the object joins the watch's held list, to be taken up once its requirement is met.
    // `queued` says whether a job is begun.
    bool held;
    bool queued;
};

std::optional<Compiled> clicks()
{
    return formOf({ ruleOf({ QStringLiteral("click it"), QStringLiteral("press return") }) });
}
std::optional<Compiled> clicksIfOpen()
{
    return formOf({ ruleOf({ QStringLiteral("click it") }, { doorOpen() }) });
}

class ReactTest : public IdentifyTest, public ::testing::WithParamInterface<ReactCase> { };

// When a case has no rules, the behavior is still added with a valid form and only `react` is told
// there are none. The result therefore rests on the rules passed in, not on the form stored in the
// model.
TEST_P(ReactTest, TheFirstCheckThatAppliesSaysWhy)
{
    const ReactCase& c = GetParam();
    const std::optional<Compiled> rules = c.rules();
    const QUuid id = add(rules ? rules : clicks(), c.act);
    setOpen(c.doorOpen);
    const std::shared_ptr<Watch> held = watch(id);
    // A followed object that was never acted on: no time of an act, no tries, and no rules that
    // acted on it.
    held->tracked = { Tracked { seenAt(QStringLiteral("door"), c.rule), std::nullopt, 0, {} } };
    // The arguments are the object's index in `tracked`, its watch, the behavior, the rules to
    // apply, whether this is a further try, and the publishers whose reading came too late.
    engine.react(0, *held, behavior(id), rules, false, {});

    if (*c.entry) {
        EXPECT_EQ(log(id), QStringList({ QString::fromUtf8(c.entry) }));
        EXPECT_EQ(engine.actLog().value(id).first().kind, c.kind);
    } else {
        // A job that was taken says nothing until it ends.
        EXPECT_TRUE(log(id).isEmpty());
    }
    EXPECT_EQ(held->held.size(), c.held ? 1 : 0);
    // No time passes, so a queued job has begun, which is when `jobs` notes it, but is still short
    // of the second it takes.
    clock.advanceMs(0);
    EXPECT_EQ(jobs.size(), c.queued ? 1 : 0);
}

// The cases fix the order of the checks. A rule without steps is told as such even with Act off.
// An unmet requirement is told before Act being off, and the object is held in both settings, so
// switching Act on later still finds it held. Only an object that passes them all is queued, and
// that writes nothing yet.
INSTANTIATE_TEST_SUITE_P(Checks, ReactTest,
    ::testing::Values(
        ReactCase { "NoRule", 0, clicks, true, true, "Found door.", ActEntry::Kind::plain, false, false },
        ReactCase { "RulesNotReady", 1, [] { return std::optional<Compiled>(); }, true, true,
            "Found door - its rules are not ready, so nothing is done.", ActEntry::Kind::plain, false,
            false },
        ReactCase { "RuleBeyondTheRules", 2, clicks, true, true,
            "Found door - its rules are not ready, so nothing is done.", ActEntry::Kind::plain, false,
            false },
        ReactCase { "RuleWithoutSteps", 1, [] { return std::optional<Compiled>(formOf({ ruleOf({}) })); },
            false, true, "Found door - rule 1, which does nothing.", ActEntry::Kind::plain, false, false },
        ReactCase { "StartedByAFlag", 1,
            [] {
                Rule rule = ruleOf({ QStringLiteral("click it") });
                rule.fromFlag = true;
                return std::optional<Compiled>(formOf({ rule }));
            },
            true, true, "Found door - rule 1 waits on a decision: a flag changing does not start a rule yet.",
            ActEntry::Kind::plain, false, false },
        ReactCase { "RequirementNotMet", 1, clicksIfOpen, true, false,
            "Found door - rule 1 held: only if {{Door}}.{{open}} is yes.", ActEntry::Kind::plain, true,
            false },
        ReactCase { "RequirementNotMetActOff", 1, clicksIfOpen, false, false,
            "Found door - rule 1 held: only if {{Door}}.{{open}} is yes.", ActEntry::Kind::plain, true,
            false },
        ReactCase { "ActOff", 1, clicks, false, true,
            "Found door - rule 1 would click it · press return. Act is off.", ActEntry::Kind::plain, false,
            false },
        ReactCase { "Acts", 1, clicksIfOpen, true, true, "", ActEntry::Kind::plain, false, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IdentifyTest, AnObjectIsHeldOnceHoweverOftenItIsSeen)
{
    const std::optional<Compiled> rules = formOf({ ruleOf({ QStringLiteral("click it") }, { doorOpen() }) });
    const QUuid id = add(rules, true);
    const std::shared_ptr<Watch> held = watch(id);
    // No reading of "open" is recorded, so all three are to be held. The second differs from the
    // first by case alone and its box, 150..250, overlaps 100..200, so it counts as the same
    // object and adds nothing. The third is at 600, apart from both, and is held as an object of
    // its own.
    held->tracked = { Tracked { seenAt(QStringLiteral("door"), 1), std::nullopt, 0, {} },
        Tracked { Found { QStringLiteral("DOOR"), QRectF(150, 150, 100, 100), 1, std::nullopt }, std::nullopt,
            0, {} },
        Tracked { seenAt(QStringLiteral("door"), 1, 600), std::nullopt, 0, {} } };
    for (qsizetype i = 0; i < 3; ++i)
        engine.react(i, *held, behavior(id), rules, false, {});
    EXPECT_EQ(held->held,
        QList<Found>({ seenAt(QStringLiteral("door"), 1), seenAt(QStringLiteral("door"), 1, 600) }));
    // Holding an object once does not silence it: each of the three calls writes its own line.
    EXPECT_EQ(log(id).size(), 3);
}

TEST_F(IdentifyTest, ALatePublisherHoldsTheObjectAndIsNoted)
{
    // "Hall" records a flag with the same name as "Door" does, so the flag's name alone does not
    // tell whose reading is late.
    Behavior other = watchingBehavior(QStringLiteral("Hall"), BehaviorKind::identification);
    other.compiled = recording(QStringLiteral("open"));
    const QUuid hall = model.addBehavior(other, project)->id;
    Requirement hallOpen = doorOpen();
    hallOpen.read.behavior = QStringLiteral("Hall");
    const std::optional<Compiled> rules
        = formOf({ ruleOf({ QStringLiteral("click it") }, { doorOpen(), hallOpen }) });
    const QUuid id = add(rules, true);
    const std::shared_ptr<Watch> held = watch(id);
    held->tracked = { Tracked { seenAt(QStringLiteral("door"), 1), std::nullopt, 0, {} } };
    const QUuid stranger = QUuid::createUuid();
    // Three publishers are late. The rule does not read "Porch", so it is passed over. "Hall" is
    // the first in this list that the rule reads, so the line names it and it alone is noted in
    // `heldLate`, although "Door" is late too and comes first among the requirements.
    engine.react(0, *held, behavior(id), rules, false,
        { { stranger, QStringLiteral("Porch") }, { hall, QStringLiteral("Hall") },
            { publisher, QStringLiteral("Door") } });

    EXPECT_EQ(log(id),
        QStringList(
            { QStringLiteral("Found door - rule 1 held: Hall's reading did not come in time. It is taken up "
                             "at its next reading.") }));
    EXPECT_EQ(held->heldLate, IdSet({ hall }));
    EXPECT_EQ(held->held.size(), 1);
}

TEST_F(IdentifyTest, AFurtherTryIsSaidBeforeItsJobAndAFourthWaitingJobIsRefused)
{
    const std::optional<Compiled> rules = formOf({ ruleOf({ QStringLiteral("click it") }) });
    const QUuid id = add(rules, true);
    const std::shared_ptr<Watch> held = watch(id);
    // The state after one act by rule 1. The next try is thus number 2, and it stays 2 for all
    // five calls, since the count changes only when a job ends.
    held->tracked = { Tracked { seenAt(QStringLiteral("door"), 1), clock.monotonicMs(), 1, { 1 } } };
    // The job takes its picture from the latest sight, so one has to be there for the check of
    // `picture(3)` below.
    engine.setSight(Sight { picture(3), {}, clock.wallNow() }, id);
    for (int i = 0; i < 5; ++i)
        engine.react(0, *held, behavior(id), rules, true, {});

    // One job is being acted, three wait; the fifth finds the queue full.
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs.first().found, seenAt(QStringLiteral("door"), 1));
    EXPECT_EQ(jobs.first().picture, picture(3));
    EXPECT_FALSE(jobs.first().command);
    EXPECT_TRUE(jobs.first().targets.isEmpty());
    const QString again = QStringLiteral("door is still there - rule 1 again (try 2).");
    // The line about the further try is written before the job is offered to the queue. The fifth
    // call therefore writes it as well and then adds the refusal: six lines for five calls.
    EXPECT_EQ(log(id),
        QStringList({ again, again, again, again, again,
            QStringLiteral("Found door - rule 1 not done: three sequences are already waiting.") }));
    EXPECT_EQ(engine.actLog().value(id).first().kind, ActEntry::Kind::trouble);
    EXPECT_EQ(engine.actLog().value(id).at(1).kind, ActEntry::Kind::acting);
}

// `gated` says whether ending the job closes a gate on the flags its rule reads. `acted` holds the
// rules that did at least one step on the object.
struct GateCase {
    const char* name;
    Hands::Outcome outcome;
    bool gated;
    int tries;
    QSet<int> acted;
};

class DoneTest : public IdentifyTest, public ::testing::WithParamInterface<GateCase> { };

TEST_P(DoneTest, OnlyAJobThatDidAStepClosesItsRulesGates)
{
    outcome = GetParam().outcome;
    const std::optional<Compiled> rules = formOf({ ruleOf({ QStringLiteral("click it") }, { doorOpen() }) });
    const QUuid id = add(rules, true);
    // The requirement has to be met for the job to begin at all; what is tested is what its ending
    // does to the flag that allowed it.
    setOpen(true);
    const std::shared_ptr<Watch> held = watch(id);
    held->tracked = { Tracked { seenAt(QStringLiteral("door"), 1), std::nullopt, 0, {} } };
    engine.react(0, *held, behavior(id), rules, false, {});
    ASSERT_EQ(jobs.size(), 1);
    // The job has begun but not ended. Gates are closed by the ending, when it is known whether a
    // step was done.
    EXPECT_TRUE(engine.flagGates().isEmpty());
    clock.advanceMs(1000);

    EXPECT_EQ(!engine.flagGates().isEmpty(), GetParam().gated);
    // A job stopped before its first step still counts as a try and still plans the next one ten
    // seconds after its end. It closes no gate, however, and its rule is not entered in `acted`.
    EXPECT_EQ(held->tracked.first().tries, GetParam().tries);
    EXPECT_EQ(held->tracked.first().acted, GetParam().acted);
    EXPECT_EQ(held->retryAtMs, std::optional<qint64>(clock.monotonicMs() + 10'000));
}

INSTANTIATE_TEST_SUITE_P(Outcomes, DoneTest,
    ::testing::Values(
        GateCase { "TwoStepsDone",
            Hands::Outcome::done({ Said { QStringLiteral("click it"), QStringLiteral("click it") },
                Said { QStringLiteral("press return"), QStringLiteral("press return") } }),
            true, 1, { 1 } },
        GateCase { "StoppedBeforeItsFirstStep",
            Hands::Outcome::done({}, Said { QStringLiteral("Stopped."), QStringLiteral("Stopped.") }), false,
            1, {} }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IdentifyTest, AnObjectGoneWhenActedOnIsForgottenAndLookedForAgain)
{
    outcome = Hands::Outcome::gone({});
    const std::optional<Compiled> rules = formOf({ ruleOf({ QStringLiteral("click it") }) });
    const QUuid id = add(rules, true);
    const std::shared_ptr<Watch> held = watch(id);
    // Two objects are followed so that the test can tell forgetting the door from clearing the
    // whole list.
    held->tracked = { Tracked { seenAt(QStringLiteral("door"), 1), std::nullopt, 0, {} },
        Tracked { seenAt(QStringLiteral("lamp"), 1, 600), std::nullopt, 0, {} } };
    // The held entry has another case, a shifted box and another rule number. It is dropped all
    // the same, because name and overlap decide here and the rule does not.
    held->held = { Found { QStringLiteral("Door"), QRectF(150, 150, 100, 100), 2, std::nullopt } };
    engine.react(0, *held, behavior(id), rules, false, {});
    clock.advanceMs(1000);

    ASSERT_EQ(held->tracked.size(), 1);
    EXPECT_EQ(held->tracked.first().found.name, QStringLiteral("lamp"));
    EXPECT_TRUE(held->held.isEmpty());
    EXPECT_TRUE(held->forceLook);
    EXPECT_EQ(log(id),
        QStringList({ QStringLiteral(
            "door - rule 1: it is no longer where it was found - looking again shortly.") }));
}

// ---- Releasing held objects
// ----------------------------------------------------------------------------------

TEST_F(IdentifyTest, ReleaseFindsHeldObjectsAgainByNameBoxAndRule)
{
    Compiled form = formOf({ ruleOf({ QStringLiteral("click it") }, { doorOpen() }),
        ruleOf({ QStringLiteral("click it") }, { doorOpen() }) });
    const std::optional<Compiled> rules = form;
    const QUuid id = add(rules, true);
    const std::shared_ptr<Watch> held = watch(id);
    // The door as seen later: other case and a box moved by 20 and 10, which still overlaps the
    // old one.
    const Found moved { QStringLiteral("Door"), QRectF(120, 110, 100, 100), 1, QPointF(170, 160) };
    held->tracked = { Tracked { seenAt(QStringLiteral("lamp"), 1, 600), std::nullopt, 0, {} },
        Tracked { moved, std::nullopt, 0, {} } };
    // Only the first entry has a match among the followed objects. No chair is followed, and the
    // followed lamp has rule 1, so the lamps held for rules 2 and 9 are let go.
    held->held = { seenAt(QStringLiteral("door"), 1), seenAt(QStringLiteral("chair"), 1, 300),
        seenAt(QStringLiteral("lamp"), 2, 600), seenAt(QStringLiteral("lamp"), 9, 600) };

    // Not yet: the objects still tracked stay held as last seen; the rest are let go.
    engine.release(*held, behavior(id), rules);
    EXPECT_EQ(held->held, QList<Found>({ moved }));
    EXPECT_TRUE(jobs.isEmpty());

    setOpen(true);
    engine.release(*held, behavior(id), rules);
    // The job gets the door's later box and point, because the first release had replaced the held
    // entry with the object as last seen.
    EXPECT_TRUE(held->held.isEmpty());
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs.first().found, moved);
}

TEST_F(IdentifyTest, AHeldObjectWhoseRuleIsGoneStaysHeldWhileFollowed)
{
    const std::optional<Compiled> rules = formOf({ ruleOf({ QStringLiteral("click it") }) });
    const QUuid id = add(rules, true);
    const std::shared_ptr<Watch> held = watch(id);
    // The form has one rule, so 4 no longer exists. The object is still followed under that
    // number, which is enough to keep it held; an entry with no followed object of its rule would
    // be let go.
    held->tracked = { Tracked { seenAt(QStringLiteral("door"), 4), std::nullopt, 0, {} } };
    held->held = { seenAt(QStringLiteral("door"), 4) };
    engine.release(*held, behavior(id), rules);
    EXPECT_EQ(held->held.size(), 1);
}

TEST_F(IdentifyTest, APassReleasesHeldObjectsOnceTheirFlagsAllow)
{
    const QUuid id = add(formOf({ ruleOf({ QStringLiteral("click it") }, { doorOpen() }) }), true);
    // The publisher is not watching, so the pass has nobody to wait for.
    model.updateBehavior(publisher, [](Behavior& b) { b.watching = false; });
    engine.sync();
    ask.answer(objects({ { QStringLiteral("door"), 1 } }));
    // No reading is recorded yet, so the door is followed and held, and nothing is queued.
    send(id);
    EXPECT_EQ(watch(id)->held.size(), 1);
    EXPECT_TRUE(jobs.isEmpty());

    setOpen(true);
    ask.answer(objects({ { QStringLiteral("door"), 1 } }));
    // The door is already followed, so this look does not react to it as new. The single job comes
    // from the release of held objects at the end of the pass.
    send(id, 2);
    EXPECT_TRUE(watch(id)->held.isEmpty());
    EXPECT_EQ(jobs.size(), 1);
}

// ---- Waiting for publishers before acting ----------------------------------------------------------------

TEST_F(IdentifyTest, ACandidateGoneWhileWaitingForAPublisherIsNotActedOn)
{
    const QUuid id = add(formOf({ ruleOf({ QStringLiteral("click it") }, { doorOpen() }) }), true);
    setOpen(true);
    ask.answer(objects({ { QStringLiteral("door"), 1 } }));
    send(id);
    // The publisher is watching and never reads, so the snapshot is taken up once the wait for it
    // gave up; then the pass waits for it again before acting. Meanwhile acting's report forgets
    // the door and another object takes its place in the list.
    const std::shared_ptr<Watch> held = watch(id);
    // Steps of one second stop the clock soon after the first wait gave up and before the second
    // one does, which is where the list must change. The bound of 120 steps keeps the test from
    // running on if the snapshot is never taken up.
    for (int i = 0; i < 120 && held->tracked.isEmpty(); ++i)
        clock.advanceMs(1000);
    ASSERT_EQ(held->tracked.size(), 1);
    ASSERT_TRUE(jobs.isEmpty());
    // The window now has index 0, the door's old place. A pass that remembered only the index
    // across its wait would act on the window.
    held->tracked = { Tracked { seenAt(QStringLiteral("window"), 1, 600), std::nullopt, 0, {} } };
    clock.advanceMs(10 * 60 * 1000);

    EXPECT_TRUE(jobs.isEmpty());
    for (const QString& line : log(id))
        EXPECT_FALSE(line.contains(QStringLiteral("window"))) << line.toStdString();
}

TEST_F(IdentifyTest, ALatePublisherHoldsTheObjectAndHeldObjectsAreNotReleased)
{
    const QUuid id = add(formOf({ ruleOf({ QStringLiteral("click it") }, { doorOpen() }) }), true);
    // The flag itself would allow the rule, so the door is held solely because its publisher's
    // reading is late.
    setOpen(true);
    const std::shared_ptr<Watch> held = watch(id);
    held->held = { seenAt(QStringLiteral("lamp"), 1, 600) };
    ask.answer(objects({ { QStringLiteral("door"), 1 }, { QStringLiteral("lamp"), 1 } }));
    send(id);
    // Ten minutes are more than enough for both waits to give up: the one before the snapshot is
    // taken up and the one before acting.
    clock.advanceMs(10 * 60 * 1000);

    EXPECT_TRUE(jobs.isEmpty());
    EXPECT_EQ(held->heldLate, IdSet({ publisher }));
    // With a publisher late, held objects are not reconsidered: one no longer seen stays held.
    EXPECT_TRUE(held->held.contains(seenAt(QStringLiteral("lamp"), 1, 600)));
    EXPECT_TRUE(log(id).contains(QStringLiteral("Found door - rule 1 held: Door's reading did not come in "
                                                "time. It is taken up at its next reading.")));
}

TEST_F(IdentifyTest, WhileObjectsAreHeldALookAsksOnDemandPublishersToLook)
{
    // A publisher on demand looks when it is asked to, and `peek` is that request.
    model.updateBehavior(publisher, [](Behavior& b) { b.onDemand = true; });
    const QUuid id = add(formOf({ ruleOf({ QStringLiteral("click it") }, { doorOpen() }) }), true);
    const std::shared_ptr<Watch> desk = watch(id);
    const std::shared_ptr<Watch> door = watch(publisher);
    ASSERT_TRUE(door);

    // A first look of an identification behavior lets its picture settle: nothing is queued.
    engine.followArea(*desk, behavior(id));
    engine.look(id, desk, behavior(id), false);
    EXPECT_FALSE(door->peek);

    // A held object waits for a flag that only "Door" records. Without this request the publisher
    // might have no reason to look, and the object would stay held.
    desk->held = { seenAt(QStringLiteral("door"), 1) };
    engine.look(id, desk, behavior(id), false);
    EXPECT_TRUE(door->peek);
}

TEST_F(IdentifyTest, LookingAgainAsksTheWatchForALook)
{
    // No form is needed, since asking for a look does not depend on the rules.
    const QUuid id = add(std::nullopt);
    engine.lookAgain(id, false);
    EXPECT_TRUE(watch(id)->forceLook);
    EXPECT_FALSE(watch(id)->lookAsNew);
    engine.lookAgain(id, true);
    EXPECT_TRUE(watch(id)->lookAsNew);
    // An id without a watch must be ignored; there is nothing to check but that the call returns.
    engine.lookAgain(QUuid::createUuid(), true);
}

// ---- Acting's report --------------------------------------------------------------------------------

Said both(const char* english)
{
    // The first part is the text shown in the user's language and the second the English one. They
    // are equal here because these tests run in English.
    return Said { QString::fromUtf8(english), QString::fromUtf8(english) };
}

struct ReportCase {
    const char* name;
    Hands::Outcome outcome;
    const char* line;
    ActEntry::Kind kind;
    // -1: the object is forgotten.
    int tries;
    QSet<int> acted;
    // The next four fields match `retryAtMs`, `forceLook`, `waitingForWindow` and
    // `waitingForHands` of the watch after the job's ending.
    bool retryPlanned;
    bool looksAtOnce;
    bool waitsForWindow;
    bool waitsForHands;
};

class ReportTest : public IdentifyTest, public ::testing::WithParamInterface<ReportCase> { };

TEST_P(ReportTest, EachOutcomeWritesItsLineAndMarksTheObject)
{
    const ReportCase& c = GetParam();
    // Set before `react`, because the acting function copies it when the job begins, and that
    // happens before the clock moves.
    outcome = c.outcome;
    const std::optional<Compiled> rules = clicks();
    const QUuid id = add(rules, true);
    const std::shared_ptr<Watch> held = watch(id);
    held->tracked = { Tracked { seenAt(QStringLiteral("door"), 1), std::nullopt, 0, {} } };
    engine.react(0, *held, behavior(id), rules, false, {});
    clock.advanceMs(1000);

    EXPECT_EQ(log(id), QStringList({ QString::fromUtf8(c.line) }));
    ASSERT_FALSE(engine.actLog().value(id).isEmpty());
    EXPECT_EQ(engine.actLog().value(id).first().kind, c.kind);
    if (c.tries < 0) {
        EXPECT_TRUE(held->tracked.isEmpty());
    } else {
        ASSERT_EQ(held->tracked.size(), 1);
        EXPECT_EQ(held->tracked.first().tries, c.tries);
        EXPECT_EQ(held->tracked.first().acted, c.acted);
        // The time of the act is recorded exactly when the try is counted. The retry is reckoned
        // from that time, so one without the other would leave it without a base.
        EXPECT_EQ(held->tracked.first().actedAtMs.has_value(), c.tries > 0);
    }
    EXPECT_EQ(
        held->retryAtMs, c.retryPlanned ? std::optional<qint64>(clock.monotonicMs() + 10'000) : std::nullopt);
    EXPECT_EQ(held->forceLook, c.looksAtOnce);
    EXPECT_EQ(held->waitingForWindow, c.waitsForWindow);
    EXPECT_EQ(held->waitingForHands, c.waitsForHands);
}

// An ending falls into one of three groups. "Done", even without a step or stopped midway, counts
// a try and plans the next. "Not done" and the two waits leave the object as it was, so it can
// still get its first try. "Gone" forgets the object even after two steps and asks for a look at
// once.
INSTANTIATE_TEST_SUITE_P(Outcomes, ReportTest,
    ::testing::Values(
        ReportCase { "DoneTwoSteps", Hands::Outcome::done({ both("click it"), both("press return") }),
            "door - rule 1: click it, press return.", ActEntry::Kind::acting, 1, { 1 }, true, false, false,
            false },
        ReportCase { "DoneWithoutSteps", Hands::Outcome::done({}), "door - rule 1: nothing.",
            ActEntry::Kind::acting, 1, {}, true, false, false, false },
        ReportCase { "StoppedAfterAStep", Hands::Outcome::done({ both("click it") }, both("Stopped.")),
            "door - rule 1: click it, then stopped: Stopped.", ActEntry::Kind::trouble, 1, { 1 }, true, false,
            false, false },
        ReportCase { "StoppedBeforeItsFirstStep", Hands::Outcome::done({}, both("Stopped.")),
            "door - rule 1: nothing, then stopped: Stopped.", ActEntry::Kind::trouble, 1, {}, true, false,
            false, false },
        ReportCase { "NotDone", Hands::Outcome::notDone(both("Its window is not open.")),
            "door - rule 1 not done: Its window is not open.", ActEntry::Kind::trouble, 0, {}, false, false,
            false, false },
        ReportCase { "WaitForWindow", Hands::Outcome::waitForWindow(), "Waiting for its window to be in use.",
            ActEntry::Kind::plain, 0, {}, false, false, true, false },
        ReportCase { "WaitForWindowWithAReason",
            Hands::Outcome::waitForWindow(both("Its window would not come forward.")),
            "Its window would not come forward. Waiting for its window to be in use.", ActEntry::Kind::plain,
            0, {}, false, false, true, false },
        ReportCase { "GoneAfterTwoSteps", Hands::Outcome::gone({ both("click it"), both("press return") }),
            "door - rule 1: click it, press return, then stopped: it is no longer where it was found - "
            "looking again shortly.",
            ActEntry::Kind::plain, -1, {}, false, true, false, false },
        ReportCase { "GoneAtOnce", Hands::Outcome::gone({}),
            "door - rule 1: it is no longer where it was found - looking again shortly.",
            ActEntry::Kind::plain, -1, {}, false, true, false, false },
        ReportCase { "WaitForHands", Hands::Outcome::waitForHands(),
            "Waiting for your keyboard and mouse to be still.", ActEntry::Kind::plain, 0, {}, false, false,
            false, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IdentifyTest, AReportInAnotherLanguageTakesEachStepInThatLanguage)
{
    testing::LangFolder folder;
    // Only the texts listed here can be translated, so the sentence around the steps and the word
    // "nothing" have a German form and "press return" has none.
    folder.write(QStringLiteral("strings.json"),
        R"({"strings": [{"text": "nothing"}, {"text": "{object} - rule {number}: {what_happened}"}]})");
    folder.write(QStringLiteral("languages.json"), R"({"languages": [
        {"name": "English", "code": "en", "own": "English", "plural": "one", "source": true},
        {"name": "German", "code": "de", "own": "Deutsch", "plural": "one"}]})");
    folder.write(QStringLiteral("de.json"), R"({"strings": {"nothing": {"text": "nichts"},
        "{object} - rule {number}: {what_happened}": {"text": "{object} - Regel {number}: {what_happened}"}}})");
    folder.activate();
    L10n::use(QStringLiteral("German"));

    const std::optional<Compiled> rules = clicks();
    const QUuid id = add(rules, true);
    const std::shared_ptr<Watch> held = watch(id);
    held->tracked = { Tracked { seenAt(QStringLiteral("door"), 1), std::nullopt, 0, {} } };
    // The first step brings its own German and English texts. The second has the same text for
    // both, so it stays English inside the German line.
    outcome = Hands::Outcome::done(
        { Said { QStringLiteral("klicke es an"), QStringLiteral("click it") }, both("press return") });
    engine.react(0, *held, behavior(id), rules, false, {});
    clock.advanceMs(1000);
    outcome = Hands::Outcome::done({});
    // The object has been acted on once by now, but this is not passed as a further try, so no
    // "again" line comes between the two entries.
    engine.react(0, *held, behavior(id), rules, false, {});
    clock.advanceMs(1000);

    const QList<ActEntry> entries = engine.actLog().value(id);
    ASSERT_EQ(entries.size(), 2);
    // The two texts are built apart, each from the steps' texts in its own language. The newest
    // entry is at 0, so the first job's is at 1.
    EXPECT_EQ(entries.at(1).said,
        (Said { QStringLiteral("door - Regel 1: klicke es an, press return."),
            QStringLiteral("door - rule 1: click it, press return.") }));
    EXPECT_EQ(entries.at(0).said,
        (Said { QStringLiteral("door - Regel 1: nichts."), QStringLiteral("door - rule 1: nothing.") }));
    // The language is shared by the whole program, so it is set back for the tests that run after
    // this one.
    L10n::use(QStringLiteral("English"));
}

TEST_F(IdentifyTest, AWaitIsToldOnceUntilItsLookClearsIt)
{
    const std::optional<Compiled> rules = clicks();
    const QUuid id = add(rules, true);
    const std::shared_ptr<Watch> held = watch(id);
    held->tracked = { Tracked { seenAt(QStringLiteral("door"), 1), std::nullopt, 0, {} } };
    FakeInput input;
    // Two seconds without input are enough for the hands to count as still; the limit tested
    // further below is 1.5. No front window is given, so the area's window does not count as in
    // use.
    input.stillSeconds = 2;
    engine.hands().setDesktop({ &windows, nullptr, &input, nullptr });
    // Reacts to the same object twice, letting each job end. A wait counts no try, so the second
    // call queues a job just like the first.
    const auto twice = [&](const Hands::Outcome& ending) {
        outcome = ending;
        for (int i = 0; i < 2; ++i) {
            engine.react(0, *held, behavior(id), rules, false, {});
            clock.advanceMs(1000);
        }
    };

    twice(Hands::Outcome::waitForHands());
    twice(Hands::Outcome::waitForWindow());
    // Four endings but two lines: the first ending of each kind sets its waiting flag, and while
    // that is set the same wait is not told again.
    EXPECT_EQ(log(id),
        QStringList({ QStringLiteral("Waiting for your keyboard and mouse to be still."),
            QStringLiteral("Waiting for its window to be in use.") }));

    // The hands have been still: the look that follows clears that wait, and the next such outcome
    // is told again. The window's wait stays while its window is not in use.
    EXPECT_TRUE(engine.dueLook(behavior(id), *held));
    EXPECT_FALSE(held->waitingForHands);
    EXPECT_TRUE(held->waitingForWindow);
    twice(Hands::Outcome::waitForHands());
    twice(Hands::Outcome::waitForWindow());
    // Of these four endings only the first for the hands is new, because `dueLook` cleared that
    // flag and left the window's. So the log goes from 2 lines to 3.
    EXPECT_EQ(log(id).size(), 3);
    EXPECT_EQ(log(id).last(), QStringLiteral("Waiting for your keyboard and mouse to be still."));
}

struct SameCase {
    const char* name;
    QList<Found> tracked;
    // The entry updated, -1 for none.
    int updated;
};

class SameObjectTest : public IdentifyTest, public ::testing::WithParamInterface<SameCase> { };

// The job acted on "door" in the box 100..200 by 100..200.
TEST_P(SameObjectTest, TheFirstEntryOfTheSameNameInAnyCaseWithAnOverlappingBoxIsUpdated)
{
    const SameCase& c = GetParam();
    const std::optional<Compiled> rules = clicks();
    const QUuid id = add(rules, true);
    const std::shared_ptr<Watch> held = watch(id);
    held->tracked = { Tracked { seenAt(QStringLiteral("door"), 1), std::nullopt, 0, {} } };
    engine.react(0, *held, behavior(id), rules, false, {});
    // The list changes while the job is being acted, as a look in the meantime could do. The
    // ending must then find its object by name and box, not by the index it had.
    held->tracked.clear();
    for (const Found& found : c.tracked)
        held->tracked.append(Tracked { found, std::nullopt, 0, {} });
    clock.advanceMs(1000);

    for (qsizetype i = 0; i < held->tracked.size(); ++i)
        EXPECT_EQ(held->tracked.at(i).tries, i == c.updated ? 1 : 0) << i;
}

// A small overlap is enough: 190..240 shares just 10 units each way with 100..200. At 300 the
// boxes are apart and nothing is marked. In the last case the lamp is passed over for its name,
// "Door" at index 1 gets the try, and the second match at index 2 is left alone.
INSTANTIATE_TEST_SUITE_P(Objects, SameObjectTest,
    ::testing::Values(SameCase { "Itself", { seenAt(QStringLiteral("door"), 1) }, 0 },
        SameCase { "OtherCaseOverlapping",
            { Found { QStringLiteral("DOOR"), QRectF(190, 190, 50, 50), 1, std::nullopt } }, 0 },
        SameCase { "SameNameApart", { seenAt(QStringLiteral("door"), 1, 300) }, -1 },
        SameCase { "OtherNameOverlapping", { seenAt(QStringLiteral("doors"), 1) }, -1 },
        SameCase { "OnlyTheFirstOfTwo",
            { seenAt(QStringLiteral("lamp"), 1), seenAt(QStringLiteral("Door"), 1),
                Found { QStringLiteral("door"), QRectF(150, 150, 100, 100), 1, std::nullopt } },
            1 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IdentifyTest, AReportForABehaviorNoLongerWatchingChangesNothing)
{
    const std::optional<Compiled> rules = clicks();
    const QUuid id = add(rules, true);
    const std::shared_ptr<Watch> held = watch(id);
    held->tracked = { Tracked { seenAt(QStringLiteral("door"), 1), std::nullopt, 0, {} } };
    // Acted only after it stopped watching, so the stop does not end the job first.
    engine.hands().setActing([this](Hands::Job job, quint64) {
        jobs.append(job);
        model.updateBehavior(job.behavior, [](Behavior& changed) { changed.watching = false; });
        engine.sync();
        return actASecond(clock, outcome);
    });
    engine.react(0, *held, behavior(id), rules, false, {});
    clock.advanceMs(1000);
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_TRUE(log(id).isEmpty());
    // The ending finds the behavior stopped, so neither the log nor the old watch, still kept
    // alive by `held`, is touched.
    EXPECT_EQ(held->tracked.first().tries, 0);
}

// ---- Looks of its own ---------------------------------------------------------------------------------

// The area's window, and what the user's hands and the window in use are, as dueLook reads them.
struct Surroundings {
    bool windowInUse = false;
    double handsStill = 0;
};

// `set` prepares the watch, and `after` checks what `dueLook` left behind: it clears the request
// it answers, so its result alone would not show which case decided.
struct DueCase {
    const char* name;
    BehaviorKind kind;
    std::function<void(Watch&, qint64 now)> set;
    Surroundings around;
    bool due;
    std::function<bool(const Watch&, qint64 now)> after;
};

class DueLookTest : public IdentifyTest, public ::testing::WithParamInterface<DueCase> { };

TEST_P(DueLookTest, TheFirstCaseThatAppliesDecides)
{
    const DueCase& c = GetParam();
    // Leaves room for the cases that set times up to 15 seconds before now.
    clock.advanceMs(100'000);
    const QUuid id = add(clicks());
    // `add` makes an identification behavior, so the cases about translations change the kind
    // afterwards.
    model.updateBehavior(id, [&c](Behavior& changed) { changed.kind = c.kind; });
    const WindowInfo area { 7, 0, {}, QStringLiteral("Desk"), QStringLiteral("Desk"), QRectF(0, 0, 400, 300),
        true, 1 };
    // The area's window is listed in every case; only whether it is also the front window in use
    // varies.
    windows.windows = { area };
    FakeFrontWindow front;
    if (c.around.windowInUse)
        front.inUse = area;
    FakeInput input;
    input.stillSeconds = c.around.handsStill;
    engine.hands().setDesktop({ &windows, &front, &input, nullptr });
    Watch& held = *watch(id);
    const qint64 now = clock.monotonicMs();
    c.set(held, now);

    EXPECT_EQ(engine.dueLook(behavior(id), held), c.due);
    EXPECT_TRUE(c.after(held, now));
}

// Builds a `set` function that places the retry relative to now: 1 is a millisecond too early, 0
// is due, and a negative offset is overdue and still due.
const auto retryAt
    = [](qint64 offset) { return [offset](Watch& watch, qint64 now) { watch.retryAtMs = now + offset; }; };

// The order of the checks is a forced look, then the retry, the window and the hands; a
// translation stops after the first. One call answers one of them and leaves the others set for a
// later call. Looks for the window or the hands also set `lookAsNew`, so objects already followed
// are considered anew. A retry does not, because it concerns objects already acted on.
INSTANTIATE_TEST_SUITE_P(Cases, DueLookTest,
    ::testing::Values(
        DueCase { "AskedOfATranslation", BehaviorKind::translation,
            [](Watch& w, qint64 now) {
                w.forceLook = true;
                w.retryAtMs = now;
            },
            {}, true, [](const Watch& w, qint64 now) { return !w.forceLook && w.retryAtMs == now; } },
        DueCase { "ATranslationNeverRetries", BehaviorKind::translation,
            [](Watch& w, qint64 now) {
                w.retryAtMs = now;
                w.waitingForHands = true;
            },
            { true, 60 }, false, [](const Watch& w, qint64) { return w.retryAtMs && w.waitingForHands; } },
        DueCase { "AskedAndRetryDue", BehaviorKind::identification,
            [](Watch& w, qint64 now) {
                // The forced look wins and the retry stays as it was, still due at the next call.
                w.forceLook = true;
                w.retryAtMs = now;
            },
            {}, true, [](const Watch& w, qint64 now) { return !w.forceLook && w.retryAtMs == now; } },
        DueCase { "RetryNotYet", BehaviorKind::identification, retryAt(1), {}, false,
            [](const Watch& w, qint64 now) { return w.retryAtMs == now + 1; } },
        DueCase { "RetryNow", BehaviorKind::identification, retryAt(0), {}, true,
            [](const Watch& w, qint64) { return !w.retryAtMs && !w.lookAsNew; } },
        DueCase { "RetryPast", BehaviorKind::identification, retryAt(-5000), {}, true,
            [](const Watch& w, qint64) { return !w.retryAtMs; } },
        DueCase { "RetryBeforeTheWindow", BehaviorKind::identification,
            [](Watch& w, qint64 now) {
                w.retryAtMs = now;
                w.waitingForWindow = true;
            },
            { true, 0 }, true,
            [](const Watch& w, qint64) { return !w.retryAtMs && w.waitingForWindow && !w.lookAsNew; } },
        DueCase { "WindowInUseAgain", BehaviorKind::identification,
            [](Watch& w, qint64) { w.waitingForWindow = true; }, { true, 0 }, true,
            [](const Watch& w, qint64) { return !w.waitingForWindow && w.lookAsNew; } },
        DueCase { "WindowNotInUse", BehaviorKind::identification,
            [](Watch& w, qint64) { w.waitingForWindow = true; }, { false, 0 }, false,
            [](const Watch& w, qint64) { return w.waitingForWindow && !w.lookAsNew; } },
        DueCase { "WindowBeforeTheHands", BehaviorKind::identification,
            [](Watch& w, qint64) {
                w.waitingForWindow = true;
                w.waitingForHands = true;
            },
            { true, 60 }, true,
            [](const Watch& w, qint64) { return !w.waitingForWindow && w.waitingForHands; } },
        DueCase { "HandsWhenTheWindowIsNot", BehaviorKind::identification,
            [](Watch& w, qint64) {
                // The window is not in use, so the check goes on to the hands. 1.5 seconds are
                // just enough where 1.4 are not, and the time of this look is noted to space out
                // the next one of its kind.
                w.waitingForWindow = true;
                w.waitingForHands = true;
            },
            { false, 1.5 }, true,
            [](const Watch& w, qint64 now) {
                return w.waitingForWindow && !w.waitingForHands && w.lastHandsLookMs == now && w.lookAsNew;
            } },
        DueCase { "HandsNotStillEnough", BehaviorKind::identification,
            [](Watch& w, qint64) { w.waitingForHands = true; }, { false, 1.4 }, false,
            [](const Watch& w, qint64) { return w.waitingForHands && !w.lookAsNew; } },
        DueCase { "HandsStillButTheLastSuchLookTenSecondsAgo", BehaviorKind::identification,
            [](Watch& w, qint64 now) {
                // Still hands alone do not suffice: looks for their sake keep a distance from each
                // other. 10 seconds since the last are too few and 15 are enough, so someone who
                // pauses often does not cause a request at each pause.
                w.waitingForHands = true;
                w.lastHandsLookMs = now - 10'000;
            },
            { false, 5 }, false,
            [](const Watch& w, qint64 now) {
                return w.waitingForHands && w.lastHandsLookMs == now - 10'000;
            } },
        DueCase { "HandsStillAndTheLastSuchLookFifteenSecondsAgo", BehaviorKind::identification,
            [](Watch& w, qint64 now) {
                w.waitingForHands = true;
                w.lastHandsLookMs = now - 15'000;
            },
            { false, 5 }, true,
            [](const Watch& w, qint64 now) { return !w.waitingForHands && w.lastHandsLookMs == now; } },
        DueCase { "Nothing", BehaviorKind::identification, [](Watch&, qint64) {}, { true, 60 }, false,
            [](const Watch& w, qint64) { return !w.lookAsNew; } }),
    [](const auto& info) { return std::string(info.param.name); });

struct RetryCase {
    const char* name;
    // Each followed object's rule, the time of its last act before now (none: never acted),
    // its tries and whether its try was spent.
    struct Object {
        int rule;
        std::optional<qint64> actedAgoMs;
        int tries;
        bool spent = false;
    };
    QList<Object> objects;
    // From now; none: no retry.
    std::optional<qint64> retryInMs;
};

class RetryTest : public IdentifyTest, public ::testing::WithParamInterface<RetryCase> { };

TEST_P(RetryTest, TheEarliestTryComesTenSecondsAfterItsAct)
{
    clock.advanceMs(100'000);
    const QUuid id = add(clicks());
    Watch& held = *watch(id);
    const qint64 now = clock.monotonicMs();
    // The boxes are 100 wide and set 200 apart, so objects of the same name never overlap and
    // remain separate.
    double x = 0;
    for (const RetryCase::Object& object : GetParam().objects) {
        Tracked tracked { seenAt(QStringLiteral("door"), object.rule, x), std::nullopt, object.tries, {} };
        if (object.actedAgoMs)
            tracked.actedAtMs = now - *object.actedAgoMs;
        tracked.retrySpent = object.spent;
        held.tracked.append(tracked);
        x += 200;
    }
    // An old time is put in first. A case that expects no retry thus shows that `scheduleRetry`
    // clears it and does not just leave an empty value alone.
    held.retryAtMs = now;
    engine.scheduleRetry(held);
    EXPECT_EQ(held.retryAtMs,
        GetParam().retryInMs ? std::optional<qint64>(now + *GetParam().retryInMs) : std::nullopt);
}

// An act 4 seconds ago makes its try due in 10 - 4 = 6 seconds, earlier than the 10 of one made
// now. One from 25 seconds ago gives -15 seconds, which is kept as it is and so is due at once.
// Objects with three tries, without a rule, never acted on or with their try spent do not count;
// if no others are left, there is no retry.
INSTANTIATE_TEST_SUITE_P(Objects, RetryTest,
    ::testing::Values(RetryCase { "OneTry", { { 1, 0, 1 } }, 10'000 },
        RetryCase { "TheEarlierOfTwo", { { 1, 0, 1 }, { 1, 4000, 1 } }, 6000 },
        RetryCase { "TwoTries", { { 2, 3000, 2 } }, 7000 },
        RetryCase { "APastTimeIsKept", { { 1, 25'000, 1 } }, -15'000 },
        RetryCase { "ThreeTries", { { 1, 0, 3 } }, std::nullopt },
        RetryCase { "NoRule", { { 0, 0, 1 } }, std::nullopt },
        RetryCase { "NeverActed", { { 1, std::nullopt, 0 } }, std::nullopt },
        RetryCase { "TrySpent", { { 1, 25'000, 1, true } }, std::nullopt },
        RetryCase { "ASpentTryLeavesTheOthers", { { 1, 25'000, 1, true }, { 1, 2000, 1 } }, 8000 },
        RetryCase { "Nothing", {}, std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

// An object acted on and left on screen, with Act switched off: its further try is looked for once,
// and then only a changed picture is sent again, however many looks go by.
TEST_F(IdentifyTest, AnObjectLeftOnScreenWithActOffAsksNoMoreThanTheGateLets)
{
    const QUuid id = add(clicks(), true);
    // Reads the behavior and its watch anew at each look, so switching Act off between looks takes
    // effect. The area is followed before the look, as the other tests that call `look` do.
    const auto lookNow = [&] {
        const std::shared_ptr<Watch> held = watch(id);
        engine.followArea(*held, behavior(id));
        engine.look(id, held, behavior(id), false);
    };
    // Two looks at the same picture: the second finds it settled and sends it.
    const QString door = objects({ { QStringLiteral("door"), 1 } });
    ask.answer(door);
    lookNow();
    clock.advanceMs(250);
    lookNow();
    ASSERT_EQ(ask.calls.size(), 1);
    // Lets the job end, which counts the try and plans the next one in ten seconds.
    clock.advanceMs(1000);
    ASSERT_EQ(jobs.size(), 1);
    ASSERT_TRUE(watch(id)->retryAtMs.has_value());

    model.updateBehavior(id, [](Behavior& changed) { changed.act = false; });
    // As many answers as there are looks: the model would answer every request.
    for (int i = 0; i < 250; ++i)
        ask.answer(door);
    // 240 looks 250 ms apart make a minute, far beyond the ten seconds. If the further try were
    // not marked as spent, it would be due again at each look and every look would ask the model.
    for (int i = 0; i < 240; ++i) {
        clock.advanceMs(250);
        lookNow();
    }
    // The one try came due ten seconds after the act, and was answered with "would …".
    EXPECT_EQ(ask.calls.size(), 2);
    EXPECT_EQ(
        log(id).last(), QStringLiteral("Found door - rule 1 would click it · press return. Act is off."));
    EXPECT_FALSE(watch(id)->retryAtMs.has_value());

    // A changed picture is still looked at.
    capturer.picture = picture(5);
    // The new picture needs a look to be noticed and another to be found settled. The third shows
    // that it is sent once and not again.
    for (int i = 0; i < 3; ++i) {
        clock.advanceMs(250);
        lookNow();
    }
    EXPECT_EQ(ask.calls.size(), 3);
}

// A dialog clicked and closed, and a dialog of the same program opened in its place more than ten
// seconds later: the button found where the old one stood is that new dialog's, found anew and acted
// on as new, not the old one still there. The same window still showing it is the old one's try.
struct ReopenCase {
    const char* name;
    quint32 laterWindow;
    // The window list's mark of the later window's life.
    quint64 laterLife;
    // Whether the second act is said to be a further try on the first object.
    bool again;
};

class ReopenTest : public IdentifyTest, public ::testing::WithParamInterface<ReopenCase> { };

TEST_P(ReopenTest, ANewWindowHoldsNewObjects)
{
    const QUuid id = add(clicks(), true);
    // The area follows a window found by its program and title instead of a fixed place on the
    // screen, so the later window is picked up as the same area.
    model.updateBehavior(id, [](Behavior& changed) {
        changed.area.basis = Area::Basis::window;
        changed.area.windowSize = QSizeF(200, 100);
        changed.area.window
            = WindowRef { QStringLiteral("dialogs"), QStringLiteral("Dialogs"), QStringLiteral("Save?"), {} };
    });
    WindowInfo dialog;
    dialog.id = 9;
    dialog.bundleID = QStringLiteral("dialogs");
    dialog.appName = QStringLiteral("Dialogs");
    dialog.title = QStringLiteral("Save?");
    dialog.frame = QRectF(0, 0, 200, 100);
    dialog.isOnScreen = true;
    dialog.life = 1;
    windows.windows = { dialog };
    const auto lookNow = [&] {
        const std::shared_ptr<Watch> held = watch(id);
        engine.followArea(*held, behavior(id));
        engine.look(id, held, behavior(id), false);
    };
    // Enough answers for each look that may ask; the test does not depend on all of them being
    // used.
    for (int i = 0; i < 4; ++i)
        ask.answer(objects({ { QStringLiteral("door"), 1 } }));
    lookNow();
    clock.advanceMs(250);
    lookNow();
    clock.advanceMs(1000);
    ASSERT_EQ(jobs.size(), 1);

    // Only the window's number and life change. Program, title, frame and picture stay the same,
    // so nothing else can tell the new dialog from the old one.
    windows.windows[0].id = GetParam().laterWindow;
    windows.windows[0].life = GetParam().laterLife;
    // Long enough for the retry on the first door to be due, and also past the time after which an
    // object in a new window may be acted on again.
    clock.advanceMs(Appearances::againAfterMs + 1000);
    lookNow();
    clock.advanceMs(1000);
    // The button is clicked a second time in each case, so the number of jobs does not tell them
    // apart. The log does: "try 2" is written only if the door is taken for the old one.
    ASSERT_EQ(jobs.size(), 2);
    const QString again = QStringLiteral("door is still there - rule 1 again (try 2).");
    EXPECT_EQ(log(id).contains(again), GetParam().again) << log(id).join(u'\n').toStdString();
}

// The last case has the old number 9 but life 2. A number can be given again to a later window, so
// number and life must both match for it to be the same one.
INSTANTIATE_TEST_SUITE_P(Windows, ReopenTest,
    ::testing::Values(ReopenCase { "SameWindow", 9, 1, true }, ReopenCase { "NewWindow", 10, 2, false },
        ReopenCase { "NewWindowUnderTheSameNumber", 9, 2, false }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The texts inside the lines ------------------------------------------------------------------------

TEST(ActTexts, StepsConditionsAndWhatAJobDidAreJoinedInTheLanguageBeingMade)
{
    Rule rule = ruleOf({ QStringLiteral("click it"), QStringLiteral("press return") });
    EXPECT_EQ(ActTexts::action(rule), QStringLiteral("click it · press return"));
    rule.requires_ = { doorOpen(),
        Requirement { FlagRead { std::nullopt, QStringLiteral("Hall"), QStringLiteral("lights"), false },
            Requirement::Test::no, std::nullopt, std::nullopt } };
    EXPECT_EQ(
        ActTexts::conditions(rule), QStringLiteral("{{Door}}.{{open}} is yes and {{Hall}}.{{lights}} is no"));
    // An empty list gives a word rather than an empty text, so a log line such as "door - rule 1:
    // nothing." stays readable.
    EXPECT_EQ(ActTexts::whatHappened({}), QStringLiteral("nothing"));
    EXPECT_EQ(ActTexts::whatHappened({ both("click it"), both("press return") }),
        QStringLiteral("click it, press return"));

    testing::LangFolder folder;
    // The joining word is translated with the spaces on both sides, so the entry has to contain
    // them too.
    folder.write(QStringLiteral("strings.json"), R"({"strings": [{"text": "nothing"}, {"text": " and "}]})");
    folder.write(QStringLiteral("languages.json"), R"({"languages": [
        {"name": "English", "code": "en", "own": "English", "plural": "one", "source": true},
        {"name": "German", "code": "de", "own": "Deutsch", "plural": "one"}]})");
    folder.write(QStringLiteral("de.json"),
        R"({"strings": {"nothing": {"text": "nichts"}, " and ": {"text": " und "}}})");
    folder.activate();
    L10n::use(QStringLiteral("German"));
    // `Said::make` calls the function for the shown text and for the English one. Both are
    // finished here, while German is in use, so going back to English on the line after next does
    // not change `shown`.
    const Said conditions = Said::make([rule] { return ActTexts::conditions(rule); });
    const Said nothing = Said::make([] { return ActTexts::whatHappened({}); });
    L10n::use(QStringLiteral("English"));
    EXPECT_TRUE(conditions.shown.contains(QStringLiteral(" und "))) << conditions.shown.toStdString();
    EXPECT_TRUE(conditions.english.contains(QStringLiteral(" and ")));
    EXPECT_EQ(nothing, (Said { QStringLiteral("nichts"), QStringLiteral("nothing") }));
}

} // namespace
} // namespace tovanel
