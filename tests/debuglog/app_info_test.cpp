/*
 * Checks that version texts are split into numbers, that two versions are compared number by
 * number, and that the build has a usable version. A text that is no version gives no value, and
 * the comparison passes that on instead of answering false.
 */
#include "base/app_info.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace tovanel {
namespace {

struct PartsCase {
    const char16_t* text;
    std::optional<QList<qint64>> parts;
};

class VersionParts : public ::testing::TestWithParam<PartsCase> { };

TEST_P(VersionParts, ReadsOnlyPlainDottedNumbers)
{
    const PartsCase& c = GetParam();
    EXPECT_EQ(AppInfo::parts(QStringView(c.text)), c.parts) << QString::fromUtf16(c.text).toStdString();
}

// At least one dot is needed. Leading zeros vanish and a sign before digits is accepted, so +1.-2
// reads as 1 and -2. The largest 64-bit number still reads, while one more is refused and not
// wrapped round.
INSTANTIATE_TEST_SUITE_P(Table, VersionParts,
    ::testing::Values(PartsCase { u"1.2", QList<qint64> { 1, 2 } },
        PartsCase { u"1.10.3", QList<qint64> { 1, 10, 3 } }, PartsCase { u"01.002", QList<qint64> { 1, 2 } },
        PartsCase { u"+1.-2", QList<qint64> { 1, -2 } },
        PartsCase { u"9223372036854775807.0", QList<qint64> { std::numeric_limits<qint64>::max(), 0 } },
        // Not a version: no dot, empty pieces, letters, blanks, signs alone, other digits.
        PartsCase { u"2", std::nullopt }, PartsCase { u"", std::nullopt },
        PartsCase { u"1..2", std::nullopt }, PartsCase { u"1.2.", std::nullopt },
        PartsCase { u".1", std::nullopt }, PartsCase { u"1.2b", std::nullopt },
        PartsCase { u"1. 2", std::nullopt }, PartsCase { u"1.2 ", std::nullopt },
        PartsCase { u"1.+", std::nullopt }, PartsCase { u"1.\u0662", std::nullopt },
        PartsCase { u"9223372036854775808.0", std::nullopt }));

struct NewerCase {
    const char16_t* a;
    const char16_t* b;
    // No value means that at least one side could not be read, which callers must keep apart from
    // "not newer".
    std::optional<bool> newer;
};

class VersionNewer : public ::testing::TestWithParam<NewerCase> { };

TEST_P(VersionNewer, ComparesPartByPartAsNumbers)
{
    const NewerCase& c = GetParam();
    EXPECT_EQ(AppInfo::isNewer(QStringView(c.a), QStringView(c.b)), c.newer)
        << QString::fromUtf16(c.a).toStdString() << " vs " << QString::fromUtf16(c.b).toStdString();
}

// As numbers 10 is above 9, though as text 1.10 would sort before 1.9. A missing part counts as 0:
// 1.2 and 1.2.0 are equal, neither being newer, and 1.0 is newer than 1.0.-1 because 0 is above
// -1.
INSTANTIATE_TEST_SUITE_P(Table, VersionNewer,
    ::testing::Values(NewerCase { u"1.10", u"1.9", true }, NewerCase { u"1.9", u"1.10", false },
        NewerCase { u"1.2.1", u"1.2", true }, NewerCase { u"1.2", u"1.2.1", false },
        NewerCase { u"1.2", u"1.2.0", false }, NewerCase { u"1.2.0", u"1.2", false },
        NewerCase { u"1.2", u"1.2", false }, NewerCase { u"2.0", u"1.99.99", true },
        NewerCase { u"1.0", u"1.0.-1", true }, NewerCase { u"2.0", u"2", std::nullopt },
        NewerCase { u"2", u"2.0", std::nullopt }, NewerCase { u"1.2b", u"1.2", std::nullopt },
        NewerCase { u"1..2", u"1.2", std::nullopt }));

TEST(AppVersion, IsTheBuildsVersionOrZero)
{
    EXPECT_EQ(AppInfo::versionOf(u"0.1.0"), QStringLiteral("0.1.0"));
    EXPECT_EQ(AppInfo::versionOf(u""), QStringLiteral("0"));
    // The fallback "0" has no dot and would not read as parts, so this passes only in a build with
    // a dotted version.
    EXPECT_TRUE(AppInfo::parts(AppInfo::version()).has_value()) << AppInfo::version().toStdString();
}

} // namespace
} // namespace tovanel
