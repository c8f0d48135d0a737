/*
 * Checks how model replies are read, both whole and as a stream of data lines, for the two API
 * shapes. StreamReader takes bytes in arbitrary pieces through feed(), which returns false once
 * nothing more is wanted; result() then gives the text or a failure, and ended() tells whether the
 * server itself marked the end. The static helpers cover the steps around it: taking text from a
 * whole body, removing thinking, judging an empty or refused reply, and finding the message in an
 * error body.
 */
#include "compute/answer_reader.h"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

using Client::StreamReader;

// The name becomes part of the test's name, so it must be made of letters and digits.
struct StripCase {
    const char* name;
    QString in;
    QString out;
};

class StripThinking : public ::testing::TestWithParam<StripCase> { };

TEST_P(StripThinking, leavesTheReplyAlone)
{
    EXPECT_EQ(Client::stripThinking(GetParam().in), GetParam().out);
}

// A closing tag without an opening one loses just the tag, so "plan" stays. An opening tag that is
// never closed takes everything after it, since the rest is unfinished thinking. What remains is
// trimmed.
INSTANTIATE_TEST_SUITE_P(Cases, StripThinking,
    ::testing::Values(StripCase { "block", "<think>plan</think>\n\nReply", "Reply" },
        StripCase { "strayClose", "plan</think>Reply", "planReply" },
        StripCase { "unclosed", "Reply <think>more", "Reply" },
        StripCase { "onlyThinking", "<think>plan</think>", "" },
        StripCase { "two", "<think>a</think>X<think>b</think>Y", "XY" },
        StripCase { "none", "  plain \n", "plain" }),
    [](const auto& info) { return info.param.name; });

struct ErrorCase {
    const char* name;
    QByteArray body;
    QString message;
};

class ErrorMessage : public ::testing::TestWithParam<ErrorCase> { };

TEST_P(ErrorMessage, findsTheServersWords)
{
    EXPECT_EQ(Client::errorMessage(GetParam().body), GetParam().message);
}

// The message is taken from an error object, an error string or a top-level message. Other bodies
// are shown as they are, cut to 400 characters: the 6 of "<html>" and 394 of the 500 letters.
INSTANTIATE_TEST_SUITE_P(Cases, ErrorMessage,
    ::testing::Values(ErrorCase { "objectWithParam", R"({"error":{"message":"bad","param":"max_tokens"}})",
                          "bad [param: max_tokens]" },
        ErrorCase { "emptyObject", R"({"error":{}})", "" },
        ErrorCase { "string", R"({"error":"nope"})", "nope" },
        ErrorCase { "message", R"({"message":"slow down"})", "slow down" },
        ErrorCase { "html", "<html>" + QByteArray(500, 'a'), "<html>" + QString(394, 'a') },
        ErrorCase { "otherJson", R"({"detail":1})", R"({"detail":1})" }),
    [](const auto& info) { return info.param.name; });

TEST(ErrorMessage, badUtf8IsReplacedNotCrashed)
{
    const QString message = Client::errorMessage(QByteArray("\xff\xfe ok"));
    // What the bad bytes turn into is left open; the readable rest must survive.
    EXPECT_TRUE(message.endsWith(QStringLiteral(" ok")));
}

TEST(Whole, anthropicJoinsTextBlocksOnly)
{
    const auto result = Client::whole(
        R"({"content":[{"type":"thinking","thinking":"hm"},{"type":"text","text":"A"},{"type":"text","text":"B"}],"stop_reason":"end_turn"})",
        ProviderAPI::anthropic);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value(), "AB");
}

TEST(Whole, openAIReadsTheFirstChoice)
{
    const auto result = Client::whole(
        R"({"choices":[{"message":{"content":"<think>x</think>Hi","reasoning_content":"r"},"finish_reason":"stop"}]})",
        ProviderAPI::openai);
    ASSERT_TRUE(result.ok());
    // Reasoning in its own member is left out, but thinking tags inside the content stay here;
    // removing them is a separate step.
    EXPECT_EQ(result.value(), "<think>x</think>Hi");
}

