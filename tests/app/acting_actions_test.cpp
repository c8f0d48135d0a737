// The controller's side of acting, with a model server on 127.0.0.1, a fake desktop and the fake
// clock: the Act switch, stopping and resuming all acting, commands told in conversation and the
// loops that repeat them.
#include "app/app_controller.h"
#include "base/id_hash.h"

#include "../client/client_fixture.h"
#include "bare_training.h"
#include "base/sleep.h"
#include "engine_fixture.h"
#include "fake_acting.h"
#include "fake_clock.h"
#include "fake_model_server.h"
#include "identification/stop_key.h"
#include "model/app_model.h"
#include "reading_fakes.h"
#include "run_on_loop.h"
#include "training/training.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>

namespace tovanel {
namespace {

// Builds the JSON a model would reply with. All three arguments go in as raw JSON: steps is a
// comma-separated run of quoted strings without brackets, every is a number or null. So
// answer(R"("press C")", "5") gives {"every": 5, "hands": false, "steps": ["press C"]}.
QString answer(const char* steps, const char* every = "null", const char* hands = "false")
{
    // The three texts go into one arg() call, which fills the places in a single pass, so a
    // percent sign and digit inside a step would not be taken for a place to fill.
    return QStringLiteral(R"({"every": %1, "hands": %2, "steps": [%3]})")
        .arg(QString::fromUtf8(every), QString::fromUtf8(hands), QString::fromUtf8(steps));
}

// Builds a real controller, model and engine over fakes. Acting itself is replaced by a recorder,
// so a test scripts how long a job takes and how it ends, then reads back the jobs, the notices,
// the conversation's reports and the act log. Time passes only when a test moves the fake clock.
class ActingTest : public ::testing::Test {
protected:
    ActingTest()
    {
        provider = testing::providerAt(server.address(), ProviderAPI::openai);
        auto appModel = std::make_unique<AppModel>(nullptr);
        appModel->changeSettings([this](Settings& settings) {
            settings.providers = { provider };
            settings.refiningDefault = ModelRef { provider.id, QStringLiteral("m") };
            // Looks for named things then ask the refining model.
            settings.behaviorsDefault.reset();
        });
        // Compute and Engine take plain pointers to the model, so both are built while appModel
        // still holds it. The move comes last because it leaves appModel null; the model itself
        // stays at the same address, so the pointers remain valid.
        AppController::Parts parts;
        parts.compute = std::make_unique<Compute>(appModel.get(), clock);
        parts.engine = std::make_unique<Engine>(appModel.get(), parts.compute.get(), clock);
        parts.model = std::move(appModel);
        // Questions are answered with no, and notices are kept in told, apart from the reports a
        // command makes to the conversation.
        controller = std::make_unique<AppController>(
            std::move(parts), [](const Question&) { return false; },
            [this](const Notice& notice) { told.append(notice); });
        engine().setLooping(false);
        engine().setCapture(&capture);
        engine().hands().setDesktop({ &windows, &front, &input, &capture });
        controller->stopKey().setListener(&listener);
        capturer.picture = picture(1);
        // Stands in for acting on the desktop. Each job that gets its turn is recorded with its
        // start on the monotonic clock. Its outcome and duration are fixed at that moment, so a
        // test may change actingMs during a run and affect only the jobs after it.
        engine().hands().setActing([this](Hands::Job job, quint64) {
            jobs.append(job);
            startedAt.append(clock.monotonicMs());
            return act(clock, actingMs, outcomes.isEmpty() ? doneAll(job) : outcomes.takeFirst());
        });

        project = model().addProject().id;
        id = add(QStringLiteral("Inbox"));
        engine().sync();
    }

    // Members are destroyed in reverse order of declaration, so told, jobs and the lists declared
    // after the controller would go before it. Ending the controller here keeps them alive while
    // its callbacks, which write to them, can still run.
    ~ActingTest() override { controller.reset(); }

    // A watching identification behavior whose rules are made already, so that nothing asks for them.
    QUuid add(const QString& name, bool watching = true)
    {
        Behavior behavior = watchingBehavior(name, BehaviorKind::identification);
        behavior.watching = watching;
        behavior.instructions = QStringLiteral("Click Send when it shows.");
        Compiled compiled;
        // The source is the same text as the instructions, so the rules belong to the present
        // wording. The sentences below are looked for again in the request that a command sends to
        // the model, so the two texts must change together.
        compiled.source = behavior.instructions;
        compiled.sentences = QStringLiteral("Send is a blue button.");
        compiled.braces = true;
        behavior.compiled = compiled;
        return model().addBehavior(behavior, project)->id;
    }

