/*
 * Builds chat requests for the two API styles without any network and reads them back, checking
 * address, headers and JSON body. One table runs both builders through the Thinking levels;
 * another checks which refused parameter is found in a server's error message. The names found
 * that way are the strings the builders take as their last argument, so a field a server refused
 * can be left out or renamed in the next request. The last test covers the scaling of pictures
 * before they are sent.
 */
#include "compute/client.h"
#include "compute/picture.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// This base already holds the v1 path, so only chat/completions is added to it; the other base is
// a bare root and gets v1/messages.
const QUrl openAIBase(QStringLiteral("http://127.0.0.1:1234/v1/"));
const QUrl anthropicBase(QStringLiteral("https://example.test/"));

QJsonObject bodyOf(const Client::Request& request)
{
    // Bytes that do not parse give an empty object, so a broken body shows up as missing fields.
    return QJsonDocument::fromJson(request.body).object();
}

QByteArray pngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels; filling it makes the PNG bytes the same on each
    // call.
    image.fill(Qt::red);
    return *Picture::png(image);
}

struct LevelCase {
    Thinking thinking;
    // No value means the field must be absent from the body, not sent as an empty string.
    std::optional<QString> effort;
    int openAITokens;
    int anthropicTokens;
    QString anthropicEffort;
};

class Levels : public ::testing::TestWithParam<LevelCase> { };

TEST_P(Levels, scaleEffortAndTokens)
{
    const LevelCase& c = GetParam();
    const QJsonObject openAI = bodyOf(Client::openAIRequest(openAIBase, std::nullopt, "m", c.thinking, false,
        { ChatTurn { ChatTurn::Role::user, "q", {} } }, std::nullopt, {}));
    // Checked apart from the text, since a missing key also reads as an empty string and the next
    // line alone could not tell the two apart.
    EXPECT_EQ(openAI.contains("reasoning_effort"), c.effort.has_value());
    EXPECT_EQ(openAI["reasoning_effort"].toString(), c.effort.value_or(QString()));
    EXPECT_EQ(openAI["max_tokens"].toInt(), c.openAITokens);
    const QJsonObject anthropic = bodyOf(Client::anthropicRequest(
        anthropicBase, std::nullopt, "m", c.thinking, { ChatTurn { ChatTurn::Role::user, "q", {} } }, {}));
    EXPECT_EQ(anthropic["max_tokens"].toInt(), c.anthropicTokens);
    // The effort is nested inside output_config here, where the OpenAI body has it at the top
    // level.
    EXPECT_EQ(anthropic["output_config"].toObject()["effort"].toString(), c.anthropicEffort);
}

// The two APIs part at the ends of the scale. For none and off, OpenAI gets "none" with 3000
// tokens, while Anthropic stays at "low" with 8000. For on, OpenAI is sent no effort at all and
// Anthropic gets "high". From high to max only the effort word changes; the tokens stay at 32000.
INSTANTIATE_TEST_SUITE_P(Table, Levels,
    ::testing::Values(LevelCase { Thinking::none, "none", 3000, 8000, "low" },
        LevelCase { Thinking::low, "low", 8000, 8000, "low" },
        LevelCase { Thinking::medium, "medium", 16000, 16000, "medium" },
        LevelCase { Thinking::high, "high", 32000, 32000, "high" },
        LevelCase { Thinking::max, "max", 32000, 32000, "max" },
        LevelCase { Thinking::off, "none", 3000, 8000, "low" },
        LevelCase { Thinking::on, std::nullopt, 32000, 32000, "high" }));