TEST(Whole, notJsonIsEmpty)
{
    EXPECT_EQ(
        Client::whole("<html>", ProviderAPI::openai).failure(), ChatFailure::empty(NetworkFault::notJson));
    // Valid JSON that is not an object counts as not JSON too.
    EXPECT_EQ(Client::whole("[1]", ProviderAPI::openai).failure(), ChatFailure::empty(NetworkFault::notJson));
}

// A refusal is a failure even with text, and carries that text, or the stop reason when there is
// none. A reply that is empty once thinking is removed carries the stop reason, or "no text"
// without one.
TEST(Finish, refusalAndEmpty)
{
    EXPECT_EQ(Client::finish("", QStringLiteral("refusal")).failure(), ChatFailure::refusal("refusal"));
    EXPECT_EQ(Client::finish("no", QStringLiteral("refusal")).failure(), ChatFailure::refusal("no"));
    EXPECT_EQ(
        Client::finish(" <think>x</think> ", QStringLiteral("stop")).failure(), ChatFailure::empty("stop"));
    EXPECT_EQ(Client::finish("", std::nullopt).failure(), ChatFailure::empty("no text"));
}

// One data line with no line break at its end, so each test can choose the break or leave it out.
QByteArray openAIDelta(const char* content)
{
    return QByteArray(R"(data: {"choices":[{"delta":{"content":")") + content
        + R"("},"finish_reason":null}]})";
}

TEST(StreamReader, linesMayEndInAnyWayAndArriveInAnyPieces)
{
    // Mixes CRLF, lone CR and LF breaks, a comment line, and an end marker with no space after the
    // colon. The delta after the marker must not be added to the reply.
    const QByteArray body = ": comment\r\n" + openAIDelta("Hel") + "\r\n\r\n" + openAIDelta("lo") + "\r\r"
        + R"(data: {"choices":[{"delta":{},"finish_reason":"stop"}]})" + "\n\ndata:[DONE]\n"
        + openAIDelta("after");
    // A step of 1 splits each CRLF between two calls, while 1000 delivers the body in one. The
    // loop stops as soon as feed() wants no more.
    for (int step : { 1, 2, 3, 7, 1000 }) {
        StreamReader reader(ProviderAPI::openai);
        for (qsizetype at = 0; at < body.size() && reader.feed(body.mid(at, step)); at += step) { }
        EXPECT_TRUE(reader.stopped()) << step;
        ASSERT_TRUE(reader.result().ok()) << step;
        EXPECT_EQ(reader.result().value(), "Hello") << step;
    }
}

TEST(StreamReader, lastLineWithoutBreakCountsAtTheEnd)
{
    StreamReader reader(ProviderAPI::openai);
    reader.feed(openAIDelta("tail"));
    // No break has come, so the line is still held back; asking for the result counts it as
    // complete.
    EXPECT_EQ(reader.result().value(), "tail");
}

TEST(StreamReader, badJsonLinesAreSkipped)
{
    StreamReader reader(ProviderAPI::openai);
    // Broken JSON, an array and a string in turn: none of them ends the stream or disturbs the
    // text around it.
    reader.feed("data: {oops\n" + openAIDelta("ok") + "\ndata: [1,2]\ndata: \"s\"\n");
    EXPECT_EQ(reader.result().value(), "ok");
}

TEST(StreamReader, reasoningMembersAreNotText)
{
    StreamReader reader(ProviderAPI::openai);
    reader.feed(R"(data: {"choices":[{"delta":{"reasoning_content":"a","reasoning":"b"}}]})"
                "\n"
                R"(data: {"choices":[{"delta":{},"finish_reason":"stop"}]})"
                "\n");
    // Reasoning alone leaves the reply empty, so the failure names the finish reason.
    EXPECT_EQ(reader.result().failure(), ChatFailure::empty("stop"));
}

