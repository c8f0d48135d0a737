// The chosen servers are tried again on a back-off while they do not answer, on the injected clock:
// no real waits, and every knock the watch makes is counted.
#include "compute/compute.h"
#include "compute/server_watch.h"
#include "fake_clock.h"
#include "fake_model_server.h"
#include "model/app_model.h"
#include "run_on_loop.h"

#include <QCoreApplication>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

class Watching : public ::testing::Test {
protected:
    Watching()
    {
        // The built-in provider holds both defaults, as at a first start.
        watch = std::make_unique<ServerWatch>(
            compute,
            [this](const Provider& p, std::function<void(bool)> done) {
                knocks.append({ p.id, clock.monotonicMs() });
                pending.append(std::move(done));
            },
            [this](const QUuid& provider) { scans.append(provider); });
    }

    // Answers the knock under way.
    void answer(bool answered)
    {
        ASSERT_FALSE(pending.isEmpty());
        pending.takeFirst()(answered);
    }

    // The times of the knocks so far, in seconds of the clock.
    QList<qint64> knockSeconds() const
    {
        QList<qint64> seconds;
        for (const auto& knock : knocks)
            seconds.append(knock.second / 1000);
        return seconds;
    }

    FakeClock clock;
    AppModel model { nullptr };
    Compute compute { &model, clock };
    std::unique_ptr<ServerWatch> watch;
    QList<std::pair<QUuid, qint64>> knocks;
    QList<std::function<void(bool)>> pending;
    // The providers the watch had scanned, in order.
    QList<QUuid> scans;
};

TEST(WaitMs, BeginsWithAFewSecondsAndDoublesToAtMostHalfAMinute)
{
    EXPECT_EQ(ServerWatch::waitMs(1), 3000);
    EXPECT_EQ(ServerWatch::waitMs(2), 6000);
    EXPECT_EQ(ServerWatch::waitMs(3), 12000);
    EXPECT_EQ(ServerWatch::waitMs(4), 24000);
    EXPECT_EQ(ServerWatch::waitMs(5), 30000);
    EXPECT_EQ(ServerWatch::waitMs(40), 30000);
}

