/*
 * Pins which thinking levels are offered for an API and how a chosen level is changed to one that
 * a model offers, along with the words and titles of the levels. Offered fixes the lists in their
 * order, and Fitted builds on that order, since its results often depend on which entry comes
 * first or last.
 */
#include "compute/thinking.h"

#include <gtest/gtest.h>

#include <QList>

namespace tovanel {
namespace {

using T = Thinking;

// Turns a list into one line of text, so a failed comparison shows readable words; order and
// repeats still count.
QString words(const QList<Thinking>& levels)
{
    QStringList out;
    for (Thinking t : levels)
        out << t.word();
    return out.join(u',');
}

struct OfferedCase {
    ProviderAPI api;
    bool onOff;
    QList<Thinking> expected;
};

void PrintTo(const OfferedCase& c, std::ostream* os)
{
    *os << qPrintable(c.api.word()) << (c.onOff ? " on/off" : " graded");
}

class Offered : public ::testing::TestWithParam<OfferedCase> { };

TEST_P(Offered, ListsTheLevelsInMenuOrder)
{
    EXPECT_EQ(words(Thinking::offered(GetParam().api, GetParam().onOff)), words(GetParam().expected));
}

// A model that can only switch thinking on or off gets the same two levels under either API.
// Otherwise the ends differ: openai starts at none and stops at high, anthropic starts at low and
// goes up to max.
INSTANTIATE_TEST_SUITE_P(Models, Offered,
    ::testing::Values(OfferedCase { ProviderAPI::openai, false, { T::none, T::low, T::medium, T::high } },
        OfferedCase { ProviderAPI::anthropic, false, { T::low, T::medium, T::high, T::max } },
        OfferedCase { ProviderAPI::openai, true, { T::off, T::on } },
        OfferedCase { ProviderAPI::anthropic, true, { T::off, T::on } }));

struct FittedCase {
    Thinking level;
    QList<Thinking> offered;
    Thinking expected;
};

void PrintTo(const FittedCase& c, std::ostream* os)
{
    *os << qPrintable(c.level.word()) << " in [" << qPrintable(words(c.offered)) << "]";
}

class Fitted : public ::testing::TestWithParam<FittedCase> { };

TEST_P(Fitted, FitsTheLevelToTheModel)
{
    EXPECT_EQ(GetParam().level.fitted(GetParam().offered).word(), GetParam().expected.word());
}

// These repeat the lists expected by the Offered cases and have to change with them, in the same
// order.
const QList<Thinking> openaiLevels { T::none, T::low, T::medium, T::high };
const QList<Thinking> anthropicLevels { T::low, T::medium, T::high, T::max };
const QList<Thinking> onOffLevels { T::off, T::on };

// An offered level is kept. If it is missing, none and off become the first entry, and max and on
// the last: max becomes high in the openai list and on in the on/off list. Medium turns into on
// where there are only two states. The first entry is taken by position alone, so in the reversed
// list on, off the level none becomes on.
INSTANTIATE_TEST_SUITE_P(OfferedLists, Fitted,
    ::testing::Values(FittedCase { T::max, openaiLevels, T::high },
        FittedCase { T::none, anthropicLevels, T::low }, FittedCase { T::medium, onOffLevels, T::on },
        FittedCase { T::none, onOffLevels, T::off }, FittedCase { T::max, onOffLevels, T::on },
        FittedCase { T::on, anthropicLevels, T::max }, FittedCase { T::off, openaiLevels, T::none },
        FittedCase { T::on, openaiLevels, T::high }, FittedCase { T::off, anthropicLevels, T::low },
        FittedCase { T::medium, openaiLevels, T::medium }, FittedCase { T::max, anthropicLevels, T::max },
        FittedCase { T::off, onOffLevels, T::off }));

// Lists no model offers, to pin the fallbacks of each rule.
INSTANTIATE_TEST_SUITE_P(OddLists, Fitted,
    ::testing::Values(FittedCase { T::none, {}, T::low }, FittedCase { T::off, {}, T::low },
        FittedCase { T::max, {}, T::high }, FittedCase { T::on, {}, T::high },
        FittedCase { T::medium, {}, T::none }, FittedCase { T::medium, { T::low, T::high }, T::high },
        FittedCase { T::medium, { T::low, T::max }, T::low },
        FittedCase { T::none, { T::on, T::off }, T::on }, FittedCase { T::low, { T::on }, T::on }));

// Words are matched exactly, so a capital letter or an empty text gives no level.
TEST(ThinkingWords, EveryCaseReadsBackFromItsWordAndNothingElseReads)
{
    for (Thinking::Case c : Thinking::all) {
        const auto back = Thinking::fromWord(Thinking(c).word());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, c);
    }
    EXPECT_FALSE(Thinking::fromWord(u"High").has_value());
    EXPECT_FALSE(Thinking::fromWord(u"extreme").has_value());
    EXPECT_FALSE(Thinking::fromWord(u"").has_value());
}

// Joining all titles also pins the order of Thinking::all.
TEST(ThinkingTitles, AreTheEnglishTitles)
{
    QStringList titles;
    for (Thinking::Case c : Thinking::all)
        titles << Thinking(c).title();
    EXPECT_EQ(titles.join(u','), QStringLiteral("None,Low,Medium,High,Max,Off,On"));
}

} // namespace
} // namespace tovanel
