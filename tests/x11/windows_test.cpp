/*
 * Checks, on window lists built in memory, the rules that pick one window out of many. A stored
 * reference is resolved by window number first, then by title, then by being the program's one
 * window on screen. Further tests find the window under a point and the window in use from the
 * active id and process. The small builders at the top make the windows and references, and the
 * parameterised suites feed them to the functions under test. The last tests check which session
 * types give a reason for withholding windows.
 */
#include "platform/front_window.h"
#include "platform/session.h"
#include "platform/windows.h"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// Unless a case says otherwise, windows belong to process 100, have no bundle and carry no mark of
// their own life.
WindowInfo window(quint32 id, const QString& app, const QString& title, bool onScreen,
    std::optional<QString> bundle = std::nullopt, qint32 pid = 100)
{
    WindowInfo info;
    info.id = id;
    info.pid = pid;
    info.bundleID = std::move(bundle);
    info.appName = app;
    info.title = title;
    // The same frame for each window, so a test about position or overlap must set its own. It
    // covers x from 10 to 310 and y from 20 to 220.
    info.frame = QRectF(10, 20, 300, 200);
    info.isOnScreen = onScreen;
    return info;
}

// Leaves the process and life at their defaults, so a number given here is checked only against
// the program. Wrap the result in kept() to have those compared as well.
WindowRef ref(const QString& app, const QString& title, std::optional<QString> bundle = std::nullopt,
    std::optional<quint32> id = std::nullopt)
{
    return WindowRef { std::move(bundle), app, title, id };
}

// A reference that kept the number of a window of process `pid` whose life was `life`.
WindowRef kept(WindowRef ref, qint32 pid, quint64 life = 0)
{
    ref.windowPid = pid;
    ref.windowLife = life;
    return ref;
}

// The mark that tells a window from a later one given the same number. With life 8 here and 3 in
// the reference, number 5 no longer counts as a match and the window is found only as the
// program's single one on screen.
WindowInfo living(WindowInfo info, quint64 life)
{
    info.life = life;
    return info;
}

struct ResolveCase {
    const char* name;
    // Listed front to back; the order matters when several windows could match.
    QList<WindowInfo> all;
    WindowRef ref;
    // Empty when no window may be chosen; `how` is then not looked at.
    std::optional<quint32> expected;
    // How the expected window was found: only its number or its title make it the reference's own.
    WindowMatch::How how = WindowMatch::How::title;
};

class Resolving : public ::testing::TestWithParam<ResolveCase> { };

// Runs both entry points on the same input, since resolveIn and matchIn must agree on whether
// there is a window and on which one.
TEST_P(Resolving, FindsTheWindowTheReferenceMeansNow)
{
    const ResolveCase& c = GetParam();
    const std::optional<WindowInfo> found = Windows::resolveIn(c.all, c.ref);
    // Must stop the test on a mismatch: the lines below read `c.expected` whenever a window was
    // found.
    ASSERT_EQ(found.has_value(), c.expected.has_value());
    const std::optional<WindowMatch> matched = Windows::matchIn(c.all, c.ref);
    ASSERT_EQ(matched.has_value(), c.expected.has_value());
    if (found) {
        EXPECT_EQ(found->id, *c.expected);
        EXPECT_EQ(matched->window, *found);
        EXPECT_EQ(matched->how, c.how);
        // A window taken merely because it was the only one left is usable but is not the
        // reference's own; callers tell the two apart by own().
        EXPECT_EQ(matched->own(), c.how != WindowMatch::How::onlyOne);
    }
}

const QString chat = QStringLiteral("Chat");
const QString other = QStringLiteral("Other");
// Compared in place of the name when both sides have one. The windows of `other` carry none, so
// they are told apart from Chat by name.
const QString bundle = QStringLiteral("org.chat");

