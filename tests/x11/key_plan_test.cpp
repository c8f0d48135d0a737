// The keys planned for a run of text or a stroke, from a keyboard map made by hand: no display.
#include "platform/x11/x11_key_plan.h"

#include <gtest/gtest.h>

#include <string>

namespace tovanel::x11 {
namespace {

constexpr quint32 terminateServer = 0xfed5;
constexpr quint32 smile = 0x0100263a;

// Five keysyms a key: group 1 levels 1 and 2, group 2 levels 1 and 2, then one more level.
//   9 a A   10 1 !   11 Shift_L   12 Control_L   13 Alt_L   14 Caps_Lock   15 Return
//   16 BackSpace, ending the server at its fifth level   17 and 18 spare
Keymap handMade()
{
    std::vector<quint32> syms;
    auto key = [&syms](std::initializer_list<quint32> levels) {
        std::vector<quint32> row(levels);
        row.resize(5, 0);
        syms.insert(syms.end(), row.begin(), row.end());
    };
    key({}); // 8, left empty on purpose by many maps
    key({ 'a', 'A' });
    key({ '1', '!' });
    key({ keysym::shiftL });
    key({ keysym::controlL });
    key({ keysym::altL });
    key({ keysym::capsLock });
    key({ keysym::returnKey });
    key({ keysym::backSpace, keysym::backSpace, 0, 0, terminateServer });
    key({});
    key({});
    return Keymap::make(8, 5, syms);
}

constexpr uint16_t shiftHeld = 1;
constexpr uint16_t capsLocked = 2;
constexpr uint16_t controlHeld = 4;

struct PlanCase {
    const char* name;
    std::u32string chars;
    std::optional<KeyStroke> stroke;
    uint16_t state;
    // Nothing else is compared when refused.
    KeyPlan want;
};

KeyPlan refused()
{
    KeyPlan plan;
    plan.refused = true;
    return plan;
}

KeyPlan taps(std::vector<KeyTap> taps, std::vector<std::pair<xcb_keycode_t, quint32>> bind = {},
    std::vector<xcb_keycode_t> modifiers = {}, bool broken = false)
{
    KeyPlan plan;
    plan.taps = std::move(taps);
    plan.bind = std::move(bind);
    plan.modifiers = std::move(modifiers);
    plan.broken = broken;
    plan.shiftKey = 11;
    return plan;
}

KeyPlan withCaps(KeyPlan plan)
{
    plan.capsKey = 14;
    return plan;
}

class Planning : public ::testing::TestWithParam<PlanCase> { };

TEST_P(Planning, KeysOfOneRunOrStroke)
{
    const PlanCase& c = GetParam();
    const KeyPlan plan = planKeys(handMade(), c.state, c.chars, c.stroke, 32);
    if (c.want.refused) {
        EXPECT_TRUE(plan.refused);
        return;
    }
    EXPECT_FALSE(plan.refused);
    EXPECT_EQ(plan.taps, c.want.taps);
    EXPECT_EQ(plan.bind, c.want.bind);
    EXPECT_EQ(plan.modifiers, c.want.modifiers);
    EXPECT_EQ(plan.broken, c.want.broken);
    EXPECT_EQ(plan.capsKey, c.want.capsKey);
    EXPECT_EQ(plan.shiftKey, c.want.shiftKey);
}

INSTANTIATE_TEST_SUITE_P(KeyPlan, Planning,
    ::testing::Values(
        PlanCase { "PlainLetter", U"a1", {}, 0, taps({ { 'a', 9, false }, { '1', 10, false } }) },
        PlanCase { "ShiftedLevelAddsShift", U"A!", {}, 0, taps({ { 'A', 9, true }, { '!', 10, true } }) },
        // é is on no key: a spare key is bound to it, once for both.
        PlanCase { "OffMapCharacterGetsASpareKeyOnce", U"éaé", {}, 0,
            taps({ { 0xe9, 17, false }, { 'a', 9, false }, { 0xe9, 17, false } }, { { 17, 0xe9 } }) },
        // Two spare keys: the third character waits for the next run.
        PlanCase { "RunEndsWhereTheSpareKeysRunOut", U"日本語", {}, 0,
            taps({ { 0x01000000 + 0x65e5, 17, false }, { 0x01000000 + 0x672c, 18, false } },
                { { 17, 0x01000000 + 0x65e5 }, { 18, 0x01000000 + 0x672c } }) },
        PlanCase { "ControlCharacterEndsTheText",
            U"a\x01"
            "a",
            {}, 0, taps({ { 'a', 9, false } }, {}, {}, true) },
        PlanCase { "NewlineIsReturn", U"\n", {}, 0, taps({ { keysym::returnKey, 15, false } }) },
        PlanCase {
            "CapsLockIsUnlockedAroundLetters", U"a", {}, capsLocked, withCaps(taps({ { 'a', 9, false } })) },
        PlanCase { "NothingWhileTheUserHoldsShift", U"a", {}, shiftHeld, refused() },
        PlanCase { "NothingWhileTheUserHoldsControl", U"a", {}, controlHeld, refused() },
        PlanCase { "StrokeHoldsItsModifiers", U"", KeyStroke { 'a', { .control = true, .alt = true } }, 0,
            taps({ { 'a', 9, false } }, {}, { 12, 13 }) },
        PlanCase { "StrokeWithShiftDoesNotAddAnother", U"", KeyStroke { 'A', { .shift = true } }, 0,
            taps({ { 'A', 9, false } }, {}, { 11 }) },
        PlanCase { "StrokeOfAKeyOffTheMapBindsOne", U"", KeyStroke { smile, {} }, 0,
            taps({ { smile, 17, false } }, { { 17, smile } }) },
        PlanCase { "StrokeWithAMissingModifierKey", U"", KeyStroke { 'a', { .super = true } }, 0, refused() },
        PlanCase { "StopKeyIsNeverPlanned", U"",
            KeyStroke { keysym::backSpace, { .control = true, .alt = true } }, 0, refused() },
        // Control may pick the fifth level, where this map ends the server.
        PlanCase { "KeyEndingTheServerAtALevelReached", U"",
            KeyStroke { keysym::backSpace, { .control = true } }, 0, refused() },
        PlanCase { "SameKeyBareDoesNotReachThatLevel", U"", KeyStroke { keysym::backSpace, {} }, 0,
            taps({ { keysym::backSpace, 16, false } }) },
        PlanCase { "EmptyTextPlansNothing", U"", {}, 0, refused() }),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

TEST(KeyPlan, ARunIsAtMostRunLengthCharacters)
{
    const std::u32string text(40, U'a');
    EXPECT_EQ(planKeys(handMade(), 0, text, std::nullopt, 32).taps.size(), 32u);
    EXPECT_EQ(planKeys(handMade(), 0, text, std::nullopt, 5).taps.size(), 5u);
}

TEST(KeyPlan, AnEmptyMapPlansNothing)
{
    EXPECT_TRUE(planKeys(Keymap(), 0, U"a", std::nullopt, 32).refused);
}

} // namespace
} // namespace tovanel::x11
