/*
 * Checks the text of the system prompts built by trainingSystem, regenerateSystem and
 * suggestionSystem, with no model involved. Whole training prompts are compared with golden files,
 * one per SystemCase, which inputs() turns into the struct the builder takes. The later tests call
 * the builders directly and pin the parts that come and go: placeholders for empty input, the loop
 * question, and how often the language is named.
 */
#include "training/prompts.h"

#include "../translation/golden.h"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// One row of the golden suite. The golden name is also the test's name suffix, so it must be
// unique and hold just letters, digits and underscores, as gtest demands.
struct SystemCase {
    const char* golden;
    BehaviorKind kind;
    bool commandable;
    // Fills all the optional fields at once; when false they keep their defaults, so that golden
    // file shows the prompt without them.
    bool everything;
};

Prompts::TrainingSystem inputs(const SystemCase& c)
{
    Prompts::TrainingSystem in;
    in.kind = c.kind;
    in.commandable = c.commandable;
    in.main = QStringLiteral("German");
    // The blank line, the indented line and the trailing newline are there so that the golden
    // files show what becomes of whitespace.
    in.instructions = QStringLiteral("- Messages on the right are mine.\n\n  - indented stays\n");
    if (c.everything) {
        in.status
            = QStringLiteral("- It is watching.\n- Act is off: it acts on nothing.\n- It runs no rules.\n"
                             "- Its log is empty.");
        in.flagLines = { QStringLiteral("- {{Chat}}.{{unread}} (yes or no): yes"),
            QStringLiteral("- {{Home}}.{{Door}}.{{open}} (number): unknown — not read yet") };
        in.records = QStringLiteral("### Tovanel / index.md\nA note.\n");
        in.asked = { QStringLiteral("Which tab is open?"), QStringLiteral("Who writes in grey?") };
        // Also set for system_identification, which is not commandable, so that golden file covers
        // a remembered loop that must not be asked about.
        in.loopAsked = QStringLiteral("press F5 every 2 minutes");
    }
    return in;
}

class SystemPromptTest : public ::testing::TestWithParam<SystemCase> { };

// Each golden file shows the prompt piece by piece: the fixed texts exactly, the prose as written.
TEST_P(SystemPromptTest, matchesGolden)
{
    testing::expectGolden(QString::fromUtf8(GetParam().golden), Prompts::trainingSystem(inputs(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(KindsAndCommands, SystemPromptTest,
    ::testing::Values(SystemCase { "system_translation", BehaviorKind::translation, false, false },
        SystemCase { "system_translation_told_commands", BehaviorKind::translation, true, true },
        SystemCase { "system_identification", BehaviorKind::identification, false, true },
        SystemCase { "system_identification_commandable", BehaviorKind::identification, true, true }),
    [](const ::testing::TestParamInfo<SystemCase>& info) { return std::string(info.param.golden); });

TEST(SystemPromptPieces, mainLanguageAndOptionalParts)
{
    // Kind and commandable stay at their defaults until set further down. The one struct is
    // changed step by step, so each new prompt differs from the last by a known field.
    Prompts::TrainingSystem in;
    in.main = QStringLiteral("Klingon");
    // Whitespace alone counts as no instructions here and gives "(none yet)".
    in.instructions = QStringLiteral(" \n\n ");
    in.loopAsked = QStringLiteral("press F5 every 2 minutes");
    const QString translation = Prompts::trainingSystem(in);
    EXPECT_EQ(translation.count(QStringLiteral("Klingon")), 2);
    EXPECT_TRUE(translation.contains(QStringLiteral("exactly as written:\n(none yet)\n\nHow to answer:\n")));
    // Not commandable: no loop question, even with one remembered.
    EXPECT_FALSE(translation.contains(QStringLiteral("You asked whether")));
    EXPECT_FALSE(translation.contains(QStringLiteral("\"command\"")));
    EXPECT_FALSE(translation.contains(QStringLiteral("What the behavior has and did")));
    EXPECT_FALSE(translation.contains(QStringLiteral("Questions you have already asked")));

    in.kind = BehaviorKind::identification;
    EXPECT_EQ(Prompts::trainingSystem(in).count(QStringLiteral("Klingon")), 1);

    in.commandable = true;
    const QString withLoop = Prompts::trainingSystem(in);
    EXPECT_TRUE(
        withLoop.contains(QStringLiteral("or put in the instructions: \"press F5 every 2 minutes\". A short "
                                         "answer settles it for that message.")));
    EXPECT_TRUE(withLoop.contains(QStringLiteral("A reply to that question")));
    // Commandable is still true, so the missing question below comes from the missing loop text
    // alone.
    in.loopAsked.reset();
    const QString withoutLoop = Prompts::trainingSystem(in);
    EXPECT_FALSE(withoutLoop.contains(QStringLiteral("You asked whether")));
    EXPECT_FALSE(withoutLoop.contains(QStringLiteral("A reply to that question")));
    EXPECT_TRUE(withoutLoop.endsWith(
        QStringLiteral(" \"finishing\" is true when the user sounds done with the conversation.")));
}

TEST(SidePrompts, instructionsAndSaidGoInAsTheyAre)
{
    const QString empty = Prompts::regenerateSystem(QString(), QStringLiteral("French"));
    EXPECT_TRUE(empty.contains(QStringLiteral(":\n\n(none yet)\n\nKeep every line")));
    EXPECT_EQ(empty.count(QStringLiteral("French")), 1);
    EXPECT_TRUE(
        empty.endsWith(QStringLiteral("\n\nAnswer with the list alone, nothing before or after it.")));
    // Unlike the training prompt, a lone newline is not treated as empty: two newlines before it,
    // itself, and two after it make the five expected.
    EXPECT_TRUE(Prompts::regenerateSystem(QStringLiteral("\n"), QStringLiteral("French"))
                    .contains(QStringLiteral(":\n\n\n\n\nKeep every line")));

    // With nothing said, the whole "What the user has said" part drops out, so the closing
    // sentence follows the instructions directly.
    const QString unsaid = Prompts::suggestionSystem(QString(), {}, QStringLiteral("French"));
    EXPECT_TRUE(
        unsaid.endsWith(QStringLiteral("\n\nThe instructions:\n(none yet)\n\nAnswer with the sentence alone, "
                                       "or with nothing when there is nothing left worth telling.")));
    EXPECT_EQ(unsaid.count(QStringLiteral("French")), 1);
    // A saying of two lines gets one dash, before its first line; the second line goes in bare.
    const QString said = Prompts::suggestionSystem(QStringLiteral("- a"),
        { QStringLiteral("first"), QStringLiteral("two\nlines") }, QStringLiteral("French"));
    EXPECT_TRUE(
        said.contains(QStringLiteral("\n\nThe instructions:\n- a\n\nWhat the user has said, never to be said "
                                     "again in any words:\n- first\n- two\nlines\n\nAnswer with")));
}

} // namespace
} // namespace tovanel
