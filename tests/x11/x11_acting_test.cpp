// Acting in other programs against a real X server and window manager (run under
// scripts/with-desktop): the input the test window receives, the window in use, bringing windows
// forward, the covering test, the stop key and the hands clock.
#include "base/cancel.h"
#include "base/clock.h"
#include "platform/bring_forward.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_input.h"
#include "platform/x11/x11_keymap.h"
#include "platform/x11/x11_reply.h"
#include "rules/step.h"

#include "desktop_test.h"
#include "run_on_loop.h"
#include "test_window_process.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace tovanel {
namespace {

constexpr quint32 xkT = 0x74;
constexpr quint32 xkBackSpace = 0xff08;
constexpr quint32 xkDelete = 0xffff;
constexpr quint32 xkShiftL = 0xffe1;
constexpr quint32 xkControlL = 0xffe3;
constexpr quint32 xkAltL = 0xffe9;
constexpr quint32 xkSuperL = 0xffeb;
constexpr quint32 xkF1 = 0xffbe;
constexpr quint32 xkSmile = 0x0100263a;
constexpr quint32 xkTerminateServer = 0xfed5;
constexpr quint32 xkSwitchVt1 = 0x1008fe01;

// Core modifier state bits.
constexpr uint16_t shiftMask = 1;
constexpr uint16_t controlMask = 4;
constexpr uint16_t altMask = 8;
constexpr uint16_t superMask = 64;

bool setKeyboard(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("setxkbmap"), arguments) == 0;
}

class X11Acting : public DesktopTest {
protected:
    static Input& input() { return desktop_->input(); }
    static FrontWindow& front() { return desktop_->frontWindow(); }

    // A test window in front with the keyboard focus, and where the window manager put it.
    struct Opened {
        std::unique_ptr<TestWindowProcess> process;
        WindowInfo info;
    };
    static Opened openInFront(const QString& title, QPoint at, QSize size = { 300, 200 },
        const QString& program = QStringLiteral(TEST_WINDOW))
    {
        Opened opened;
        opened.process = std::make_unique<TestWindowProcess>(program);
        TestWindowProcess::Options o;
        o.title = title;
        o.at = at;
        o.size = size;
        EXPECT_TRUE(opened.process->start(o)) << opened.process->errors().toStdString();
        const quint32 id = opened.process->id();
        front().activate(id);
        EXPECT_TRUE(eventually([&] {
            const std::optional<WindowInfo> inUse = front().window();
            if (inUse && inUse->id == id)
                opened.info = *inUse;
            return inUse && inUse->id == id;
        }));
        // Nothing of the window's start-up is left to read.
        if (program == QStringLiteral(TEST_WINDOW))
            opened.process->ask(QStringLiteral("events"));
        return opened;
    }

    // What the window received, once it has received `count` events: the window manager sees a
    // click first and lets it go on to the window in its own time.
    static QString received(TestWindowProcess& window, qsizetype count)
    {
        QStringList entries;
        eventually([&] {
            const QString more = window.ask(QStringLiteral("events")).value_or(QString());
            if (!more.isEmpty())
                entries += more.split(QStringLiteral("; "));
            return entries.size() >= count;
        });
        return entries.join(QStringLiteral("; "));
    }

