/*
 * Runs a real Compute against a fake model server and checks both the result of each ask and the
 * traces it leaves: the traffic entry, the model's reach, the server's state, the activity signal
 * and the queue's slots. A test first puts the server's replies in line, in the order the requests
 * will arrive, then starts an ask and turns the event loop with testing::finished or spinUntil.
 * Where an ask must be caught in flight, the test waits until the server has its request before it
 * goes on. The time limit runs on a fake clock, so a time-out needs no real waiting.
 */
#include "client_fixture.h"
#include "compute/compute.h"
#include "fake_clock.h"
#include "fake_model_server.h"
#include "model/app_model.h"
#include "store/debug_log.h"

#include <QCoroTask>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

using testing::providerAt;
using testing::question;
using testing::spinUntil;
using Reply = FakeModelServer::Reply;

// Tests that switch the provider off or move its address change the copy in the settings. The
// fixture's own copy keeps the same id, so ref() and key() go on matching what Compute recorded.
class Ask : public ::testing::Test {
protected:
    Ask()
    {
        provider = providerAt(server.address(), ProviderAPI::openai);
        model.changeSettings([this](Settings& settings) {
            settings.providers = { provider };
            // One slot, so that a second ask has to wait in the queue while the first one runs.
            settings.concurrentLocal = 1;
        });
        QObject::connect(&compute, &Compute::activity, [this](bool on) { activity.append(on); });
    }

    // A QCoro task starts at the call and runs to its first wait without being awaited, so a test
    // can look at the queue straight after. The token goes in by value, yet cancelling the test's
    // own copy ends the ask.
    QCoro::Task<Result<QString, ChatFailure>> ask(
        Turn turn = Turn::user(1), CancelToken cancel = CancelToken(), double seconds = 30)
    {
        return compute.ask("Reader (read)", ref(), Thinking::none, question(), seconds, std::move(turn),
            std::nullopt, cancel);
    }
    ModelRef ref() const { return { provider.id, "m" }; }
    QString key() const { return ref().key(); }

    // The order of these members matters: compute is handed the model and the clock, so it is
    // declared after both and destroyed before them.
    FakeModelServer server;
    FakeClock clock;
    AppModel model { nullptr };
    Compute compute { &model, clock };
    Provider provider;
    // Every value the signal gave, in order: a repeated true or false would show as an extra
    // element.
    QList<bool> activity;
};

TEST_F(Ask, answerIsLoggedAndReached)
{
    // The thinking block comes as its own piece and must be gone from both the result and the
    // logged answer, which leaves "Hello".
    server.enqueue(FakeModelServer::openAIStream({ "<think>x</think>", "Hello" }));
    const auto result = testing::finished(ask());
    EXPECT_EQ(result.value(), "Hello");
    ASSERT_EQ(compute.traffic().entries().size(), 1);
    const TrafficEntry& entry = compute.traffic().entries().at(0);
    EXPECT_EQ(entry.asker, "Reader (read)");
    EXPECT_EQ(entry.providerName, "Fake");
    EXPECT_EQ(entry.model, "m");
    EXPECT_EQ(entry.outcome, "answered");
    EXPECT_EQ(entry.back, "Hello");
    EXPECT_FALSE(entry.failed);
    EXPECT_TRUE(entry.seconds.has_value());
    EXPECT_EQ(compute.reach().value(key()), Reach::connected);
    EXPECT_EQ(compute.inFlight(), 0);
    EXPECT_EQ(activity, (QList<bool> { true, false }));
    // The slot has to be given back on success too, or with a limit of one the next ask would wait
    // forever.
    EXPECT_EQ(compute.queue().runningCount(provider.turnKey()), 0);
}

TEST_F(Ask, notOfferedEndsAtOnceWithoutTraces)
{
    // The settings change after Compute was built, so this also needs them to be read at the time
    // of the ask.
    model.changeSettings([](Settings& settings) { settings.providers[0].isOn = false; });
    const auto result = testing::finished(ask());
    EXPECT_EQ(result.failure(),
        ChatFailure::malformed("That model is not offered: it is disabled, or its provider is off."));
    EXPECT_TRUE(compute.traffic().entries().isEmpty());
    EXPECT_TRUE(activity.isEmpty());
    EXPECT_EQ(server.requests().size(), 0);
}

TEST_F(Ask, silentServerTimesOutOnTheLimit)
{
    server.enqueue(FakeModelServer::ofKind(Reply::Kind::silent));
    auto task = ask(Turn::user(1), CancelToken(), 1.0);
    ASSERT_TRUE(spinUntil([&] { return server.requests().size() == 1; }));
    // The clock moves after the request has arrived, so the whole 1000 ms count against the
    // request in flight. They use up the limit of 1.0 s, and the entry gives the same 1.0 s.
    clock.advanceMs(1000);
    EXPECT_EQ(testing::finished(task).failure(), ChatFailure::timedOut());
    const TrafficEntry& entry = compute.traffic().entries().at(0);
    EXPECT_EQ(entry.outcome, "timed out");
    EXPECT_DOUBLE_EQ(entry.seconds.value_or(0), 1.0);
    EXPECT_EQ(compute.reach().value(key()), Reach::unreachable);
    EXPECT_EQ(compute.queue().runningCount(provider.turnKey()), 0);
}

