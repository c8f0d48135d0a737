// Acting a job with a fake desktop and the fake clock: the checks before acting and before every
// step with their reasons, the steps themselves, what is given back afterwards, and finding a
// moved object again.
#include "acting/hands.h"

#include "engine_fixture.h"
#include "fake_acting.h"
#include "qt_printing.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <ostream>
#include <random>

namespace tovanel {

void PrintTo(const Hands::Outcome& outcome, std::ostream* out)
{
    *out << "kind " << int(outcome.kind) << " [";
    for (const Said& step : outcome.performed)
        *out << step.english.toStdString() << "; ";
    *out << "]";
    if (outcome.stopped)
        *out << " stopped: " << outcome.stopped->english.toStdString();
    if (outcome.reason)
        *out << " reason: " << outcome.reason->english.toStdString();
}

namespace {

Said plain(const char* text)
{
    return { QString::fromUtf8(text), QString::fromUtf8(text) };
}

QList<Said> plain(std::initializer_list<const char*> texts)
{
    QList<Said> list;
    for (const char* text : texts)
        list.append(plain(text));
    return list;
}

// Noise, so that every part of the picture looks like no other.
QImage noise(QSize size, unsigned seed)
{
    std::mt19937 random(seed);
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int level = int(random() % 256);
            image.setPixel(x, y, qRgb(level, level, level));
        }
    return image;
}

// Public, so that the tables of cases can arrange what they need.
class Perform : public ::testing::Test {
public:
    Perform()
    {
        project = model.addProject().id;
        window.id = 7;
        window.life = 1;
        window.appName = QStringLiteral("Mail");
        window.frame = QRectF(0, 0, 800, 600);
        window.isOnScreen = true;
        other.id = 9;
        other.appName = QStringLiteral("Notes");
        other.frame = QRectF(900, 0, 400, 400);
        other.isOnScreen = true;
        windows.windows = { window, other };
        front.inUse = window;
        front.known = { window, other };
        Behavior b;
        b.id = QUuid::createUuid();
        b.name = QStringLiteral("Inbox");
        b.kind = BehaviorKind::identification;
        b.watching = true;
        b.act = true;
        // A screen area over the window: 200 × 100 at (100, 50).
        b.area.rect = QRectF(100, 50, 200, 100);
        behavior = model.addBehavior(b, project)->id;
        hands.setDesktop({ &windows, &front, &input, &capture });
    }

    // However a job ended (acted, refused, stopped, its window gone), the pointer is no longer
    // followed for it.
    void TearDown() override { EXPECT_EQ(input.following, 0); }

    void change(const std::function<void(Behavior&)>& edit) { model.updateBehavior(behavior, edit); }

    Hands::Job job(QList<Step> steps)
    {
        Hands::Job made;
        made.behavior = behavior;
        // The object fills the middle of the area: its centre is (200, 100) on screen.
        made.found = Found { QStringLiteral("Send"), QRectF(250, 250, 500, 500), 1, std::nullopt };
        made.steps = std::move(steps);
        return made;
    }

