#include "engine/engine.h"

#include "base/sleep.h"
#include "capture/capture.h"
#include "engine_fixture.h"
#include "fake_clock.h"
#include "model/app_model.h"
#include "reading_fakes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

const QString instructions = QStringLiteral("Click every door.");

// An answer that finds these objects, each in a box of its own: the i-th at x 100 + 200 i.
QString objects(const QList<std::pair<QString, int>>& found)
{
    QJsonArray array;
    for (qsizetype i = 0; i < found.size(); ++i) {
        const double x = 100 + 200 * double(i);
        array.append(QJsonObject { { QStringLiteral("name"), found.at(i).first },
            { QStringLiteral("box"), QJsonArray { x, 100, x + 100, 200 } },
            { QStringLiteral("point"), QJsonArray { x + 50, 150 } },
            { QStringLiteral("rule"), found.at(i).second } });
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

Found seenAt(const QString& name, int rule, double x = 100)
{
    return Found { name, QRectF(x, 100, 100, 100), rule, QPointF(x + 50, 150) };
}

Rule ruleOf(const QStringList& steps, QList<Requirement> conditions = {})
{
    Rule rule;
    rule.when = QStringLiteral("a door");
    for (const QString& step : steps)
        rule.steps.append(*Step::parse(step));
    rule.requires_ = std::move(conditions);
    return rule;
}

Compiled formOf(QList<Rule> rules)
{
    Compiled form;
    form.source = instructions;
    form.sentences = QStringLiteral("A door is a wooden door.");
    form.rules = std::move(rules);
    return form;
}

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
        engine.setLooping(false);
        engine.setCapture(&capture);
        engine.setAsk(ask.fn());
        capturer.picture = picture(0);
        project = model.addProject().id;
        engine.hands().setActing([this](Hands::Job job, quint64) {
            jobs.append(job);
            return actASecond(clock, outcome);
        });
        Behavior door = watchingBehavior(QStringLiteral("Door"), BehaviorKind::identification);
        door.compiled = recording(QStringLiteral("open"));
        door.compiled->source = door.instructions;
        publisher = model.addBehavior(door, project)->id;
    }

    static QCoro::Task<Hands::Outcome> actASecond(FakeClock& clock, Hands::Outcome outcome)
    {
        co_await sleepFor(clock, 1000, CancelToken());
        co_return outcome;
    }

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
    Behavior behavior(const QUuid& id) const { return *model.behavior(id); }
    std::shared_ptr<Watch> watch(const QUuid& id) const { return engine.watch(id); }

    // Queues a picture as a look does and sends it when it is due.
    Signature send(const QUuid& id, int band = 1) { return sendPicture(engine, id, band); }
    // The act log in English, oldest first.
    QStringList log(const QUuid& id) const
    {
        QStringList lines;
        for (const ActEntry& entry : engine.actLog().value(id))
            lines.prepend(entry.said.english);
        return lines;
    }
    QList<int> sightRules(const QUuid& id) const
    {
        QList<int> rules;
        for (const Found& found : engine.sights().value(id).found)
            rules.append(found.rule);
        return rules;
    }
    void setOpen(bool open)
    {
        engine.setFlags({ { QStringLiteral("open"),
                            FlagReading { open ? FlagValue::yes() : FlagValue::no(), clock.wallNow() } } },
            publisher);
    }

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
    ask.answer(objects({ { QStringLiteral("door"), 1 } }), 1000);
    send(id);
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

// ---- Failures
// ----------------------------------------------------------------------------------------------

struct SecondAskCase {
    const char* name;
    Result<QString, ChatFailure> first;
};

class SecondAskTest : public IdentifyTest, public ::testing::WithParamInterface<SecondAskCase> { };

TEST_P(SecondAskTest, AnUnreadableDeclinedOrEmptyAnswerIsAskedOnceMore)
{
    const QUuid id = add(formOf({ ruleOf({ QStringLiteral("click it") }) }));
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
    watch(id)->lookAsNew = true;
    ask.answer(GetParam().first);
    ask.answer(GetParam().first);
    ask.answer(objects({ { QStringLiteral("door"), 1 } }));
    const Signature signature = send(id);

    EXPECT_EQ(ask.calls.size(), 2);
    EXPECT_EQ(log(id), QStringList({ QStringLiteral("A snapshot could not be identified.") }));
    EXPECT_EQ(engine.actLog().value(id).first().kind, ActEntry::Kind::trouble);
    EXPECT_FALSE(engine.problems().contains(id));
    EXPECT_TRUE(engine.lastSent().contains(id));
    const std::shared_ptr<Watch> held = watch(id);
    EXPECT_EQ(held->failures, 0);
    EXPECT_EQ(held->nextTryMs, distantPastMs);
    EXPECT_FALSE(held->waiting);
    EXPECT_TRUE(held->lookAsNew);
    EXPECT_FALSE(engine.sights().contains(id));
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
    watch(id)->lookAsNew = true;
    ask.answer(GetParam().failure);
    const Signature signature = send(id);

    EXPECT_EQ(engine.problems().value(id), QString::fromUtf8(GetParam().problem));
    const std::shared_ptr<Watch> held = watch(id);
    if (GetParam().holds)
        EXPECT_EQ(held->heldFor, engine.fingerprint(behavior(id)));
    else
        EXPECT_FALSE(held->heldFor);
    EXPECT_EQ(held->failures, 1);
    EXPECT_EQ(held->nextTryMs, clock.monotonicMs() + 5000);
    ASSERT_TRUE(held->waiting);
    EXPECT_TRUE(held->waiting->signature.looksLike(signature));
    for (const Signature& sent : held->gate.sent)
        EXPECT_FALSE(sent.looksLike(signature));
    EXPECT_TRUE(held->lookAsNew);
    EXPECT_TRUE(log(id).isEmpty());
    EXPECT_FALSE(engine.lastSent().contains(id));
}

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
    for (int i = 0; i < 6; ++i)
        ask.answer(ChatFailure::timedOut());
    send(id);
    const std::shared_ptr<Watch> held = watch(id);
    QList<qint64> waits { held->nextTryMs - clock.monotonicMs() };
    for (int i = 1; i < 6; ++i) {
        // Not before its time.
        engine.sendIfDue(id, held);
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
    form.publishes = { FlagSpec { QStringLiteral("busy"), FlagKind::yesNo, std::nullopt, QString() } };
    const QUuid id = add(form);
    const std::shared_ptr<Watch> held = watch(id);
    held->lookAsNew = true;
    ask.answer(QStringLiteral("{\"objects\": [], \"flags\": {\"busy\": true}}"), 3000);
    send(id);
    clock.advanceMs(1000);
    model.updateBehavior(id, GetParam().change);
    clock.advanceMs(2000);

    EXPECT_EQ(ask.calls.size(), 1);
    EXPECT_FALSE(engine.sights().contains(id));
    EXPECT_FALSE(engine.latestPictures().contains(id));
    EXPECT_FALSE(engine.flagValues().contains(id));
    EXPECT_FALSE(engine.lastSent().contains(id));
    EXPECT_TRUE(log(id).isEmpty());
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
    std::function<std::optional<Compiled>()> rules;
    bool act;
    bool doorOpen;
    const char* entry;
    ActEntry::Kind kind;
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

TEST_P(ReactTest, TheFirstCheckThatAppliesSaysWhy)
{
    const ReactCase& c = GetParam();
    const std::optional<Compiled> rules = c.rules();
    const QUuid id = add(rules ? rules : clicks(), c.act);
    setOpen(c.doorOpen);
    const std::shared_ptr<Watch> held = watch(id);
    held->tracked = { Tracked { seenAt(QStringLiteral("door"), c.rule), std::nullopt, 0, {} } };
    engine.react(0, *held, behavior(id), rules, false, {});

    if (*c.entry) {
        EXPECT_EQ(log(id), QStringList({ QString::fromUtf8(c.entry) }));
        EXPECT_EQ(engine.actLog().value(id).first().kind, c.kind);
    } else {
        // A job that was taken says nothing until it ends.
        EXPECT_TRUE(log(id).isEmpty());
    }
    EXPECT_EQ(held->held.size(), c.held ? 1 : 0);
    clock.advanceMs(0);
    EXPECT_EQ(jobs.size(), c.queued ? 1 : 0);
}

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
    held->tracked = { Tracked { seenAt(QStringLiteral("door"), 1), std::nullopt, 0, {} },
        Tracked { Found { QStringLiteral("DOOR"), QRectF(150, 150, 100, 100), 1, std::nullopt }, std::nullopt,
            0, {} },
        Tracked { seenAt(QStringLiteral("door"), 1, 600), std::nullopt, 0, {} } };
    for (qsizetype i = 0; i < 3; ++i)
        engine.react(i, *held, behavior(id), rules, false, {});
    EXPECT_EQ(held->held,
        QList<Found>({ seenAt(QStringLiteral("door"), 1), seenAt(QStringLiteral("door"), 1, 600) }));
    EXPECT_EQ(log(id).size(), 3);
}

TEST_F(IdentifyTest, ALatePublisherHoldsTheObjectAndIsNoted)
{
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
    engine.react(0, *held, behavior(id), rules, false,
        { { stranger, QStringLiteral("Porch") }, { hall, QStringLiteral("Hall") },
            { publisher, QStringLiteral("Door") } });

    EXPECT_EQ(log(id),
        QStringList(
            { QStringLiteral("Found door - rule 1 held: Hall's reading did not come in time. It is taken up "
                             "at its next reading.") }));
    EXPECT_EQ(held->heldLate, QSet<QUuid>({ hall }));
    EXPECT_EQ(held->held.size(), 1);
}

TEST_F(IdentifyTest, AFurtherTryIsSaidBeforeItsJobAndAFourthWaitingJobIsRefused)
{
    const std::optional<Compiled> rules = formOf({ ruleOf({ QStringLiteral("click it") }) });
    const QUuid id = add(rules, true);
    const std::shared_ptr<Watch> held = watch(id);
    held->tracked = { Tracked { seenAt(QStringLiteral("door"), 1), clock.monotonicMs(), 1, { 1 } } };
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
    EXPECT_EQ(log(id),
        QStringList({ again, again, again, again, again,
            QStringLiteral("Found door - rule 1 not done: three sequences are already waiting.") }));
    EXPECT_EQ(engine.actLog().value(id).first().kind, ActEntry::Kind::trouble);
    EXPECT_EQ(engine.actLog().value(id).at(1).kind, ActEntry::Kind::acting);
}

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
    setOpen(true);
    const std::shared_ptr<Watch> held = watch(id);
    held->tracked = { Tracked { seenAt(QStringLiteral("door"), 1), std::nullopt, 0, {} } };
    engine.react(0, *held, behavior(id), rules, false, {});
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_TRUE(engine.flagGates().isEmpty());
    clock.advanceMs(1000);

    EXPECT_EQ(!engine.flagGates().isEmpty(), GetParam().gated);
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
    held->tracked = { Tracked { seenAt(QStringLiteral("door"), 1), std::nullopt, 0, {} },
        Tracked { seenAt(QStringLiteral("lamp"), 1, 600), std::nullopt, 0, {} } };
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
    const Found moved { QStringLiteral("Door"), QRectF(120, 110, 100, 100), 1, QPointF(170, 160) };
    held->tracked = { Tracked { seenAt(QStringLiteral("lamp"), 1, 600), std::nullopt, 0, {} },
        Tracked { moved, std::nullopt, 0, {} } };
    held->held = { seenAt(QStringLiteral("door"), 1), seenAt(QStringLiteral("chair"), 1, 300),
        seenAt(QStringLiteral("lamp"), 2, 600), seenAt(QStringLiteral("lamp"), 9, 600) };

    // Not yet: the objects still tracked stay held as last seen; the rest are let go.
    engine.release(*held, behavior(id), rules);
    EXPECT_EQ(held->held, QList<Found>({ moved }));
    EXPECT_TRUE(jobs.isEmpty());

    setOpen(true);
    engine.release(*held, behavior(id), rules);
    EXPECT_TRUE(held->held.isEmpty());
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs.first().found, moved);
}