    // Reports each step as performed in its own words, which is why a job that presses C ends up
    // in the log as "Done: press C."
    static Hands::Outcome doneAll(const Hands::Job& job)
    {
        QList<Said> performed;
        for (const Step& step : job.steps)
            performed.append(Said::make([step] { return step.description(); }));
        return Hands::Outcome::done(performed);
    }
    // The outcome is taken by value so that it lives in the coroutine while it sleeps; the clock
    // is a reference and must outlive it. With ms at 0 there is no suspension. Otherwise the job
    // ends only once the fake clock has moved that far.
    static QCoro::Task<Hands::Outcome> act(FakeClock& clock, qint64 ms, Hands::Outcome outcome)
    {
        if (ms > 0)
            co_await sleepFor(clock, ms, CancelToken());
        co_return outcome;
    }

    AppModel& model() { return controller->model(); }
    Engine& engine() { return controller->engine(); }
    // Edits the stored behavior directly, without the controller's checks and without its log
    // line. Turning act on this way leaves the log empty, which the tests comparing the whole log
    // depend on.
    void set(const QUuid& behavior, const std::function<void(Behavior&)>& edit)
    {
        model().updateBehavior(behavior, edit);
    }

    // The act log of a behavior, oldest first, in English with its kind.
    QStringList logged(const QUuid& behavior) const
    {
        // The engine keeps the newest entry first, so each line is prepended to turn the order
        // round. A behavior without a log gives an empty list.
        QStringList lines;
        for (const ActEntry& entry : controller->engine().actLog().value(behavior)) {
            const char* kind = entry.kind == ActEntry::Kind::acting ? "acting"
                : entry.kind == ActEntry::Kind::trouble             ? "trouble"
                                                                    : "plain";
            lines.prepend(QString::fromUtf8(kind) + QStringLiteral(" | ") + entry.said.english);
        }
        return lines;
    }

    // What a command says in the conversation, with its trouble flag written in front. The
    // returned function holds this, so it must not be called after the fixture is gone.
    std::function<void(const QString&, bool)> reporter()
    {
        return [this](const QString& text, bool trouble) {
            reports.append((trouble ? QStringLiteral("trouble | ") : QStringLiteral("fine | ")) + text);
        };
    }
    // Tells a command and waits for its last report.
    void tell(const QString& text, qsizetype reportsExpected = 2)
    {
        // The number expected is the total in reports, not what this command adds. A second call
        // in the same test must count the earlier reports too, or clear the list first; otherwise
        // the wait ends at once.
        controller->doCommand(text, id, reporter());
        EXPECT_TRUE(testing::spinUntil([&] { return reports.size() >= reportsExpected; }));
        // One more round of events after the expected report, so that a surplus one already queued
        // arrives and fails the comparisons of the whole list.
        QCoreApplication::processEvents();
    }
    // Moves the fake clock a second at a time, letting what woke run.
    void advanceSeconds(int seconds)
    {
        // Small steps make a sleeper wake in the second it is due. In one jump of 10 s, a loop of
        // 5 s would first wake with the clock already at 10 s and its start time would be wrong.
        for (int i = 0; i < seconds; ++i) {
            clock.advanceMs(1000);
            QCoreApplication::processEvents();
        }
    }
    Commands::Parsed pressC(std::optional<Every> every = std::nullopt)
    {
        return { { Step::press(QStringLiteral("C")) }, false, every };
    }

    FakeModelServer server;
    FakeClock clock;
    Provider provider;
    FakeWindows windows;
    FakeCapturer capturer;
    Capture capture { windows, capturer };
    FakeInput input;
    FakeFrontWindow front;
    FakeStopKeyListener listener;
    // Declared after the server, the clock and the fakes it works with, so that they are built
    // before it.
    std::unique_ptr<AppController> controller;
    QList<Notice> told;
    QStringList reports;
    QList<Hands::Job> jobs;
    // Runs parallel to jobs: the entry at an index is the monotonic start, in milliseconds, of the
    // job at that index.
    QList<qint64> startedAt;
    // Scripted endings, taken from the front, one for each job that starts. When the list is empty
    // a job ends with every step done.
    QList<Hands::Outcome> outcomes;
    // How long a job takes in fake milliseconds, read when it starts. A large value holds a job
    // under way, so that later ones have to wait in the queue.
    qint64 actingMs = 0;
    QUuid project;
    QUuid id;
};

// ---- The Act switch --------------------------------------------------------------------------------

TEST_F(ActingTest, SwitchingOnInstallsTheStopKeyFirstThenLooksAgainAsNew)
{
    // Stays at -1 until the model first shows Act on, then holds how often the stop key had been
    // listened for by then. Later changes do not overwrite it.
    int listensWhenStored = -1;
    // The fixture's model outlives this body: the connection goes with the locals it reads.
    QObject scope;
    QObject::connect(&model(), &AppModel::projectsChanged, &scope, [&] {
        if (listensWhenStored < 0 && model().behavior(id)->act)
            listensWhenStored = listener.listens;
    });
    const int before = listener.listens;
    controller->setAct(*model().behavior(id), true);
    // A higher count than before the call proves the order: the stop key was already being
    // listened for when Act was stored. Checking after setAct had returned could not tell which
    // came first.
    EXPECT_GT(listensWhenStored, before);
    EXPECT_TRUE(model().behavior(id)->act);
    EXPECT_TRUE(engine().watch(id)->forceLook);
    EXPECT_TRUE(engine().watch(id)->lookAsNew);

    // Act is already on here. Switching it on again still forces a look and adds a second log
    // line, so the controller must not return early when the value is unchanged.
    engine().watch(id)->forceLook = false;
    controller->setAct(*model().behavior(id), true);
    EXPECT_TRUE(engine().watch(id)->forceLook);
    EXPECT_EQ(logged(id),
        (QStringList { "acting | Act switched on - looking again now.",
            "acting | Act switched on - looking again now." }));
}

// Two refusals that differ in what they tell. Without permission to post input a notice appears;
// for a behavior that is not watching nothing is said. Neither stores Act or writes to the log.
TEST_F(ActingTest, SwitchingOnIsRefusedWithoutTrustOrWatchingAndStoresNothing)
{
    input.withheldReason = QStringLiteral("This is a Wayland session.");
    controller->setAct(*model().behavior(id), true);
    EXPECT_FALSE(model().behavior(id)->act);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].message, QStringLiteral("Tovanel cannot act in this session"));
    // Nothing to open on this desktop: the alert says why, with a plain close button.
    EXPECT_EQ(told[0].informative, QStringLiteral("This is a Wayland session."));
    EXPECT_TRUE(told[0].button.isEmpty());