// The program ends (the facade goes) while a request is in flight: the request is let go and the
// task ends without touching the facade it came from.
TEST(AskOutlived, aFacadeGoneWhileItsRequestRunsLetsItGo)
{
    FakeModelServer server;
    server.enqueue(FakeModelServer::ofKind(Reply::Kind::silent));
    FakeClock clock;
    AppModel model { nullptr };
    const Provider provider = providerAt(server.address(), ProviderAPI::openai);
    model.changeSettings([&](Settings& settings) { settings.providers = { provider }; });
    // Held by a pointer, unlike in the fixture, so that it can be destroyed while the task it
    // returned is still alive.
    auto compute = std::make_unique<Compute>(&model, clock);
    auto task = compute->ask("Reader (read)", { provider.id, "m" }, Thinking::none, question(), 30,
        Turn::user(1), std::nullopt, CancelToken());
    ASSERT_TRUE(spinUntil([&] { return server.requests().size() == 1; }));
    compute.reset();
    EXPECT_EQ(testing::finished(task).failure(), ChatFailure::cancelled());
}

TEST_F(Ask, cancelInFlightLetsGoAndFreesTheSlot)
{
    server.enqueue(FakeModelServer::ofKind(Reply::Kind::silent));
    CancelToken cancel;
    auto task = ask(Turn::user(1), cancel);
    ASSERT_TRUE(spinUntil([&] { return server.requests().size() == 1; }));
    EXPECT_EQ(compute.inFlight(), 1);
    cancel.cancel();
    EXPECT_EQ(testing::finished(task).failure(), ChatFailure::cancelled());
    EXPECT_EQ(compute.traffic().entries().at(0).outcome, "let go");
    // Letting go says nothing about the model, so no reach is recorded; a time-out, by contrast,
    // records it as unreachable.
    EXPECT_FALSE(compute.reach().contains(key()));
    EXPECT_EQ(compute.queue().runningCount(provider.turnKey()), 0);
    EXPECT_EQ(compute.inFlight(), 0);
}

