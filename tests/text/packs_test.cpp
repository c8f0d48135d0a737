/*
 * Loads the language pack from the source resources once and checks its list of languages and its
 * English catalogue. The fixture hands every test the same read-only pack, so the tests can run in
 * any order. The expected names, codes, plural rules and keys are written out here, so renaming
 * one of them in the pack means changing it here too.
 */
#include "text/l10n.h"

#include "build_config.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// The language packs that ship with the program.
class ShippedPacks : public ::testing::Test {
protected:
    // The function-local static loads the pack at the first call and keeps it until the program
    // ends, so pointers and references into it stay valid across tests.
    static const L10n::Pack& pack()
    {
        static const L10n::Pack loaded = L10n::loadPack(QStringLiteral(TOVANEL_SOURCE_RESOURCES "/lang"));
        return loaded;
    }

    // Matches the exact name and returns a pointer into the shared pack, or null for an unknown
    // name; callers assert on that before they read through it.
    static const L10n::Language* language(const QString& name)
    {
        for (const L10n::Language& language : pack().languages) {
            if (language.name == name)
                return &language;
        }
        return nullptr;
    }
};

TEST_F(ShippedPacks, EnglishIsTheOneSource)
{
    const L10n::Language* english = language(QStringLiteral("English"));
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(english->source, std::optional<bool>(true));
    int sources = 0;
    // source is optional, so it is compared with true: an entry that leaves it unset counts as 0,
    // just like one that says false.
    for (const L10n::Language& language : pack().languages)
        sources += language.source == true ? 1 : 0;
    EXPECT_EQ(sources, 1);
}

TEST_F(ShippedPacks, CodesAreUniqueAndUsableAsFileNames)
{
    // The code is used to build file names, so it is held to ASCII letters, digits, dash and
    // underscore. "pt-BR" passes; a code with a dot, slash or space does not.
    const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-]+$"));
    QSet<QString> codes;
    QSet<QString> names;
    for (const L10n::Language& language : pack().languages) {
        EXPECT_TRUE(safe.match(language.code).hasMatch()) << language.code.toStdString();
        EXPECT_FALSE(codes.contains(language.code)) << language.code.toStdString();
        EXPECT_FALSE(names.contains(language.name)) << language.name.toStdString();
        codes.insert(language.code);
        names.insert(language.name);
        // QLocale falls back to the C locale for a name it cannot place, so this catches a code
        // that looks well formed but that Qt does not know.
        EXPECT_NE(QLocale(language.code).language(), QLocale::C) << language.code.toStdString();
    }
}

struct RuleCase {
    const char* name;
    const char* code;
    const char* rule;
};

// ShippedPacks already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class LanguageRules : public ShippedPacks, public ::testing::WithParamInterface<RuleCase> { };

TEST_P(LanguageRules, OfferedWithTheRightCodeAndRule)
{
    const L10n::Language* found = language(QString::fromUtf8(GetParam().name));
    ASSERT_NE(found, nullptr) << GetParam().name;
    EXPECT_EQ(found->code, QString::fromUtf8(GetParam().code));
    EXPECT_EQ(found->plural, QString::fromUtf8(GetParam().rule));
    EXPECT_FALSE(found->own.isEmpty());
}

