// The client against the fake model server on 127.0.0.1: what goes on the wire and how every kind
// of answer is read.
#include "client_fixture.h"
#include "compute/client.h"
#include "compute/picture.h"
#include "fake_model_server.h"

#include <QCoroTask>
#include <QImage>
#include <QJsonArray>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

using testing::providerAt;
using testing::question;
using Reply = FakeModelServer::Reply;

// Each test first queues the server's replies, then sends, then looks at the requests the server
// recorded. Replies are used up in order, one for each request, so a test of a retry has to queue
// one for the retry as well.
class Wire : public ::testing::Test {
protected:
    Result<QString, ChatFailure> send(const Provider& provider,
        std::optional<double> temperature = std::nullopt, Client::Limits limits = {})
    {
        // Waits for the result. Thinking::none is behind the 3000 tokens and the "none" effort
        // that the tests below find on the wire.
        return testing::finished(Client::send(
            provider, "m", Thinking::none, false, question(), temperature, CancelToken(), limits));
    }
    Provider openAI(std::optional<QString> key = std::nullopt)
    {
        // The address has no scheme, so these tests also cover how the client completes it.
        return providerAt(server.address(), ProviderAPI::openai, key);
    }
    Provider anthropic()
    {
        // The extra path shows that a base address keeps its own path in front of v1/messages.
        return providerAt(QStringLiteral("http://") + server.address() + QStringLiteral("/anthropic"),
            ProviderAPI::anthropic, QStringLiteral("secret"));
    }

    FakeModelServer server;
};

// The closing [DONE] line may come with its blank line, without it, or not at all. In the last
// case the finish reason "stop" alone has to show that the answer is whole.
class OpenAIEndings : public Wire, public ::testing::WithParamInterface<FakeModelServer::Done> { };

TEST_P(OpenAIEndings, deltasMakeTheAnswer)
{
    server.enqueue(FakeModelServer::openAIStream({ "Hel", "lo" }, QStringLiteral("stop"), GetParam()));
    const auto result = send(openAI());
    ASSERT_TRUE(result.ok()) << result.failure().detail().toStdString();
    EXPECT_EQ(result.value(), "Hello");
}

INSTANTIATE_TEST_SUITE_P(Done, OpenAIEndings,
    ::testing::Values(
        FakeModelServer::Done::withBlankLine, FakeModelServer::Done::bare, FakeModelServer::Done::none));

TEST_F(Wire, badJsonLinesAreSkippedOnTheWire)
{
    // The broken JSON and the line that is not data are passed over, and the two good pieces
    // around them still join to "AB".
    server.enqueue(FakeModelServer::events(
        { "data: {not json", R"(data: {"choices":[{"delta":{"content":"A"}}]})", "event: x",
            R"(data: {"choices":[{"delta":{"content":"B"},"finish_reason":"stop"}]})", "data: [DONE]" }));
    EXPECT_EQ(send(openAI()).value(), "AB");
}

// The body ends properly, but the stream never says it is over: the answer is not whole.
TEST_F(Wire, aStreamWithoutItsEndIsNotAnAnswer)
{
    // There is neither a finish reason nor a [DONE] here, so the text received so far is given up
    // and the failure is the one for a lost connection.
    server.enqueue(FakeModelServer::events({ R"(data: {"choices":[{"delta":{"content":"Hal"}}]})" }));
    const auto result = send(openAI());
    ASSERT_FALSE(result.ok()) << result.value().toStdString();
    EXPECT_EQ(result.failure().kind(), ChatFailure::Kind::unreachable);
}

TEST_F(Wire, thinkingInTheContentIsStripped)
{
    // The tags arrive as separate pieces, so they have to be recognised across deltas; the blank
    // lines after the closing tag go too.
    server.enqueue(FakeModelServer::openAIStream({ "<think>", "plan", "</think>", "\n\nReply" }));
    EXPECT_EQ(send(openAI()).value(), "Reply");
}

TEST_F(Wire, thinkingOnlyIsEmpty)
{
    // Servers name the thinking field in two ways, and neither counts as answer text. The finish
    // reason is kept in the failure.
    server.enqueue(FakeModelServer::events({ R"(data: {"choices":[{"delta":{"reasoning_content":"hm"}}]})",
        R"(data: {"choices":[{"delta":{"reasoning":"hm"},"finish_reason":"stop"}]})", "data: [DONE]" }));
    EXPECT_EQ(send(openAI()).failure(), ChatFailure::empty("stop"));
}

