/*
 * Checks the keys and equality of ExploreLevel, and how ExploreSettings turn into JSON and back.
 * The round trip cases fix the exact bytes that are written and read them again. The decoding
 * cases feed in entries the encoder would not write, such as null choices, unknown keys and wrong
 * types, to fix which are accepted and which are refused.
 */
#include "exploring/explore_level.h"
#include "exploring/explore_settings.h"

#include <QSet>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

const QUuid someId = QUuid::fromString(u"e621e1f8-c36c-495a-93fc-0c247a3e6e5f");

// The id is given in lower case and comes out in upper case without braces. The prefix keeps a
// project and a behavior with the same id apart; Records files its lists under these keys, so
// changing their form would orphan stored records.
TEST(ExploreLevel, KeysNameTheKindAndTheUpperCaseId)
{
    EXPECT_EQ(ExploreLevel::behavior(someId).key(), "behavior:E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(ExploreLevel::project(someId).key(), "project:E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(ExploreLevel::system().key(), "system");
}

// Five entries shrink to three, because the system level and the project level each appear twice.
// That needs equal levels to have equal hashes, or the set could keep both copies.
TEST(ExploreLevel, EqualByKindAndIdAndHashedAlike)
{
    const QSet<ExploreLevel> levels { ExploreLevel::project(someId), ExploreLevel::behavior(someId),
        ExploreLevel::system(), ExploreLevel::system(), ExploreLevel::project(QUuid(someId)) };
    EXPECT_EQ(levels.size(), 3);
    EXPECT_NE(ExploreLevel::project(someId), ExploreLevel::behavior(someId));
    EXPECT_EQ(ExploreLevel::system(), ExploreLevel::system());
}

// ---- Settings JSON --------------------------------------------------------------------------------

struct SettingsCase {
    const char* name;
    // Filled by position below: widened, act, selfImprove, model, thinking. The two bools are
    // neighbours and easy to swap.
    ExploreSettings settings;
    // Exactly what is stored: optional keys left out, never null.
    const char* json;
};

class ExploreSettingsRoundTrip : public ::testing::TestWithParam<SettingsCase> { };

TEST_P(ExploreSettingsRoundTrip, WritesOnlyWhatIsSetAndReadsItBack)
{
    const SettingsCase& c = GetParam();
    // Keys come in alphabetical order, whatever the order of the fields.
    EXPECT_EQ(encodeJson(c.settings), QByteArray(c.json));
    const auto back = decodeJsonBytes<ExploreSettings>(c.json);
    ASSERT_TRUE(back) << back.failure().text().toStdString();
    EXPECT_EQ(back.value(), c.settings);
}

// The provider's id is spelled out in the expected JSON, so a change to localID fails the cases
// that use this model.
const ModelRef localModel { Provider::localID, QStringLiteral("qwen") };

INSTANTIATE_TEST_SUITE_P(Fields, ExploreSettingsRoundTrip,
    ::testing::Values(SettingsCase { "firstTime", {}, R"({"act":false,"selfImprove":false,"widened":0})" },
        SettingsCase { "switchesOn", { 2, true, true, std::nullopt, std::nullopt },
            R"({"act":true,"selfImprove":true,"widened":2})" },
        SettingsCase { "modelWithoutThinking", { 1, false, false, localModel, std::nullopt },
            R"({"act":false,"model":{"model":"qwen","provider":"00000000-0000-0000-0000-000000001234"},)"
            R"("selfImprove":false,"widened":1})" },
        SettingsCase { "thinkingWithoutModel", { 0, false, true, std::nullopt, Thinking(Thinking::high) },
            R"({"act":false,"selfImprove":true,"thinking":"high","widened":0})" },
        SettingsCase { "both", { 1, true, false, localModel, Thinking(Thinking::off) },
            R"({"act":true,"model":{"model":"qwen","provider":"00000000-0000-0000-0000-000000001234"},)"
            R"("selfImprove":false,"thinking":"off","widened":1})" }),
    [](const auto& info) { return std::string(info.param.name); });

struct DecodeCase {
    const char* json;
    // Empty when the entry must be refused.
    std::optional<ExploreSettings> read;
};

class ExploreSettingsDecoding : public ::testing::TestWithParam<DecodeCase> { };

// widened, act and selfImprove must be present with the right type: "1" and 1.5 are both refused
// for widened. A missing or null model or thinking means no choice, but a value that cannot be
// read, such as "deep", refuses the whole entry instead of dropping that one choice. Unknown keys
// are ignored.
TEST_P(ExploreSettingsDecoding, RequiresTheSwitchesAndForgivesMissingChoices)
{
    const auto result = decodeJsonBytes<ExploreSettings>(GetParam().json);
    if (!GetParam().read) {
        // These cases have no names of their own, so the JSON is printed to show which one failed.
        EXPECT_FALSE(result) << GetParam().json;
        return;
    }
    ASSERT_TRUE(result) << result.failure().text().toStdString();
    EXPECT_EQ(result.value(), *GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(Entries, ExploreSettingsDecoding,
    ::testing::Values(
        DecodeCase { R"({"widened":2,"act":true,"selfImprove":false,"model":null,"thinking":null})",
            ExploreSettings { 2, true, false, std::nullopt, std::nullopt } },
        DecodeCase { R"({"widened":0,"act":false,"selfImprove":false,"other":1})", ExploreSettings {} },
        DecodeCase { R"({"act":true,"selfImprove":false})", std::nullopt },
        DecodeCase { R"({"widened":1,"selfImprove":false})", std::nullopt },
        DecodeCase { R"({"widened":1,"act":false})", std::nullopt },
        DecodeCase { R"({"widened":"1","act":true,"selfImprove":false})", std::nullopt },
        DecodeCase { R"({"widened":1.5,"act":true,"selfImprove":false})", std::nullopt },
        DecodeCase { R"({"widened":1,"act":"yes","selfImprove":false})", std::nullopt },
        DecodeCase { R"({"widened":1,"act":true,"selfImprove":false,"thinking":"deep"})", std::nullopt },
        DecodeCase { R"({"widened":1,"act":true,"selfImprove":false,"model":"qwen"})", std::nullopt }));

} // namespace
} // namespace tovanel