// The cases walk down the steps. In ClosedNumberFallsBackToTitle, number 9 is not listed; window 1
// has the title but belongs to another program, so window 2 is chosen by title. A title match off
// screen still beats an untitled guess on screen, and two candidates on screen give none rather
// than a guess.
INSTANTIATE_TEST_SUITE_P(Windows, Resolving,
    ::testing::Values(ResolveCase { "EmptyListGivesNone", {}, ref(chat, "Room", bundle, 5u), std::nullopt },
        ResolveCase { "WindowNumberWinsOverTitle",
            { window(1, chat, "Room", true, bundle), window(5, chat, "Renamed", true, bundle) },
            ref(chat, "Room", bundle, 5u), 5u, WindowMatch::How::number },
        // The window system gave the number to a window of another program after the reference's
        // window closed: the program and the title decide, as after a restart.
        ResolveCase { "NumberGivenToAnotherProgramIsNotItsWindow",
            { window(1, chat, "Room", true, bundle), window(5, other, "Renamed", true) },
            ref(chat, "Room", bundle, 5u), 1u },
        ResolveCase { "NumberGivenToAnotherProcessOfTheProgramIsNotItsWindow",
            { window(5, chat, "Confirm 2", true, bundle, 200) }, kept(ref(chat, "Confirm", bundle, 5u), 100),
            5u, WindowMatch::How::onlyOne },
        // A program that names no process: only the window list's mark tells the two windows apart.
        ResolveCase { "NumberOfALaterWindowIsNotItsWindow",
            { living(window(5, chat, "Confirm 2", true, bundle, 0), 8) },
            kept(ref(chat, "Confirm", bundle, 5u), 0, 3), 5u, WindowMatch::How::onlyOne },
        ResolveCase { "SameProcessAndLifeIsItsWindowUnderAnyTitle",
            { living(window(5, chat, "Confirm 2", true, bundle), 3) },
            kept(ref(chat, "Confirm", bundle, 5u), 100, 3), 5u, WindowMatch::How::number },
        ResolveCase { "ProcessUnknownOnOneSideIsNotCompared", { window(5, chat, "Renamed", true, bundle, 0) },
            kept(ref(chat, "Room", bundle, 5u), 100), 5u, WindowMatch::How::number },
        ResolveCase { "ClosedNumberFallsBackToTitle",
            { window(1, other, "Room", true), window(2, chat, "Room", true, bundle) },
            ref(chat, "Room", bundle, 9u), 2u },
        ResolveCase { "OnScreenTitleMatchBeatsFrontMinimisedOne",
            { window(1, chat, "Room", false, bundle), window(2, chat, "Room", true, bundle) },
            ref(chat, "Room", bundle), 2u },
        ResolveCase { "HiddenTitleMatchBeatsOnlyOnScreenWindow",
            { window(1, chat, "Lobby", true, bundle), window(2, chat, "Room", false, bundle) },
            ref(chat, "Room", bundle), 2u },
        ResolveCase { "NoTitleMatchTakesTheOnlyOnScreenWindow",
            { window(1, chat, "Lobby", true, bundle), window(2, chat, "Hall", false, bundle) },
            ref(chat, "Room", bundle), 1u, WindowMatch::How::onlyOne },
        // A window of the program under another title is never taken for the reference's own,
        // even while the reference carries the number of a window that has closed.
        ResolveCase { "ClosedNumberAndNoTitleMatchTakesTheOnlyOnScreenWindowAsAnother",
            { window(2, chat, "Confirm 2", true, bundle) }, ref(chat, "Confirm", bundle, 1u), 2u,
            WindowMatch::How::onlyOne },
        ResolveCase { "NoTitleMatchWithTwoOnScreenGivesNone",
            { window(1, chat, "Lobby", true, bundle), window(2, chat, "Hall", true, bundle) },
            ref(chat, "Room", bundle), std::nullopt },
        ResolveCase { "NoTitleMatchWithNoneOnScreenGivesNone", { window(1, chat, "Lobby", false, bundle) },
            ref(chat, "Room", bundle), std::nullopt },
        ResolveCase { "DifferentBundleIsAnotherProgramEvenWithTheSameName",
            { window(1, chat, "Room", true, QStringLiteral("org.fake")) }, ref(chat, "Room", bundle),
            std::nullopt },
        ResolveCase { "ReferenceWithoutBundleMatchesByName", { window(1, chat, "Room", true, bundle) },
            ref(chat, "Room"), 1u },
        ResolveCase { "WindowWithoutBundleMatchesByName", { window(1, chat, "Room", true) },
            ref(chat, "Room", bundle), 1u },
        ResolveCase { "NamesCompareExactly", { window(1, QStringLiteral("chat"), "Room", true) },
            ref(chat, "Room"), std::nullopt },
        ResolveCase { "TitlesCompareExactly",
            { window(1, chat, "Room ", true), window(2, chat, "Hall", true) }, ref(chat, "Room"),
            std::nullopt }),
    [](const ::testing::TestParamInfo<ResolveCase>& info) { return std::string(info.param.name); });

// A frame holds its left and top edges but not its right and bottom ones, so windows side by side
// never both claim a point. QRectF::contains accepts all four edges and would fail here.
TEST(WindowsTop, RightAndBottomEdgesAreOutside)
{
    WindowInfo front = window(1, chat, "Front", true);
    // Spans x 100 to 150 and y 100 to 140. The point (150, 120) lies exactly on the right edge, so
    // it falls through to the window behind.
    front.frame = QRectF(100, 100, 50, 40);
    WindowInfo back = window(2, chat, "Back", true);
    back.frame = QRectF(0, 0, 400, 400);
    const QList<WindowInfo> list { front, back };

    EXPECT_EQ(Windows::topIn(list, QPointF(100, 100))->id, 1u);
    EXPECT_EQ(Windows::topIn(list, QPointF(149.9, 139.9))->id, 1u);
    EXPECT_EQ(Windows::topIn(list, QPointF(150, 120))->id, 2u);
    EXPECT_EQ(Windows::topIn(list, QPointF(120, 140))->id, 2u);
    EXPECT_FALSE(Windows::topIn(list, QPointF(400, 10)).has_value());
    EXPECT_FALSE(Windows::topIn(list, QPointF(-1, 10)).has_value());
}

