// Every way a server or the connection can fail ends in its failure value, without a crash, a
// hang or unbounded memory. Run under AddressSanitizer too.
#include "client_fixture.h"
#include "compute/client.h"
#include "fake_model_server.h"

#include <QCoroTask>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

using Reply = FakeModelServer::Reply;

const QByteArray someText = "data: {\"choices\":[{\"delta\":{\"content\":\"partial\"}}]}\n\n";

struct FaultCase {
    const char* name;
    std::function<Reply()> reply;
    ChatFailure::Kind kind;
    // Points the provider at a port where nothing listens.
    bool closed = false;
    // Short only where the idle limit is what is tested: a busy machine must not turn the other
    // cases into time-outs.
    qint64 idleMs = 60'000;
    // What the failure says in our words, where one fault is sure.
    NetworkFault fault = NetworkFault::none;
};

class Faults : public ::testing::TestWithParam<FaultCase> { };

TEST_P(Faults, endInTheirFailure)
{
    FakeModelServer server;
    // A failing server fails every time: the client sends a request again once when a kept-alive
    // connection closes before any answer came.
    if (GetParam().reply)
        server.setFallback(GetParam().reply());
    const QString address = GetParam().closed
        ? QStringLiteral("127.0.0.1:%1").arg(FakeModelServer::closedPort())
        : server.address();
    const Provider provider = testing::providerAt(address, ProviderAPI::openai);
    const auto result = testing::finished(Client::send(provider, "m", Thinking::none, false,
        testing::question(), std::nullopt, CancelToken(), { GetParam().idleMs, 600'000 }));
    ASSERT_FALSE(result.ok()) << result.value().left(100).toStdString();
    EXPECT_EQ(result.failure().kind(), GetParam().kind) << result.failure().detail().toStdString();
    // A failure of the connection is told in our words, never in the network library's.
    if (GetParam().kind == ChatFailure::Kind::unreachable || GetParam().fault != NetworkFault::none)
        EXPECT_NE(result.failure().fault(), NetworkFault::none) << result.failure().detail().toStdString();
    if (GetParam().fault != NetworkFault::none)
        EXPECT_EQ(result.failure().fault(), GetParam().fault);
}

Reply oversized(bool streamed)
{
    Reply reply = streamed ? FakeModelServer::ofKind(Reply::Kind::normal) : FakeModelServer::whole(200, "{");
    reply.fillBytes = Client::maxBodyBytes + 1024 * 1024;
    return reply;
}

Reply longLine()
{
    Reply reply = FakeModelServer::ofKind(Reply::Kind::normal, { "data: " });
    reply.fillBytes = 17LL * 1024 * 1024;
    return reply;
}

INSTANTIATE_TEST_SUITE_P(Matrix, Faults,
    ::testing::Values(FaultCase { "connectionRefused", nullptr, ChatFailure::Kind::unreachable, true, 60'000,
                          NetworkFault::refused },
        FaultCase { "resetMidStream",
            [] { return FakeModelServer::ofKind(Reply::Kind::reset, { someText }); },
            ChatFailure::Kind::unreachable },
        FaultCase { "stallAfterHead",
            [] { return FakeModelServer::ofKind(Reply::Kind::stall, { someText }); },
            ChatFailure::Kind::timedOut, false, 500 },
        FaultCase { "silent", [] { return FakeModelServer::ofKind(Reply::Kind::silent); },
            ChatFailure::Kind::timedOut, false, 500 },
        FaultCase { "cutStream", [] { return FakeModelServer::ofKind(Reply::Kind::cut, { someText }); },
            ChatFailure::Kind::unreachable },
        FaultCase { "garbage", [] { return FakeModelServer::ofKind(Reply::Kind::garbage); },
            ChatFailure::Kind::unreachable },
        FaultCase { "wholeBodyOver64MB", [] { return oversized(false); }, ChatFailure::Kind::empty, false,
            60'000, NetworkFault::tooLarge },
        FaultCase { "streamOver64MB", [] { return oversized(true); }, ChatFailure::Kind::empty, false, 60'000,
            NetworkFault::lineTooLong },
        FaultCase { "lineOver16MB", [] { return longLine(); }, ChatFailure::Kind::empty, false, 60'000,
            NetworkFault::lineTooLong },
        FaultCase { "errorBodyIsCapped",
            [] {
                Reply reply = FakeModelServer::whole(503, "");
                reply.fillBytes = 8 * 1024 * 1024;
                return reply;
            },
            ChatFailure::Kind::refused }),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace tovanel
