/*
 * Checks the small line that tells a behavior's state, in two halves: StateLine::look() picks
 * text, colour, outline and line limit from state, behavior and problem, and StateLine::height()
 * measures such a look at a given width. The table of cases pins down the order in which look()
 * decides, by giving it inputs to which several answers would apply. The heights are compared with
 * the line spacing of the theme's small font, so they hold for whatever font is installed.
 */
#include "engine/engine.h"
#include "model/behavior.h"
#include "ui/main/state_line.h"
#include "ui/theme.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

#include <optional>

namespace tovanel {
namespace {

// The fields from state to problem go into look(), those from outlined on are what must come out.
// The name becomes part of the test's name, so it has to be unique and made of letters, digits or
// underscores.
struct StateCase {
    const char* name;
    BehaviorState state;
    BehaviorKind kind;
    bool act;
    double minSeconds;
    double maxSeconds;
    bool onDemand;
    std::optional<QString> problem;
    bool outlined;
    QString text;
    QColor colour;
    int maxLines;
};

class StateLineCases : public ::testing::TestWithParam<StateCase> { };

TEST_P(StateLineCases, ChoosesTheFirstCaseThatApplies)
{
    const StateCase& c = GetParam();
    Behavior behavior;
    behavior.kind = c.kind;
    behavior.act = c.act;
    behavior.minSeconds = c.minSeconds;
    behavior.maxSeconds = c.maxSeconds;
    behavior.onDemand = c.onDemand;
    const StateLine::Look look = StateLine::look(c.state, behavior, c.problem);
    EXPECT_EQ(look.outlined, c.outlined);
    // Empty: the capture failure's own reason, made in the language of the moment.
    EXPECT_EQ(look.text, c.text.isEmpty() ? c.state.failure.reason() : c.text);
    EXPECT_EQ(look.colour, c.colour);
    EXPECT_EQ(look.maxLines, c.maxLines);
}

const QString lost = QStringLiteral("Too many requests");
// This failure names no other window to open, so its reason is the plain one; the second row of
// the table makes its own with a window title.
const CaptureFailure closed = CaptureFailure::windowClosed();
const auto id = BehaviorKind::identification;
const auto tr = BehaviorKind::translation;

// Read from the top, the rows give the precedence: a capture failure, then paused, then a problem,
// then acting, then watching. Within watching, on demand wins over the seconds 2 and 5; equal
// bounds give one number, as 1.5 and 1.5 give "every 1.5 s", and different ones a range. The limit
// is 2 for the trouble texts and 0, meaning none, for the others.
INSTANTIATE_TEST_SUITE_P(Cases, StateLineCases,
    ::testing::Values(
        // A failure to take snapshots wins over Act and over a problem.
        StateCase { "CannotWithActOn", BehaviorState::cannot(closed), id, true, 2, 5, false, lost, false,
            QString(), Theme::trouble(), 2 },
        // Its window closed while another window of its program is open: both are said.
        StateCase { "AnotherWindowOpenInstead",
            BehaviorState::cannot(CaptureFailure::windowClosed(QStringLiteral("Dialogs \u2014 Confirm 2"))),
            id, true, 2, 5, false, std::nullopt, false,
            QStringLiteral("Its window is closed. Open instead: Dialogs \u2014 Confirm 2"),
            Theme::trouble(), 2 },
        StateCase { "PausedIgnoresTheProblem", BehaviorState::paused(), id, true, 2, 5, false, lost, true,
            QStringLiteral("Paused"), Theme::quiet(), 0 },
        StateCase { "ProblemBeforeActing", BehaviorState::watching(), id, true, 2, 5, false, lost, false,
            lost, Theme::trouble(), 2 },
        StateCase { "Acting", BehaviorState::watching(), id, true, 2, 5, false, std::nullopt, false,
            QStringLiteral("Acting"), Theme::acting(), 0 },
        StateCase { "TranslationActCountsForNothing", BehaviorState::watching(), tr, true, 3, 3, false,
            std::nullopt, false, QStringLiteral("Watching · every 3 s"), Theme::watchingDot(), 0 },
        StateCase { "Range", BehaviorState::watching(), tr, false, 2, 5, false, std::nullopt, false,
            QStringLiteral("Watching · every 2–5 s"), Theme::watchingDot(), 0 },
        StateCase { "Fraction", BehaviorState::watching(), id, false, 1.5, 1.5, false, std::nullopt, false,
            QStringLiteral("Watching · every 1.5 s"), Theme::watchingDot(), 0 },
        StateCase { "WholeNumberWithoutDecimals", BehaviorState::watching(), tr, false, 2.0, 2.0, false,
            std::nullopt, false, QStringLiteral("Watching · every 2 s"), Theme::watchingDot(), 0 },
        StateCase { "OnDemand", BehaviorState::watching(), tr, false, 2, 5, true, std::nullopt, false,
            QStringLiteral("Watching · on demand"), Theme::watchingDot(), 0 }),
    [](const ::testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

TEST(StateLineTest, ALongProblemIsCutAfterTwoLinesWhileOtherTextsWrapFreely)
{
    // Six times 57 characters is far more than two lines of 200 pixels hold, so the limit of 2
    // really cuts and the limit of 0 really exceeds it.
    const QString longText
        = QStringLiteral("the model answered with something that could not be read ").repeated(6);
    const int line = QFontMetrics(Theme::small()).lineSpacing();
    const StateLine::Look problem { false, longText, Theme::trouble(), 2 };
    EXPECT_EQ(StateLine::height(problem, 200), 2 * line);
    const StateLine::Look free { false, longText, Theme::watchingDot(), 0 };
    EXPECT_GT(StateLine::height(free, 200), 2 * line);
    // The outline adds nothing to the height: a one-word outlined look is exactly one line high.
    const StateLine::Look paused { true, QStringLiteral("Paused"), Theme::quiet(), 0 };
    EXPECT_EQ(StateLine::height(paused, 200), line);
}

} // namespace
} // namespace tovanel