TEST_F(IdentifyTest, AHeldObjectWhoseRuleIsGoneStaysHeldWhileFollowed)
{
    const std::optional<Compiled> rules = formOf({ ruleOf({ QStringLiteral("click it") }) });
    const QUuid id = add(rules, true);
    const std::shared_ptr<Watch> held = watch(id);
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
    send(id);
    EXPECT_EQ(watch(id)->held.size(), 1);
    EXPECT_TRUE(jobs.isEmpty());

    setOpen(true);
    ask.answer(objects({ { QStringLiteral("door"), 1 } }));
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
    for (int i = 0; i < 120 && held->tracked.isEmpty(); ++i)
        clock.advanceMs(1000);
    ASSERT_EQ(held->tracked.size(), 1);
    ASSERT_TRUE(jobs.isEmpty());
    held->tracked = { Tracked { seenAt(QStringLiteral("window"), 1, 600), std::nullopt, 0, {} } };
    clock.advanceMs(10 * 60 * 1000);

    EXPECT_TRUE(jobs.isEmpty());
    for (const QString& line : log(id))
        EXPECT_FALSE(line.contains(QStringLiteral("window"))) << line.toStdString();
}

TEST_F(IdentifyTest, ALatePublisherHoldsTheObjectAndHeldObjectsAreNotReleased)
{
    const QUuid id = add(formOf({ ruleOf({ QStringLiteral("click it") }, { doorOpen() }) }), true);
    setOpen(true);
    const std::shared_ptr<Watch> held = watch(id);
    held->held = { seenAt(QStringLiteral("lamp"), 1, 600) };
    ask.answer(objects({ { QStringLiteral("door"), 1 }, { QStringLiteral("lamp"), 1 } }));
    send(id);
    clock.advanceMs(10 * 60 * 1000);

    EXPECT_TRUE(jobs.isEmpty());
    EXPECT_EQ(held->heldLate, QSet<QUuid>({ publisher }));
    // With a publisher late, held objects are not reconsidered: one no longer seen stays held.
    EXPECT_TRUE(held->held.contains(seenAt(QStringLiteral("lamp"), 1, 600)));
    EXPECT_TRUE(log(id).contains(QStringLiteral("Found door - rule 1 held: Door's reading did not come in "
                                                "time. It is taken up at its next reading.")));
}

