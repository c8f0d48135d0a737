#include "../client/client_fixture.h"
#include "compute/compute.h"
#include "engine/engine.h"
#include "engine_fixture.h"
#include "fake_model_server.h"
#include "model/app_model.h"
#include "model/behavior.h"
#include "qt_printing.h"
#include "reading_fakes.h"
#include "rules/sentences.h"
#include "run_on_loop.h"
#include "store/store.h"
#include "store/symmetric_key.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

QString q(const char* text)
{
    return QString::fromUtf8(text);
}

// Instructions that record {{health}} and read the Scanner's enemies.
const char* const instructions
    = "Record {{health}}. When an enemy appears and {{Scanner}}.{{enemies}} is above "
      "3, click it.";

// An answer whose sentences keep every reference of the instructions.
const char* const keeping = R"({"descriptions": ["It records {{health}} and reads {{Scanner}}.{{enemies}}."],
    "records": [{"flag": "health", "kind": "number", "records": "hp"}],
    "rules": [{"when": "an enemy appears", "steps": ["click it"]}]})";
// One whose sentences lose {{Scanner}}.{{enemies}}.
const char* const losing = R"({"records": [{"flag": "health", "kind": "number"}],
    "rules": [{"when": "an enemy appears", "steps": ["click it", "press 1"]}]})";
const char* const unreadable = "I would rather not.";

class RuleMakingTest : public ::testing::Test {
protected:
    RuleMakingTest()
    {
        project = model.addProject().id;
        engine.setAsk(ask.fn());
    }

    QUuid add(const QString& name, const QString& words, BehaviorKind kind = BehaviorKind::identification)
    {
        Behavior behavior;
        behavior.id = QUuid::createUuid();
        behavior.name = name;
        behavior.kind = kind;
        behavior.instructions = words;
        return model.addBehavior(behavior, project)->id;
    }

    Behavior stored(const QUuid& id) const { return *model.behavior(id); }

    // The act log's lines, oldest first, as the user reads them.
    QStringList lines(const QUuid& id) const
    {
        QStringList out;
        for (const ActEntry& entry : engine.actLog().value(id))
            out.prepend(entry.said.shown);
        return out;
    }

    Result<Compiled, CompileFailure> compile(Thinking thinking = Thinking::none)
    {
        return testing::finished(engine.compile(
            q(instructions), Settings::builtInDefault(), thinking, q("Guard (rules)"), project, {}));
    }

    FakeClock clock;
    AppModel model { nullptr };
    Compute compute { &model, clock };
    Engine engine { &model, &compute, clock };
    FakeAsk ask { clock };
    QUuid project;
};

// ---- Asking ------------------------------------------------------------------------------------------

struct AskCase {
    const char* name;
    std::vector<std::optional<const char*>> answers; // none: the request fails
    qsizetype asked;
    enum { kept, lossy, failed } outcome;
    const char* detail;
};

class Asking : public RuleMakingTest, public ::testing::WithParamInterface<AskCase> { };