    input.withheldReason.reset();
    set(id, [](Behavior& b) { b.watching = false; });
    controller->setAct(*model().behavior(id), true);
    EXPECT_FALSE(model().behavior(id)->act);
    // Still the one notice from the first refusal.
    EXPECT_EQ(told.size(), 1);
    EXPECT_TRUE(logged(id).isEmpty());
}

TEST_F(ActingTest, SwitchingOffStopsTheBehaviorsJobs)
{
    set(id, [](Behavior& b) { b.act = true; });
    // The other behavior's job starts first and stays under way for 5 s of fake time that never
    // passes, so the job of this behavior is still waiting when Act goes off.
    actingMs = 5000;
    const QUuid other = add(QStringLiteral("Other"));
    engine().hands().enqueue(
        Hands::Job { other, {}, {}, { Step::press(QStringLiteral("X")) }, false, false, {}, {} });
    std::optional<Hands::Outcome> dropped;
    Hands::Job waiting { id, {}, {}, { Step::press(QStringLiteral("C")) }, false, false, {}, {} };
    waiting.done = [&](const Hands::Outcome& outcome) { dropped = outcome; };
    engine().hands().enqueue(waiting);

    controller->setAct(*model().behavior(id), false);
    EXPECT_FALSE(model().behavior(id)->act);
    // No events are processed between setAct and this check, so the waiting job's callback must be
    // called before setAct returns.
    ASSERT_TRUE(dropped.has_value());
    EXPECT_EQ(dropped->kind, Hands::Outcome::Kind::notDone);
    // Switching off drops only this behavior's jobs; the one under way belongs to another behavior
    // and goes on.
    EXPECT_EQ(engine().hands().actingFor(), other);
    EXPECT_EQ(logged(id), QStringList { "plain | Act switched off." });
}

TEST_F(ActingTest, InstructionsSavedLooksAgainOnlyForAnActingIdentificationBehavior)
{
    controller->instructionsSaved(id);
    EXPECT_FALSE(engine().watch(id)->forceLook);
    set(id, [](Behavior& b) { b.act = true; });
    controller->instructionsSaved(id);
    EXPECT_TRUE(engine().watch(id)->lookAsNew);

    // Act is still on from above, so after the change to translation only the kind can be what
    // prevents the look.
    engine().watch(id)->forceLook = false;
    set(id, [](Behavior& b) { b.kind = BehaviorKind::translation; });
    controller->instructionsSaved(id);
    EXPECT_FALSE(engine().watch(id)->forceLook);
}

// ---- Stopping and resuming all acting ---------------------------------------------------------------

TEST_F(ActingTest, StopRemembersEveryActingBehaviorAndResumeOnlyTheWatchingOnes)
{
    // Act is set directly on a behavior that does not watch, a state that setAct refuses to
    // create. Stopping must remember it all the same, while resuming must pass it over.
    const QUuid asleep = add(QStringLiteral("Asleep"), false);
    const QUuid idle = add(QStringLiteral("Idle"));
    set(id, [](Behavior& b) { b.act = true; });
    set(asleep, [](Behavior& b) { b.act = true; });
    EXPECT_EQ(controller->actingMenuItem().title, QStringLiteral("Stop acting"));
    EXPECT_TRUE(controller->actingMenuItem().enabled);

    controller->actingMenuItem().action();
    EXPECT_EQ(model().stoppedActing(), (IdSet { id, asleep }));
    EXPECT_FALSE(model().behavior(id)->act);
    EXPECT_FALSE(model().behavior(asleep)->act);
    EXPECT_EQ(logged(id), QStringList { "trouble | Stopped: Act is off for every behavior." });
    EXPECT_EQ(logged(asleep), QStringList { "trouble | Stopped: Act is off for every behavior." });
    // A behavior that was not acting gets no line about the stop.
    EXPECT_TRUE(logged(idle).isEmpty());

    // A stop that finds nothing acting keeps what the last one remembered.
    controller->stopActing();
    EXPECT_EQ(model().stoppedActing(), (IdSet { id, asleep }));

    const AppController::ActingItem item = controller->actingMenuItem();
    EXPECT_EQ(item.title, QStringLiteral("Resume acting"));
    EXPECT_TRUE(item.enabled);
    item.action();
    EXPECT_TRUE(model().behavior(id)->act);
    EXPECT_FALSE(model().behavior(asleep)->act);
    // Resuming uses up the whole remembered set, including the behavior it did not switch back on.
    // That one is not offered again later.
    EXPECT_TRUE(model().stoppedActing().isEmpty());
    EXPECT_EQ(logged(id).last(), QStringLiteral("acting | Act switched on - looking again now."));
}

