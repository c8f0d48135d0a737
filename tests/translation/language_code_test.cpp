#include "translation/translation_record.h"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

struct CodeCase {
    const char* name;
    const char* code;
};

class LanguageCodes : public ::testing::TestWithParam<CodeCase> { };

TEST_P(LanguageCodes, ShowsAShortCode)
{
    EXPECT_EQ(LanguageCode::of(QString::fromUtf8(GetParam().name)), QString::fromUtf8(GetParam().code));
}

INSTANTIATE_TEST_SUITE_P(Names, LanguageCodes,
    ::testing::Values(CodeCase { "German", "DE" }, CodeCase { "  German\t", "DE" },
        CodeCase { "ENGLISH", "EN" }, CodeCase { "Filipino", "FIL" }, CodeCase { "Ukrainian", "UK" },
        CodeCase { "Latin", "LA" },
        // The first word decides a name with a region.
        CodeCase { "Portuguese (Brazil)", "PT" }, CodeCase { "chinese  simplified", "ZH" },
        // Unknown names: their first two characters as given.
        CodeCase { "Klingon", "KL" }, CodeCase { "x", "X" }, CodeCase { "", "" }, CodeCase { "  xx", "  " },
        CodeCase { "élvish", "ÉL" },
        // A line break is not trimmed away: it is no space between words.
        CodeCase { "German\n", "GE" }));

} // namespace
} // namespace tovanel