TEST_P(Asking, TakesTheFirstWholeFormAndTheSecondLossyOne)
{
    for (const std::optional<const char*>& answer : GetParam().answers) {
        if (answer)
            ask.answer(q(*answer));
        else
            ask.answer(ChatFailure::unreachable(q("no route to host")));
    }
    const Result<Compiled, CompileFailure> made = compile();
    EXPECT_EQ(ask.calls.size(), GetParam().asked);

    switch (GetParam().outcome) {
    case AskCase::kept:
        ASSERT_TRUE(made);
        EXPECT_TRUE(made.value().lost.isEmpty());
        EXPECT_EQ(made.value().sentences.section(u'\n', 0, 0),
            q("It records {{health}} and reads {{Scanner}}.{{enemies}}."));
        break;
    case AskCase::lossy:
        ASSERT_TRUE(made);
        EXPECT_EQ(made.value().lost, QStringList { q("{{Scanner}}.{{enemies}}") });
        // The instructions stand for the sentences that lost a reference.
        EXPECT_EQ(made.value().sentences, q(instructions));
        EXPECT_EQ(made.value().rules.size(), 1);
        break;
    case AskCase::failed:
        ASSERT_FALSE(made);
        EXPECT_EQ(made.failure().why.shown, q(GetParam().detail));
        EXPECT_EQ(made.failure().why.english, q(GetParam().detail));
        break;
    }
    if (made) {
        EXPECT_EQ(made.value().linked, engine.linkage(made.value(), project, std::nullopt));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, Asking,
    ::testing::Values(AskCase { "keptAtOnce", { keeping }, 1, AskCase::kept, "" },
        AskCase { "lostThenKept", { losing, keeping }, 2, AskCase::kept, "" },
        AskCase { "lostTwiceStopsAfterTwo", { losing, losing, keeping }, 2, AskCase::lossy, "" },
        AskCase { "unreadableThenKept", { unreadable, keeping }, 2, AskCase::kept, "" },
        AskCase { "lostThenUnreadableTwice", { losing, unreadable, unreadable }, 3, AskCase::lossy, "" },
        AskCase { "unreadableThreeTimes", { unreadable, unreadable, unreadable, keeping }, 3, AskCase::failed,
            "the answer was not in the shape asked" },
        AskCase { "failureOnTheSecondAsk", { losing, std::nullopt, keeping }, 2, AskCase::failed,
            "Can't be reached: no route to host" },
        AskCase { "failureAtOnce", { std::nullopt, keeping }, 1, AskCase::failed,
            "Can't be reached: no route to host" }),
    [](const auto& info) { return std::string(info.param.name); });

struct LevelCase {
    Thinking thinking;
    double seconds;
    std::optional<double> temperature;
};

class AskingLevel : public RuleMakingTest, public ::testing::WithParamInterface<LevelCase> { };

TEST_P(AskingLevel, EveryRequestTakesTheLevelsLimitAndANewTurn)
{
    ask.answer(q(unreadable));
    ask.answer(q(unreadable));
    ask.answer(q(unreadable));
    compile(GetParam().thinking);
    ASSERT_EQ(ask.calls.size(), 3);
    qint64 number = 0;
    for (const FakeAsk::Call& call : ask.calls) {
        EXPECT_EQ(call.asker, q("Guard (rules)"));
        EXPECT_EQ(call.thinking, GetParam().thinking);
        EXPECT_EQ(call.turns, Sentences::turns(q(instructions)));
        EXPECT_EQ(call.timeoutSeconds, GetParam().seconds);
        EXPECT_EQ(call.temperature, GetParam().temperature);
        EXPECT_TRUE(call.turn.isUser());
        EXPECT_GT(call.turn.number(), number);
        number = call.turn.number();
    }
    EXPECT_EQ(number, compute.sequence());
}

INSTANTIATE_TEST_SUITE_P(Levels, AskingLevel,
    ::testing::Values(LevelCase { Thinking::none, 120, 0.0 }, LevelCase { Thinking::low, 120, std::nullopt },
        LevelCase { Thinking::medium, 180, std::nullopt }, LevelCase { Thinking::high, 300, std::nullopt },
        LevelCase { Thinking::max, 600, std::nullopt }, LevelCase { Thinking::off, 120, 0.0 },
        LevelCase { Thinking::on, 300, std::nullopt }));

// ---- Making rules before acting --------------------------------------------------------------------------

TEST_F(RuleMakingTest, BlankInstructionsStoreAnEmptyFormWithoutAsking)
{
    const QUuid id = add(q("Guard"), q(" \n\t"));
    int ran = 0;
    engine.ensureRules(id, [&] { ++ran; });
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(ask.calls.isEmpty());
    Compiled empty;
    empty.source = q(" \n\t");
    empty.braces = true;
    EXPECT_EQ(stored(id).compiled, empty);
    EXPECT_TRUE(lines(id).isEmpty());

    // A fitting form only runs the continuation.
    engine.ensureRules(id, [&] { ++ran; });
    EXPECT_EQ(ran, 2);
    EXPECT_TRUE(ask.calls.isEmpty());
}

class SyncOverMany : public RuleMakingTest, public ::testing::WithParamInterface<int> { };

// A start over a store of many behaviors with blank instructions tells the projects' observers once,
// not once per behavior: each notice makes every view work over all the behaviors.
TEST_P(SyncOverMany, StoresEveryEmptyFormInOneChange)
{
    QList<QUuid> blank;
    for (int i = 0; i < GetParam(); ++i)
        blank.append(add(q("Blank %1").arg(i), i % 2 ? q("") : q(" \n")));
    const QUuid fitting = add(q("Fitting"), q(""));
    engine.ensureRules(fitting, {});

    int notices = 0;
    QObject::connect(&model, &AppModel::projectsChanged, [&] { ++notices; });
    engine.sync();
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(ask.calls.isEmpty());
    for (const QUuid& id : blank)
        EXPECT_EQ(stored(id).compiled, Compiled::empty(stored(id).instructions));

    // Nothing is left to store: the next pass tells nobody.
    engine.sync();
    EXPECT_EQ(notices, 1);
}

INSTANTIATE_TEST_SUITE_P(Behaviors, SyncOverMany, ::testing::Values(1, 10, 500));

TEST_F(RuleMakingTest, WithoutARefiningModelItSaysSoAndDoesNotGoOn)
{
    model.changeSettings([](Settings& s) { s.refiningDefault.reset(); });
    const QUuid id = add(q("Guard"), q(instructions));
    bool ran = false;
    engine.ensureRules(id, [&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(ask.calls.isEmpty());
    EXPECT_EQ(lines(id), QStringList { q("The rules could not be made: no model for refining is chosen.") });
}

TEST_F(RuleMakingTest, MakesRulesOnceAndAdoptsThemWithTheirLines)
{
    const QUuid id = add(q("Guard"), q(instructions));
    ask.answer(q(R"({"descriptions": ["It records {{health}} and reads {{Scanner}}.{{enemies}}."],
        "rules": [{"when": "an enemy appears", "steps": ["click it", "dance"]}], "unplaced": ["be nice"]})"),
        1000);
    int ran = 0;
    engine.ensureRules(id, [&] { ++ran; });
    EXPECT_TRUE(engine.compiling().contains(id));
    // Asked again meanwhile, it starts no second making.
    engine.ensureRules(id, {});
    ASSERT_EQ(ask.calls.size(), 1);
    EXPECT_EQ(ask.calls[0].asker, q("Guard (rules)"));

    clock.advanceMs(1000);
    EXPECT_FALSE(engine.compiling().contains(id));
    EXPECT_EQ(ran, 1);
    ASSERT_TRUE(stored(id).compiled);
    EXPECT_EQ(stored(id).compiled->source, q(instructions));
    EXPECT_EQ(lines(id),
        (QStringList { q("Rules ready: 1."), q("Not used from its instructions: be nice"),
            q("Not used from its instructions: an enemy appears: dance") }));
}

TEST_F(RuleMakingTest, AFailureIsLoggedAndTheContinuationDoesNotRun)
{
    const QUuid id = add(q("Guard"), q(instructions));
    ask.answer(ChatFailure::timedOut());
    bool ran = false;
    engine.ensureRules(id, [&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_FALSE(stored(id).compiled);
    EXPECT_EQ(lines(id),
        QStringList {
            q("The rules could not be made: No answer before the time limit. They are asked for again later, "
              "at the next save, or when Act is switched on.") });
}

// ---- Passes nobody waits on --------------------------------------------------------------------------

// A start over behaviors that do not watch asks nothing: they neither read nor act until they
// watch, and starting to watch brings the pass again.
TEST_F(RuleMakingTest, APassAsksOnlyForTheRulesOfBehaviorsThatWatch)
{
    const QUuid guard = add(q("Guard"), q(instructions));
    add(q("Chat"), q("Record {{mood}}."), BehaviorKind::translation);
    engine.sync();
    EXPECT_TRUE(ask.calls.isEmpty());

    ask.answer(q(keeping));
    model.setWatching(guard, true);
    engine.sync();
    ASSERT_EQ(ask.calls.size(), 1);
    EXPECT_EQ(stored(guard).compiled->source, q(instructions));
    engine.sync();
    EXPECT_EQ(ask.calls.size(), 1);
}

// A server that keeps failing is asked again after a wait that doubles, not at every pass; a
// person's own ask (a save, Act switched on) is never held back.
TEST_F(RuleMakingTest, AFailedMakingIsAskedForAgainAfterAWaitThatGrows)
{
    const QUuid guard = add(q("Guard"), q(instructions));
    model.setWatching(guard, true);
    engine.sync();
    ASSERT_EQ(ask.calls.size(), 1);

    engine.sync();
    clock.advanceMs(59'000);
    EXPECT_EQ(ask.calls.size(), 1);
    clock.advanceMs(1'000);
    EXPECT_EQ(ask.calls.size(), 2);

    engine.sync();
    clock.advanceMs(119'000);
    EXPECT_EQ(ask.calls.size(), 2);
    clock.advanceMs(1'000);
    EXPECT_EQ(ask.calls.size(), 3);

    engine.ensureRules(guard, {});
    EXPECT_EQ(ask.calls.size(), 4);

    // Rules made at last end the waits.
    ask.answer(q(keeping));
    engine.ensureRules(guard, {});
    EXPECT_EQ(ask.calls.size(), 5);
    clock.advanceMs(3'600'000);
    engine.sync();
    EXPECT_EQ(ask.calls.size(), 5);
}

// Many behaviors whose rules fail together never ask in a burst: not at the start, not at a step
// of the back-off; and a person who comes to wait for one of them is not kept in that line.
TEST_F(RuleMakingTest, TheTriesOfManyFailingBehaviorsAreSpreadOut)
{
    constexpr int behaviors = 100;
    QList<QUuid> ids;
    for (int i = 0; i < behaviors; ++i) {
        ids.append(add(q("Guard %1").arg(i), q(instructions)));
        model.setWatching(ids.last(), true);
    }
    for (int i = 0; i < 3 * behaviors * 4; ++i)
        ask.answer(q(unreadable));
    QList<qint64> askedAtMs;
    const Engine::Ask answer = ask.fn();
    engine.setAsk([&](QString asker, ModelRef ref, Thinking thinking, QList<ChatTurn> turns, double timeout,
                      Turn turn, std::optional<double> temperature, CancelToken cancel) {
        askedAtMs.append(clock.monotonicMs());
        return answer(asker, ref, thinking, turns, timeout, turn, temperature, cancel);
    });

    engine.sync();
    // A person saving the last one asks for its rules at once, its place in the line let go.
    const qsizetype before = askedAtMs.size();
    const QUuid last = ids.last();
    bool ran = false;
    ask.answers.prepend({ q(keeping), 0 });
    engine.ensureRules(last, [&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(askedAtMs.size(), before + 1);
    askedAtMs.removeLast();

    for (qint64 t = 0; t < 30 * 60'000; t += 100)
        clock.advanceMs(100);

    // Three tries each, then the first step of the back-off and further ones.
    ASSERT_GT(askedAtMs.size(), 2 * 3 * (behaviors - 1));
    for (qsizetype i = 0; i < askedAtMs.size(); ++i) {
        qsizetype inOneSecond = 0;
        for (qsizetype j = i; j < askedAtMs.size() && askedAtMs.at(j) < askedAtMs.at(i) + 1000; ++j)
            ++inOneSecond;
        ASSERT_LE(inOneSecond, 2) << "asked at " << askedAtMs.at(i) << " ms";
    }
    for (const QUuid& id : ids) {
        if (id != last) {
            EXPECT_TRUE(stored(id).failedMaking);
        }
    }
    EXPECT_FALSE(stored(last).failedMaking);
}

TEST_F(RuleMakingTest, ATranslationBehaviorGetsItsFormWithoutLines)
{
    const QUuid id = add(q("Chat"), q("Record {{mood}}."), BehaviorKind::translation);
    ask.answer(q(R"({"records": [{"flag": "mood", "kind": "text"}]})"));
    engine.ensureRules(id, {});
    ASSERT_TRUE(stored(id).compiled);
    EXPECT_EQ(stored(id).compiled->publishes.size(), 1);
    EXPECT_TRUE(lines(id).isEmpty());
}

TEST_F(RuleMakingTest, InstructionsEditedMeanwhileAreMadeAtOnceAndTheWaitersRunAfter)
{
    const QUuid id = add(q("Guard"), q(instructions));
    ask.answer(q(keeping), 1000);
    QStringList ran;
    engine.ensureRules(id, [&] { ran.append(q("first")); });
    model.updateBehavior(id, [](Behavior& b) { b.instructions = q("When an enemy appears, press 2."); });
    // The save asks for the new rules while the old ones are being made.
    engine.ensureRules(id, [&] { ran.append(q("saved")); });

    ask.answer(q(R"({"rules": [{"when": "an enemy appears", "steps": ["press 2"]}]})"), 1000);
    clock.advanceMs(1000);
    // The answer for the old words is dropped without a line, and the new words are asked for.
    ASSERT_EQ(ask.calls.size(), 2);
    EXPECT_EQ(ask.calls[1].turns[1].text, q("When an enemy appears, press 2."));
    EXPECT_TRUE(engine.compiling().contains(id));
    EXPECT_FALSE(stored(id).compiled);
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_TRUE(lines(id).isEmpty());

    clock.advanceMs(1000);
    EXPECT_EQ(stored(id).compiled->source, q("When an enemy appears, press 2."));
    EXPECT_EQ(ran, (QStringList { q("first"), q("saved") }));
    EXPECT_EQ(lines(id), QStringList { q("Rules ready: 1.") });
}

TEST_F(RuleMakingTest, ABehaviorRemovedMeanwhileGetsNothing)
{
    const QUuid id = add(q("Guard"), q(instructions));
    ask.answer(q(keeping), 1000);
    bool ran = false;
    engine.ensureRules(id, [&] { ran = true; });
    model.removeBehavior(id);
    clock.advanceMs(1000);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(engine.compiling().contains(id));
    EXPECT_TRUE(lines(id).isEmpty());
    EXPECT_EQ(ask.calls.size(), 1);
}

TEST_F(RuleMakingTest, ItsOwnRefineModelWhileOfferedElseTheDefaultWithItsOwnLevel)
{
    Provider provider = Provider::local();
    provider.id = QUuid::createUuid();
    provider.isOn = true;
    ModelEntry entry;
    entry.id = q("own");
    entry.enabled = true;
    provider.models = { entry };
    model.changeSettings([&](Settings& s) { s.providers.append(provider); });
    Behavior behavior = stored(add(q("Guard"), q(instructions)));
    behavior.refineModel = ModelRef { provider.id, q("own") };
    behavior.refineThinking = Thinking::high;
    EXPECT_EQ(engine.refiningRef(behavior), behavior.refineModel);

    model.changeSettings([](Settings& s) { s.providers.last().models.first().enabled = false; });
    EXPECT_EQ(engine.refiningRef(behavior), model.settings().refiningDefault);
    const Thinking fitted = Thinking(Thinking::high).fitted(Thinking::offered(Provider::local().api, false));
    EXPECT_EQ(engine.refiningThinking(behavior, *model.settings().refiningDefault), fitted);
    behavior.refineModel.reset();
    EXPECT_EQ(engine.refiningThinking(behavior, *model.settings().refiningDefault),
        model.settings().thinking(model.settings().refiningDefault, true));
}

// ---- Adopting and linking again --------------------------------------------------------------------------

TEST_F(RuleMakingTest, AdoptingLogsLostReferencesAndLinesInTheirOwnLanguage)
{
    const QUuid id = add(q("Guard"), q(instructions));
    ask.answer(q(losing));
    ask.answer(q(losing));
    engine.ensureRules(id, {});
    EXPECT_EQ(lines(id),
        (QStringList { q("Rules ready: 1."),
            q("Its sentences lost {{Scanner}}.{{enemies}}, so its instructions run as written.") }));
    EXPECT_EQ(engine.actLog().value(id).first().kind, ActEntry::Kind::trouble);
    EXPECT_EQ(engine.actLog().value(id).last().kind, ActEntry::Kind::plain);
}

TEST_F(RuleMakingTest, ChangedRecordedFlagsMakeTheOthersCheckTheirRules)
{
    const QUuid scanner = add(q("Scanner"), q("Record {{enemies}}."));
    const QUuid guard = add(q("Guard"), q(instructions));
    model.setWatching(guard, true);
    ask.answer(q(R"({"records": [{"flag": "enemies", "kind": "number"}]})"));
    ask.answer(q(keeping));
    engine.ensureRules(scanner, {});
    // The first form of the Scanner records flags it did not before: the Guard, which watches, makes
    // its rules.
    ASSERT_EQ(ask.calls.size(), 2);
    ASSERT_TRUE(stored(guard).compiled);
    EXPECT_EQ(stored(guard).compiled->linked, engine.linkage(*stored(guard).compiled, project, guard));

    // New words that record the same flags leave the others alone.
    model.updateBehavior(scanner, [](Behavior& b) { b.instructions = q("Count {{enemies}}."); });
    model.updateBehavior(guard, [](Behavior& b) { b.instructions = q("Changed."); });
    ask.answer(q(R"({"records": [{"flag": "enemies", "kind": "number"}]})"));
    engine.ensureRules(scanner, {});
    EXPECT_EQ(ask.calls.size(), 3);
    EXPECT_EQ(stored(scanner).compiled->source, q("Count {{enemies}}."));
}

TEST_F(RuleMakingTest, RelinkingKeepsLostReferencesAndTheInstructionsAsSentences)
{
    const QUuid guard = add(q("Guard"), q(instructions));
    // Made while nothing published the Scanner's enemies, a yes test on them is made.
    ask.answer(q(R"({"rules": [{"when": "an enemy appears", "steps": ["click it"],
        "requires": [{"ref": "{{Scanner}}.{{enemies}}", "test": "yes"}]}]})"));
    engine.ensureRules(guard, {});
    ASSERT_EQ(ask.calls.size(), 1);
    const Compiled before = *stored(guard).compiled;
    ASSERT_EQ(before.rules.size(), 1);

    // The Scanner comes to publish enemies as a number, which a yes test cannot take.
    Behavior scanner;
    scanner.id = QUuid::createUuid();
    scanner.name = q("Scanner");
    scanner.instructions = q("Record {{enemies}}.");
    Compiled published;
    published.source = scanner.instructions;
    published.publishes = { FlagSpec { q("enemies"), FlagKind::number, std::nullopt, QString() } };
    published.braces = true;
    scanner.compiled = published;
    model.addBehavior(scanner, project);
    model.updateBehavior(guard, [](Behavior& b) {
        b.compiled->lost = { q("{{Gone}}.{{flag}}") };
        b.compiled->sentences = b.instructions;
    });

    engine.ensureRules(guard, {});
    EXPECT_EQ(ask.calls.size(), 1);
    const Compiled after = *stored(guard).compiled;
    EXPECT_TRUE(after.rules.isEmpty());
    EXPECT_EQ(after.lost, QStringList { q("{{Gone}}.{{flag}}") });
    EXPECT_EQ(after.sentences, q(instructions));
    EXPECT_EQ(after.linked, engine.linkage(after, project, guard));
    EXPECT_NE(after.linked, before.linked);
    EXPECT_EQ(lines(guard).mid(1, 2),
        (QStringList { q("Rules ready: 0."),
            q("Not used from its instructions: an enemy appears: not made, as {{Scanner}}.{{enemies}} is a "
              "number, "
              "which that test does not take") }));

    // Linked again, it is left alone until the flags it reads move once more.
    const QStringList logged = lines(guard);
    engine.ensureRules(guard, {});
    EXPECT_EQ(lines(guard), logged);
}

// ---- Over the wire --------------------------------------------------------------------------------

TEST(RuleMakingServer, TheRefiningModelIsAskedThroughModelAccess)
{
    FakeModelServer server;
    FakeClock clock;
    AppModel model { nullptr };
    Compute compute { &model, clock };
    Engine engine { &model, &compute, clock };
    const Provider provider = testing::providerAt(server.address(), ProviderAPI::openai);
    model.changeSettings([&](Settings& s) {
        s.providers = { provider };
        s.refiningDefault = ModelRef { provider.id, q("m") };
    });
    Behavior behavior;
    behavior.id = QUuid::createUuid();
    behavior.name = q("Guard");
    behavior.kind = BehaviorKind::identification;
    behavior.instructions = q(instructions);
    const QUuid id = model.addBehavior(behavior, model.addProject().id)->id;
    server.enqueue(FakeModelServer::openAIStream({ q("```json\n"), q(keeping), q("\n```") }));

    bool ran = false;
    engine.ensureRules(id, [&] { ran = true; });
    ASSERT_TRUE(testing::spinUntil([&] { return !engine.compiling().contains(id); }));
    EXPECT_TRUE(ran);
    ASSERT_TRUE(model.behavior(id)->compiled);
    EXPECT_EQ(model.behavior(id)->compiled->source, q(instructions));
    EXPECT_EQ(model.behavior(id)->compiled->rules.size(), 1);

    ASSERT_EQ(server.requests().size(), 1);
    const QJsonObject request = server.requests().first().json();
    EXPECT_EQ(request.value(q("model")).toString(), q("m"));
    EXPECT_EQ(request.value(q("temperature")).toDouble(-1), 0.0);
    const QJsonArray messages = request.value(q("messages")).toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[1].toObject().value(q("content")).toString(), q(instructions));
    ASSERT_EQ(compute.traffic().entries().size(), 1);
    EXPECT_EQ(compute.traffic().entries().first().asker, q("Guard (rules)"));
}

// ---- Across starts ------------------------------------------------------------------------------------

// One store started again and again, each start with a clock of its own (a new process), as the
// wall clock goes on.
class RuleMakingAcrossStarts : public ::testing::Test {
protected:
    struct Start {
        explicit Start(RuleMakingAcrossStarts& test, qint64 sinceFirstSeconds)
            : clock(test.firstStart.addSecs(sinceFirstSeconds))
            , store(test.folder.path(), test.key, clock)
            , model(&store)
        {
            engine.setAsk(ask.fn());
        }
        ~Start() { store.flush(); }

        FakeClock clock;
        Store store;
        AppModel model;
        Compute compute { &model, clock };
        Engine engine { &model, &compute, clock };
        FakeAsk ask { clock };
    };

    const QDateTime firstStart { QDate(2026, 3, 2), QTime(9, 0), Qt::UTC };
    QTemporaryDir folder;
    SymmetricKey key = *SymmetricKey::random();
};

TEST_F(RuleMakingAcrossStarts, AFailedMakingIsNotAskedAgainBeforeItsKeptTime)
{
    QUuid guard;
    QDateTime againAt;
    {
        Start start(*this, 0);
        Behavior behavior;
        behavior.id = QUuid::createUuid();
        behavior.name = q("Guard");
        behavior.kind = BehaviorKind::identification;
        behavior.instructions = q(instructions);
        behavior.watching = true;
        guard = start.model.addBehavior(behavior, start.model.addProject().id)->id;
        for (int i = 0; i < 3; ++i)
            start.ask.answer(q(unreadable));
        start.engine.sync();
        start.clock.advanceMs(10'000);
        ASSERT_EQ(start.ask.calls.size(), 3);
        const std::optional<FailedMaking> failed = start.model.behavior(guard)->failedMaking;
        ASSERT_TRUE(failed);
        againAt = failed->againAt;
        EXPECT_GE(againAt, firstStart.addMSecs(Engine::firstMakingWaitMs));
        EXPECT_LE(againAt, firstStart.addSecs(10).addMSecs(Engine::firstMakingWaitMs));
    }
    const qint64 keptSeconds = firstStart.secsTo(againAt);
    {
        // Nothing changed: nothing is asked until the kept time, then the asking starts again and
        // its next failure waits twice as long.
        Start start(*this, 20);
        start.engine.sync();
        start.clock.advanceMs((keptSeconds - 20) * 1000 - 1);
        EXPECT_TRUE(start.ask.calls.isEmpty());
        start.clock.advanceMs(1);
        EXPECT_EQ(start.ask.calls.size(), 1);
        start.clock.advanceMs(10'000);
        ASSERT_TRUE(start.model.behavior(guard)->failedMaking);
        EXPECT_EQ(start.model.behavior(guard)->failedMaking->waitMs, 2 * Engine::firstMakingWaitMs);
        againAt = start.model.behavior(guard)->failedMaking->againAt;
    }
    {
        // A wall clock set far back waits no longer than the wait itself.
        Start start(*this, -24 * 3600);
        start.engine.sync();
        start.clock.advanceMs(2 * Engine::firstMakingWaitMs - 1);
        EXPECT_TRUE(start.ask.calls.isEmpty());
        start.clock.advanceMs(1);
        EXPECT_EQ(start.ask.calls.size(), 1);
    }
    {
        // Other instructions ask at once; rules made at last end the wait kept with them.
        Start start(*this, firstStart.secsTo(againAt) - 30);
        start.ask.answer(q(keeping));
        start.model.updateBehavior(guard, [](Behavior& behavior) { behavior.instructions += u' '; });
        start.engine.sync();
        EXPECT_EQ(start.ask.calls.size(), 1);
        EXPECT_TRUE(start.model.behavior(guard)->compiled);
        EXPECT_FALSE(start.model.behavior(guard)->failedMaking);
    }
}

} // namespace
} // namespace tovanel
