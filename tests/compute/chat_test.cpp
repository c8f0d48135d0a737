#include "compute/chat_failure.h"
#include "compute/chat_turn.h"
#include "compute/client_check.h"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

using Role = ChatTurn::Role;

// ---- ChatFailure texts ---------------------------------------------------------------------------

struct FailureCase {
    const char* name;
    ChatFailure failure;
    const char* summary;
    const char* detail;
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class FailureTexts : public ::testing::TestWithParam<FailureCase> { };

TEST_P(FailureTexts, SummaryAndDetail)
{
    EXPECT_EQ(GetParam().failure.summary(), QString::fromUtf8(GetParam().summary));
    EXPECT_EQ(GetParam().failure.detail(), QString::fromUtf8(GetParam().detail));
}

INSTANTIATE_TEST_SUITE_P(EveryCase, FailureTexts,
    ::testing::Values(FailureCase { "unreachable", ChatFailure::unreachable(NetworkFault::refused),
                          "unreachable", "Can't be reached: the connection was refused" },
        FailureCase { "unreachableWithAText", ChatFailure::unreachable(QStringLiteral("no route")),
            "unreachable", "Can't be reached: no route" },
        FailureCase {
            "notJson", ChatFailure::refused(200, NetworkFault::notJson), "refused", "HTTP 200: not JSON" },
        FailureCase { "refusedBare", ChatFailure::refused(400, {}), "refused", "HTTP 400" },
        FailureCase { "refusedWithMessage", ChatFailure::refused(429, QStringLiteral("Rate limit {reason}")),
            "refused", "HTTP 429: Rate limit {reason}" },
        FailureCase { "refusal", ChatFailure::refusal(QStringLiteral("policy")), "declined",
            "The model declined: policy" },
        FailureCase {
            "empty", ChatFailure::empty(QStringLiteral("no text")), "empty", "An empty answer (no text)" },
        FailureCase {
            "malformed", ChatFailure::malformed(QStringLiteral("No user turn")), "not sent", "No user turn" },
        FailureCase { "timedOut", ChatFailure::timedOut(), "timed out", "No answer before the time limit" },
        FailureCase { "cancelled", ChatFailure::cancelled(), "let go", "Let go before it answered" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChatFailureEquality, ComparesCaseAndPayload)
{
    EXPECT_NE(ChatFailure::timedOut(), ChatFailure::cancelled());
    EXPECT_EQ(ChatFailure::timedOut(), ChatFailure::timedOut());
    EXPECT_NE(ChatFailure::unreachable(QStringLiteral("x")), ChatFailure::refusal(QStringLiteral("x")));
    EXPECT_NE(ChatFailure::empty(QStringLiteral("x")), ChatFailure::malformed(QStringLiteral("x")));
    EXPECT_NE(ChatFailure::refused(400, {}), ChatFailure::refused(401, {}));
    EXPECT_NE(ChatFailure::refused(400, {}), ChatFailure::refused(400, QStringLiteral("bad")));
    EXPECT_EQ(
        ChatFailure::refused(400, QStringLiteral("bad")), ChatFailure::refused(400, QStringLiteral("bad")));
}

// ---- Client::check -------------------------------------------------------------------------------

struct CheckCase {
    const char* name;
    QList<Role> roles;
    const char* failure; // nullptr: the turns pass
};

void PrintTo(const CheckCase& c, std::ostream* os)
{
    *os << c.name;
}

class Check : public ::testing::TestWithParam<CheckCase> { };

TEST_P(Check, PassesOrNamesTheFault)
{
    QList<ChatTurn> turns;
    for (Role role : GetParam().roles)
        turns.append(ChatTurn { role, QStringLiteral("text"), {} });
    const std::optional<ChatFailure> result = Client::check(turns);
    if (!GetParam().failure) {
        EXPECT_FALSE(result.has_value()) << qPrintable(result->detail());
        return;
    }
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, ChatFailure::malformed(QString::fromUtf8(GetParam().failure)));
}

constexpr const char* noUser = "No user turn";
constexpr const char* opensOnModel = "The conversation opens on the model's turn";

INSTANTIATE_TEST_SUITE_P(Turns, Check,
    ::testing::Values(CheckCase { "systemUser", { Role::system, Role::user }, nullptr },
        CheckCase { "userAlone", { Role::user }, nullptr },
        CheckCase { "longConversation",
            { Role::system, Role::system, Role::user, Role::assistant, Role::user }, nullptr },
        CheckCase { "systemLate", { Role::user, Role::system, Role::assistant }, nullptr },
        CheckCase { "userTwice", { Role::user, Role::user }, nullptr }, CheckCase { "noTurns", {}, noUser },
        CheckCase { "systemOnly", { Role::system, Role::system }, noUser },
        CheckCase { "assistantAlone", { Role::assistant }, noUser },
        CheckCase { "assistantFirst", { Role::system, Role::assistant, Role::user }, opensOnModel }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckPictures, EmptyTextsAndManyPicturesPass)
{
    const QList<ChatTurn> turns { ChatTurn {
        Role::user, QString(), { QByteArray("a"), QByteArray("b"), QByteArray("c") } } };
    EXPECT_FALSE(Client::check(turns).has_value());
}

TEST(ChatTurnRole, ReadsOnlyItsOwnWords)
{
    for (Role::Case c : Role::all) {
        const auto back = Role::fromWord(Role(c).word());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, c);
    }
    EXPECT_EQ(Role(Role::assistant).word(), QStringLiteral("assistant"));
    EXPECT_FALSE(Role::fromWord(u"User").has_value());
    EXPECT_FALSE(Role::fromWord(u"tool").has_value());
}

} // namespace
} // namespace tovanel
