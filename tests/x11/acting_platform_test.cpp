// The platform-free rules of acting: whether a window can be seen, bringing a window forward, which
// raw input is the user's, the stop key's combination and the keyboard option that ends the X server.
#include "base/cancel.h"
#include "fake_acting.h"
#include "fake_clock.h"
#include "identification/stop_key.h"
#include "platform/bring_forward.h"
#include "platform/front_window.h"
#include "platform/raw_input.h"
#include "run_on_loop.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// The window asked about in every Hidden case. In those lists, 3 and 4 are windows of other
// programs and 9 is one of ours.
constexpr quint32 target = 7;

// The bounds are x, y, width and height. The last member of Stacked, for a shaded window, is not
// offered here, so the one case that needs it builds the value directly.
Stacked win(quint32 id, QRectF bounds, bool ours = false, bool lookThrough = false)
{
    return { id, bounds, ours, lookThrough };
}

// ---- a window wholly hidden under others ----

struct HiddenCase {
    // The list runs from the topmost window down, so a window hides the target only if it comes
    // before it. The rectangle is the part of the target that is asked about, in the same
    // coordinates as the bounds.
    const char* name;
    QList<Stacked> frontToBack;
    QRect rect;
    // False also stands for questions without a real answer: an empty rectangle, an empty list, or
    // a target that is not listed.
    bool want;
};

class Hidden : public ::testing::TestWithParam<HiddenCase> { };

TEST_P(Hidden, OnlyOtherProgramsWindowsAboveTheTargetHideIt)
{
    // The answer comes from the list alone, so the rule is tested without an X server.
    EXPECT_EQ(FrontWindow::hiddenIn(GetParam().frontToBack, GetParam().rect, target), GetParam().want);
}

// The usual rectangle spans x from 20 up to 50. Windows from 0 to 35 and from 35 on cover it
// together; starting the second at 36 leaves one column open. A window 49 wide leaves the column
// at 49, and one 49.5 wide covers it by half, which does not count. Windows that are looked
// through, shaded or our own cover nothing, so ours cannot close a gap left by another.
INSTANTIATE_TEST_SUITE_P(FrontWindow, Hidden,
    ::testing::Values(
        HiddenCase { "WhollyUnderOneWindow",
            { win(3, { 0, 0, 200, 200 }), win(target, { 10, 10, 100, 100 }) }, { 20, 20, 30, 30 }, true },
        HiddenCase { "UnderTheWindowsEdgeToEdge",
            { win(3, { 0, 0, 200, 200 }), win(target, { 0, 0, 200, 200 }) }, { 0, 0, 200, 200 }, true },
        HiddenCase { "WhollyUnderTwoWindowsTogether",
            { win(3, { 0, 0, 35, 100 }), win(4, { 35, 0, 100, 100 }), win(target, { 0, 0, 100, 100 }) },
            { 20, 20, 30, 30 }, true },
        HiddenCase { "TwoWindowsLeaveAGapBetweenThem",
            { win(3, { 0, 0, 35, 100 }), win(4, { 36, 0, 100, 100 }), win(target, { 0, 0, 100, 100 }) },
            { 20, 20, 30, 30 }, false },
        HiddenCase { "PartlyCovered", { win(3, { 0, 0, 40, 200 }), win(target, { 0, 0, 100, 100 }) },
            { 20, 20, 30, 30 }, false },
        HiddenCase { "OneColumnOfPixelsShows", { win(3, { 0, 0, 49, 200 }), win(target, { 0, 0, 100, 100 }) },
            { 20, 20, 30, 30 }, false },
        HiddenCase { "APartPixelDoesNotHide",
            { win(3, { 0, 0, 49.5, 200 }), win(target, { 0, 0, 100, 100 }) }, { 20, 20, 30, 30 }, false },
        HiddenCase { "UnderALookedThroughWindowOnly",
            { win(3, { 0, 0, 200, 200 }, false, true), win(target, { 0, 0, 100, 100 }) }, { 20, 20, 30, 30 },
            false },
        HiddenCase { "UnderAShadedWindowOnly",
            { Stacked { 3, { 0, 0, 200, 200 }, false, false, true }, win(target, { 0, 0, 100, 100 }) },
            { 20, 20, 30, 30 }, false },
        HiddenCase { "UnderOurOwnWindowOnly",
            { win(9, { 0, 0, 200, 200 }, true), win(target, { 0, 0, 100, 100 }) }, { 20, 20, 30, 30 },
            false },
        HiddenCase { "OurWindowFillsTheGapLeftByAnother",
            { win(9, { 0, 0, 35, 100 }, true), win(4, { 35, 0, 100, 100 }), win(target, { 0, 0, 100, 100 }) },
            { 20, 20, 30, 30 }, false },
        HiddenCase { "WindowBelowTheTargetHidesNothing",
            { win(target, { 0, 0, 100, 100 }), win(3, { 0, 0, 200, 200 }) }, { 20, 20, 30, 30 }, false },
        HiddenCase { "TargetOnTop", { win(target, { 0, 0, 100, 100 }) }, { 20, 20, 30, 30 }, false },
        HiddenCase { "TargetNotInTheOrder", { win(3, { 0, 0, 200, 200 }) }, { 20, 20, 30, 30 }, false },
        HiddenCase { "EmptyRectangle", { win(3, { 0, 0, 200, 200 }), win(target, { 0, 0, 100, 100 }) },
            { 20, 20, 0, 0 }, false },
        HiddenCase { "NothingListed", {}, { 20, 20, 30, 30 }, false }),
    [](const ::testing::TestParamInfo<HiddenCase>& info) { return std::string(info.param.name); });

