/*
 * Runs tables of names through the Names functions and compares each result with the expected one.
 * Each case struct holds the input beside its result, and a parameterised test decodes both from
 * UTF-8 and makes one call. The first table fixes the normal form; the comparison and numbering
 * tables build on it, so a change to that form can break cases in all three. A last test pins how
 * countGraphemes counts.
 */
#include "text/graphemes.h"
#include "text/names.h"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

QString q(const char* text)
{
    return QString::fromUtf8(text);
}

struct NormalCase {
    const char* name;
    const char* normal;
};

class Normal : public ::testing::TestWithParam<NormalCase> { };

TEST_P(Normal, KeepsLettersAndDigitsWithSingleSpaces)
{
    EXPECT_EQ(Names::normal(q(GetParam().name)), q(GetParam().normal));
}

// Dashes, underscores and white space become one space between words, while other marks drop out
// without leaving a gap: "a.b" gives "ab", but "a. b" keeps the space it had. A name made of
// nothing but such marks ends up empty.
INSTANTIATE_TEST_SUITE_P(Names, Normal,
    ::testing::Values(NormalCase { "  Chat -- reader!! ", "Chat reader" }, NormalCase { "__", "" },
        NormalCase { "", "" }, NormalCase { "Chat_Reader", "Chat Reader" }, NormalCase { "a.b", "ab" },
        NormalCase { "a. b", "a b" }, NormalCase { "a\t\n\r\nb", "a b" },
        NormalCase { "a\u00A0\u2003b", "a b" }, NormalCase { "Cat 🐱 cam", "Cat cam" },
        NormalCase { "Cat🐱cam", "Catcam" }, NormalCase { "👩‍💻dev", "dev" },
        NormalCase { "🇩🇪 Kanal", "Kanal" },
        // Accents stay with their letter, even when written as a combining mark.
        NormalCase { "Cafe\u0301 au lait", "Cafe\u0301 au lait" }, NormalCase { "Ünïcödé", "Ünïcödé" },
        NormalCase { "日本語 チャット", "日本語 チャット" }, NormalCase { "Room ٣", "Room ٣" },
        NormalCase { "½ price", "½ price" }, NormalCase { "Ⅻ", "Ⅻ" }, NormalCase { "Ⓐ-team", "Ⓐ team" },
        NormalCase { "नमस्ते दुनिया", "नमस्ते दुनिया" }, NormalCase { "x%y", "xy" }, NormalCase { "-x-", "x" }));

struct SameCase {
    const char* a;
    const char* b;
    bool same;
};

class Same : public ::testing::TestWithParam<SameCase> { };

TEST_P(Same, ComparesNormalFormsLowerCased)
{
    EXPECT_EQ(Names::same(q(GetParam().a), q(GetParam().b)), GetParam().same);
}

// Lower-casing keeps ß as one letter, so "straße" and "strasse" stay different names.
INSTANTIATE_TEST_SUITE_P(Names, Same,
    ::testing::Values(SameCase { "Chat-Reader", "chat reader", true },
        SameCase { " Chat_Reader ", "CHAT READER", true }, SameCase { "chat.reader", "Chat-Reader", false },
        SameCase { "chat.reader", "chatreader", true }, SameCase { "Straße", "STRASSE", false },
        SameCase { "ÉCOLE", "école", true }));

struct UniqueCase {
    const char* name;
    QStringList among;
    const char* fallback;
    const char* unique;
};

class Unique : public ::testing::TestWithParam<UniqueCase> { };

TEST_P(Unique, NumbersTakenNames)
{
    EXPECT_EQ(
        Names::unique(q(GetParam().name), GetParam().among, q(GetParam().fallback)), q(GetParam().unique));
}

// Numbers start at 2 and the first free one is taken, so "New project" becomes "New project 2"
// although 3 is in use. A name whose normal form is empty takes the fallback. A number already in
// the name counts as part of it: "Reader 2" becomes "Reader 2 2".
INSTANTIATE_TEST_SUITE_P(Names, Unique,
    ::testing::Values(UniqueCase { "Reader", { "reader", "Reader 2" }, "Behavior", "Reader 3" },
        UniqueCase { "reader", {}, "Behavior", "reader" },
        UniqueCase { " Chat--reader ", {}, "Behavior", "Chat reader" },
        UniqueCase { "chat reader", { "Chat-Reader" }, "Behavior", "chat reader 2" },
        UniqueCase { "New project", { "new_project", "New Project 3" }, "Project", "New project 2" },
        UniqueCase { "", {}, "Project", "Project" },
        UniqueCase { "!!", { "project", "Project 2" }, "Project", "Project 3" },
        UniqueCase { "Reader 2", { "reader 2" }, "Behavior", "Reader 2 2" }));

// A letter with its combining mark, a joined emoji, a flag's letter pair and "\r\n" count as one
// each.
TEST(Graphemes, CountsUserPerceivedCharacters)
{
    EXPECT_EQ(countGraphemes(u""), 0);
    EXPECT_EQ(countGraphemes(u"abc"), 3);
    EXPECT_EQ(countGraphemes(QStringView(q("e\u0301"))), 1);
    EXPECT_EQ(countGraphemes(QStringView(q("👩‍💻x🇩🇪"))), 3);
    EXPECT_EQ(countGraphemes(u"\r\n"), 1);
}

} // namespace
} // namespace tovanel