TEST_F(Wire, anthropicTextAndThinking)
{
    server.enqueue(FakeModelServer::anthropicStream({ "Bon", "jour" }, { "let me think" }));
    const auto result = send(anthropic());
    ASSERT_TRUE(result.ok()) << result.failure().detail().toStdString();
    EXPECT_EQ(result.value(), "Bonjour");
    const auto& request = server.requests().at(0);
    EXPECT_EQ(request.path, "/anthropic/v1/messages");
    EXPECT_EQ(request.headers.value("x-api-key"), "secret");
    EXPECT_EQ(request.headers.value("anthropic-version"), "2023-06-01");
    // This API takes the key in x-api-key, not as a bearer token.
    EXPECT_FALSE(request.headers.contains("authorization"));
}

TEST_F(Wire, anthropicThinkingOnlyIsEmptyWithTheStopReason)
{
    // Keeping the stop reason lets an answer that ran out of tokens while thinking be told from
    // one that simply ended empty.
    server.enqueue(FakeModelServer::anthropicStream({}, { "hm" }, QStringLiteral("max_tokens")));
    EXPECT_EQ(send(anthropic()).failure(), ChatFailure::empty("max_tokens"));
}

TEST_F(Wire, anthropicRefusal)
{
    // Without any text the refusal carries the stop reason; with text, as in the second reply, it
    // carries the model's own words.
    server.enqueue(FakeModelServer::anthropicStream({}, {}, QStringLiteral("refusal")));
    EXPECT_EQ(send(anthropic()).failure(), ChatFailure::refusal("refusal"));
    server.enqueue(FakeModelServer::anthropicStream({ "I won't" }, {}, QStringLiteral("refusal")));
    EXPECT_EQ(send(anthropic()).failure(), ChatFailure::refusal("I won't"));
}

TEST_F(Wire, anthropicErrorEventAfterA200)
{
    Reply reply = FakeModelServer::anthropicStream({ "partial" });
    // Put in among the stream's pieces, after the 200 has gone out. The failure therefore carries
    // status 200 with the event's message, and the partial text is not returned.
    reply.pieces.insert(3,
        "event: error\ndata: "
        "{\"type\":\"error\",\"error\":{\"type\":\"overloaded_error\",\"message\":\"Overloaded\"}}\n\n");
    server.enqueue(reply);
    EXPECT_EQ(send(anthropic()).failure(), ChatFailure::refused(200, "Overloaded"));
}

TEST_F(Wire, wholeJsonToAStreamedRequest)
{
    // A server may ignore the request to stream. The text then stands in message.content, not in a
    // delta, and must still be found.
    server.enqueue(FakeModelServer::whole(
        200, R"({"choices":[{"message":{"content":"whole"},"finish_reason":"stop"}]})"));
    EXPECT_EQ(send(openAI()).value(), "whole");
}

TEST_F(Wire, unauthorizedWithMessageAndParam)
{
    server.enqueue(FakeModelServer::whole(401, R"({"error":{"message":"Invalid key","param":"key"}})"));
    const auto result = send(openAI());
    // The parameter the server names is added to its message, so that a search of the message can
    // find it too.
    EXPECT_EQ(result.failure(), ChatFailure::refused(401, "Invalid key [param: key]"));
    EXPECT_EQ(result.failure().detail(), "HTTP 401: Invalid key [param: key]");
}

TEST_F(Wire, badGatewayHtmlKeepsItsFirst400Bytes)
{
    // The opening tags take 12 of the 400 bytes kept, so 388 of the x's follow and the rest of the
    // page is cut.
    const QByteArray html = "<html><body>" + QByteArray(1000, 'x') + "</body></html>";
    server.enqueue(FakeModelServer::whole(502, html, "text/html"));
    EXPECT_EQ(send(openAI()).failure(), ChatFailure::refused(502, QString::fromLatin1(html.left(400))));
}