// ---- bringing a window forward ----

struct BringCase {
    const char* name;
    // The number of the look at which the window is found in front, or -1 for never.
    int activeAfterLooks;
    bool cancelled;
    bool want;
    int looks;
};

class Bring : public ::testing::TestWithParam<BringCase> { };

// The fake clock lets the whole wait, 15 times 40 ms or 600 ms, pass without real time going by.
TEST_P(Bring, AsksOnceThenLooksFifteenTimesFortyMillisecondsApart)
{
    const BringCase c = GetParam();
    FakeClock clock;
    FakeFrontWindow front;
    // Another window is in use at the start, so the one asked for has to come forward before a
    // look can succeed.
    front.inUse = WindowInfo {};
    front.inUse->id = 99;
    front.activeAfterLooks = c.activeAfterLooks;
    CancelToken token;
    // Cancelled before the call begins, so this covers a stop that is already there, not one that
    // arrives between two looks.
    if (c.cancelled)
        token.cancel();
    WindowInfo window;
    window.id = 5;
    // The window list gives every window it lists a life; the window brought forward is that one.
    window.life = 1;
    front.known = { window };
    // The outer optional tells whether an answer has come, the inner value is that answer. It is
    // shared because the result arrives later, while the event loop runs.
    auto done = std::make_shared<std::optional<bool>>();
    testing::keepResult(bringForward(front, window, clock, token), done);
    // Each look comes after 40 ms of the clock; a cancelled token makes them come at once.
    for (int step = 0; step < 20 && !done->has_value(); ++step) {
        // Events are handled on both sides of the clock's step: first so that pending work can
        // begin its wait, then so that the wait just ended can go on to its look. The limit of 20
        // steps is above the 15 looks and ends the loop if no answer comes.
        QCoreApplication::processEvents();
        clock.advanceMs(40);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(done->has_value());
    EXPECT_EQ(**done, c.want);
    // One request to activate, however many looks follow. The list also shows that a cancelled
    // call still makes it.
    EXPECT_EQ(front.activations, QList<quint32> { 5 });
    EXPECT_EQ(front.looks, c.looks);
}

// Looking stops at the first success, so a window in front at the third look costs three. The
// fifteenth look still counts. Cancelling shortens the waits but not the number of looks.
INSTANTIATE_TEST_SUITE_P(FrontWindow, Bring,
    ::testing::Values(BringCase { "InFrontAtTheThirdLook", 3, false, true, 3 },
        BringCase { "InFrontAtTheLastLook", 15, false, true, 15 },
        BringCase { "NeverInFront", -1, false, false, 15 },
        BringCase { "CancelledStillLooksEveryTime", -1, true, false, 15 }),
    [](const ::testing::TestParamInfo<BringCase>& info) { return std::string(info.param.name); });

TEST(FrontWindow, SaveKeepsTheActiveWindowOrNothing)
{
    // With no window in use, saving gives an empty value rather than failing.
    FakeFrontWindow front;
    EXPECT_EQ(front.save(), FrontSaved {});
    front.inUse = WindowInfo {};
    front.inUse->id = 12;
    EXPECT_EQ(front.save(), FrontSaved { 12u });
}

// ---- raw input: the user's hands and the stop key ----

constexpr int xtestPointer = 4;
// The two xtest devices stand for input this program posts itself, the next two for the user's own
// keyboard and mouse.
constexpr int xtestKeyboard = 5;
constexpr int userKeyboard = 8;
constexpr int userMouse = 9;

// The judge learns what these codes mean from the roles set in judge(). The caps and letter keys
// are given no role there, so it treats them as ordinary keys.
constexpr quint8 controlKey = 37;
constexpr quint8 altKey = 64;
constexpr quint8 shiftKey = 50;
constexpr quint8 superKey = 133;
constexpr quint8 backSpaceKey = 22;
constexpr quint8 capsKey = 66;
constexpr quint8 letterKey = 28;

RawInputJudge judge()
{
    // Posting devices and key roles are both set before any event is taken, as each event is
    // judged by them. Control and alt have two codes each, for the left and the right key.
    RawInputJudge j;
    j.setPosterDevices({ xtestPointer, xtestKeyboard });
    KeyRoles roles;
    roles.control = { controlKey, 105 };
    roles.alt = { altKey, 108 };
    roles.shift = { shiftKey };
    roles.super = { superKey };
    roles.backSpace = { backSpaceKey };
    j.setKeyRoles(roles);
    return j;
}

// The arguments are not in the order of the event's members: the code comes before the device
// here, so that device and time can be left out.
RawEvent key(RawEvent::Kind kind, quint8 code, int device = userKeyboard, qint64 atMs = 0)
{
    return { kind, device, code, atMs };
}

TEST(RawInput, OnlyEventsOfOtherDevicesThanXtestAreTheUsers)
{
    RawInputJudge j = judge();
    // Before any input of the user there is no time at all, which is different from time 0.
    EXPECT_FALSE(j.lastUserMs());
    // A recording: the user moves the mouse, then this program clicks and types, then the user
    // presses a key.
    const QList<RawEvent> recorded {
        { RawEvent::Kind::motion, userMouse, 0, 1000 },
        { RawEvent::Kind::motion, xtestPointer, 0, 2000 },
        { RawEvent::Kind::buttonPress, xtestPointer, 0, 2001 },
        { RawEvent::Kind::buttonRelease, xtestPointer, 0, 2002 },
        key(RawEvent::Kind::keyPress, letterKey, xtestKeyboard, 2003),
        key(RawEvent::Kind::keyRelease, letterKey, xtestKeyboard, 2004),
    };
    for (const RawEvent& event : recorded)
        j.take(event);
    // The program's own events run up to 2004 and leave the user's time at 1000. Counting them
    // would make its own clicks look like the user's hands.
    EXPECT_EQ(j.lastUserMs(), 1000);
    j.take(key(RawEvent::Kind::keyPress, letterKey, userKeyboard, 5000));
    EXPECT_EQ(j.lastUserMs(), 5000);
    j.take({ RawEvent::Kind::buttonPress, userMouse, 0, 6000 });
    EXPECT_EQ(j.lastUserMs(), 6000);
}

struct ComboCase {
    const char* name;
    QList<quint8> held;
    bool heard;
};

class StopCombo : public ::testing::TestWithParam<ComboCase> { };

TEST_P(StopCombo, OnlyControlAndAltWithBackSpace)
{
    // Pressing a modifier is never reported as the stop key; the press of BackSpace is judged by
    // what is held at that moment. The order of the modifiers does not matter.
    RawInputJudge j = judge();
    for (const quint8 code : GetParam().held)
        EXPECT_FALSE(j.take(key(RawEvent::Kind::keyPress, code)));
    EXPECT_EQ(j.take(key(RawEvent::Kind::keyPress, backSpaceKey)), GetParam().heard);
}

// Control and alt must both be held, and shift or super spoils the combination. Caps has no role
// and changes nothing. The codes 105 and 108 check the second key of each pair.
INSTANTIATE_TEST_SUITE_P(RawInput, StopCombo,
    ::testing::Values(ComboCase { "ControlAlt", { controlKey, altKey }, true },
        ComboCase { "RightControlRightAlt", { 105, 108 }, true },
        ComboCase { "CapsLockDoesNotMatter", { capsKey, altKey, controlKey }, true },
        ComboCase { "ControlAlone", { controlKey }, false }, ComboCase { "AltAlone", { altKey }, false },
        ComboCase { "WithShift", { controlKey, altKey, shiftKey }, false },
        ComboCase { "WithSuper", { controlKey, altKey, superKey }, false },
        ComboCase { "NothingHeld", {}, false }),
    [](const ::testing::TestParamInfo<ComboCase>& info) { return std::string(info.param.name); });

TEST(RawInput, ReleasedModifiersNoLongerCount)
{
    RawInputJudge j = judge();
    j.take(key(RawEvent::Kind::keyPress, controlKey));
    j.take(key(RawEvent::Kind::keyPress, altKey));
    j.take(key(RawEvent::Kind::keyRelease, altKey));
    // Control is still down but alt has been released, so the combination is incomplete. This
    // press also shows that a BackSpace without its modifiers is not remembered for later.
    EXPECT_FALSE(j.take(key(RawEvent::Kind::keyPress, backSpaceKey)));
    // Posted presses count as the key too: the layer hears the key from any device.
    j.take(key(RawEvent::Kind::keyPress, altKey, xtestKeyboard));
    // Control is held on the user's keyboard while alt and BackSpace come from the posting one, so
    // held keys are counted across devices. BackSpace was not released since the last press, and
    // this press is judged afresh.
    EXPECT_TRUE(j.take(key(RawEvent::Kind::keyPress, backSpaceKey, xtestKeyboard)));
    j.take(key(RawEvent::Kind::keyRelease, backSpaceKey));
    j.take(key(RawEvent::Kind::keyRelease, controlKey));
    j.take(key(RawEvent::Kind::keyRelease, altKey));
    EXPECT_FALSE(j.take(key(RawEvent::Kind::keyPress, backSpaceKey)));
}

TEST(RawInput, ZapOptionIsFoundAmongTheKeyboardOptions)
{
    using namespace Qt::Literals::StringLiterals;
    // The property is a row of fields ended by zero bytes: rules, model, layout, variant and
    // options. The byte array literal keeps those zeros, where a plain C string would end at the
    // first. An empty variant still takes up its field, hence the two zeros in a row.
    EXPECT_FALSE(zapsServer("evdev\0pc105\0us\0\0"_ba));
    EXPECT_FALSE(zapsServer("evdev\0pc105\0us\0\0grp:alt_shift_toggle\0"_ba));
    EXPECT_TRUE(zapsServer("evdev\0pc105\0de\0\0terminate:ctrl_alt_bksp\0"_ba));
    // Options are separated by commas, and the one looked for may stand behind others.
    EXPECT_TRUE(zapsServer("evdev\0pc105\0us,de\0\0grp:alt_shift_toggle,terminate:ctrl_alt_bksp\0"_ba));
    // The layout field naming it does not count, nor does a broken property.
    EXPECT_FALSE(zapsServer("evdev\0pc105\0terminate:ctrl_alt_bksp\0"_ba));
    // An empty property has no options field, and the answer is no rather than a failure.
    EXPECT_FALSE(zapsServer(QByteArray()));
}

// ---- the stop key inside this program ----

struct QtKeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool stops;
};