TEST_F(ActingTest, OnlyAStoppedBehaviorThatStillWatchesCanBeResumed)
{
    set(id, [](Behavior& b) { b.act = true; });
    controller->stopActing();
    set(id, [](Behavior& b) { b.watching = false; });
    // The stopped behavior is still remembered but no longer watches, so there is nothing to
    // resume and nothing to stop. The item falls back to its stopping title and is disabled.
    const AppController::ActingItem item = controller->actingMenuItem();
    EXPECT_EQ(item.title, QStringLiteral("Stop acting"));
    EXPECT_FALSE(item.enabled);
}

TEST_F(ActingTest, ResumingWithoutTrustAsksAndKeepsOfferingToResume)
{
    set(id, [](Behavior& b) { b.act = true; });
    controller->stopActing();
    input.withheldReason = QStringLiteral("This is a Wayland session.");
    controller->resumeActing();
    // The refusal shows one notice and leaves the remembered set as it was, so the user can try
    // again once input is permitted.
    EXPECT_EQ(told.size(), 1);
    EXPECT_FALSE(model().behavior(id)->act);
    EXPECT_EQ(controller->actingMenuItem().title, QStringLiteral("Resume acting"));
}

TEST_F(ActingTest, TheStopKeyEndsEveryLoopAndEmptiesTheQueueEvenWithNothingActing)
{
    const QUuid second = add(QStringLiteral("Second"));
    const QUuid third = add(QStringLiteral("Third"));
    for (const QUuid& behavior : { id, second, third })
        controller->repeatCommand(pressC(), Every { 10, 10 }, clock.monotonicMs(), behavior, {});
    // The first job occupies the hands, so the second is still waiting when the key is pressed.
    actingMs = 5000;
    engine().hands().enqueue(
        Hands::Job { id, {}, {}, { Step::press(QStringLiteral("X")) }, false, false, {}, {} });
    std::optional<Hands::Outcome> dropped;
    Hands::Job waiting { second, {}, {}, { Step::press(QStringLiteral("C")) }, true, true, {}, {} };
    waiting.done = [&](const Hands::Outcome& outcome) { dropped = outcome; };
    engine().hands().enqueue(waiting);

    // No behavior was switched to acting here, so the test installs the key itself before pressing
    // it.
    controller->stopKey().install();
    listener.press();
    // Act was on for none of them, so there is nothing to remember, yet the loops and the waiting
    // job must still end.
    EXPECT_TRUE(model().stoppedActing().isEmpty());
    EXPECT_TRUE(controller->refineLoops().isEmpty());
    ASSERT_TRUE(dropped.has_value());
    EXPECT_EQ(dropped->kind, Hands::Outcome::Kind::notDone);
    for (const QUuid& behavior : { id, second, third })
        EXPECT_EQ(
            logged(behavior), QStringList { "plain | The command told in Refine stops repeating: Stopped." });
    // Thirty seconds would cover three due times of each loop. The count stays at 1, the job
    // already under way when the key was pressed.
    advanceSeconds(30);
    EXPECT_EQ(jobs.size(), 1);
}

// ---- Commands --------------------------------------------------------------------------------------

TEST_F(ActingTest, ACommandIsAskedOfTheRefiningModelDoneAndReportedTwice)
{
    server.enqueue(FakeModelServer::openAIStream({ answer(R"("press C", "wait 1 s")") }));
    tell(QStringLiteral("press C now"));

    // The first report comes before the steps run and the second gives the result. Only the second
    // reaches the log, with its origin in front.
    EXPECT_EQ(reports, (QStringList { "fine | Doing it…", "fine | Done: press C, wait 1 s." }));
    EXPECT_EQ(logged(id), QStringList { "acting | Told in Refine: Done: press C, wait 1 s." });
    ASSERT_EQ(server.requests().size(), 1);
    const QJsonObject request = server.requests().first().json();
    // A command is asked at temperature 0, while the look for named things goes out at 0.2. The
    // first message carries the behavior's rules and the second the words told, unchanged.
    EXPECT_DOUBLE_EQ(request.value(QStringLiteral("temperature")).toDouble(), 0);
    EXPECT_TRUE(server.requests().first().messageText(0).contains(QStringLiteral("Send is a blue button.")));
    EXPECT_EQ(server.requests().first().messageText(1), QStringLiteral("press C now"));
    EXPECT_EQ(controller->compute()->traffic().entries().first().asker, QStringLiteral("Inbox (command)"));
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_TRUE(jobs[0].command);
    EXPECT_FALSE(jobs[0].picture.has_value());
    EXPECT_TRUE(jobs[0].targets.isEmpty());
    // Nothing named: nothing was looked at.
    EXPECT_EQ(capturer.shots, 0);
}