// A server that comes up a while after the start is found by the knocks, and is told to the facade
// at once; none follows while it answers.
TEST_F(Watching, KnocksOnABackOffUntilTheServerAnswersThenStops)
{
    watch->start();
    ASSERT_EQ(knocks.size(), 1);
    EXPECT_EQ(knocks[0].first, Provider::localID);
    answer(false);
    EXPECT_EQ(compute.servers().value(Provider::localID), ServerState::silent);

    for (int i = 0; i < 6; ++i) {
        clock.advanceMs(ServerWatch::waitMs(i + 1));
        ASSERT_EQ(knocks.size(), i + 2);
        answer(false);
    }
    EXPECT_EQ(knockSeconds(), (QList<qint64> { 0, 3, 9, 21, 45, 75, 105 }));

    // The server is up: the next knock finds it, and nothing more is asked of it.
    clock.advanceMs(30'000);
    answer(true);
    EXPECT_EQ(compute.servers().value(Provider::localID), ServerState::answers);
    clock.advanceMs(10 * 60'000);
    EXPECT_EQ(knocks.size(), 8);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

// A knock under way is never doubled, however long it takes.
TEST_F(Watching, OneKnockAtATime)
{
    watch->start();
    clock.advanceMs(120'000);
    EXPECT_EQ(knocks.size(), 1);
    answer(false);
    clock.advanceMs(3000);
    EXPECT_EQ(knocks.size(), 2);
}

// A server heard from by a request needs no knock; one that stops answering a request is tried
// again a few seconds later, and the count starts over.
TEST_F(Watching, RequestsAndScansTellTheWatchToo)
{
    compute.setServer(Provider::localID, ServerState::answers);
    watch->start();
    EXPECT_TRUE(knocks.isEmpty());

    compute.setServer(Provider::localID, ServerState::silent);
    EXPECT_TRUE(knocks.isEmpty());
    clock.advanceMs(3000);
    ASSERT_EQ(knocks.size(), 1);
    // A scan finds it answering before the knock does: the knock's later word is still taken.
    compute.setScan(ScanState::connected(2), Provider::localID);
    answer(true);
    clock.advanceMs(60'000);
    EXPECT_EQ(knocks.size(), 1);
}

// Each default's server is watched on its own; a server no default uses any more is let go.
TEST_F(Watching, FollowsTheDefaultsServers)
{
    Provider other;
    other.id = QUuid::createUuid();
    other.name = QStringLiteral("Other");
    other.address = QStringLiteral("127.0.0.1:9");
    other.isOn = true;
    model.changeSettings([&other](Settings& s) {
        s.providers.append(other);
        s.behaviorsDefault = ModelRef { other.id, QStringLiteral("m") };
    });
    watch->start();
    ASSERT_EQ(knocks.size(), 2);
    EXPECT_EQ(knocks[0].first, other.id);
    EXPECT_EQ(knocks[1].first, Provider::localID);
    answer(false);
    answer(false);

    // The refining default moves to the other server: the built-in one is no longer tried.
    model.changeSettings([&other](Settings& s) {
        s.refiningDefault = ModelRef { other.id, QStringLiteral("m") };
    });
    clock.advanceMs(3000);
    ASSERT_EQ(knocks.size(), 3);
    EXPECT_EQ(knocks[2].first, other.id);
    clock.advanceMs(600'000);
    EXPECT_EQ(knocks.size(), 3);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

// A knock that opens tells only that something takes connections there. It clears a silence the
// connection itself made; where a request got further and failed (TLS, a connection closed on it,
// the proxy) the state stays silent, and the models list, asked the way requests go, decides.
struct SilenceCase {
    const char* name;
    NetworkFault fault;
    bool knockClears;
};

class KnockAfterAFailedRequest : public Watching, public ::testing::WithParamInterface<SilenceCase> { };

TEST_P(KnockAfterAFailedRequest, ClearsOnlyASilenceTheConnectionMade)
{
    compute.setServer(Provider::localID, ServerState::answers);
    watch->start();
    ASSERT_TRUE(scans.isEmpty());

    // As a request that failed with the fault tells the facade.
    compute.setServer(Provider::localID, ServerState::silent, GetParam().fault);
    EXPECT_EQ(compute.silences().value(Provider::localID), GetParam().fault);
    clock.advanceMs(ServerWatch::waitMs(1));
    ASSERT_EQ(knocks.size(), 1);
    answer(true);

    EXPECT_EQ(compute.servers().value(Provider::localID),
        GetParam().knockClears ? ServerState::answers : ServerState::silent);
    // Either way its models list is asked for: what came up after a silence may not serve the
    // default, and where the knock could not tell, only a request can.
    EXPECT_EQ(scans.size(), 1);
    // Still silent: the knocks go on, further apart, each that opens asking again, until a request
    // or a scan hears it.
    clock.advanceMs(ServerWatch::waitMs(2));
    EXPECT_EQ(knocks.size(), GetParam().knockClears ? 1 : 2);
    if (!GetParam().knockClears) {
        answer(true);
        EXPECT_EQ(scans.size(), 2);
        EXPECT_EQ(compute.servers().value(Provider::localID), ServerState::silent);
        compute.setScan(ScanState::connected(3), Provider::localID);
        EXPECT_EQ(compute.servers().value(Provider::localID), ServerState::answers);
        EXPECT_FALSE(compute.silences().contains(Provider::localID));
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, KnockAfterAFailedRequest,
    ::testing::Values(SilenceCase { "tls", NetworkFault::secure, false },
        SilenceCase { "closed", NetworkFault::closed, false },
        SilenceCase { "proxy", NetworkFault::proxy, false },
        SilenceCase { "refused", NetworkFault::refused, true },
        SilenceCase { "notFound", NetworkFault::hostNotFound, true },
        SilenceCase { "timedOut", NetworkFault::timedOut, true },
        SilenceCase { "offline", NetworkFault::offline, true },
        // A knock's own silence.
        SilenceCase { "knock", NetworkFault::none, true }),
    [](const ::testing::TestParamInfo<SilenceCase>& info) { return std::string(info.param.name); });

// Where a chosen server is, and whether its first knock of the run opens. A server nearby that
// answers at once is asked for its models at once, so that a default it does not offer is told
// before any request fails on it; a far one is not, since its list is asked with the user's key.
// Whichever way the first knock went, a server is asked once in the run: coming up after a
// silence, or a request answered amiss, asks no more once it has been asked.
struct FirstKnockCase {
    const char* name;
    const char* address;
    bool nearby;
};

class FirstKnock : public Watching,
                   public ::testing::WithParamInterface<std::tuple<FirstKnockCase, bool>> { };

TEST_P(FirstKnock, AsksANearbyServerThatAnswersForItsModelsOnceInTheRun)
{
    const auto& [where, answers] = GetParam();
    Provider chosen;
    chosen.id = QUuid::createUuid();
    chosen.name = QStringLiteral("Chosen");
    chosen.address = QString::fromLatin1(where.address);
    chosen.key = QStringLiteral("sk-kept-for-requests");
    chosen.isOn = true;
    model.changeSettings([&chosen](Settings& s) {
        s.providers.append(chosen);
        s.behaviorsDefault = ModelRef { chosen.id, QStringLiteral("m") };
        s.refiningDefault = s.behaviorsDefault;
    });
    watch->start();
    ASSERT_EQ(knocks.size(), 1);
    answer(answers);
    EXPECT_EQ(scans, answers && where.nearby ? QList<QUuid> { chosen.id } : QList<QUuid> {});

    // Silent for a while, then up: asked now if not before, and never twice.
    for (int i = 0; i < 2; ++i) {
        compute.setServer(chosen.id, ServerState::silent, NetworkFault::refused);
        clock.advanceMs(ServerWatch::waitMs(1));
        ASSERT_EQ(knocks.size(), i + 2);
        answer(true);
        EXPECT_EQ(scans, QList<QUuid> { chosen.id });
    }
    emit compute.answeredAmiss(chosen.id);
    EXPECT_EQ(scans, QList<QUuid> { chosen.id });
}

INSTANTIATE_TEST_SUITE_P(Servers, FirstKnock,
    ::testing::Combine(::testing::Values(FirstKnockCase { "thisMachine", "127.0.0.1:1234", true },
                           FirstKnockCase { "thisMachineByName", "http://localhost:11434", true },
                           FirstKnockCase { "localNetwork", "192.168.1.20:8080", true },
                           FirstKnockCase { "localName", "studio.local:1234", true },
                           FirstKnockCase { "cloud", "https://api.example.com", false },
                           FirstKnockCase { "publicAddress", "http://203.0.113.7:8080", false }),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<FirstKnockCase, bool>>& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_answers" : "_silent");
    });

// A request that found the server answering amiss (the model not there, a web page) has the
// chosen server asked what it offers, once in the run; another server is not the watch's.
TEST_F(Watching, ARequestAnsweredAmissHasTheChosenServerScannedOnce)
{
    compute.setServer(Provider::localID, ServerState::answers);
    watch->start();
    emit compute.answeredAmiss(QUuid::createUuid());
    EXPECT_TRUE(scans.isEmpty());
    emit compute.answeredAmiss(Provider::localID);
    emit compute.answeredAmiss(Provider::localID);
    EXPECT_EQ(scans, QList<QUuid> { Provider::localID });
}

// The knock's socket belongs to its owner: a knock under way goes with the watch.
TEST(Connecting, TheKnocksSocketGoesWithItsOwner)
{
    FakeModelServer server;
    auto owner = std::make_unique<QObject>();
    bool told = false;
    ServerWatch::connecting(owner.get())(server.provider(), [&](bool) { told = true; });
    EXPECT_EQ(owner->findChildren<QTcpSocket*>().size(), 1);
    owner.reset();
    // The knock's timer and socket went with it: nothing is told afterwards.
    QCoreApplication::processEvents();
    EXPECT_FALSE(told);
}

// The knock of the program: a connection to the address, no request.
TEST(Connecting, TellsWhetherSomethingAcceptsAConnection)
{
    FakeModelServer server;
    Provider up = server.provider();
    Provider down = up;
    down.address = QStringLiteral("127.0.0.1:%1").arg(FakeModelServer::closedPort());
    std::optional<bool> upAnswered;
    std::optional<bool> downAnswered;
    QObject owner;
    ServerWatch::connecting (&owner)(up, [&](bool answered) { upAnswered = answered; });
    ServerWatch::connecting (&owner)(down, [&](bool answered) { downAnswered = answered; });
    ASSERT_TRUE(testing::spinUntil([&] { return upAnswered && downAnswered; }));
    EXPECT_TRUE(*upAnswered);
    EXPECT_FALSE(*downAnswered);
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
} // namespace tovanel