class StopKeyInside : public ::testing::TestWithParam<QtKeyCase> { };

TEST_P(StopKeyInside, FilterSwallowsOnlyTheStopKey)
{
    int stops = 0;
    StopKey stopKey([&stops] { ++stops; });
    stopKey.install();
    // Installed twice on purpose: the count of one stop below shows that a second call does not
    // make one press count double.
    stopKey.install();

    // Whatever would receive the key: it sees it only when it is not the stop key.
    class Receiver final : public QObject {
    public:
        int seen = 0;
        bool event(QEvent* e) override
        {
            // Other events may reach the object too, so key presses alone are counted.
            if (e->type() == QEvent::KeyPress)
                ++seen;
            return QObject::event(e);
        }
    } receiver;
    QKeyEvent press(QEvent::KeyPress, GetParam().key, GetParam().modifiers);
    // Sent through the application so that installed event filters see it first; calling the
    // receiver's event method directly would go past them. Delivery is immediate, so the counts
    // can be checked on the next line.
    QCoreApplication::sendEvent(&receiver, &press);
    EXPECT_EQ(stops, GetParam().stops ? 1 : 0);
    EXPECT_EQ(receiver.seen, GetParam().stops ? 0 : 1);
    // No listener was set, so the key works inside this program alone, and a reason for that must
    // be available.
    EXPECT_FALSE(stopKey.heardEverywhere());
    EXPECT_TRUE(stopKey.whyNotEverywhere().has_value());
}