TEST_F(ActingTest, ABehaviorRemovedWhileItsCommandRunsKeepsNoLog)
{
    // The run lasts 5 s of fake time so that the removal falls in the middle of it.
    actingMs = 5000;
    server.enqueue(FakeModelServer::openAIStream({ answer(R"("press C")") }));
    controller->doCommand(QStringLiteral("press C"), id, reporter());
    // The request travels over a real socket, so the test must wait for the job to start. Removing
    // the behavior sooner would test a different path.
    ASSERT_TRUE(testing::spinUntil([&] { return !jobs.isEmpty(); }));
    model().removeBehavior(id);
    advanceSeconds(5);
    // Both reports still reach the conversation; only the log must not come back for an id that
    // has been removed.
    EXPECT_EQ(reports.size(), 2);
    EXPECT_FALSE(engine().actLog().contains(id));
}

// With status 200 the answer is the text the model streams; with another status it is the whole
// body of the error response. The expected text leaves out the prefixes of the report and the log,
// which the test adds.
struct RefusalCase {
    const char* name;
    const char* answer;
    int status;
    const char* expected;
};

class CommandRefusal : public ActingTest, public ::testing::WithParamInterface<RefusalCase> { };

TEST_P(CommandRefusal, IsReportedOnceAndLoggedAsTrouble)
{
    const RefusalCase& c = GetParam();
    if (c.status == 200)
        server.enqueue(FakeModelServer::openAIStream({ QString::fromUtf8(c.answer) }));
    else
        server.enqueue(FakeModelServer::whole(c.status, c.answer));
    // One report is expected, not two: these answers are refused before anything is announced as
    // being done.
    tell(QStringLiteral("do it"), 1);
    const QString expected = QString::fromUtf8(c.expected);
    EXPECT_EQ(reports, QStringList { QStringLiteral("trouble | ") + expected });
    EXPECT_EQ(logged(id), QStringList { QStringLiteral("trouble | Told in Refine: ") + expected });
    EXPECT_TRUE(jobs.isEmpty());
}

// A single unusable item refuses the whole list, even when the steps around it can be read. The
// last case has ten digits and three letters, 13 steps, one over the limit of 12.
INSTANTIATE_TEST_SUITE_P(Answers, CommandRefusal,
    ::testing::Values(RefusalCase { "requestFailed", R"({"error": {"message": "Overloaded"}})", 503,
                          "Not done: HTTP 503: Overloaded" },
        RefusalCase { "unreadable", "I would rather not.", 200, "Not done: its steps could not be read" },
        RefusalCase { "oneBadStep", R"({"steps": ["press C", "fly away"]})", 200,
            "Not done: “fly away” is not a step Tovanel can take" },
        RefusalCase { "nothingToDo", R"({"steps": []})", 200, "Not done: it says nothing to do" },
        // Done without the item it cannot read, the rest would send whatever draft the box holds.
        RefusalCase { "anItemThatIsNoText",
            R"({"steps": ["click the message box", {"type": "I quit"}, "press Return"]})", 200,
            "Not done: “{\"type\":\"I quit\"}” is not a step Tovanel can take" },
        RefusalCase {
            "numbersOnly", R"({"steps": [1, 2]})", 200, "Not done: “1” is not a step Tovanel can take" },
        RefusalCase { "tooMany",
            R"({"steps": ["press 1","press 2","press 3","press 4","press 5","press 6","press 7","press 8","press 9","press 0","press A","press B","press C"]})",
            200, "Not done: more than 12 steps" }),
    [](const auto& info) { return std::string(info.param.name); });