TEST_F(Wire, serverErrorWithAnEmptyErrorObject)
{
    server.enqueue(FakeModelServer::whole(500, R"({"error":{}})"));
    const auto result = send(openAI());
    EXPECT_EQ(result.failure(), ChatFailure::refused(500, ""));
    // With no message the detail is the bare status, without a trailing colon.
    EXPECT_EQ(result.failure().detail(), "HTTP 500");
}

TEST_F(Wire, openAIRequestOnTheWire)
{
    // The result is ignored: no reply was queued, and only the recorded request matters here.
    send(openAI(QStringLiteral("sk-9")), 0.2);
    ASSERT_EQ(server.requests().size(), 1);
    const auto& request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/chat/completions");
    EXPECT_EQ(request.headers.value("authorization"), "Bearer sk-9");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    const QJsonObject body = request.json();
    EXPECT_EQ(body["model"].toString(), "m");
    EXPECT_EQ(body["stream"], QJsonValue(true));
    EXPECT_EQ(body["reasoning_effort"].toString(), "none");
    EXPECT_EQ(body["max_tokens"].toInt(), 3000);
    EXPECT_DOUBLE_EQ(body["temperature"].toDouble(), 0.2);
    EXPECT_EQ(
        body["messages"].toArray(), (QJsonArray { QJsonObject { { "role", "user" }, { "content", "Hi" } } }));
}

TEST_F(Wire, picturesGoAtTheirSentSize)
{
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::blue);
    const QList<ChatTurn> turns { { ChatTurn::Role::user, "what is this?", { *Picture::png(image) } } };
    // The picture is handed over at its own size, so the scaling has to happen inside send. Its
    // size is compared and not its bytes, since scaling encodes it anew.
    testing::finished(Client::send(anthropic(), "m", Thinking::none, false, turns, std::nullopt));
    ASSERT_EQ(server.requests().size(), 1);
    const QJsonArray content
        = server.requests().at(0).json()["messages"].toArray().at(0).toObject()["content"].toArray();
    ASSERT_EQ(content.size(), 2);
    const QByteArray sent
        = QByteArray::fromBase64(content.at(0).toObject()["source"].toObject()["data"].toString().toLatin1());
    EXPECT_EQ(Picture::size(sent), QSize(800, 600));
    EXPECT_EQ(content.at(1).toObject()["text"].toString(), "what is this?");
}

TEST_F(Wire, anEmptyKeySendsNoAuthorization)
{
    // An empty key must not become a header with "Bearer" and nothing after it.
    send(openAI(QStringLiteral("")));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_FALSE(server.requests().at(0).headers.contains("authorization"));
}

TEST_F(Wire, maxTokensRefusedIsRenamedNowAndLater)
{
    const Provider provider = openAI();
    // Only the param field names max_tokens here; the message does not. The refusal is recognised
    // all the same, through the param added to the message.
    server.enqueue(
        FakeModelServer::whole(400, R"({"error":{"message":"Unsupported parameter","param":"max_tokens"}})"));
    server.enqueue(FakeModelServer::openAIStream({ "ok" }));
    EXPECT_EQ(send(provider).value(), "ok");
    server.enqueue(FakeModelServer::openAIStream({ "again" }));
    EXPECT_EQ(send(provider).value(), "again");
    // The refused request, its retry, and one for the second send. The last uses the new name from
    // the start, so what was learnt outlives a single send.
    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_TRUE(server.requests()[0].json().contains("max_tokens"));
    for (int i : { 1, 2 }) {
        EXPECT_FALSE(server.requests()[i].json().contains("max_tokens"));
        EXPECT_EQ(server.requests()[i].json()["max_completion_tokens"].toInt(), 3000);
    }
}

TEST_F(Wire, temperatureRefusedTwiceIsTheFailure)
{
    const QByteArray refusal = R"({"error":{"message":"temperature is not supported"}})";
    server.enqueue(FakeModelServer::whole(400, refusal));
    // The retry no longer has a temperature, so a second refusal of it leaves nothing to change.
    // It becomes the failure, after two requests and not the full four.
    server.enqueue(FakeModelServer::whole(400, refusal));
    EXPECT_EQ(send(openAI(), 0.2).failure(), ChatFailure::refused(400, "temperature is not supported"));
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(server.requests()[0].json().contains("temperature"));
    EXPECT_FALSE(server.requests()[1].json().contains("temperature"));
}