// The keypad flag is ignored, while shift or meta makes it another key. Control without alt, or
// another key with both, goes on to the receiver.
INSTANTIATE_TEST_SUITE_P(StopKey, StopKeyInside,
    ::testing::Values(
        QtKeyCase { "ControlAltBackspace", Qt::Key_Backspace, Qt::ControlModifier | Qt::AltModifier, true },
        QtKeyCase { "WithKeypadFlag", Qt::Key_Backspace,
            Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier, true },
        QtKeyCase { "WithShift", Qt::Key_Backspace, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier,
            false },
        QtKeyCase {
            "WithMeta", Qt::Key_Backspace, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier, false },
        QtKeyCase { "ControlBackspace", Qt::Key_Backspace, Qt::ControlModifier, false },
        QtKeyCase { "ControlAltDelete", Qt::Key_Delete, Qt::ControlModifier | Qt::AltModifier, false }),
    [](const ::testing::TestParamInfo<QtKeyCase>& info) { return std::string(info.param.name); });

TEST(StopKey, ListenerDecidesWhetherTheKeyIsHeardEverywhere)
{
    int stops = 0;
    // Declared before the stop key, which is given its address, so that it is destroyed after it.
    FakeStopKeyListener listener;
    StopKey stopKey([&stops] { ++stops; });
    int changes = 0;
    // Connected before the listener is set and installed, so that the first change is counted as
    // well.
    QObject::connect(&stopKey, &StopKey::heardEverywhereChanged, [&changes] { ++changes; });
    stopKey.setListener(&listener);
    stopKey.install();
    EXPECT_TRUE(stopKey.heardEverywhere());
    EXPECT_FALSE(stopKey.whyNotEverywhere());
    listener.press();
    EXPECT_EQ(stops, 1);

    // The keyboard option that ends the X server turned on later: the next install says so.
    listener.everywhere = false;
    // Installing again asks the listener anew, which makes two listens in all. A condition that
    // changed in the meantime is noticed by this call.
    stopKey.install();
    EXPECT_FALSE(stopKey.heardEverywhere());
    // The listener's own reason is passed on as it is.
    EXPECT_EQ(stopKey.whyNotEverywhere(), listener.whyNotEverywhere());
    // One change when the key came to be heard everywhere, and one when it no longer was.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(listener.listens, 2);
}

} // namespace
} // namespace tovanel