    // Acts the job to its end, turning the event loop and the fake clock a millisecond at a time.
    Hands::Outcome act(Hands::Job made, const std::function<void(qint64 ms)>& meanwhile = {})
    {
        std::optional<Hands::Outcome> outcome;
        made.done = [&outcome](const Hands::Outcome& o) { outcome = o; };
        const qint64 start = clock.monotonicMs();
        EXPECT_TRUE(hands.enqueue(std::move(made)));
        // The fake clock stands still while a picture is searched off the main thread, however long a
        // loaded machine takes for it: only the program's own waits move it.
        QDeadlineTimer guard(60'000);
        for (int ms = 0; !outcome && ms < 120'000 && !guard.hasExpired(); ++ms) {
            QCoreApplication::processEvents();
            if (outcome)
                break;
            if (QThreadPool::globalInstance()->activeThreadCount() > 0) {
                --ms;
                continue;
            }
            clock.advanceMs(1);
            if (meanwhile)
                meanwhile(clock.monotonicMs() - start);
        }
        endedAfterMs = clock.monotonicMs() - start;
        return outcome.value_or(Hands::Outcome::notDone(plain("never ended")));
    }

    FakeClock clock;
    AppModel model { nullptr };
    FakeWindows windows;
    FakeCapturer capturer;
    Capture capture { windows, capturer };
    FakeInput input;
    FakeFrontWindow front;
    Hands hands { &model, clock };
    QUuid project;
    QUuid behavior;
    WindowInfo window;
    WindowInfo other;
    qint64 endedAfterMs = 0;
};

// ---- Before acting ----------------------------------------------------------------------------------------

struct Before {
    const char* name;
    std::function<void(Perform&, Hands::Job&)> arrange;
    Hands::Outcome outcome;
    // The windows asked to come forward, in order.
    QList<quint32> activations;
};

class PerformBefore : public Perform, public ::testing::WithParamInterface<Before> { };

TEST_P(PerformBefore, EndsWithItsReasonAndPostsNothing)
{
    Hands::Job made = job({ Step::click(ClickKind::left) });
    GetParam().arrange(*this, made);
    EXPECT_EQ(act(made), GetParam().outcome);
    EXPECT_EQ(front.activations, GetParam().activations);
    EXPECT_TRUE(input.posted.isEmpty()) << input.posted.join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Perform, PerformBefore,
    ::testing::Values(Before { "Removed", [](Perform& t, Hands::Job&) { t.model.removeBehavior(t.behavior); },
                          Hands::Outcome::notDone(plain("The behavior was removed.")), {} },
        Before { "NotPermitted",
            [](Perform& t, Hands::Job&) {
                t.input.withheldReason = QStringLiteral("This is a Wayland session.");
            },
            Hands::Outcome::notDone(plain("This is a Wayland session.")), {} },
        Before { "NoWindowUnderAScreenArea", [](Perform& t, Hands::Job&) { t.windows.windows = { t.other }; },
            Hands::Outcome::notDone(plain("No window is under its area.")), {} },
        Before { "WindowAreaNotOpen",
            [](Perform& t, Hands::Job&) {
                t.change([](Behavior& b) {
                    b.area.basis = Area::Basis::window;
                    b.area.window = WindowRef { {}, QStringLiteral("Gone"), {}, 42 };
                });
            },
            Hands::Outcome::notDone(plain("Its window is not open.")), {} },
        // Its window closed: the program's one other window on screen, under another title, is
        // not its window, for a rule or for a command.
        Before { "OnlyAnotherWindowOfItsProgramIsOpen",
            [](Perform& t, Hands::Job&) {
                t.change([](Behavior& b) {
                    b.area.basis = Area::Basis::window;
                    b.area.window = WindowRef { {}, QStringLiteral("Mail"), QStringLiteral("Compose"), 42 };
                });
            },
            Hands::Outcome::notDone(plain("Its window is not open.")), {} },
        Before { "OnlyAnotherWindowOfItsProgramIsOpenForACommand",
            [](Perform& t, Hands::Job& job) {
                job.command = true;
                t.change([](Behavior& b) {
                    b.area.basis = Area::Basis::window;
                    b.area.window = WindowRef { {}, QStringLiteral("Mail"), QStringLiteral("Compose"), {} };
                });
            },
            Hands::Outcome::notDone(plain("Its window is not open.")), {} },
        Before { "WaitsForItsWindow",
            [](Perform& t, Hands::Job&) {
                t.front.inUse = t.other;
                t.change([](Behavior& b) { b.notInUse = NotInUse::waitForIt; });
            },
            Hands::Outcome::waitForWindow(), {} },
        Before { "HandsNotStillLongEnough",
            [](Perform& t, Hands::Job& job) {
                t.front.inUse = t.other;
                t.input.stillSeconds = 1;
                job.waitsForHands = true;
            },
            Hands::Outcome::waitForHands(), {} },
        Before { "WouldNotComeForward",
            [](Perform& t, Hands::Job&) {
                t.front.inUse = t.other;
                t.front.activeAfterLooks = -1;
            },
            Hands::Outcome::waitForWindow(plain("Its window would not come forward.")), { 7, 9 } },
        // Keys go where the focus is: a program's window kept above is in use while another of its
        // windows has the focus, and keys wait as for a window not in use.
        Before { "KeysWaitForTheFocusInItsWindow",
            [](Perform& t, Hands::Job& job) {
                t.front.focus = t.other.id;
                t.change([](Behavior& b) { b.notInUse = NotInUse::waitForIt; });
                job.steps = { Step::type(QStringLiteral("hello")), Step::press(QStringLiteral("Return")) };
            },
            Hands::Outcome::waitForWindow(), {} },
        // Whoever holds the keyboard or the pointer gets every key and click: nothing is begun, not
        // even bringing a window forward behind a lock screen.
        Before { "AnotherProgramHoldsTheKeyboard",
            [](Perform& t, Hands::Job&) {
                t.front.inUse = t.other;
                t.input.holding = InputHeld::keyboard;
            },
            Hands::Outcome::notDone(
                plain("Another program holds the keyboard, as a locked screen or an open menu does.")),
            {} },
        Before { "AnotherProgramHoldsThePointer",
            [](Perform& t, Hands::Job&) { t.input.holding = InputHeld::pointer; },
            Hands::Outcome::notDone(
                plain("Another program holds the mouse, as a locked screen or an open menu does.")),
            {} },
        Before { "TheScreenSaverIsOn",
            [](Perform& t, Hands::Job&) { t.input.holding = InputHeld::screenSaver; },
            Hands::Outcome::notDone(plain("The screen saver is on.")), {} },
        Before { "TheUserHoldsAModifier",
            [](Perform& t, Hands::Job&) { t.input.holding = InputHeld::modifiers; },
            Hands::Outcome::notDone(plain("Ctrl, Alt, Shift or Super was held down.")), {} },
        Before { "TheUserHoldsAButton", [](Perform& t, Hands::Job&) { t.input.holding = InputHeld::button; },
            Hands::Outcome::notDone(plain("A mouse button was held down.")), {} },
        // The user's own hands let go in a moment: a job that waits for them waits for that too.
        Before { "TheUserHoldsAModifierWhileTheJobWaitsForHands",
            [](Perform& t, Hands::Job& job) {
                t.input.holding = InputHeld::modifiers;
                job.waitsForHands = true;
            },
            Hands::Outcome::waitForHands(), {} },
        Before { "TheUserHoldsAButtonWhileTheJobWaitsForHands",
            [](Perform& t, Hands::Job& job) {
                t.input.holding = InputHeld::button;
                job.waitsForHands = true;
            },
            Hands::Outcome::waitForHands(), {} },
        // Another program's grab is not the user's hands: it ends the job, which waits for nothing.
        Before { "AnotherProgramHoldsThePointerWhileTheJobWaitsForHands",
            [](Perform& t, Hands::Job& job) {
                t.input.holding = InputHeld::pointer;
                job.waitsForHands = true;
            },
            Hands::Outcome::notDone(
                plain("Another program holds the mouse, as a locked screen or an open menu does.")),
            {} }),
    [](const ::testing::TestParamInfo<Before>& info) { return std::string(info.param.name); });

TEST_F(Perform, KeysBringTheirWindowForwardFromAnotherWindowOfItsProgramWithTheFocus)
{
    front.focus = other.id;
    EXPECT_EQ(
        act(job({ Step::type(QStringLiteral("hello")) })), Hands::Outcome::done(plain({ "type \"hello\"" })));
    // Brought forward though it was in front, and the window that had the focus given it back.
    EXPECT_EQ(front.activations, QList<quint32>({ 7, 9 }));
    EXPECT_EQ(input.posted, QStringList({ "type hello" }));
}

TEST_F(Perform, ClicksNeedNoFocus)
{
    front.focus = other.id;
    EXPECT_EQ(act(job({ Step::click(ClickKind::left) })), Hands::Outcome::done(plain({ "click it" })));
    EXPECT_TRUE(front.activations.isEmpty());
    EXPECT_EQ(input.posted, QStringList({ "click left 200,100", "move 1,1" }));
}

TEST_F(Perform, AWindowInUseIsActedInAtOnceEvenWhileTheUserTypes)
{
    input.stillSeconds = 0;
    Hands::Job made = job({ Step::click(ClickKind::left), Step::press(QStringLiteral("ctrl+s")) });
    made.waitsForHands = true;
    EXPECT_EQ(act(made), Hands::Outcome::done(plain({ "click it", "press ctrl+s" })));
    EXPECT_EQ(input.posted, QStringList({ "click left 200,100", "press ctrl+0x73", "move 1,1" }));
    // Nothing was brought forward, so nothing is put back.
    EXPECT_TRUE(front.activations.isEmpty());
}

TEST_F(Perform, ACommandBringsItsWindowForwardAndPutsTheFrontWindowBack)
{
    change([](Behavior& b) {
        b.notInUse = NotInUse::waitForIt;
        b.act = false;
    });
    front.inUse = other;
    Hands::Job made = job({ Step::type(QStringLiteral("hello")) });
    made.command = true;
    EXPECT_EQ(act(made), Hands::Outcome::done(plain({ "type \"hello\"" })));
    EXPECT_EQ(front.activations, QList<quint32>({ 7, 9 }));
    // Only keys: the pointer stays where the user left it.
    EXPECT_EQ(input.posted, QStringList({ "type hello" }));
}

TEST_F(Perform, AJobWithoutStepsIsDoneWithNothing)
{
    EXPECT_EQ(act(job({})), Hands::Outcome::done({}));
}

// ---- Before every step ------------------------------------------------------------------------------------

struct During {
    const char* name;
    // Done 100 ms into the wait between two clicks.
    std::function<void(Perform&)> happen;
    Hands::Outcome outcome;
    bool command = false;
    bool brought = false;
    bool waitsForHands = false;
};

class PerformDuring : public Perform, public ::testing::WithParamInterface<During> { };

TEST_P(PerformDuring, AWaitEndsWithin50MsOfAChange)
{
    const During& c = GetParam();
    if (c.brought)
        front.inUse = other;
    Hands::Job made = job({ Step::click(ClickKind::left), Step::wait(0.3), Step::click(ClickKind::right) });
    made.command = c.command;
    made.waitsForHands = c.waitsForHands;
    bool happened = false;
    qint64 happenedAt = 0;
    // The wait starts after the first click and the pause after it.
    const Hands::Outcome outcome = act(made, [&](qint64 ms) {
        if (!happened && !input.posted.isEmpty() && ms >= 130) {
            happened = true;
            happenedAt = ms;
            c.happen(*this);
        }
    });
    EXPECT_EQ(outcome, c.outcome);
    if (outcome.kind != Hands::Outcome::Kind::done || outcome.performed.size() < 3) {
        EXPECT_LE(endedAfterMs - happenedAt, 50);
        EXPECT_FALSE(input.posted.join(u'|').contains(QStringLiteral("click right")));
    }
    // The pointer goes back after the click, whatever ended the job.
    EXPECT_EQ(input.posted.last(), QStringLiteral("move 1,1"));
    if (c.brought) {
        EXPECT_EQ(front.activations, QList<quint32>({ 7, 9 }));
    }
}

const auto firstClick = Hands::Outcome::done(plain({ "click it" }), plain("Stopped."));

INSTANTIATE_TEST_SUITE_P(Perform, PerformDuring,
    ::testing::Values(During { "Stopped", [](Perform& t) { t.hands.stop(t.behavior); }, firstClick },
        During { "StoppedWithEverything", [](Perform& t) { t.hands.stop(std::nullopt); }, firstClick },
        During { "Removed", [](Perform& t) { t.model.removeBehavior(t.behavior); },
            Hands::Outcome::done(plain({ "click it" }), plain("The behavior was removed.")) },
        During { "ActOff", [](Perform& t) { t.change([](Behavior& b) { b.act = false; }); },
            Hands::Outcome::done(plain({ "click it" }), plain("Act was switched off.")) },
        During { "WatchingOff", [](Perform& t) { t.change([](Behavior& b) { b.watching = false; }); },
            Hands::Outcome::done(plain({ "click it" }), plain("Act was switched off.")) },
        // Act comes before the window in use.
        During { "ActOffAndAnotherWindow",
            [](Perform& t) {
                t.change([](Behavior& b) { b.act = false; });
                t.front.inUse = t.other;
            },
            Hands::Outcome::done(plain({ "click it" }), plain("Act was switched off.")) },
        During { "AnotherWindowInUse", [](Perform& t) { t.front.inUse = t.other; },
            Hands::Outcome::done(plain({ "click it" }), plain("Its window is no longer the one in use.")) },
        // Its window closed and the next window made got its number.
        During { "ItsNumberGivenToANewWindow",
            [](Perform& t) {
                WindowInfo next = t.window;
                next.life = 2;
                t.front.inUse = next;
                t.windows.windows = { next, t.other };
            },
            Hands::Outcome::done(plain({ "click it" }), plain("Its window is no longer the one in use.")) },
        During { "ACommandGoesOnWithActOff", [](Perform& t) { t.change([](Behavior& b) { b.act = false; }); },
            Hands::Outcome::done(plain({ "click it", "wait 0.3 s", "right-click it" })), true },
        // Hands count only in a window the job brought forward.
        During { "TouchedInABroughtWindow", [](Perform& t) { t.input.stillSeconds = 0.1; },
            Hands::Outcome::waitForHands(), false, true, true },
        During { "TouchedInAWindowInUse", [](Perform& t) { t.input.stillSeconds = 0.1; },
            Hands::Outcome::done(plain({ "click it", "wait 0.3 s", "right-click it" })), false, false,
            true }),
    [](const ::testing::TestParamInfo<During>& info) { return std::string(info.param.name); });

// ---- The steps
// ----------------------------------------------------------------------------------------------

struct StepCase {
    const char* name;
    QList<Step> steps;
    std::function<void(Perform&, Hands::Job&)> arrange;
    Hands::Outcome outcome;
    QStringList posted;
};

class PerformSteps : public Perform, public ::testing::WithParamInterface<StepCase> { };

TEST_P(PerformSteps, PostWhatTheyShould)
{
    Hands::Job made = job(GetParam().steps);
    if (GetParam().arrange)
        GetParam().arrange(*this, made);
    EXPECT_EQ(act(made), GetParam().outcome);
    EXPECT_EQ(input.posted, GetParam().posted);
}

INSTANTIATE_TEST_SUITE_P(Perform, PerformSteps,
    ::testing::Values(StepCase { "UnknownKeyAfterTwoClicks",
                          { Step::click(ClickKind::left), Step::click(ClickKind::double_),
                              Step::press(QStringLiteral("hyper+q")) },
                          {},
                          Hands::Outcome::done(plain({ "click it", "double-click it" }),
                              plain("hyper+q is not a key it knows.")),
                          { "click left 200,100", "click double 200,100", "move 1,1" } },
        StepCase { "KeyThatCannotBePressed", { Step::press(QStringLiteral("f5")) },
            [](Perform& t, Hands::Job&) { t.input.postable = false; },
            Hands::Outcome::done({}, plain("f5 could not be pressed.")), { "press 0xffc2" } },
        StepCase { "ScrollOverTheObjectAndOverTheArea",
            { Step::scroll(true, false), Step::scroll(false, true) },
            [](Perform&, Hands::Job& job) { job.found->point = QPointF(300, 600); },
            Hands::Outcome::done(plain({ "scroll up over it", "scroll down over the area" })),
            { "scroll up 160,110", "scroll down 200,100", "move 1,1" } },
        StepCase { "ClickWithoutAnObject", { Step::click(ClickKind::left) },
            [](Perform&, Hands::Job& job) { job.found.reset(); },
            Hands::Outcome::done({}, plain("What it acts on was not found.")), {} },
        StepCase { "ClickOnANameNotKnown", { Step::click(ClickKind::left, QStringLiteral("Save")) },
            [](Perform&, Hands::Job& job) { job.found.reset(); },
            Hands::Outcome::done({}, plain("Nothing named Save was found.")), {} },
        StepCase { "ClickOnANamedTarget", { Step::click(ClickKind::left, QStringLiteral("Save")) },
            [](Perform&, Hands::Job& job) {
                job.targets.insert(
                    QStringLiteral("Save"), Found { QStringLiteral("Save"), QRectF(0, 0, 100, 100), 0, {} });
            },
            Hands::Outcome::done(plain({ "click Save" })), { "click left 110,55", "move 1,1" } },
        StepCase { "ClickCoveredByAnotherWindow",
            { Step::press(QStringLiteral("a")), Step::click(ClickKind::left) },
            [](Perform& t,
                Hands::
                    Job&) { t.front.covering = [](const QPointF&, quint32) { return FrontOver::covered; }; },
            Hands::Outcome::done(plain({ "press a" }), plain("Another window is over its area.")),
            { "press 0x61" } },
        // A rule stored by hand reaches the acting layer without the grammar's refusal.
        StepCase { "KeyOfTheDesktopStoredByHand",
            { Step::click(ClickKind::left), Step::press(QStringLiteral("ctrl+option+delete")),
                Step::press(QStringLiteral("a")) },
            {},
            Hands::Outcome::done(plain({ "click it" }),
                plain("ctrl+option+delete is not used: it is the stop key, Ctrl+Alt+Backspace.")),
            { "click left 200,100", "move 1,1" } },
        StepCase { "PowerKeyStoredByHand", { Step::press(QStringLiteral("XF86PowerOff")) }, {},
            Hands::Outcome::done(
                {}, plain("XF86PowerOff is not used: that key belongs to the desktop, not to a program.")),
            {} },
        // Nothing is clicked beyond the area, whatever the object says.
        StepCase { "PointThatIsNoNumber", { Step::click(ClickKind::left) },
            [](Perform&, Hands::Job& job) { job.found->box = QRectF(qQNaN(), 0, 10, 10); },
            Hands::Outcome::done({}, plain("The point to act on lies outside its area.")), {} },
        StepCase { "PointBeyondTheArea",
            { Step::press(QStringLiteral("a")), Step::click(ClickKind::left, QStringLiteral("Save")) },
            [](Perform&, Hands::Job& job) {
                job.targets.insert(QStringLiteral("Save"),
                    Found { QStringLiteral("Save"), QRectF(1500, -40, 100, 100), 0, {} });
            },
            Hands::Outcome::done(plain({ "press a" }), plain("The point to act on lies outside its area.")),
            { "press 0x61" } },
        StepCase { "ClickUnderOurWindow", { Step::scroll(false, true) },
            [](Perform& t,
                Hands::Job&) { t.front.covering = [](const QPointF&, quint32) { return FrontOver::ours; }; },
            Hands::Outcome::done({}, plain("A Tovanel window is over its area.")), {} }),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// ---- Held back right before posting -------------------------------------------------------------------

struct HeldCase {
    const char* name;
    Step step;
};

class PerformHeld : public Perform, public ::testing::WithParamInterface<HeldCase> { };

// A modifier the user holds down turns a click into a Ctrl- or Shift-click, a wheel turn into a zoom,
// a key into another: none of them is posted, whatever came before.
TEST_P(PerformHeld, NothingIsPostedWhileTheUserHoldsAModifier)
{
    input.holding = InputHeld::modifiers;
    input.heldAfterPosts = 1;
    EXPECT_EQ(act(job({ Step::press(QStringLiteral("a")), GetParam().step })),
        Hands::Outcome::done(plain({ "press a" }), plain("Ctrl, Alt, Shift or Super was held down.")));
    EXPECT_EQ(input.posted, QStringList({ "press 0x61" }));
}

TEST_P(PerformHeld, AJobThatWaitsForTheHandsWaitsForAButtonHeldMidway)
{
    input.holding = InputHeld::button;
    input.heldAfterPosts = 1;
    Hands::Job made = job({ Step::press(QStringLiteral("a")), GetParam().step });
    made.waitsForHands = true;
    EXPECT_EQ(act(std::move(made)), Hands::Outcome::waitForHands());
    EXPECT_EQ(input.posted, QStringList({ "press 0x61" }));
}

INSTANTIATE_TEST_SUITE_P(Perform, PerformHeld,
    ::testing::Values(HeldCase { "Click", Step::click(ClickKind::left) },
        HeldCase { "RightClick", Step::click(ClickKind::right) },
        HeldCase { "DoubleClick", Step::click(ClickKind::double_) },
        HeldCase { "ScrollOverTheObject", Step::scroll(true, false) },
        HeldCase { "ScrollOverTheArea", Step::scroll(false, true) },
        HeldCase { "Press", Step::press(QStringLiteral("Return")) },
        HeldCase { "Type", Step::type(QStringLiteral("hello")) }),
    [](const ::testing::TestParamInfo<HeldCase>& info) { return std::string(info.param.name); });

// The checks before a click, a scroll or a key and the input itself are one step, which nothing
// waits inside: every wait (the settling of what was posted before) comes before it.
TEST_F(Perform, EveryClickScrollAndKeyGoesOutInTheStepOfItsChecks)
{
    EXPECT_EQ(
        act(job({ Step::click(ClickKind::left), Step::scroll(true, true), Step::press(QStringLiteral("a")) }))
            .performed.size(),
        3);
    EXPECT_EQ(input.posted.size(), 4);
    EXPECT_EQ(input.unguarded, 0);
    // Every input of the job went out while grabs along the pointer's path were listened for.
    EXPECT_EQ(input.unfollowed, 0);
    // Once before the job, once before each input.
    EXPECT_EQ(input.settles, 4);
}

// The stop key is heard while what was posted settles, not once the wait is over.
TEST_F(Perform, TheStopEndsTheSettleWaitAtOnce)
{
    input.settlesUntilCancelled = true;
    bool stopped = false;
    const Hands::Outcome outcome = act(job({ Step::press(QStringLiteral("a")) }), [&](qint64 ms) {
        if (ms == 5 && !stopped) {
            stopped = true;
            hands.stop(std::nullopt);
        }
    });
    EXPECT_EQ(outcome, Hands::Outcome::notDone(plain("Stopped.")));
    EXPECT_TRUE(input.posted.isEmpty());
    EXPECT_LE(endedAfterMs, 6);
}

struct TypingCase {
    const char* name;
    // Done between the first and the second run of typed keys.
    std::function<void(Perform&)> happen;
    Hands::Outcome outcome;
    QStringList posted;
};

class PerformTyping : public Perform, public ::testing::WithParamInterface<TypingCase> { };

// A long text goes out in runs; between two runs everything is asked again, and a stop leaves what
// was typed and types no more.
TEST_P(PerformTyping, EverythingIsAskedAgainBetweenRuns)
{
    input.runLength = 4;
    bool happened = false;
    input.betweenRuns = [&] {
        if (!happened) {
            happened = true;
            GetParam().happen(*this);
        }
    };
    EXPECT_EQ(act(job({ Step::type(QStringLiteral("abcdefghij")), Step::press(QStringLiteral("Return")) })),
        GetParam().outcome);
    EXPECT_EQ(input.posted, GetParam().posted);
}

const auto firstRun = QStringList({ "type abcd" });

INSTANTIATE_TEST_SUITE_P(Perform, PerformTyping,
    ::testing::Values(TypingCase { "NothingHappens", [](Perform&) {},
                          Hands::Outcome::done(plain({ "type \"abcdefghij\"", "press Return" })),
                          { "type abcd", "type efgh", "type ij", "press 0xff0d" } },
        TypingCase { "TheStopKey", [](Perform& t) { t.hands.stop(std::nullopt); },
            Hands::Outcome::done({}, plain("Stopped.")), firstRun },
        TypingCase { "ActOff", [](Perform& t) { t.change([](Behavior& b) { b.act = false; }); },
            Hands::Outcome::done({}, plain("Act was switched off.")), firstRun },
        TypingCase { "TheFocusMovesToAnotherWindow", [](Perform& t) { t.front.focus = t.other.id; },
            Hands::Outcome::done({}, plain("Its window is no longer the one in use.")), firstRun },
        TypingCase { "AnotherProgramTakesTheKeyboard",
            [](Perform& t) { t.input.holding = InputHeld::keyboard; },
            Hands::Outcome::done(
                {}, plain("Another program holds the keyboard, as a locked screen or an open menu does.")),
            firstRun },
        TypingCase { "TheUserHoldsAModifier", [](Perform& t) { t.input.holding = InputHeld::modifiers; },
            Hands::Outcome::done({}, plain("Ctrl, Alt, Shift or Super was held down.")), firstRun }),
    [](const ::testing::TestParamInfo<TypingCase>& info) { return std::string(info.param.name); });

// ---- Where the object is
// ---------------------------------------------------------------------------------------

TEST_F(Perform, AMovedWindowIsClickedWhereItIsNow)
{
    // A window area: 100 × 50 at (20, 30) of the window.
    change([](Behavior& b) {
        b.area.basis = Area::Basis::window;
        b.area.rect = QRectF(20, 30, 100, 50);
        b.area.windowSize = QSizeF(800, 600);
        b.area.window = WindowRef { {}, QStringLiteral("Mail"), {}, 7 };
    });
    const Hands::Outcome outcome = act(
        job({ Step::click(ClickKind::left), Step::wait(1), Step::click(ClickKind::left) }), [&](qint64 ms) {
            if (ms == 500) {
                windows.windows[0].frame.moveTo(300, 200);
                front.inUse = windows.windows[0];
            }
        });
    EXPECT_EQ(outcome, Hands::Outcome::done(plain({ "click it", "wait 1 s", "click it" })));
    EXPECT_EQ(input.posted, QStringList({ "click left 70,55", "click left 370,255", "move 1,1" }));
}

// Window numbers do not outlive a run: after a restart the window with its program's name and its
// title is its own, and it is acted in.
TEST_F(Perform, AfterARestartItsWindowIsTheOneWithItsTitle)
{
    windows.windows[0].title = QStringLiteral("Inbox");
    front.inUse = windows.windows[0];
    change([](Behavior& b) {
        b.area.basis = Area::Basis::window;
        b.area.rect = QRectF(20, 30, 100, 50);
        b.area.windowSize = QSizeF(800, 600);
        b.area.window = WindowRef { {}, QStringLiteral("Mail"), QStringLiteral("Inbox"), {} };
    });
    EXPECT_EQ(act(job({ Step::click(ClickKind::left) })), Hands::Outcome::done(plain({ "click it" })));
    EXPECT_EQ(input.posted, QStringList({ "click left 70,55", "move 1,1" }));
}

TEST_F(Perform, AnObjectIsLookedForAgainOnceAndClickedWhereItMoved)
{
    // The area is 200 × 100 points and its picture 200 × 100 pixels; the object's picture moves by
    // (10, 6) pixels before the job begins, and again before its second click.
    const QImage seen = noise(QSize(200, 100), 1);
    QImage moved = noise(QSize(200, 100), 2);
    for (int y = 0; y + 6 < 100; ++y)
        for (int x = 0; x + 10 < 200; ++x)
            moved.setPixel(x + 10, y + 6, seen.pixel(x, y));
    capturer.picture = moved;
    Hands::Job made = job({ Step::click(ClickKind::left), Step::wait(2), Step::click(ClickKind::left) });
    made.found = Found { QStringLiteral("Send"), QRectF(400, 400, 200, 200), 1, std::nullopt };
    made.picture = seen;
    const Hands::Outcome outcome = act(made, [&](qint64 ms) {
        if (ms == 1000)
            capturer.picture = noise(QSize(200, 100), 3);
    });
    EXPECT_EQ(outcome, Hands::Outcome::done(plain({ "click it", "wait 2 s", "click it" })));
    EXPECT_EQ(capturer.shots, 1);
    EXPECT_EQ(input.posted, QStringList({ "click left 210,106", "click left 210,106", "move 1,1" }));
}

TEST_F(Perform, AGoneObjectEndsTheJobAsGone)
{
    capturer.picture = noise(QSize(200, 100), 5);
    Hands::Job made = job({ Step::press(QStringLiteral("a")), Step::click(ClickKind::left) });
    made.picture = noise(QSize(200, 100), 4);
    EXPECT_EQ(act(made), Hands::Outcome::gone(plain({ "press a" })));
    EXPECT_EQ(input.posted, QStringList({ "press 0x61" }));
}

TEST_F(Perform, WithoutAFreshPictureTheObjectIsUsedWhereItWasFound)
{
    capturer.fails = CaptureFailure::failed(QStringLiteral("no picture"));
    Hands::Job made = job({ Step::click(ClickKind::left) });
    made.picture = noise(QSize(200, 100), 4);
    EXPECT_EQ(act(made), Hands::Outcome::done(plain({ "click it" })));
    EXPECT_EQ(input.posted, QStringList({ "click left 200,100", "move 1,1" }));
}

} // namespace
} // namespace tovanel