TEST_F(Wire, streamRefusedReadsTheWholeAnswer)
{
    // The error is a plain string instead of an object, and "upstream" contains "stream", so the
    // client retries without streaming. The whole reply that follows is accepted without a finish
    // reason, unlike a stream.
    server.enqueue(FakeModelServer::whole(400, R"({"error":"upstream busy"})"));
    server.enqueue(FakeModelServer::whole(200, R"({"choices":[{"message":{"content":"plain"}}]})"));
    EXPECT_EQ(send(openAI()).value(), "plain");
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_FALSE(server.requests()[1].json().contains("stream"));
}

TEST_F(Wire, anthropicEffortRefusedDropsOutputConfig)
{
    // The message names output_config, which counts as a refusal of the effort, so the retry goes
    // without that field.
    server.enqueue(FakeModelServer::whole(400,
        R"({"type":"error","error":{"type":"invalid_request_error","message":"output_config: Extra inputs are not permitted"}})"));
    server.enqueue(FakeModelServer::anthropicStream({ "fine" }));
    EXPECT_EQ(send(anthropic()).value(), "fine");
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(server.requests()[0].json().contains("output_config"));
    EXPECT_FALSE(server.requests()[1].json().contains("output_config"));
}

TEST_F(Wire, atMostThreeRetries)
{
    // Each refusal names another parameter, so each could lead to one more retry. One request and
    // three retries make four, and the fourth refusal is returned although stream has not yet been
    // left out.
    for (const char* name : { "reasoning_effort", "max_tokens", "temperature", "stream" })
        server.enqueue(
            FakeModelServer::whole(400, QByteArray(R"({"error":{"message":"bad )") + name + R"("}})"));
    // A temperature is given so that the request really holds the field the third refusal names.
    const auto result = send(openAI(), 0.3);
    EXPECT_EQ(result.failure(), ChatFailure::refused(400, "bad stream"));
    EXPECT_EQ(server.requests().size(), 4);
}

TEST_F(Wire, unreadableAddressIsMalformedWithoutTraffic)
{
    Provider provider = openAI();
    provider.address = QStringLiteral("not an address");
    // The address is checked before anything is sent, so the server sees no request.
    EXPECT_EQ(send(provider).failure(), ChatFailure::malformed("The address cannot be read"));
    EXPECT_EQ(server.requests().size(), 0);
}

TEST_F(Wire, conversationFailingTheCheckIsNotSent)
{
    // A lone assistant turn does not pass the check of the conversation, and the failure comes
    // without any traffic.
    const auto result = testing::finished(Client::send(openAI(), "m", Thinking::none, false,
        { ChatTurn { ChatTurn::Role::assistant, "hi", {} } }, std::nullopt));
    EXPECT_EQ(result.failure().kind(), ChatFailure::Kind::malformed);
    EXPECT_EQ(server.requests().size(), 0);
}

TEST_F(Wire, cancelInFlightIsCancelled)
{
    server.enqueue(FakeModelServer::ofKind(Reply::Kind::silent));
    CancelToken cancel;
    // The task is kept and not waited for, so that the test can act while the request is under
    // way.
    auto task = Client::send(openAI(), "m", Thinking::none, false, question(), std::nullopt, cancel);
    // Cancelling before the request has arrived would test a different path, so the server has to
    // have seen it first.
    ASSERT_TRUE(testing::spinUntil([&] { return server.requests().size() == 1; }));
    cancel.cancel();
    EXPECT_EQ(testing::finished(task).failure(), ChatFailure::cancelled());
}

TEST_F(Wire, idleLimitEndsAStalledStream)
{
    server.enqueue(FakeModelServer::ofKind(
        Reply::Kind::stall, { "data: {\"choices\":[{\"delta\":{\"content\":\"x\"}}]}\n\n" }));
    // The server sends one piece and then stalls. The first limit, 300, is the one that ends the
    // wait; the second is far too long to be the cause. The piece already received is not returned
    // as an answer.
    EXPECT_EQ(send(openAI(), std::nullopt, { 300, 60'000 }).failure(), ChatFailure::timedOut());
}

} // namespace
} // namespace tovanel
