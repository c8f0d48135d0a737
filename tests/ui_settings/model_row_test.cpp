/*
 * Checks how a model's row words what is known of its image reading, and how its box and menu turn
 * clicks into calls on ComputeActions. The table tests call the static ModelRow functions on a
 * bare entry, with no row built. The row tests put a provider into the fixture's settings, show
 * one of its models and click. Clicks end in the recorder, which notes the request and leaves the
 * settings alone, so a test compares the record with what the row still shows.
 */
#include "page_fixture.h"

#include "ui/controls/checkbox.h"
#include "ui/settings/model_row.h"
#include "ui/theme.h"

#include <QAction>
#include <QMenu>
#include <QTest>

namespace tovanel::testing {
namespace {

// ---- What is known of picture reading ---------------------------------------------------------

struct KnownCase {
    // Becomes the suffix of the test's name, so it must be unique in its table and hold only
    // letters, digits and underscores.
    const char* name;
    std::optional<ReadsImages> marked;
    ReadsImages found;
    std::optional<ReadsImages> tested;
    // Lengthens the text only where nothing else is known; with a probe state present it leaves no
    // trace in the expected text.
    bool notListed;
    std::optional<ProbeState> probe;
    QString text;
    QColor colour;
};

class KnownTextTest : public ::testing::TestWithParam<KnownCase> { };

TEST_P(KnownTextTest, GivesTheVerdictAndItsSource)
{
    const KnownCase c = GetParam();
    ModelEntry e = entry(QStringLiteral("m"));
    e.marked = c.marked;
    e.found = c.found;
    e.tested = c.tested;
    e.notListed = c.notListed;
    EXPECT_EQ(ModelRow::known(e, c.probe), c.text);
    EXPECT_EQ(ModelRow::knownColour(e, c.probe), c.colour);
}

using R = ReadsImages;
// Not the same as R::unknown: in the tested column an absent value gives "not known", while
// R::unknown gives "not known · tested".
const std::optional<ReadsImages> absent;

// The rows pin an order of precedence: a probe state first, then the mark, then what was found
// unless that is unknown, then the test. In foundYesTestedNo there is no mark, so found yes beats
// tested no and the text is "reads images" with no source after it. In testing, the probe state
// hides even a mark of yes.
INSTANTIATE_TEST_SUITE_P(Verdicts, KnownTextTest,
    ::testing::Values(KnownCase { "markedYes", R::yes, R::no, R::no, false, {}, "reads images \u00B7 marked",
                          Theme::text() },
        KnownCase { "markedNo", R::no, R::yes, R::yes, false, {}, "text only \u00B7 marked", Theme::quiet() },
        KnownCase { "foundYesTestedNo", absent, R::yes, R::no, false, {}, "reads images", Theme::text() },
        KnownCase { "foundNo", absent, R::no, absent, false, {}, "text only", Theme::quiet() },
        KnownCase {
            "testedYes", absent, R::unknown, R::yes, false, {}, "reads images \u00B7 tested", Theme::text() },
        KnownCase {
            "testedNo", absent, R::unknown, R::no, false, {}, "text only \u00B7 tested", Theme::quiet() },
        KnownCase { "testedUnknown", absent, R::unknown, R::unknown, false, {}, "not known \u00B7 tested",
            Theme::quiet() },
        KnownCase { "nothing", absent, R::unknown, absent, false, {}, "not known", Theme::quiet() },
        KnownCase { "notListed", absent, R::unknown, absent, true, {},
            "not known \u00B7 not listed at the last scan", Theme::quiet() },
        KnownCase { "testing", R::yes, R::unknown, absent, true, ProbeState::testing(), "testing\u2026",
            Theme::text() },
        KnownCase { "couldNotTest", absent, R::unknown, absent, true, ProbeState::couldNotTest("no answer"),
            "couldn't test", Theme::trouble() }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The row ----------------------------------------------------------------------------------

class ModelRowTest : public PageTest {
protected:
    ModelRowTest()
    {
        // The two models differ in being enabled: index 0 is on and index 1 is off, and the tests
        // pick them by index.
        server = provider(QStringLiteral("Cloud"), ProviderAPI::openai,
            { entry(QStringLiteral("gpt-a")), entry(QStringLiteral("gpt-b"), false) });
        settle([&](Settings& s) { s.providers << server; });
        // The callbacks point into recorded, a member of the base class, which is destroyed after
        // actions.
        actions = recorded.actions();
    }

    ModelRef ref(const QString& id) const { return { server.id, id }; }

    Provider server;
    ComputeActions actions;
};

struct TagCase {
    const char* name;
    bool behaviors;
    bool refining;
};

class ModelTagsTest : public ModelRowTest, public ::testing::WithParamInterface<TagCase> { };

TEST_P(ModelTagsTest, ADefaultIsTaggedAndLocked)
{
    const TagCase c = GetParam();
    // The defaults go into the settings before the row is shown, because show is handed those
    // settings along with the model.
    settle([&](Settings& s) {
        if (c.behaviors)
            s.behaviorsDefault = ref(QStringLiteral("gpt-a"));
        if (c.refining)
            s.refiningDefault = ref(QStringLiteral("gpt-a"));
    });
    ModelRow row(&actions);
    row.show(server, server.models[0], model->settings(), std::nullopt);

    EXPECT_EQ(row.showsDefaultTag(), c.behaviors);
    EXPECT_EQ(row.showsRefiningTag(), c.refining);
    // One role is enough to lock the box; with both, it stays locked until neither default names
    // the model.
    const bool isDefault = c.behaviors || c.refining;
    EXPECT_TRUE(row.enabledBox()->isOn());
    EXPECT_EQ(row.enabledBox()->locked(), isDefault);
    EXPECT_TRUE(row.enabledBox()->toolTip().contains(
        isDefault ? QStringLiteral("It is a default: choose another first.") : QStringLiteral("Enabled")));

    QTest::mouseClick(row.enabledBox(), Qt::LeftButton);
    // Checking calls rather than enables means that a locked box may not ask for any recorded
    // action, not just for no switch.
    if (isDefault) {
        EXPECT_TRUE(recorded.calls.isEmpty());
    } else {
        ASSERT_EQ(recorded.enables.size(), 1);
        EXPECT_EQ(recorded.enables[0], std::make_pair(ref(QStringLiteral("gpt-a")), false));
    }
}

INSTANTIATE_TEST_SUITE_P(Tags, ModelTagsTest,
    ::testing::Values(TagCase { "neither", false, false }, TagCase { "behaviors", true, false },
        TagCase { "refining", false, true }, TagCase { "both", true, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelRowTest, ADisabledModelIsNeverLockedAndAsksToBeEnabled)
{
    ModelRow row(&actions);
    row.show(server, server.models[1], model->settings(), std::nullopt);
    EXPECT_FALSE(row.enabledBox()->isOn());
    EXPECT_FALSE(row.enabledBox()->locked());
    QTest::mouseClick(row.enabledBox(), Qt::LeftButton);
    ASSERT_EQ(recorded.enables.size(), 1);
    EXPECT_EQ(recorded.enables[0], std::make_pair(ref(QStringLiteral("gpt-b")), true));
    // The box keeps showing what it was given until the owner shows it again.
    EXPECT_FALSE(row.enabledBox()->isOn());
}

// The actions are triggered directly, so the menu need not be opened on a screen.
TEST_F(ModelRowTest, TheMenuMarksClearsAndTests)
{
    ModelRow row(&actions);
    row.show(server, server.models[0], model->settings(), std::nullopt);
    QStringList titles;
    for (QAction* action : row.knownMenu()->actions()) {
        if (!action->isSeparator())
            titles << action->text();
    }
    EXPECT_EQ(titles, (QStringList { "Reads images", "Text only", "As found", "Test it now" }));

    // Separators are triggered too; they must record nothing, or the list of four calls below
    // would not match.
    for (QAction* action : row.knownMenu()->actions())
        action->trigger();
    EXPECT_EQ(recorded.calls, (QStringList { "markImages", "markImages", "markImages", "testNow" }));
    ASSERT_EQ(recorded.marks.size(), 3);
    EXPECT_EQ(recorded.marks[0].second, ReadsImages::yes);
    EXPECT_EQ(recorded.marks[1].second, ReadsImages::no);
    // "As found" sends an empty optional, which clears the mark, instead of marking the model as
    // ReadsImages::unknown.
    EXPECT_EQ(recorded.marks[2].second, std::nullopt);
    EXPECT_EQ(recorded.marks[2].first, ref(QStringLiteral("gpt-a")));
}

TEST_F(ModelRowTest, AFailedTestGivesItsReasonAsThePlainTooltip)
{
    ModelRow row(&actions);
    row.show(server, server.models[0], model->settings(),
        ProbeState::couldNotTest(QStringLiteral("<b>HTTP 500</b>")));
    EXPECT_EQ(row.knownText(), QStringLiteral("couldn't test"));
    // Qt draws a tooltip that looks like markup as rich text, so the reason has to be escaped to
    // appear letter for letter.
    EXPECT_TRUE(row.knownButton()->toolTip().contains(QStringLiteral("&lt;b&gt;HTTP 500&lt;/b&gt;")));

    // The same row is shown again without a probe state, so show must also clear the tooltip left
    // by the last one.
    row.show(server, server.models[0], model->settings(), std::nullopt);
    EXPECT_TRUE(row.knownButton()->toolTip().isEmpty());
}

} // namespace
} // namespace tovanel::testing
