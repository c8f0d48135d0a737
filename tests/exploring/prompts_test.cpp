/*
 * Checks the text ExplorePrompts builds for a model. The helpers make one fixed Subject, and
 * variants of it go through ExplorePrompts::system, whose whole output is compared with a golden
 * text; changing a helper string therefore touches several golden texts at once. Separate tests
 * pin the places where the improve switch shows, how instructions are trimmed, and the turns that
 * improveTurns makes.
 */
#include "exploring/explore_prompts.h"

#include "../translation/golden.h"

#include "qt_printing.h"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

using ExplorePrompts::Subject;
using ExplorePrompts::View;

// Sets these three fields alone; the rest of Behavior keeps its defaults.
Behavior behavior(const char* name, BehaviorKind kind, const char* instructions)
{
    Behavior out;
    out.name = QString::fromUtf8(name);
    out.kind = kind;
    out.instructions = QString::fromUtf8(instructions);
    return out;
}

// A translation behavior whose compiled form still holds rules, and an acting identification
// behavior that records one flag and reads another.
QList<View> twoViews()
{
    return {
        View { behavior("Chat", BehaviorKind::translation,
                   "  Translate into English.\n\n  Keep player names as they are.  \n"),
            "Games", "watching, live", {}, { "1. When a message is seen: press Enter" } },
        View { behavior("Radar", BehaviorKind::identification,
                   "Find the red triangle.\nWhen {{alarm}} is on, press F."),
            "Games", "watching, Act on, last seen 10:04",
            { "records {{alarm}} (yes/no): true", "reads {{Chat}}.{{topic}} (text): not read yet" },
            { "1. When the red triangle is seen: click it", "2. When {{alarm}} is on: press F" } },
    };
}

const QString someRecords = QStringLiteral("\n### Radar (written here) / state.md\nAsking about the radar.\n"
                                           "\n### Tovanel / index.md\n# Index\n- state.md\n");

// act and improve are neighbouring bools, so swapping them still compiles and shows up as a golden
// mismatch. The day is a fixed text, which keeps the output the same whenever the tests run.
Subject subject(bool act, bool improve)
{
    return Subject { "the project Games", twoViews(), someRecords, "Games", "German", act, improve,
        "2025-03-07" };
}

struct SystemCase {
    // Also becomes the test's name in the instantiation below, so it must be unique and hold just
    // letters, digits and underscores.
    const char* golden;
    Subject subject;
};

class ExploreSystemText : public ::testing::TestWithParam<SystemCase> { };

TEST_P(ExploreSystemText, IsExactlyTheGoldenText)
{
    testing::expectGolden(QString::fromUtf8(GetParam().golden), ExplorePrompts::system(GetParam().subject));
}

Subject withoutViews()
{
    Subject s = subject(false, false);
    s.what = QStringLiteral("the whole system: every project and behavior");
    s.views.clear();
    s.writesTo = QStringLiteral("Tovanel");
    return s;
}

// Both views stay and act is on, so the empty records are what this golden text adds to
// "system_act".
Subject withoutRecords()
{
    Subject s = subject(true, false);
    s.what = QStringLiteral("the behavior Radar, widened to its project Games");
    s.records.clear();
    s.writesTo = QStringLiteral("Radar");
    return s;
}

INSTANTIATE_TEST_SUITE_P(Switches, ExploreSystemText,
    ::testing::Values(SystemCase { "system_act_improve", subject(true, true) },
        SystemCase { "system_act", subject(true, false) },
        SystemCase { "system_improve", subject(false, true) },
        SystemCase { "system_plain", subject(false, false) },
        SystemCase { "system_no_views", withoutViews() },
        SystemCase { "system_no_records", withoutRecords() }),
    [](const auto& info) { return std::string(info.param.golden); });

// With the switch off, the clause after the "why" object vanishes and a full stop follows the
// brace directly. The counts of 1 catch a piece that is inserted twice, which contains() alone
// would let through.
TEST(ExploreSystemText, SelfImproveAddsItsTwoPiecesOnceInTheirPlaces)
{
    const QString on = ExplorePrompts::system(subject(false, true));
    const QString off = ExplorePrompts::system(subject(false, false));
    EXPECT_EQ(on.count(u"Self-improve is on."), 1);
    EXPECT_EQ(on.count(u" — whenever the user explains"), 1);
    EXPECT_TRUE(
        on.contains(u"\"why\": \"\"} — whenever the user explains what something in a view is or means, "
                    u"what to ignore, or a rule or a step, it is put into that behavior's instructions "
                    u"here. \"propose\" is null"));
    EXPECT_FALSE(off.contains(u"Self-improve"));
    EXPECT_TRUE(off.contains(u"\"why\": \"\"}. \"propose\" is null"));
}

// Trimming works on the whole text, not on each line. From "  a\n\n  b  \n" the outer white space
// and the empty line go, but b keeps its own two spaces; with the four-space indent that gives "
// a" and "      b". Instructions of white space alone count as none, and an empty project name
// still leaves "project ;".
TEST(ExploreSystemText, InstructionsLoseOuterWhiteSpaceAndEmptyLinesOnly)
{
    Subject s = subject(false, false);
    s.views = { View { behavior("Odd", BehaviorKind::identification, "  a\n\n  b  \n"), "",
                    "paused, not seen yet", {}, {} },
        View {
            behavior("Blank", BehaviorKind::translation, " \n\t\n "), "", "paused, not seen yet", {}, {} } };
    const QString text = ExplorePrompts::system(s);
    EXPECT_TRUE(
        text.contains(u"\n\n- Odd (project ; Object Identification; paused, not seen yet)\n"
                      u"  Its instructions, exactly as written:\n    a\n      b\n\n- Blank (project ; "
                      u"Language Translation; paused, not seen yet)\n  Its instructions: none yet.\n\n"
                      u"The records are your memory"));
}

TEST(ExploreImproveTurns, NameEveryBehaviorsInstructionsThenTheMessage)
{
    const QList<ChatTurn> turns = ExplorePrompts::improveTurns(QStringLiteral("  The red one is an enemy.\n"),
        { View { behavior("Chat", BehaviorKind::translation, " \n ") },
            View { behavior(
                       "Radar", BehaviorKind::identification, "\n  Find the red triangle.\n\n  Press F.  \n"),
                {}, {}, {}, {}, "Games / Radar" } });
    testing::expectGolden(QStringLiteral("improve_turns"), testing::transcript(turns));
    // Stops here on a wrong count, since the next line indexes the second turn.
    ASSERT_EQ(turns.size(), 2);
    EXPECT_EQ(turns[1].text, "  The red one is an enemy.\n");
}

} // namespace
} // namespace tovanel