TEST_F(IdentifyTest, WhileObjectsAreHeldALookAsksOnDemandPublishersToLook)
{
    model.updateBehavior(publisher, [](Behavior& b) { b.onDemand = true; });
    const QUuid id = add(formOf({ ruleOf({ QStringLiteral("click it") }, { doorOpen() }) }), true);
    const std::shared_ptr<Watch> desk = watch(id);
    const std::shared_ptr<Watch> door = watch(publisher);
    ASSERT_TRUE(door);

    // A first look of an identification behavior lets its picture settle: nothing is queued.
    engine.followArea(*desk, behavior(id));
    engine.look(id, desk, behavior(id), false);
    EXPECT_FALSE(door->peek);

    desk->held = { seenAt(QStringLiteral("door"), 1) };
    engine.look(id, desk, behavior(id), false);
    EXPECT_TRUE(door->peek);
}

TEST_F(IdentifyTest, LookingAgainAsksTheWatchForALook)
{
    const QUuid id = add(std::nullopt);
    engine.lookAgain(id, false);
    EXPECT_TRUE(watch(id)->forceLook);
    EXPECT_FALSE(watch(id)->lookAsNew);
    engine.lookAgain(id, true);
    EXPECT_TRUE(watch(id)->lookAsNew);
    engine.lookAgain(QUuid::createUuid(), true);
}

} // namespace
} // namespace tovanel