    // The user's own hands: keys held down in order around the last, through this test's own
    // connection, as a person at the keyboard would press them.
    static void userPresses(std::initializer_list<quint32> keysyms)
    {
        xcb_connection_t* c = connection_->raw();
        const x11::Keymap map = x11::Keymap::read(c);
        std::vector<xcb_keycode_t> keys;
        for (const quint32 sym : keysyms) {
            const std::optional<x11::KeyPlace> place = map.find(sym, 0);
            ASSERT_TRUE(place) << std::hex << sym;
            keys.push_back(place->keycode);
        }
        for (const xcb_keycode_t key : keys)
            xcb_test_fake_input(c, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        for (auto key = keys.rbegin(); key != keys.rend(); ++key)
            xcb_test_fake_input(c, XCB_KEY_RELEASE, *key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c);
    }

    // The modifier keys the server takes as held now.
    static uint16_t heldModifiers()
    {
        xcb_connection_t* c = connection_->raw();
        auto pointer
            = x11::owned(xcb_query_pointer_reply(c, xcb_query_pointer(c, connection_->root()), nullptr));
        return pointer ? uint16_t(pointer->mask & (shiftMask | controlMask | altMask | superMask)) : 0xffff;
    }
};

TEST_F(X11Acting, ActingIsPermittedInAnX11SessionWithXtestAndXinput2)
{
    EXPECT_EQ(input().withheld(), std::nullopt);
    EXPECT_TRUE(x11::X11Input::withheldFor(true, true, true).has_value());
    EXPECT_TRUE(x11::X11Input::withheldFor(true, true, true)->contains(QStringLiteral("Wayland")));
    EXPECT_TRUE(x11::X11Input::withheldFor(false, false, true).has_value());
    EXPECT_TRUE(x11::X11Input::withheldFor(false, true, false).has_value());
}

TEST_F(X11Acting, KeysWaitWhileTheUserHoldsAModifier)
{
    // Caps Lock (2) and Num Lock (16) are locks, not keys held down.
    EXPECT_FALSE(x11::X11Input::userHoldsModifiers(0));
    EXPECT_FALSE(x11::X11Input::userHoldsModifiers(2 | 16));
    for (const uint16_t held : { shiftMask, controlMask, altMask, superMask })
        EXPECT_TRUE(x11::X11Input::userHoldsModifiers(uint16_t(held | 16)));
}

struct ClickCase {
    const char* name;
    ClickKind kind;
    const char* received;
};

class X11Click : public X11Acting, public ::testing::WithParamInterface<ClickCase> { };

TEST_P(X11Click, ArrivesAtThePoint)
{
    Opened window = openInFront(QStringLiteral("Clicks"), { 100, 120 });
    const QPointF at = window.info.frame.topLeft() + QPointF(57, 33);
    input().click(GetParam().kind, at);
    const QString want = QString::fromLatin1(GetParam().received);
    EXPECT_EQ(received(*window.process, want.count(QLatin1Char(';')) + 1), want);
    EXPECT_TRUE(input().lastPosted().has_value());
}

INSTANTIATE_TEST_SUITE_P(X11Acting, X11Click,
    ::testing::Values(ClickCase { "Left", ClickKind::left, "button-press 1 57 33; button-release 1 57 33" },
        ClickCase { "Right", ClickKind::right, "button-press 3 57 33; button-release 3 57 33" },
        ClickCase { "Double", ClickKind::double_,
            "button-press 1 57 33; button-release 1 57 33; button-press 1 57 33; button-release 1 57 33" }),
    [](const ::testing::TestParamInfo<ClickCase>& info) { return std::string(info.param.name); });

TEST_F(X11Acting, ScrollTurnsTheWheelOneNotchEachWay)
{
    Opened window = openInFront(QStringLiteral("Scrolls"), { 100, 120 });
    const QPointF at = window.info.frame.topLeft() + QPointF(20, 40);
    input().scroll(true, at);
    EXPECT_EQ(received(*window.process, 2), QStringLiteral("button-press 4 20 40; button-release 4 20 40"));
    input().scroll(false, at);
    EXPECT_EQ(received(*window.process, 2), QStringLiteral("button-press 5 20 40; button-release 5 20 40"));
}

TEST_F(X11Acting, PressHoldsRealModifiersAroundTheKeyAndLeavesNoneHeld)
{
    Opened window = openInFront(QStringLiteral("Keys"), { 100, 120 });
    ASSERT_TRUE(input().press({ xkT, { .control = true, .shift = true } }));
    const QString events = received(*window.process, 6);
    const QStringList received = events.split(QStringLiteral("; "));
    // Control and Shift go down as keys of their own, then T with both held, then all come up.
    ASSERT_EQ(received.size(), 6) << events.toStdString();
    EXPECT_TRUE(received[0].startsWith(QStringLiteral("key-press ffe3")));
    EXPECT_TRUE(received[1].startsWith(QStringLiteral("key-press ffe1")));
    EXPECT_EQ(received[2], QStringLiteral("key-press 54 5"));
    EXPECT_EQ(received[3], QStringLiteral("key-release 54 5"));
    EXPECT_TRUE(received[4].startsWith(QStringLiteral("key-release ffe1")));
    EXPECT_TRUE(received[5].startsWith(QStringLiteral("key-release ffe3")));
    EXPECT_EQ(heldModifiers(), 0);
}

struct TypingCase {
    const char* name;
    const char* layout;
    // The program whose window has the keyboard focus.
    const char* program;
};

class X11Typing : public X11Acting, public ::testing::WithParamInterface<TypingCase> {
protected:
    void TearDown() override
    {
        setKeyboard({ QStringLiteral("-layout"), QStringLiteral("us") });
        X11Acting::TearDown();
    }
};

TEST_P(X11Typing, TextLandsExactlyAndTheKeyMapIsTheSameAfterwards)
{
    ASSERT_TRUE(setKeyboard({ QStringLiteral("-layout"), QString::fromLatin1(GetParam().layout) }));
    Opened window = openInFront(
        QStringLiteral("Typing"), { 100, 120 }, { 300, 200 }, QString::fromLocal8Bit(GetParam().program));
    const x11::Keymap before = x11::Keymap::read(connection_->raw());
    ASSERT_FALSE(before.empty());

    const QString text = QStringLiteral("héllo ✓ 😀 Grüße");
    EXPECT_EQ(testing::finished(input().type(text)), Typed::all);
    // Right after, while the keys bound for the first text may still be being read.
    const QString more = QStringLiteral(" ✓ ok é");
    EXPECT_EQ(testing::finished(input().type(more)), Typed::all);
    // The program reads the keys in its own time; what it has so far is taken each time.
    QString typed;
    eventually([&] {
        typed += window.process->ask(QStringLiteral("text")).value_or(QString());
        return typed.size() >= text.size() + more.size();
    });
    EXPECT_EQ(typed, text + more);
    // The keys bound for the moment are freed from the event loop once the program has read them.
    EXPECT_TRUE(testing::spinUntil([&] { return x11::Keymap::read(connection_->raw()) == before; }));
    EXPECT_EQ(heldModifiers(), 0);

    // An empty text posts nothing at all.
    const std::optional<Input::TimePoint> last = input().lastPosted();
    EXPECT_EQ(testing::finished(input().type(QString())), Typed::all);
    EXPECT_EQ(input().lastPosted(), last);
}

INSTANTIATE_TEST_SUITE_P(X11Acting, X11Typing,
    ::testing::Values(TypingCase { "UsKeyboardCoreProtocolWindow", "us", TEST_WINDOW },
        TypingCase { "GermanKeyboardCoreProtocolWindow", "de", TEST_WINDOW },
        TypingCase { "UsKeyboardQtTextField", "us", TEST_TEXT_FIELD },
        TypingCase { "GermanKeyboardQtTextField", "de", TEST_TEXT_FIELD }),
    [](const ::testing::TestParamInfo<TypingCase>& info) { return std::string(info.param.name); });

TEST_F(X11Acting, TypingWithCapsLockOnKeepsTheCaseAndTheLock)
{
    constexpr quint32 xkCapsLock = 0xffe5;
    constexpr uint16_t lockMask = 2;
    auto locked = [] {
        xcb_connection_t* c = connection_->raw();
        auto pointer
            = x11::owned(xcb_query_pointer_reply(c, xcb_query_pointer(c, connection_->root()), nullptr));
        return pointer && (pointer->mask & lockMask) != 0;
    };
    Opened field
        = openInFront(QStringLiteral("Caps"), { 100, 120 }, { 300, 60 }, QStringLiteral(TEST_TEXT_FIELD));
    ASSERT_TRUE(input().press({ xkCapsLock, {} }));
    ASSERT_TRUE(locked());

    const QString text = QStringLiteral("Hello wörld ✓");
    EXPECT_EQ(testing::finished(input().type(text)), Typed::all);
    QString typed;
    eventually([&] {
        typed += field.process->ask(QStringLiteral("text")).value_or(QString());
        return typed.size() >= text.size();
    });
    EXPECT_EQ(typed, text);
    EXPECT_TRUE(locked());

    ASSERT_TRUE(input().press({ xkCapsLock, {} }));
    EXPECT_FALSE(locked());
}

TEST_F(X11Acting, BringsASecondWindowForwardAlsoFromMinimised)
{
    Opened first = openInFront(QStringLiteral("First"), { 100, 120 });
    Opened second = openInFront(QStringLiteral("Second"), { 500, 120 });
    CancelToken token;
    EXPECT_TRUE(testing::finished(bringForward(front(), first.info, Clock::system(), token)));
    EXPECT_EQ(front().window()->id, first.info.id);
    EXPECT_EQ(front().save(), FrontSaved { first.info.id });

    ASSERT_TRUE(second.process->command(QStringLiteral("minimise")));
    EXPECT_TRUE(testing::finished(bringForward(front(), second.info, Clock::system(), token)));
    EXPECT_EQ(front().window()->id, second.info.id);
}

TEST_F(X11Acting, WindowInUseIsAbsentWhileOurWindowIsActive)
{
    Opened window = openInFront(QStringLiteral("Theirs"), { 100, 120 });
    OwnWindow own(QRect(150, 150, 200, 120), 0x00ff00, "Ours in front");
    own.activate();
    EXPECT_TRUE(eventually([] { return !front().window().has_value(); }));
}

// Lets every click through the window, as this program's area outlines do (an empty input shape).
void letClicksThrough(xcb_connection_t* c, xcb_window_t window)
{
    std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    const xcb_xfixes_region_t none = xcb_generate_id(c);
    xcb_xfixes_create_region(c, none, 0, nullptr);
    // The input shape (SK_INPUT of the shape extension is 2).
    xcb_xfixes_set_window_shape_region(c, window, 2, 0, 0, none);
    xcb_xfixes_destroy_region(c, none);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

TEST_F(X11Acting, OverTellsCoveredOursAndClearAndLooksThroughAnOutline)
{
    Opened target = openInFront(QStringLiteral("Target"), { 100, 120 }, { 400, 300 });
    const QPointF origin = target.info.frame.topLeft();
    // Another program's window over the target's top right corner, then ours over its bottom left,
    // then an outline of ours in the middle (it bypasses the window manager and lets clicks
    // through, as the area outlines do).
    Opened other = openInFront(QStringLiteral("Other"), (origin + QPointF(300, 0)).toPoint(), { 200, 100 });
    OwnWindow ours(QRect((origin + QPointF(0, 200)).toPoint(), QSize(120, 150)), 0x00ff00, "Ours");
    ours.activate();
    OwnWindow outline(QRect((origin + QPointF(150, 100)).toPoint(), QSize(60, 60)), 0xff00ff, "Outline",
        OwnWindow::Kind::overrideRedirect);
    letClicksThrough(connection_->raw(), outline.id());
    // A window of ours that takes clicks, bypassing the window manager as the area bar does.
    OwnWindow bar(QRect((origin + QPointF(250, 220)).toPoint(), QSize(60, 40)), 0x00ffff, "Bar",
        OwnWindow::Kind::overrideRedirect);

    auto overAt = [&](QPointF offset) { return front().over(origin + offset, target.info); };
    EXPECT_TRUE(eventually([&] { return overAt({ 350, 50 }) == FrontOver::covered; }));
    // The other window's title bar, drawn by the window manager over the target, covers it too.
    const QPointF titleBar = other.info.frame.topLeft() + QPointF(50, -5);
    ASSERT_TRUE(target.info.frame.contains(titleBar));
    EXPECT_EQ(front().over(titleBar, target.info), FrontOver::covered);
    EXPECT_TRUE(eventually([&] { return overAt({ 50, 250 }) == FrontOver::ours; }));
    EXPECT_EQ(overAt({ 50, 50 }), FrontOver::clear);
    EXPECT_EQ(overAt({ 180, 130 }), FrontOver::clear);
    EXPECT_EQ(overAt({ 270, 240 }), FrontOver::ours);
    // Outside every window.
    EXPECT_EQ(front().over(QPointF(1500, 1000), target.info), FrontOver::covered);
}

TEST_F(X11Acting, StopKeyIsHeardInAnotherProgramThatStillReceivesIt)
{
    StopKeyListener& listener = desktop_->stopKeyListener();
    int heard = 0;
    listener.listen([&heard] { ++heard; });
    ASSERT_TRUE(listener.heardEverywhere()) << listener.whyNotEverywhere().value_or(QString()).toStdString();

    // The user presses it: acting itself never posts it.
    Opened window = openInFront(QStringLiteral("Busy program"), { 100, 120 });
    userPresses({ xkControlL, xkAltL, xkBackSpace });
    ASSERT_TRUE(testing::spinUntil([&] { return heard >= 1; }));
    EXPECT_EQ(heard, 1);
    // Control, Alt and BackSpace down and up.
    const QString events = received(*window.process, 6);
    EXPECT_TRUE(events.contains(QStringLiteral("key-press ff08 c"))) << events.toStdString();

    // Other combinations are not the stop key. The stop key pressed after them is heard once more:
    // had any of them been heard, the count would pass two by then.
    EXPECT_TRUE(input().press({ xkBackSpace, { .control = true } }));
    EXPECT_TRUE(input().press({ xkBackSpace, { .alt = true } }));
    userPresses({ xkControlL, xkAltL, xkShiftL, xkBackSpace });
    userPresses({ xkControlL, xkAltL, xkSuperL, xkBackSpace });
    userPresses({ xkControlL, xkAltL, xkDelete });
    EXPECT_TRUE(input().press({ xkBackSpace, {} }));
    userPresses({ xkControlL, xkAltL, xkBackSpace });
    ASSERT_TRUE(testing::spinUntil([&] { return heard >= 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(heldModifiers(), 0);
    listener.listen({});
}

TEST_F(X11Acting, StopKeyIsNotHeardEverywhereWhileItWouldEndTheServer)
{
    StopKeyListener& listener = desktop_->stopKeyListener();
    // Never pressed here: with this option on, the key would end the whole test desktop.
    ASSERT_TRUE(setKeyboard({ QStringLiteral("-option"), QStringLiteral("terminate:ctrl_alt_bksp") }));
    listener.listen({});
    EXPECT_FALSE(listener.heardEverywhere());
    EXPECT_TRUE(listener.whyNotEverywhere().has_value());
    ASSERT_TRUE(setKeyboard({ QStringLiteral("-option"), QString() }));
    listener.listen({});
    EXPECT_TRUE(listener.heardEverywhere());
}

// Keys of the desktop never reach the server from acting: were one posted while the keyboard's
// terminate option is on, the whole test desktop would end here.
TEST_F(X11Acting, KeysOfTheDesktopNeverReachTheServer)
{
    ASSERT_TRUE(setKeyboard({ QStringLiteral("-option"), QStringLiteral("terminate:ctrl_alt_bksp") }));
    Opened window = openInFront(QStringLiteral("Session"), { 100, 120 });

    std::vector<KeyStroke> refused {
        { xkBackSpace, { .control = true, .alt = true } },
        { xkBackSpace, { .control = true, .alt = true, .shift = true } },
        { xkBackSpace, { .control = true, .alt = true, .super = true } },
        { xkDelete, { .control = true, .alt = true } },
        // The keyboard map ends the server with BackSpace at a level Control may pick.
        { xkBackSpace, { .control = true } },
        { xkTerminateServer, {} },
    };
    for (quint32 n = 0; n < 12; ++n) {
        refused.push_back({ xkF1 + n, { .control = true, .alt = true } });
        refused.push_back({ xkSwitchVt1 + n, {} });
    }
    for (const quint32 power :
        { 0x1008ff2aU, 0x1008ff21U, 0x1008ff2fU, 0x1008ffa7U, 0x1008ffa8U, 0x1008ff10U, 0x1008ff61U })
        refused.push_back({ power, {} });
    for (const KeyStroke& stroke : refused)
        EXPECT_FALSE(input().press(stroke)) << std::hex << stroke.keysym;

    // A key given an end of the server by hand at its shifted level is refused too, even bare.
    xcb_connection_t* c = connection_->raw();
    const x11::Keymap map = x11::Keymap::read(c);
    ASSERT_FALSE(map.spare().empty());
    const xcb_keycode_t spare = map.spare().front();
    std::vector<xcb_keysym_t> syms(size_t(map.perKeycode()), 0);
    syms[0] = xkSmile;
    syms[1] = xkTerminateServer;
    xcb_change_keyboard_mapping(c, 1, spare, uint8_t(map.perKeycode()), syms.data());
    ASSERT_TRUE(eventually([&] { return x11::Keymap::read(c).symsOf(spare).front() == xkSmile; }));
    EXPECT_FALSE(input().press({ xkSmile, {} }));
    EXPECT_FALSE(input().press({ xkSmile, { .shift = true } }));
    const std::vector<xcb_keysym_t> none(size_t(map.perKeycode()), 0);
    xcb_change_keyboard_mapping(c, 1, spare, uint8_t(map.perKeycode()), none.data());

    // Nothing reached the program, and the desktop is still there and takes keys.
    EXPECT_EQ(window.process->ask(QStringLiteral("events")), QString());
    EXPECT_EQ(heldModifiers(), 0);
    EXPECT_TRUE(input().press({ xkBackSpace, {} }));
    EXPECT_EQ(received(*window.process, 2), QStringLiteral("key-press ff08 0; key-release ff08 0"));
    EXPECT_EQ(xcb_connection_has_error(c), 0);
    ASSERT_TRUE(setKeyboard({ QStringLiteral("-option"), QString() }));
}

// Asking the server who holds the keyboard and the pointer takes neither: the window in use keeps
// the focus and the pointer is never told to leave the window it is in. A grab no event told of is
// found all the same, on a window inside the one the pointer is in and on that very window.
TEST_F(X11Acting, AskingWhoHoldsTheInputTakesNothingAndFindsUnheardGrabs)
{
    Opened window = openInFront(QStringLiteral("Asked"), { 100, 120 });
    ASSERT_TRUE(window.process->command(QStringLiteral("nest")));
    // In the window's button, inside its panel.
    xcb_connection_t* c = connection_->raw();
    const QPointF button = window.info.frame.topLeft() + QPointF(125, 70);
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, connection_->root(), int16_t(button.x()),
        int16_t(button.y()), XCB_NONE);
    x11::owned(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    const auto count = [&](const char* what) {
        return window.process->ask(QString::fromLatin1(what)).value_or(QString()).toInt();
    };
    const int focusOuts = count("focus-outs");
    const int crossings = count("crossings");
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(input().heldForSure(), InputHeld::free);
    EXPECT_EQ(count("focus-outs"), focusOuts);
    EXPECT_EQ(count("crossings"), crossings);

    for (const char* grabbed : { "panel", "button" }) {
        ASSERT_TRUE(window.process->command(QStringLiteral("grab-pointer ") + QString::fromLatin1(grabbed)));
        EXPECT_EQ(input().heldForSure(), InputHeld::pointer) << grabbed;
        ASSERT_TRUE(window.process->command(QStringLiteral("ungrab-pointer")));
        EXPECT_EQ(input().heldForSure(), InputHeld::free) << grabbed;
    }
}

TEST_F(X11Acting, HandsStillGrowsAndIgnoresThisProgramsOwnInput)
{
    Opened window = openInFront(QStringLiteral("Quiet"), { 100, 120 });
    const IdleClock& hands = desktop_->idleClock();
    const double first = hands.handsStill();
    double later = first;
    ASSERT_TRUE(eventually([&] {
        later = hands.handsStill();
        return later > first + 0.1;
    }));
    // Clicks, scrolls and keys of this program are not the user touching anything.
    input().click(ClickKind::left, window.info.frame.topLeft() + QPointF(10, 10));
    input().scroll(true, window.info.frame.topLeft() + QPointF(10, 10));
    testing::finished(input().type(QStringLiteral("ok")));
    QCoreApplication::processEvents();
    EXPECT_GE(hands.handsStill(), later);
    EXPECT_GE(input().handsStill(), later);
}

} // namespace
} // namespace tovanel