// Both windows have the same frame and the hidden one comes first, so only the on-screen flag can
// decide.
TEST(WindowsTop, SkipsWindowsNotOnScreen)
{
    WindowInfo hidden = window(1, chat, "Hidden", false);
    WindowInfo shown = window(2, chat, "Shown", true);
    EXPECT_EQ(Windows::topIn({ hidden, shown }, QPointF(50, 50))->id, 2u);
}

TEST(WindowInfo, ListLabelJoinsNameAndTitleWithAnEmDash)
{
    EXPECT_EQ(window(1, chat, "Room", true).listLabel(), QStringLiteral("Chat \u2014 Room"));
    // Without a title the dash goes too, leaving the bare name.
    EXPECT_EQ(window(1, chat, "", true).listLabel(), QStringLiteral("Chat"));
}

TEST(WindowInfo, FramesCompareExactly)
{
    WindowInfo a = window(1, chat, "Room", true);
    WindowInfo b = a;
    // Equal first, so that the difference found below can come only from the frame.
    EXPECT_EQ(a, b);
    // Within QRectF's own fuzzy tolerance, but still another frame.
    b.frame.moveLeft(a.frame.left() + 1e-9);
    EXPECT_NE(a, b);
}

struct FrontCase {
    const char* name;
    // Zero stands for no active window here, and a zero process for one that is not known.
    quint32 activeId;
    qint32 activePid;
    std::optional<quint32> expected;
};

class FrontChoice : public ::testing::TestWithParam<FrontCase> { };

TEST_P(FrontChoice, NamesTheWindowInUse)
{
    constexpr qint32 ownPid = 7;
    // Listed before `main` and of the same process, so it is the answer even when window 11 is the
    // active one.
    WindowInfo dialog = window(10, chat, "Dialog", true, bundle, 100);
    WindowInfo main = window(11, chat, "Main", true, bundle, 100);
    WindowInfo minimised = window(12, other, "Away", false, std::nullopt, 200);
    // Two windows with no process: matching on process 0 would give 13 for an active 14, so the
    // window's id has to decide.
    WindowInfo anonymous = window(13, other, "No pid", true, std::nullopt, 0);
    WindowInfo anonymousToo = window(14, other, "No pid either", true, std::nullopt, 0);
    const QList<WindowInfo> onScreen { minimised, dialog, main, anonymous, anonymousToo };

    const FrontCase& c = GetParam();
    const std::optional<WindowInfo> found = FrontWindow::choose(c.activeId, c.activePid, ownPid, onScreen);
    ASSERT_EQ(found.has_value(), c.expected.has_value());
    if (found) {
        EXPECT_EQ(found->id, *c.expected);
    }
}

// A known process selects its first window on screen, whether or not the active id is listed. With
// process 0 only the active id itself can match, so 98, which is not listed, gives none.
INSTANTIATE_TEST_SUITE_P(FrontWindow, FrontChoice,
    ::testing::Values(FrontCase { "NoActiveWindow", 0, 0, std::nullopt },
        FrontCase { "ThisProgramIsActive", 50, 7, std::nullopt },
        // The active window itself may be unlisted (too small, say): its program's first listed one.
        FrontCase { "FirstWindowOfTheActiveProgram", 11, 100, 10u },
        FrontCase { "ActiveProgramWithoutListedWindow", 99, 300, std::nullopt },
        FrontCase { "ProgramWithOnlyAMinimisedWindow", 12, 200, std::nullopt },
        // Without a process to go by, windows of unnamed processes are not all one program.
        FrontCase { "UnknownProcessIsKnownByItsWindow", 14, 0, 14u },
        FrontCase { "UnknownProcessWithUnlistedWindow", 98, 0, std::nullopt }),
    [](const ::testing::TestParamInfo<FrontCase>& info) { return std::string(info.param.name); });

// The session's word for itself, as XDG_SESSION_TYPE gives it when the process starts.
TEST(SessionKind, WaylandWithholdsWindowsWithAReason)
{
    // Both spellings, because the type is compared without regard to case.
    for (const QString& type : { QStringLiteral("wayland"), QStringLiteral("Wayland") }) {
        const std::optional<QString> why = sessionWithholdsWindows(waylandSession(type));
        ASSERT_TRUE(why.has_value()) << qPrintable(type);
        EXPECT_TRUE(why->contains(QStringLiteral("Wayland")));
    }
}

// A type not recognised as Wayland, even a missing one, gives no reason to withhold windows.
TEST(SessionKind, X11AndUnknownSessionsDoNot)
{
    for (const QString& type : { QStringLiteral("x11"), QStringLiteral("tty"), QString() })
        EXPECT_FALSE(sessionWithholdsWindows(waylandSession(type)).has_value()) << qPrintable(type);
}

} // namespace
} // namespace tovanel
