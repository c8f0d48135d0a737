// Each language's plural rule, as the languages list names it, against CLDR's rules as the
// system's ICU gives them: a language whose counts fall into other forms than CLDR's cannot be
// written correctly by its translator.
#include "text/l10n.h"

#include "build_config.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tovanel {

namespace L10n {
void PrintTo(const Language& language, std::ostream* out)
{
    *out << language.code.toStdString();
}
} // namespace L10n

namespace {

const QString langFolder = QStringLiteral(TOVANEL_SOURCE_RESOURCES "/lang");

std::vector<L10n::Language> listedLanguages()
{
    const QList<L10n::Language> languages = L10n::loadPack(langFolder).languages;
    return { languages.cbegin(), languages.cend() };
}

// The counts a program shows most (0 to 200) and a stretch past the thousand, where the rules that
// look at the last two digits start over.
std::vector<qint64> checkedCounts()
{
    std::vector<qint64> counts;
    for (qint64 n = 0; n <= 200; ++n)
        counts.push_back(n);
    for (qint64 n = 1000; n <= 1011; ++n)
        counts.push_back(n);
    return counts;
}

class PluralRule : public ::testing::TestWithParam<L10n::Language> { };

TEST_P(PluralRule, SplitsTheCountsAsCldrDoes)
{
    const L10n::Language& language = GetParam();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(language.code.toStdString(), status);
    ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    ASSERT_FALSE(locale.isBogus());
    const std::unique_ptr<icu::PluralRules> cldr(icu::PluralRules::forLocale(locale, status));
    ASSERT_TRUE(U_SUCCESS(status) && cldr) << u_errorName(status);

    std::string wrong;
    int wrongCount = 0;
    for (const qint64 n : checkedCounts()) {
        std::string theirs;
        cldr->select(static_cast<int32_t>(n)).toUTF8String(theirs);
        const std::string ours = L10n::category(language.plural, n).toStdString();
        if (ours != theirs && ++wrongCount <= 12)
            wrong += " " + std::to_string(n) + ": " + ours + " (CLDR " + theirs + ")";
    }
    EXPECT_EQ(wrongCount, 0) << "rule \"" << language.plural.toStdString() << "\" differs at" << wrong;
}

INSTANTIATE_TEST_SUITE_P(Listed, PluralRule, ::testing::ValuesIn(listedLanguages()),
    [](const ::testing::TestParamInfo<L10n::Language>& info) {
        QString name = info.param.code;
        return name.replace(u'-', u'_').toStdString();
    });

// Without the list the test above would pass by running nothing.
TEST(PluralRule, TheLanguagesListIsThere)
{
    EXPECT_GE(listedLanguages().size(), 38u);
}

} // namespace

} // namespace tovanel