TEST(StreamReader, openAIErrorMemberEndsTheStream)
{
    StreamReader reader(ProviderAPI::openai);
    EXPECT_FALSE(reader.feed(openAIDelta("x") + "\n" + R"(data: {"error":{"message":"overloaded"}})" + "\n"));
    // The text already received does not count. The HTTP status was 200, so the failure pairs that
    // with the error member itself, without the object around it.
    EXPECT_EQ(reader.result().failure(), ChatFailure::refused(200, R"({"message":"overloaded"})"));
}

TEST(StreamReader, anthropicMessageDeltaWithoutReasonClearsIt)
{
    StreamReader reader(ProviderAPI::anthropic);
    reader.feed(R"(data: {"type":"message_delta","delta":{"stop_reason":"refusal"}})"
                "\n"
                R"(data: {"type":"message_delta","delta":{}})"
                "\n");
    // The later delta replaces the reason with none, so the result is an empty reply and no longer
    // a refusal.
    EXPECT_EQ(reader.result().failure(), ChatFailure::empty("no text"));
}

TEST(StreamReader, anthropicErrorWithoutMessage)
{
    StreamReader reader(ProviderAPI::anthropic);
    reader.feed(R"(data: {"type":"error","error":{}})"
                "\n");
    // With no message to show, the failure falls back to the word "error".
    EXPECT_EQ(reader.result().failure(), ChatFailure::refused(200, "error"));
}

TEST(StreamReader, aLineOverTheLimitFailsWithoutGrowing)
{
    StreamReader reader(ProviderAPI::openai);
    // One MiB without a line break, so all the pieces belong to a single line.
    const QByteArray piece(1024 * 1024, 'a');
    bool going = true;
    int pieces = 0;
    // The cap of 40 ends the loop even if the reader never refuses.
    while (going && pieces < 40) {
        going = reader.feed(piece);
        ++pieces;
    }
    EXPECT_FALSE(going);
    // The reader must give up by the 17th piece, so a server that sends no break cannot make it
    // hold ever more.
    EXPECT_LE(pieces, 17);
    EXPECT_EQ(reader.result().failure().kind(), ChatFailure::Kind::empty);
}

// A stream whose connection closed before the server said it was over was cut, whatever the HTTP
// layer reports; the server's own end marker tells.
struct EndCase {
    const char* name;
    ProviderAPI api;
    QByteArray body;
    // Whether the server's marker was seen, whatever text arrived.
    bool ended;
};

class StreamEnd : public ::testing::TestWithParam<EndCase> { };

TEST_P(StreamEnd, isTheServersOwnMarker)
{
    StreamReader reader(GetParam().api);
    reader.feed(GetParam().body);
    EXPECT_EQ(reader.ended(), GetParam().ended);
}

// Content alone is no end, but a finish reason, the done marker or an error is. For Anthropic a
// message_delta is enough even when its stop reason is null. A marker on a last line without a
// break also counts.
INSTANTIATE_TEST_SUITE_P(Cases, StreamEnd,
    ::testing::Values(EndCase { "openAIContentOnly", ProviderAPI::openai,
                          "data: {\"choices\":[{\"delta\":{\"content\":\"partial\"}}]}\n\n", false },
        EndCase { "openAIFinishReason", ProviderAPI::openai,
            "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"stop\"}]}\n\n", true },
        EndCase { "openAIFinishReasonOnALastLineWithoutBreak", ProviderAPI::openai,
            "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"length\"}]}", true },
        EndCase { "openAIDone", ProviderAPI::openai, "data: [DONE]\n", true },
        EndCase { "openAIError", ProviderAPI::openai, "data: {\"error\":\"overloaded\"}\n", true },
        EndCase { "anthropicTextOnly", ProviderAPI::anthropic,
            "data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":\"Hi\"}}\n",
            false },
        EndCase { "anthropicMessageDelta", ProviderAPI::anthropic,
            "data: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":null}}\n", true },
        EndCase {
            "anthropicMessageStop", ProviderAPI::anthropic, "data: {\"type\":\"message_stop\"}\n", true }),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace tovanel