TEST_F(Ask, cancelWhileQueuedLeavesNoEntry)
{
    server.enqueue(FakeModelServer::ofKind(Reply::Kind::silent));
    CancelToken first;
    auto running = ask(Turn::user(1), first);
    ASSERT_TRUE(spinUntil([&] { return server.requests().size() == 1; }));
    CancelToken second;
    auto waiting = ask(Turn::user(2), second);
    // No turn of the event loop is needed here: the second ask joined the queue during the call
    // itself.
    EXPECT_EQ(compute.queue().waitingCount(), 1);
    second.cancel();
    EXPECT_EQ(testing::finished(waiting).failure(), ChatFailure::cancelled());
    EXPECT_EQ(compute.queue().waitingCount(), 0);
    // The one entry belongs to the ask still running, which has its entry while in flight. The
    // queued one never got a slot and so left none.
    EXPECT_EQ(compute.traffic().entries().size(), 1);
    first.cancel();
    testing::finished(running);
    // Checked after the first ask gave its slot back: the cancelled one must not take it and be
    // sent after all.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(Ask, refusedThenConnected)
{
    server.enqueue(FakeModelServer::whole(401, R"({"error":{"message":"no"}})"));
    testing::finished(ask());
    EXPECT_EQ(compute.reach().value(key()), Reach::refused);
    EXPECT_TRUE(compute.traffic().entries().at(0).failed);
    // The text is put together from the status and the message inside the JSON error body.
    EXPECT_EQ(compute.traffic().entries().at(0).back, "HTTP 401: no");
    server.enqueue(FakeModelServer::openAIStream({ "yes" }));
    testing::finished(ask());
    EXPECT_EQ(compute.reach().value(key()), Reach::connected);
}

// A failed request tells the facade why the server is silent, for the server watch to weigh; an
// answer clears it.
TEST_F(Ask, aRefusedConnectionSilencesTheServerWithItsFault)
{
    model.changeSettings([](Settings& settings) {
        settings.providers[0].address = QStringLiteral("127.0.0.1:%1").arg(FakeModelServer::closedPort());
    });
    EXPECT_EQ(testing::finished(ask()).failure().fault(), NetworkFault::refused);
    EXPECT_EQ(compute.servers().value(provider.id), ServerState::silent);
    EXPECT_EQ(compute.silences().value(provider.id), NetworkFault::refused);

    // The provider keeps its id while its address changes, so the answer is booked under the same
    // key as the silence before it.
    model.changeSettings([this](Settings& settings) { settings.providers[0].address = server.address(); });
    server.enqueue(FakeModelServer::openAIStream({ "yes" }));
    testing::finished(ask());
    EXPECT_EQ(compute.servers().value(provider.id), ServerState::answers);
    EXPECT_FALSE(compute.silences().contains(provider.id));
}

TEST_F(Ask, emptyAnswerLeavesReach)
{
    server.enqueue(FakeModelServer::openAIStream({}));
    EXPECT_EQ(testing::finished(ask()).failure().kind(), ChatFailure::Kind::empty);
    // An empty answer proves the model neither connected nor refused, so nothing is recorded for
    // it.
    EXPECT_FALSE(compute.reach().contains(key()));
}

TEST_F(Ask, unreadableAddressIsLoggedAsNotSent)
{
    model.changeSettings([](Settings& settings) { settings.providers[0].address = "no such address"; });
    EXPECT_EQ(testing::finished(ask()).failure().kind(), ChatFailure::Kind::malformed);
    ASSERT_EQ(compute.traffic().entries().size(), 1);
    // Unlike a model that is not offered, this ask does get an entry, although no request could be
    // made from the address.
    EXPECT_EQ(compute.traffic().entries().at(0).outcome, "not sent");
}

TEST_F(Ask, overlappingAsksTellActivityOnce)
{
    // Room for both asks at once; with the fixture's limit of one the second would wait for the
    // silent first.
    model.changeSettings([](Settings& settings) { settings.concurrentLocal = 3; });
    server.enqueue(FakeModelServer::ofKind(Reply::Kind::silent));
    server.enqueue(FakeModelServer::openAIStream({ "b" }));
    CancelToken slow;
    auto first = ask(Turn::user(1), slow);
    // The first request must have taken the silent reply before the second is sent, or the two
    // replies could be swapped.
    ASSERT_TRUE(spinUntil([&] { return server.requests().size() == 1; }));
    EXPECT_EQ(testing::finished(ask(Turn::user(2))).value(), "b");
    slow.cancel();
    testing::finished(first);
    // On when the first ask starts and off when the last one ends: two overlapping asks give two
    // values, not four.
    EXPECT_EQ(activity, (QList<bool> { true, false }));
}

TEST_F(Ask, theAskerIsDataNotAFormat)
{
    server.enqueue(FakeModelServer::openAIStream({ "x" }));
    // Calls Compute directly because the fixture's ask() has a fixed asker. The placeholders and
    // the markup must come out unchanged.
    testing::finished(compute.ask("%1 %s <b>", ref(), Thinking::none, question(), 30, Turn::user(1)));
    EXPECT_EQ(compute.traffic().entries().at(0).asker, "%1 %s <b>");
}

TEST_F(Ask, debugLogGetsOneLineAndRecordPerRequestWithATurn)
{
    QTemporaryDir folder;
    DebugLog::instance().set(true, folder.path());
    // Requests made before logging was switched on are not recorded.
    clock.setWall(QDateTime::currentDateTimeUtc().addSecs(60));
    server.enqueue(FakeModelServer::openAIStream({ "x" }));
    testing::finished(compute.ask("50% <b>%1</b>", ref(), Thinking::none, question(), 30, Turn::user(1)));
    // With the provider off, the next ask ends before it gets a turn and must add no record, so
    // the count stays at 1.
    model.changeSettings([](Settings& settings) { settings.providers[0].isOn = false; });
    testing::finished(ask());
    const int recorded = DebugLog::instance().count();
    // The log is one instance for the whole process, so it is switched off before the temporary
    // folder is deleted and before another test runs.
    DebugLog::instance().set(false, folder.path());
    EXPECT_EQ(recorded, 1);
    QFile trace(folder.path() + "/debug/trace.log");
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    EXPECT_TRUE(trace.readAll().contains("50% <b>%1</b>: answered in 0.0 s, answered"));
}

TEST(ComputeLimit, belowTwoIsOneAndMissingModelIsOne)
{
    FakeClock clock;
    auto model = std::make_unique<AppModel>(nullptr);
    model->changeSettings([](Settings& settings) {
        // Zero would let no request through at all, so the limit is raised to 1; the 5 for the
        // cloud is taken as it is.
        settings.concurrentLocal = 0;
        settings.concurrentCloud = 5;
    });
    Compute compute(model.get(), clock);
    EXPECT_EQ(compute.limit(true), 1);
    EXPECT_EQ(compute.limit(false), 5);
    // Compute outlives its model here: the limit must fall back to 1 instead of giving the earlier
    // 5 or reading a destroyed object.
    model.reset();
    EXPECT_EQ(compute.limit(false), 1);
}

} // namespace
} // namespace tovanel