// Regions of one language may need different rules: "pt-PT" uses "one", "pt-BR" uses "zero-one".
// Different languages may also share a rule, as Slovak does with "czech". A language in the pack
// but not in this table is not looked at here.
INSTANTIATE_TEST_SUITE_P(Languages, LanguageRules,
    ::testing::Values(RuleCase { "English", "en", "one" }, RuleCase { "Bulgarian", "bg", "one" },
        RuleCase { "Croatian", "hr", "croatian" }, RuleCase { "Czech", "cs", "czech" },
        RuleCase { "Danish", "da", "one" }, RuleCase { "Dutch", "nl", "one" },
        RuleCase { "Estonian", "et", "one" }, RuleCase { "Finnish", "fi", "one" },
        RuleCase { "French", "fr", "zero-one" }, RuleCase { "German", "de", "one" },
        RuleCase { "Greek", "el", "one" }, RuleCase { "Hungarian", "hu", "one" },
        RuleCase { "Irish", "ga", "irish" }, RuleCase { "Italian", "it", "one" },
        RuleCase { "Latvian", "lv", "latvian" }, RuleCase { "Lithuanian", "lt", "lithuanian" },
        RuleCase { "Maltese", "mt", "maltese" }, RuleCase { "Polish", "pl", "polish" },
        RuleCase { "Portuguese", "pt-PT", "one" }, RuleCase { "Romanian", "ro", "romanian" },
        RuleCase { "Slovak", "sk", "czech" }, RuleCase { "Slovenian", "sl", "slovenian" },
        RuleCase { "Spanish", "es", "one" }, RuleCase { "Swedish", "sv", "one" },
        RuleCase { "Russian", "ru", "east-slavic" }, RuleCase { "Ukrainian", "uk", "east-slavic" },
        RuleCase { "Turkish", "tr", "one" }, RuleCase { "Arabic", "ar", "arabic" },
        RuleCase { "Hebrew", "he", "hebrew" }, RuleCase { "Hindi", "hi", "zero-one" },
        RuleCase { "Japanese", "ja", "none" }, RuleCase { "Korean", "ko", "none" },
        RuleCase { "Chinese (Simplified)", "zh-Hans", "none" },
        RuleCase { "Chinese (Traditional)", "zh-Hant", "none" }, RuleCase { "Thai", "th", "none" },
        RuleCase { "Vietnamese", "vi", "none" }, RuleCase { "Indonesian", "id", "none" },
        RuleCase { "Portuguese (Brazil)", "pt-BR", "zero-one" }));

TEST_F(ShippedPacks, SuffixedKeysShowTheirWord)
{
    for (const char* key :
        { "All|1", "All|2", "Done|1", "Done|2", "Done|3", "Done|4", "Reply|1", "Reply|2" }) {
        const QString k = QString::fromUtf8(key);
        ASSERT_TRUE(pack().pieces.contains(k)) << key;
        // The text is what stands before the bar, so "Reply|1" and "Reply|2" are separate entries
        // that both show "Reply".
        EXPECT_EQ(pack().pieces.value(k).text, k.section(u'|', 0, 0)) << key;
    }
}

TEST_F(ShippedPacks, CountedTextsHaveEnglishForms)
{
    const char* counted[] = {
        "Remove {project} and its {count} behaviors?",
        "{count} instructions, from training",
        "Connected · {count} models",
        "Scanned {time} · {count} models",
        "{record} · {count} lines added",
        "{count} answered",
        "{count} asked",
        "{count} records",
        "more than {count} steps",
        "{rule}: more than {count} steps",
        "{time} · {count} objects",
        "Rules ready: {count}.",
        "Told in Refine: {count} times skipped while the last was under way.",
        "Rule {number}: {count} times skipped while the last was under way.",
        "{count} waiting",
        "{count} watching",
        "{count} acting",
        "{count} messages",
        "{count} of the last {kept} requests to the AI, newest first - this run only, never written "
        "anywhere.",
        "Picture {number} of {count}",
    };
    for (const char* key : counted) {
        const QString k = QString::fromUtf8(key);
        ASSERT_TRUE(pack().pieces.contains(k)) << key;
        // value() returns a copy of the piece. Binding a const reference to a member of that
        // temporary keeps the whole copy alive until the end of the loop body.
        const auto& plural = pack().pieces.value(k).plural;
        ASSERT_TRUE(plural.has_value()) << key;
        EXPECT_TRUE(plural->contains(QStringLiteral("one"))) << key;
        // The key is itself the English plural text, so the "other" form has to repeat it exactly;
        // a catalogue edit that changes one without the other fails here.
        EXPECT_EQ(plural->value(QStringLiteral("other")), k) << key;
    }
}

} // namespace
} // namespace tovanel