// These commands fail before a request is sent, and unlike a bad answer from the model they leave
// nothing in the log.
TEST_F(ActingTest, RefusalsBeforeAskingReachOnlyTheConversation)
{
    input.withheldReason = QStringLiteral("This is a Wayland session.");
    tell(QStringLiteral("press C"), 1);
    EXPECT_EQ(told.size(), 1);
    input.withheldReason.reset();
    model().changeSettings([](Settings& settings) { settings.refiningDefault.reset(); });
    tell(QStringLiteral("press C"), 2);
    // A command for an id the model does not know gives no report at all: the list below holds
    // only the two refusals before it.
    controller->doCommand(QStringLiteral("press C"), QUuid::createUuid(), reporter());
    QCoreApplication::processEvents();

    EXPECT_EQ(reports,
        (QStringList { "trouble | Not done: Tovanel cannot act in this session.",
            "trouble | Not done: no model for refining is chosen." }));
    EXPECT_TRUE(logged(id).isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ActingTest, NamedThingsAreFoundInOneLookAtAFreshSnapshot)
{
    model().changeSettings([this](Settings& settings) {
        settings.behaviorsDefault = ModelRef { provider.id, QStringLiteral("m") };
    });
    // Two steps name the same thing with different capitals. Both names go into one look as
    // separate lines, and the single Send in the reply serves both. The targets stay keyed by each
    // step's own spelling, so each step finds its own.
    server.enqueue(FakeModelServer::openAIStream(
        { answer(R"("click the Send button", "press C", "double-click the send button")", "null", "true") }));
    server.enqueue(FakeModelServer::openAIStream(
        { objects({ { QStringLiteral("Cancel"), 0 }, { QStringLiteral("Send"), 1 } }) }));
    tell(QStringLiteral("send it"));

    // The third argument of answer() asks to wait for the hands. It shows both in this report and
    // in the job's waitsForHands.
    EXPECT_EQ(reports.first(), QStringLiteral("fine | Doing it - once your keyboard and mouse are still…"));
    // One request for the command and one for the look, although two steps need a target.
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(server.requests()[1].messageText(0).contains(
        QStringLiteral("Find the Send button.\nFind the send button.")));
    EXPECT_DOUBLE_EQ(server.requests()[1].json().value(QStringLiteral("temperature")).toDouble(), 0.2);
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_TRUE(jobs[0].waitsForHands);
    EXPECT_EQ(jobs[0].targets.value(QStringLiteral("the Send button")).name, QStringLiteral("Send"));
    EXPECT_EQ(jobs[0].targets.value(QStringLiteral("the send button")).name, QStringLiteral("Send"));
    EXPECT_FALSE(jobs[0].found.has_value());
    EXPECT_TRUE(jobs[0].picture.has_value());
}

// The reply is a function so that it is built when the test runs, not when the cases are
// registered before main.
struct LookCase {
    const char* name;
    std::function<QString()> look;
    bool snapshotFails;
    const char* expected;
};

class CommandLook : public ActingTest, public ::testing::WithParamInterface<LookCase> { };

TEST_P(CommandLook, EndsNotDone)
{
    const LookCase& c = GetParam();
    if (c.snapshotFails)
        capturer.fails = CaptureFailure::failed(QStringLiteral("no picture"));
    server.enqueue(FakeModelServer::openAIStream({ answer(R"("click the Send button")") }));
    server.enqueue(FakeModelServer::openAIStream({ c.look() }));
    // Two reports are awaited here, since the steps were readable and the start had been announced
    // before the look failed.
    tell(QStringLiteral("send it"));
    EXPECT_EQ(reports.last(), QStringLiteral("trouble | ") + QString::fromUtf8(c.expected));
    EXPECT_TRUE(jobs.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Looks, CommandLook,
    ::testing::Values(LookCase { "noSnapshot",
                          [] {
                              return objects({ { QStringLiteral("Send"), 0 } });
                          },
                          true, "Not done: no snapshot of its area could be taken." },
        LookCase { "unreadable", [] { return QStringLiteral("a button, I think"); }, false,
            "Not done: what it names could not be looked for." },
        LookCase { "notThere",
            [] {
                return objects({ { QStringLiteral("Cancel"), 0 }, { QStringLiteral("Back"), 0 } });
            },
            false, "Not done: the Send button was not found in the area." }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ActingTest, AFullQueueRefusesTheCommand)
{
    actingMs = 60'000;
    // The first job starts and the other three wait, which fills the queue. The clock never moves,
    // so no place comes free before the command arrives.
    for (int i = 0; i < 4; ++i)
        engine().hands().enqueue(
            Hands::Job { id, {}, {}, { Step::press(QStringLiteral("X")) }, false, false, {}, {} });
    server.enqueue(FakeModelServer::openAIStream({ answer(R"("press C")") }));
    tell(QStringLiteral("press C"));
    EXPECT_EQ(reports.last(), QStringLiteral("trouble | Not done: three sequences are already waiting."));
}

struct OutcomeCase {
    const char* name;
    Hands::Outcome outcome;
    const char* expected;
};

// Gives both texts of a Said the same words, for outcomes whose translation does not matter.
Said plain(const char* text)
{
    return { QString::fromUtf8(text), QString::fromUtf8(text) };
}

class CommandOutcome : public ActingTest, public ::testing::WithParamInterface<OutcomeCase> { };

TEST_P(CommandOutcome, BecomesTheResult)
{
    // One scripted ending in place of the default one. runCommand is called directly with steps
    // already parsed, so no model server takes part.
    outcomes = { GetParam().outcome };
    std::optional<Said> result;
    testing::runToEnd(controller->runCommand(pressC(), *model().behavior(id), {}, [&](const Said& said) {
        // The result callback must be called exactly once; a second call fails here instead of
        // overwriting the first result.
        EXPECT_FALSE(result.has_value()) << "finished twice";
        result = said;
    }));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->english, QString::fromUtf8(GetParam().expected));
}

// What was performed decides the wording. Steps followed by a reason give "Done in part", as in
// "press C, then it is no longer where it was found"; a reason without steps gives "Not done". An
// outcome that carries no reason gets a standard one.
INSTANTIATE_TEST_SUITE_P(Outcomes, CommandOutcome,
    ::testing::Values(OutcomeCase { "done", Hands::Outcome::done({ plain("click Send"), plain("press C") }),
                          "Done: click Send, press C." },
        OutcomeCase { "doneInPart",
            Hands::Outcome::done({ plain("click Send") }, plain("Another window is over its area.")),
            "Done in part: click Send, then Another window is over its area." },
        // Stopped before the first step: nothing was done, and the result says so.
        OutcomeCase { "stoppedAtOnce", Hands::Outcome::done({}, plain("Stopped.")), "Not done: Stopped." },
        OutcomeCase { "notDone", Hands::Outcome::notDone(plain("Stopped before it began.")),
            "Not done: Stopped before it began." },
        OutcomeCase { "windowWithReason",
            Hands::Outcome::waitForWindow(plain("Its window would not come forward.")),
            "Not done: Its window would not come forward." },
        OutcomeCase {
            "windowNotInUse", Hands::Outcome::waitForWindow(), "Not done: its window is not in use." },
        OutcomeCase {
            "goneAtOnce", Hands::Outcome::gone({}), "Not done: it is no longer where it was found" },
        OutcomeCase { "goneLater", Hands::Outcome::gone({ plain("press C") }),
            "Done in part: press C, then it is no longer where it was found" },
        OutcomeCase {
            "hands", Hands::Outcome::waitForHands(), "Not done: your keyboard and mouse were not still." }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ActingTest, ACommandActsOnTheDesktopThroughEveryCheck)
{
    // Removes the recorder, so the job goes through the engine's own acting to the fake desktop
    // and what it posts lands in input.
    engine().hands().setActing({});
    WindowInfo window;
    window.id = 7;
    window.life = 1;
    window.frame = QRectF(0, 0, 800, 600);
    window.isOnScreen = true;
    windows.windows = { window };
    front.inUse = window;
    std::optional<Said> result;
    testing::runToEnd(controller->runCommand(
        pressC(), *model().behavior(id), {}, [&](const Said& said) { result = said; }));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->english, QStringLiteral("Done: press C."));
    EXPECT_EQ(input.posted.size(), 1);

    // The window in use is another program's: with its window not coming forward, nothing is posted.
    front.inUse.reset();
    front.activeAfterLooks = -1;
    result.reset();
    bool ended = false;
    // Named values only in the awaited call: GCC 12 may destroy a temporary made there twice.
    const Commands::Parsed command = pressC();
    const Behavior behavior = *model().behavior(id);
    const std::function<void(const Said&)> finish = [&](const Said& said) { result = said; };
    // Run detached because the wait for the window needs the clock to be moved from outside. The
    // lambda captures by reference and the coroutine reaches its captures through the lambda
    // object, so run and the locals above must live until it ends.
    auto run = [&]() -> Detached {
        co_await controller->runCommand(command, behavior, {}, finish);
        ended = true;
    };
    run();

    // Moves at most 2000 times 10 ms, 20 s of fake time, and stops as soon as the command ends. A
    // command that never ends fails the checks below instead of hanging.
    for (int i = 0; i < 2000 && !ended; ++i) {
        clock.advanceMs(10);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->english, QStringLiteral("Not done: Its window would not come forward."));
    // The one post is from the first command.
    EXPECT_EQ(input.posted.size(), 1);
}

// ---- Repeating ---------------------------------------------------------------------------------------

TEST_F(ActingTest, ATimedCommandRepeatsOnlyWhileItsRefineTrainingIsOpen)
{
    // The loop starts only if Refine is open for this behavior when the run ends, so the training
    // is set before the command is told.
    model().setTraining(bareTraining(Training::Mode::refine(id), BehaviorKind::identification));
    server.enqueue(FakeModelServer::openAIStream({ answer(R"("press C")", "5") }));
    tell(QStringLiteral("press C every 5 seconds"));
    EXPECT_EQ(
        reports.last(), QStringLiteral("fine | Done: press C. Again every 5 s, until you leave Refine."));
    EXPECT_TRUE(controller->refineLoops().contains(id));

    advanceSeconds(10);
    // The told run counts as the start at 0, and the repeats fall 5 s and 10 s after it.
    EXPECT_EQ(startedAt, (QList<qint64> { 0, 5000, 10'000 }));
    // Repeats are written to the log but not reported in the conversation again.
    EXPECT_EQ(reports.size(), 2);
    controller->endLoop(id);
    advanceSeconds(10);
    EXPECT_EQ(jobs.size(), 3);
    EXPECT_EQ(logged(id),
        (QStringList { "acting | Told in Refine: Done: press C. Again every 5 s, until you leave Refine.",
            "acting | Told in Refine, again: Done: press C.",
            "acting | Told in Refine, again: Done: press C.",
            "plain | The command told in Refine stops repeating: Refine was left." }));

    // Without the training open when the run ends, the command is done once.
    model().setTraining({});
    // tell() waits for a total, so the two earlier reports have to go first.
    reports.clear();
    server.enqueue(FakeModelServer::openAIStream({ answer(R"("press C")", "5") }));
    tell(QStringLiteral("press C every 5 seconds"));
    EXPECT_FALSE(controller->refineLoops().contains(id));
}

TEST_F(ActingTest, RunsThatFellDueDuringALongRunAreSkippedAndCounted)
{
    // The third argument is the monotonic time the intervals count from: from 0 at every 10 s, the
    // first run is due at 10 s, not at once.
    controller->repeatCommand(pressC(), Every { 10, 10 }, 0, id, {});
    actingMs = 25'000;
    advanceSeconds(10);
    // The long run has begun and keeps its 25 s; only the run after it ends at once.
    actingMs = 0;
    // The wall clock jumps back a day while the loop sleeps: the monotonic schedule holds.
    clock.setWall(clock.wallNow().addDays(-1));
    advanceSeconds(30);
    controller->endLoop(id);

    // The long run began at 10 s and ended at 35 s: 20 s and 30 s went by, the next run came at 40 s.
    EXPECT_EQ(startedAt, (QList<qint64> { 10'000, 40'000 }));
    EXPECT_EQ(logged(id),
        (QStringList { "acting | Told in Refine, again: Done: press C.",
            "plain | Told in Refine: 2 times skipped while the last was under way.",
            "acting | Told in Refine, again: Done: press C.",
            "plain | The command told in Refine stops repeating: Refine was left." }));
}

TEST_F(ActingTest, AWallClockJumpForwardNeitherSkipsNorHurries)
{
    controller->repeatCommand(pressC(), Every { 60, 60 }, 0, id, {});
    advanceSeconds(30);
    clock.setWall(clock.wallNow().addSecs(3600));
    // This brings the monotonic clock to 59 s. The hour added to the wall clock must not have made
    // the run due, and the next second brings it exactly at 60 s.
    advanceSeconds(29);
    EXPECT_TRUE(jobs.isEmpty());
    advanceSeconds(1);
    EXPECT_EQ(startedAt, QList<qint64> { 60'000 });
    EXPECT_FALSE(logged(id).join(u'\n').contains(QStringLiteral("skipped")));
}

TEST_F(ActingTest, ASecondTimedCommandReplacesTheFirstWithoutAWord)
{
    controller->repeatCommand(pressC(), Every { 10, 10 }, 0, id, {});
    controller->repeatCommand(
        { { Step::press(QStringLiteral("D")) }, false, {} }, Every { 10, 10 }, 0, id, {});
    // Both commands would be due at 10 s, so a first loop left alive would give a second job. The
    // log must not mention that it was replaced.
    advanceSeconds(10);
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(std::get<PressStep>(jobs[0].steps[0].action).keys, QStringLiteral("D"));
    EXPECT_EQ(logged(id), QStringList { "acting | Told in Refine, again: Done: press D." });
}

TEST_F(ActingTest, ALoopEndedDuringItsRunSaysNothingOfThatRun)
{
    controller->repeatCommand(pressC(), Every { 10, 10 }, 0, id, {});
    actingMs = 5000;
    // The run began at 10 s and lasts until 15 s, so at 12 s the loop is ended in the middle of
    // it.
    advanceSeconds(12);
    controller->endLoop(id, plain("Stopped."));
    // Lets the interrupted run finish and passes the due times at 20 s and 30 s. Neither a result
    // nor a further run may show.
    advanceSeconds(20);
    EXPECT_EQ(jobs.size(), 1);
    EXPECT_EQ(logged(id), QStringList { "plain | The command told in Refine stops repeating: Stopped." });
    // Ending a loop that is no longer there adds no line, whether or not a behavior is named.
    controller->endLoop(id);
    controller->endLoop(std::nullopt);
    EXPECT_EQ(logged(id).size(), 1);
}

TEST_F(ActingTest, ALoopWhoseBehaviorIsGoneEndsQuietlyAndTakesItsEntry)
{
    controller->repeatCommand(pressC(), Every { 10, 10 }, 0, id, {});
    model().removeBehavior(id);
    // The loop wakes at its due time, finds no behavior, and ends without a job. Its entry in
    // refineLoops must go with it.
    advanceSeconds(10);
    EXPECT_TRUE(jobs.isEmpty());
    EXPECT_TRUE(controller->refineLoops().isEmpty());
    // A stop afterwards must not start a new log for the removed id.
    controller->stopActing();
    EXPECT_FALSE(engine().actLog().contains(id));
}

} // namespace
} // namespace tovanel