TEST(OpenAIRequest, fieldsHeadersAndMessages)
{
    const QByteArray png = pngOf(800, 600);
    const QList<ChatTurn> turns { { ChatTurn::Role::system, "rules", {} },
        { ChatTurn::Role::user, "look", { png } }, { ChatTurn::Role::assistant, "seen", {} },
        { ChatTurn::Role::user, "", { png, png } } };
    const Client::Request request = Client::openAIRequest(
        openAIBase, QStringLiteral("sk-1"), "m/x", Thinking::low, false, turns, 0.2, {});
    EXPECT_EQ(request.request.url().toString(), "http://127.0.0.1:1234/v1/chat/completions");
    EXPECT_EQ(request.request.rawHeader("Authorization"), "Bearer sk-1");
    EXPECT_EQ(request.request.header(QNetworkRequest::ContentTypeHeader).toString(), "application/json");
    const QJsonObject body = bodyOf(request);
    EXPECT_EQ(body["model"].toString(), "m/x");
    EXPECT_EQ(body["stream"], QJsonValue(true));
    EXPECT_DOUBLE_EQ(body["temperature"].toDouble(), 0.2);
    const QJsonArray messages = body["messages"].toArray();
    ASSERT_EQ(messages.size(), 4);
    EXPECT_EQ(messages[0].toObject()["role"].toString(), "system");
    EXPECT_EQ(messages[0].toObject()["content"].toString(), "rules");
    // A turn with pictures becomes a list of parts, text first; the system turn above, without
    // any, keeps its content as a plain string.
    const QJsonArray look = messages[1].toObject()["content"].toArray();
    ASSERT_EQ(look.size(), 2);
    EXPECT_EQ(look[0].toObject(), (QJsonObject { { "type", "text" }, { "text", "look" } }));
    EXPECT_EQ(look[1].toObject()["type"].toString(), "image_url");
    EXPECT_EQ(look[1].toObject()["image_url"].toObject()["url"].toString(),
        "data:image/png;base64," + QString::fromLatin1(png.toBase64()));
    EXPECT_EQ(messages[2].toObject()["role"].toString(), "assistant");
    // The pictures are put into the body's bytes apart from the JSON writer, which must not tell.
    EXPECT_EQ(request.body, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // An empty text still gets its own part: one text and two pictures make three.
    const QJsonArray empty = messages[3].toObject()["content"].toArray();
    ASSERT_EQ(empty.size(), 3);
    EXPECT_EQ(empty[0].toObject()["text"].toString(), "");
}

TEST(OpenAIRequest, refusedParametersAreLeftOutOrRenamed)
{
    const Client::Request request = Client::openAIRequest(openAIBase, QStringLiteral(""), "m", Thinking::high,
        false, { ChatTurn { ChatTurn::Role::user, "q", {} } }, 0.5,
        { "stream", "max_tokens", "temperature", "reasoning_effort" });
    // A key that is set but empty counts as no key.
    EXPECT_FALSE(request.request.hasRawHeader("Authorization"));
    const QJsonObject body = bodyOf(request);
    EXPECT_FALSE(body.contains("stream"));
    EXPECT_FALSE(body.contains("max_tokens"));
    EXPECT_FALSE(body.contains("temperature"));
    EXPECT_FALSE(body.contains("reasoning_effort"));
    // The limit on tokens is not lost when its name is refused: the 32000 of Thinking::high moves
    // to the other name, while the other three fields just go.
    EXPECT_EQ(body["max_completion_tokens"].toInt(), 32000);
}

TEST(AnthropicRequest, fieldsHeadersAndMessages)
{
    const QByteArray png = pngOf(800, 600);
    // System turns may stand anywhere in the conversation, and this one also carries a picture,
    // which the plain system text has no room for.
    const QList<ChatTurn> turns { { ChatTurn::Role::system, "one", { png } },
        { ChatTurn::Role::user, "look", { png } }, { ChatTurn::Role::system, "two", {} },
        { ChatTurn::Role::assistant, "seen", {} } };
    const Client::Request request
        = Client::anthropicRequest(anthropicBase, QStringLiteral("k"), "c", Thinking::max, turns, {});
    EXPECT_EQ(request.request.url().toString(), "https://example.test/v1/messages");
    EXPECT_EQ(request.request.rawHeader("x-api-key"), "k");
    EXPECT_EQ(request.request.rawHeader("anthropic-version"), "2023-06-01");
    EXPECT_FALSE(request.request.hasRawHeader("Authorization"));
    const QJsonObject body = bodyOf(request);
    // Both system turns are lifted out of the messages and joined in order with a blank line, so
    // four turns leave two messages.
    EXPECT_EQ(body["system"].toString(), "one\n\ntwo");
    EXPECT_FALSE(body.contains("temperature"));
    EXPECT_EQ(body["stream"], QJsonValue(true));
    const QJsonArray messages = body["messages"].toArray();
    ASSERT_EQ(messages.size(), 2);
    // The picture comes before the text here, the reverse of the OpenAI order.
    const QJsonArray look = messages[0].toObject()["content"].toArray();
    ASSERT_EQ(look.size(), 2);
    EXPECT_EQ(look[0].toObject()["type"].toString(), "image");
    EXPECT_EQ(look[0].toObject()["source"].toObject(),
        (QJsonObject { { "type", "base64" }, { "media_type", "image/png" },
            { "data", QString::fromLatin1(png.toBase64()) } }));
    EXPECT_EQ(look[1].toObject(), (QJsonObject { { "type", "text" }, { "text", "look" } }));
    // Even a turn of text alone is a list of parts in this API.
    EXPECT_EQ(messages[1].toObject()["content"].toArray().size(), 1);
    EXPECT_EQ(request.body, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

TEST(AnthropicRequest, noSystemWhenEmptyAndRefusedLeftOut)
{
    const QList<ChatTurn> turns { { ChatTurn::Role::system, "", {} }, { ChatTurn::Role::user, "q", {} } };
    const Client::Request request = Client::anthropicRequest(
        anthropicBase, QStringLiteral(""), "c", Thinking::low, turns, { "effort", "stream" });
    EXPECT_FALSE(request.request.hasRawHeader("x-api-key"));
    const QJsonObject body = bodyOf(request);
    EXPECT_FALSE(body.contains("system"));
    // The refused name is "effort", but the whole output_config that holds it goes.
    EXPECT_FALSE(body.contains("output_config"));
    EXPECT_FALSE(body.contains("stream"));
}

struct ParamCase {
    // Also the suffix of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    QString message;
    ProviderAPI api;
    std::optional<QString> found;
};

class RefusedParameter : public ::testing::TestWithParam<ParamCase> { };

// The search ignores case and goes by the client's own order of names, not by their order in the
// message.
TEST_P(RefusedParameter, plainSubstringInOrder)
{
    EXPECT_EQ(Client::refusedParameter(GetParam().message, GetParam().api), GetParam().found);
}

// "temperature and reasoning_effort" gives reasoning_effort though temperature is written first,
// and "upstream" counts as stream because whole words are not required. For Anthropic,
// output_config is reported as effort, and temperature is unknown, as that builder takes none.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedParameter,
    ::testing::Values(
        ParamCase { "maxTokens", "Unsupported parameter: 'MAX_TOKENS'", ProviderAPI::openai, "max_tokens" },
        ParamCase {
            "firstInOrder", "temperature and reasoning_effort", ProviderAPI::openai, "reasoning_effort" },
        ParamCase { "insideWord", "upstream error", ProviderAPI::openai, "stream" },
        ParamCase { "nothing", "bad request", ProviderAPI::openai, std::nullopt },
        ParamCase { "outputConfig", "output_config: unknown", ProviderAPI::anthropic, "effort" },
        ParamCase { "anthropicTemperatureUnknown", "temperature", ProviderAPI::anthropic, std::nullopt }),
    [](const auto& info) { return info.param.name; });

// Both directions keep the proportions: 400 by 300 is doubled to 800 by 600, and 3840 by 2160 is
// halved to 1920 by 1080.
TEST(SentPicture, resizedToTheSentSize)
{
    const auto enlarged = Picture::size(Client::sentPicture(pngOf(400, 300)));
    EXPECT_EQ(enlarged, QSize(800, 600));
    const auto shrunk = Picture::size(Client::sentPicture(pngOf(3840, 2160)));
    EXPECT_EQ(shrunk, QSize(1920, 1080));
    // A picture that already fits comes back byte for byte, not encoded anew.
    const QByteArray same = pngOf(800, 600);
    EXPECT_EQ(Client::sentPicture(same), same);
    // Bytes that cannot be read as a picture are passed on unchanged instead of being lost.
    const QByteArray notPng("not a picture at all, but long enough");
    EXPECT_EQ(Client::sentPicture(notPng), notPng);
}

} // namespace
} // namespace tovanel
