/*
 * Checks how L10n and Said turn keys into shown text: filling placeholders, looking up plain and
 * counted texts, marking direction, switching to English and reading packs from disk. The chosen
 * folder, the chosen language and the English mode are state that L10n keeps between calls, so a
 * test sets them up before it asks for a text. The usual path is to write JSON files into a
 * LangFolder, activate it, call L10n::use with a language name and compare the resulting strings.
 * Tests of fill, of category and of loadPack need no active folder, since they pass in what they
 * work on.
 */
#include "lang_folder.h"

#include "text/l10n.h"
#include "text/said.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace tovanel {
namespace {

using testing::LangFolder;

// The case tables hold plain char literals, some with letters outside ASCII such as the "ö" in
// "möglich", so they are decoded as UTF-8 before they meet a QString.
QString q(const char* text)
{
    return QString::fromUtf8(text);
}

// ---- Filling placeholders -------------------------------------------------------------------

struct FillCase {
    const char* templ;
    // Equal to templ wherever nothing in it may be replaced, so a brace that is lost or doubled
    // shows up as a difference.
    const char* expected;
};

class FillTest : public ::testing::TestWithParam<FillCase> { };

// One fixed set of values serves all the templates; a case differs only in how its braces and
// names are written.
TEST_P(FillTest, FillsOnlyWellFormedKnownNames)
{
    // The value of "self" looks like a placeholder itself. A second pass over the result would
    // turn it into "3", so this entry shows that filled text is not scanned again.
    const L10n::Values values { { QStringLiteral("count"), 3 },
        { QStringLiteral("flag"), QStringLiteral("F") },
        { QStringLiteral("self"), QStringLiteral("{count}") } };
    EXPECT_EQ(L10n::fill(q(GetParam().templ), values), q(GetParam().expected));
}

// Only a known name directly between two braces is replaced, and what surrounds it stays. In
// "{a{flag}" the first brace meets another opening brace before it is closed, so it remains text
// and the result is "{aF". Doubled braces are no escape: "{{flag}}" loses its inner pair and gives
// "{F}".
INSTANTIATE_TEST_SUITE_P(Templates, FillTest,
    ::testing::Values(FillCase { "{count} messages", "3 messages" },
        FillCase { "no braces at all", "no braces at all" }, FillCase { "{flag}{count}", "F3" },
        FillCase { "{missing} stays", "{missing} stays" },
        FillCase { "{Flag} is case-sensitive", "{Flag} is case-sensitive" },
        FillCase { "{co unt}", "{co unt}" }, FillCase { "{ flag}", "{ flag}" },
        FillCase { "{flag\t}", "{flag\t}" }, FillCase { "{}", "{}" }, FillCase { "{{flag}}", "{F}" },
        FillCase { "{{{flag}}}", "{{F}}" }, FillCase { "{flag", "{flag" }, FillCase { "}{flag}{", "}F{" },
        FillCase { "{x}{flag}", "{x}F" }, FillCase { "{a{flag}", "{aF" },
        FillCase { "{self} is not filled twice", "{count} is not filled twice" }));

// With no values no name is known, so doubled braces must come through unchanged too; nothing
// tidies them up on the way.
TEST(Fill, EmptyValuesLeaveEveryTemplateAlone)
{
    EXPECT_EQ(L10n::fill(QStringLiteral("{{flag}}"), {}), QStringLiteral("{{flag}}"));
    EXPECT_EQ(L10n::fill(QStringLiteral("{count}"), {}), QStringLiteral("{count}"));
}

TEST(Fill, PrintsEachKindOfValue)
{
    // The first member is the form for the interface and the second the English one. They differ
    // here so that the result tells which was taken.
    const Said said { QStringLiteral("gezeigt"), QStringLiteral("shown") };
    // The largest quint64 does not fit a signed 64-bit number, so it would print wrongly if the
    // value passed through one. The whole double 3.0 prints as "3", without a decimal part.
    const L10n::Values values { { QStringLiteral("int"), -42 },
        { QStringLiteral("big"), std::numeric_limits<quint64>::max() },
        { QStringLiteral("size"), qsizetype(7) }, { QStringLiteral("half"), 2.5 },
        { QStringLiteral("whole"), 3.0 }, { QStringLiteral("latin"), "plain" },
        { QStringLiteral("said"), said } };
    EXPECT_EQ(L10n::fill(QStringLiteral("{int} {big} {size} {half} {whole} {latin}"), values),
        QStringLiteral("-42 18446744073709551615 7 2.5 3 plain"));
    EXPECT_EQ(L10n::fill(QStringLiteral("{said}"), values), QStringLiteral("gezeigt"));
    // English mode lasts from here to the end of the test. The same values list now yields the
    // other form, so the choice is made when the text is filled, not when the list is built.
    L10n::EnglishScope english;
    EXPECT_EQ(L10n::fill(QStringLiteral("{said}"), values), QStringLiteral("shown"));
}

// ---- Without any language pack --------------------------------------------------------------

TEST(NoPacks, EveryTextIsItsKeyWithoutSuffix)
{
    // The folder exists but holds neither strings.json nor languages.json, which must read as an
    // empty pack.
    LangFolder empty;
    empty.activate();
    EXPECT_TRUE(L10n::pack().pieces.isEmpty());
    EXPECT_TRUE(L10n::pack().languages.isEmpty());
    // A key that no piece knows still goes through filling, so the reason lands in the text.
    EXPECT_EQ(L10n::text(QStringLiteral("Could not take a snapshot: {reason}"),
                  { { QStringLiteral("reason"), QStringLiteral("timed out") } }),
        QStringLiteral("Could not take a snapshot: timed out"));
    // A suffix is a bar followed by digits alone at the end of the key. "Done|" has no digits and
    // "Step|2a" ends in a letter, so both stay whole, while "a|b|12" loses only its last part.
    EXPECT_EQ(L10n::text(QStringLiteral("Done|2")), QStringLiteral("Done"));
    EXPECT_EQ(L10n::text(QStringLiteral("Done|")), QStringLiteral("Done|"));
    EXPECT_EQ(L10n::text(QStringLiteral("Step|2a")), QStringLiteral("Step|2a"));
    EXPECT_EQ(L10n::text(QStringLiteral("a|b|12")), QStringLiteral("a|b"));
    // Without plural forms the key itself is filled, even where the grammar does not suit the
    // number.
    EXPECT_EQ(L10n::counted(QStringLiteral("{count} messages"), 1), QStringLiteral("1 messages"));
    // No language can match in an empty pack, so the locale is the English one and a listed name
    // is just the name that was asked for.
    L10n::use(QStringLiteral("German"));
    EXPECT_EQ(L10n::locale().name(), QStringLiteral("en_US"));
    EXPECT_EQ(L10n::listedName(QStringLiteral("German")), QStringLiteral("German"));
}

// ---- With the fixture packs -----------------------------------------------------------------

class Catalogue : public ::testing::Test {
protected:
    // The files are written before the folder is activated, so they are in place at whatever
    // moment the catalogue reads them.
    void SetUp() override
    {
        testing::writeStandardPacks(folder_);
        folder_.activate();
    }

    // GoogleTest builds a new fixture object for each test, so each one gets a folder of its own,
    // and its destruction takes that folder away from L10n again.
    LangFolder folder_;
};

struct LookupCase {
    // Given to L10n::use as it stands; it may name a language the pack does not have, such as
    // "Nowhere".
    const char* language;
    const char* key;
    const char* expected;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from Catalogue.
class Lookup : public Catalogue, public ::testing::WithParamInterface<LookupCase> { };

// The text comes from the language's table if it has one for the key, else from the catalogue
// piece, else from the key without its suffix.
TEST_P(Lookup, TableThenCatalogueThenKey)
{
    L10n::use(q(GetParam().language));
    // The reason is passed for each key, also for those without that placeholder; a value that is
    // not used leaves the text alone.
    EXPECT_EQ(L10n::text(q(GetParam().key), { { QStringLiteral("reason"), QStringLiteral("R") } }),
        q(GetParam().expected));
}

// "Done|3" differs from the known "Done|2" only in its suffix, and that is enough to miss the
// German entry: the result is the bare key "Done", not "Fertig". A piece without a written key is
// filed under its text, which is how "Twice" comes to clash with a later piece that writes the
// same key.
INSTANTIATE_TEST_SUITE_P(Order, Lookup,
    ::testing::Values(
        LookupCase { "German", "Could not take a snapshot: {reason}", "Keine Aufnahme möglich: R" },
        LookupCase { "German", "Done|2", "Fertig" }, LookupCase { "German", "Done|3", "Done" },
        // An entry with forms only, or with nothing, does not serve a plain text.
        LookupCase { "German", "{count} messages", "{count} messages" },
        LookupCase { "German", "Fixed", "Fixed" }, LookupCase { "German", "Unknown {reason}|7", "Unknown R" },
        LookupCase { "English", "Could not take a snapshot: {reason}", "Could not take a snapshot: R" },
        LookupCase { "English", "Done|2", "Done" }, LookupCase { "Nowhere", "Done|2", "Done" },
        // The first of two pieces with one key wins, whether or not the key was written.
        LookupCase { "English", "Twice", "Twice" }, LookupCase { "English", "Also|1", "first also" },
        LookupCase { "English", "Open", "Open" }));

TEST_F(Catalogue, ReadsThePackOnceInFileOrder)
{
    // Kept as a reference so that the last check can compare addresses: a second call must hand
    // out the same object, not a newly read one.
    const L10n::Pack& pack = L10n::pack();
    // An assertion that ends the test, because the lines below index into the list and would run
    // past its end if it were shorter.
    ASSERT_EQ(pack.languages.size(), 9);
    EXPECT_EQ(pack.languages.at(1).name, QStringLiteral("German"));
    EXPECT_EQ(pack.languages.at(3).rtl, std::optional<bool>(true));
    EXPECT_EQ(pack.languages.at(0).source, std::optional<bool>(true));
    // A member left out of the JSON stays unset, which differs from one written as false.
    EXPECT_EQ(pack.languages.at(1).source, std::nullopt);
    // This piece has a null key and a member the reader does not know. Neither spoils it: it is
    // filed under its text, its key stays unset and its builds are still read.
    const L10n::Piece open = pack.pieces.value(QStringLiteral("Open"));
    EXPECT_EQ(open.key, std::nullopt);
    EXPECT_EQ(open.builds, std::optional<QStringList>(QStringList { QStringLiteral("main menu") }));
    EXPECT_EQ(&L10n::pack(), &pack);
}

TEST_F(Catalogue, SourceLanguageLeavesNoLanguage)
{
    // German is chosen first so that there is a language to leave; otherwise the checks could pass
    // without the second call doing anything.
    L10n::use(QStringLiteral("German"));
    L10n::use(QStringLiteral("English"));
    EXPECT_EQ(L10n::locale().bcp47Name(), QStringLiteral("en"));
    EXPECT_EQ(L10n::text(QStringLiteral("Done|2")), QStringLiteral("Done"));
    // The plural forms still come from the catalogue's own English ones.
    EXPECT_EQ(L10n::counted(QStringLiteral("{count} files"), 5), QStringLiteral("5 files"));
}

// Names are matched with their case. A name that does not match is not ignored either: it drops
// the German chosen just before, so "Done|2" reads "Done" again.
TEST_F(Catalogue, UnknownNameChoosesNoLanguage)
{
    L10n::use(QStringLiteral("German"));
    L10n::use(QStringLiteral("german"));
    EXPECT_EQ(L10n::locale().bcp47Name(), QStringLiteral("en"));
    EXPECT_EQ(L10n::text(QStringLiteral("Done|2")), QStringLiteral("Done"));
}

TEST_F(Catalogue, LanguageWithoutTableKeepsItsLocaleAndRule)
{
    L10n::use(QStringLiteral("Polish"));
    EXPECT_EQ(L10n::locale().language(), QLocale::Polish);
    L10n::use(QStringLiteral("Klingon"));
    // Compared with what Qt makes of the same code, since the name of that locale depends on
    // whether Qt knows the language.
    EXPECT_EQ(L10n::locale().name(), QLocale(QStringLiteral("tlh")).name());
    EXPECT_EQ(L10n::text(QStringLiteral("Done|2")), QStringLiteral("Done"));
    // There is no tlh.json, so the form comes from the English ones; a count of 1 takes "one".
    EXPECT_EQ(L10n::counted(QStringLiteral("{count} files"), 1), QStringLiteral("1 file"));
}

// Both languages named "Twin" have a table with a text for "Fixed". The first is marked as the
// source, so the search goes on to the second, and the text tells which table was read.
TEST_F(Catalogue, MatchMarkedAsSourceIsPassedOver)
{
    L10n::use(QStringLiteral("Twin"));
    EXPECT_EQ(L10n::text(QStringLiteral("Fixed")), QStringLiteral("from tw2"));
}

// The code "../outside" would lead to a file that does exist beside the language folder, with a
// different text for "Fixed". The code "de/../de", once cleaned, would lead back to de.json and
// give "Fertig". Getting the plain texts shows that neither table was used.
TEST_F(Catalogue, TablesAreOnlyReadFromTheLanguageFolder)
{
    L10n::use(QStringLiteral("Escape"));
    EXPECT_EQ(L10n::text(QStringLiteral("Fixed")), QStringLiteral("Fixed"));
    L10n::use(QStringLiteral("Slashed"));
    EXPECT_EQ(L10n::text(QStringLiteral("Done|2")), QStringLiteral("Done"));
}

TEST_F(Catalogue, GermanLocaleFollowsTheChosenLanguage)
{
    L10n::use(QStringLiteral("German"));
    EXPECT_EQ(L10n::locale().language(), QLocale::German);
    // The scope changes what locale() answers while German remains the chosen language.
    L10n::EnglishScope english;
    EXPECT_EQ(L10n::locale().bcp47Name(), QStringLiteral("en"));
}

struct NameCase {
    const char* language;
    // The language asked about, as opposed to the one the interface is in.
    const char* name;
    const char* shown;
    // What a list of languages displays: the shown name, followed by the language's own name in
    // parentheses where the two differ.
    const char* listed;
};

class LanguageNames : public Catalogue, public ::testing::WithParamInterface<NameCase> { };

TEST_P(LanguageNames, ShownAndListed)
{
    L10n::use(q(GetParam().language));
    EXPECT_EQ(L10n::languageName(q(GetParam().name)), q(GetParam().shown));
    EXPECT_EQ(L10n::listedName(q(GetParam().name)), q(GetParam().listed));
}

// With German chosen, "German" is shown as "Deutsch", which equals its own name, so no parentheses
// follow. "Esperanto" is not in the pack and has no own name to add. For "Twin" the own name comes
// from the first entry, although L10n::use passes that one over.
INSTANTIATE_TEST_SUITE_P(Names, LanguageNames,
    ::testing::Values(NameCase { "English", "German", "German", "German (Deutsch)" },
        NameCase { "German", "German", "Deutsch", "Deutsch" },
        // A table entry without its catalogue piece is not used.
        NameCase { "German", "Polish", "Polish", "Polish (Polski)" },
        NameCase { "English", "Klingon", "Klingon", "Klingon" },
        NameCase { "English", "Esperanto", "Esperanto", "Esperanto" },
        NameCase { "English", "Twin", "Twin", "Twin (Twin one)" }));

// ---- Counted texts --------------------------------------------------------------------------

struct CountedCase {
    const char* language;
    const char* key;
    qint64 count;
    // Written without a direction mark; the test adds it where the language calls for one.
    const char* expected;
};

class Counted : public Catalogue, public ::testing::WithParamInterface<CountedCase> { };

// In a left-to-right language directed() returns its argument, so for those cases the comparison
// is a plain one.
TEST_P(Counted, PicksTheFormByTheLanguagesRule)
{
    L10n::use(q(GetParam().language));
    // In a right-to-left language a form that begins with a Latin letter carries its direction.
    EXPECT_EQ(L10n::counted(q(GetParam().key), GetParam().count), L10n::directed(q(GetParam().expected)));
}

// Polish 22 ends in 2 and takes "few", while 12 and 112 end in 12 and take "many". Arabic 110
// leaves 10 after division by 100 and takes "few"; 100 leaves 0 and takes "other", though 0 itself
// takes "zero". For "{count} partial" Polish has only "one", so 5 goes to the English forms and
// reads "5 partials". A key without a piece, like "{count} unknown", is filled as it is.
INSTANTIATE_TEST_SUITE_P(Forms, Counted,
    ::testing::Values(CountedCase { "English", "{count} messages", 1, "1 message" },
        CountedCase { "English", "{count} messages", 0, "0 messages" },
        CountedCase { "English", "{count} messages", 2, "2 messages" },
        CountedCase { "English", "{count} only other", 1, "1 things" },
        CountedCase { "English", "{count} unknown", 1, "1 unknown" },
        CountedCase { "German", "{count} messages", 1, "1 Nachricht" },
        CountedCase { "German", "{count} messages", 7, "7 Nachrichten" },
        CountedCase { "German", "{count} files", 1, "1 file" },
        CountedCase { "Polish", "{count} files", 1, "1 plik" },
        CountedCase { "Polish", "{count} files", 2, "2 pliki" },
        CountedCase { "Polish", "{count} files", 5, "5 plików" },
        CountedCase { "Polish", "{count} files", 12, "12 plików" },
        CountedCase { "Polish", "{count} files", 22, "22 pliki" },
        CountedCase { "Polish", "{count} files", 112, "112 plików" },
        // Forms with neither the category nor "other" fall to the English forms.
        CountedCase { "Polish", "{count} partial", 1, "jeden" },
        CountedCase { "Polish", "{count} partial", 5, "5 partials" },
        CountedCase { "Polish", "{count} only other", 3, "3 rzeczy" },
        CountedCase { "Arabic", "{count} files", 0, "zero" },
        CountedCase { "Arabic", "{count} files", 2, "two" },
        CountedCase { "Arabic", "{count} files", 110, "few 110" },
        CountedCase { "Arabic", "{count} files", 99, "many 99" },
        CountedCase { "Arabic", "{count} files", 100, "other 100" }));

// The count argument chooses the form, so it must also be the number shown; a caller's "count" of
// 99 would otherwise contradict it. A value named "other", like a plural category, has no effect
// on the choice.
TEST_F(Catalogue, CountReplacesTheCallersOwnCount)
{
    EXPECT_EQ(L10n::counted(QStringLiteral("{count} messages"), 2,
                  { { QStringLiteral("count"), 99 }, { QStringLiteral("other"), QStringLiteral("x") } }),
        QStringLiteral("2 messages"));
}

// A line of a right-to-left interface that begins with a Latin word (a key name, the product, a
// placeholder's value) is laid out as a line of that language, not by its first letter; texts for
// models, lines already right to left and left-to-right interfaces are left as they are.
TEST_F(Catalogue, RightToLeftTextsCarryTheirDirection)
{
    // U+200F is the right-to-left mark, an invisible character that counts as a strong
    // right-to-left letter when a line's direction is worked out.
    const QString mark = QStringLiteral("\u200F");
    // These two mix both scripts and differ in which comes first, because the first letter decides
    // whether a mark is added.
    const QString latin = QStringLiteral("Ctrl+Alt+Backspace \u064A\u0648\u0642\u0641");
    const QString arabic = QStringLiteral("\u064A\u0648\u0642\u0641 Tovanel");
    L10n::use(QStringLiteral("Arabic"));
    EXPECT_EQ(L10n::directed(latin), mark + latin);
    EXPECT_EQ(L10n::directed(arabic), arabic);
    EXPECT_EQ(L10n::directed(QString()), QString());
    // Each line is a paragraph of its own where the text is shown in a document.
    EXPECT_EQ(L10n::directed(arabic + QStringLiteral("\nAccept invites\n\n") + arabic),
        arabic + QStringLiteral("\n") + mark + QStringLiteral("Accept invites\n\n") + arabic);
    // The template starts with a placeholder, so the first letter is known only after filling:
    // "Door" makes the line begin in Latin, and the mark goes in front of the value.
    EXPECT_EQ(
        L10n::text(QStringLiteral("{name} sees"), { { QStringLiteral("name"), QStringLiteral("Door") } }),
        mark + QStringLiteral("Door sees"));
    // U+2066 and U+2069 open and close a left-to-right isolate, which keeps the numbers and signs
    // of a measurement in their written order inside a right-to-left line.
    EXPECT_EQ(L10n::isolated(QStringLiteral("640 × 420 at 12, 80")),
        QStringLiteral("\u2066640 × 420 at 12, 80\u2069"));
    {
        // Arabic is still the chosen language here; English mode alone turns off both the mark and
        // the isolate.
        L10n::EnglishScope english;
        EXPECT_EQ(L10n::directed(latin), latin);
        EXPECT_EQ(L10n::isolated(QStringLiteral("1 × 2 at 3, 4")), QStringLiteral("1 × 2 at 3, 4"));
    }
    L10n::use(QStringLiteral("Polish"));
    EXPECT_EQ(L10n::directed(latin), latin);
    EXPECT_EQ(L10n::isolated(QStringLiteral("1 × 2 at 3, 4")), QStringLiteral("1 × 2 at 3, 4"));
}

TEST_F(Catalogue, EnglishModeUsesEnglishFormsWhateverTheLanguage)
{
    L10n::use(QStringLiteral("Polish"));
    L10n::EnglishScope english;
    // Outside English mode the Polish form "2 pliki" would be given.
    EXPECT_EQ(L10n::counted(QStringLiteral("{count} files"), 2), QStringLiteral("2 files"));
    EXPECT_EQ(L10n::counted(QStringLiteral("{count} files"), 1), QStringLiteral("1 file"));
}

// ---- English mode and Said ------------------------------------------------------------------

TEST_F(Catalogue, EnglishScopeNestsAndRestores)
{
    L10n::use(QStringLiteral("German"));
    EXPECT_FALSE(L10n::english());
    {
        L10n::EnglishScope english;
        EXPECT_EQ(L10n::text(QStringLiteral("Done|2")), QStringLiteral("Done"));
        {
            // A scope can also switch the mode off, so that a piece of code inside an English one
            // gets the chosen language.
            L10n::EnglishScope shown(false);
            EXPECT_EQ(L10n::text(QStringLiteral("Done|2")), QStringLiteral("Fertig"));
        }
        // The end of the inner scope must bring back the value it found, here English mode, and
        // not simply turn the mode off.
        EXPECT_TRUE(L10n::english());
    }
    EXPECT_FALSE(L10n::english());
    EXPECT_EQ(L10n::text(QStringLiteral("Done|2")), QStringLiteral("Fertig"));
}

TEST_F(Catalogue, SaidKeepsBothFormsEvenWhenMadeInEnglishMode)
{
    L10n::use(QStringLiteral("German"));
    // A function and not a finished string, because Said::make has to run it once in each mode to
    // get both forms.
    const auto make = [] {
        return L10n::text(QStringLiteral("Could not take a snapshot: {reason}"),
            { { QStringLiteral("reason"), QStringLiteral("timeout") } });
    };
    const Said outside = Said::make(make);
    EXPECT_EQ(outside.shown, QStringLiteral("Keine Aufnahme möglich: timeout"));
    EXPECT_EQ(outside.english, QStringLiteral("Could not take a snapshot: timeout"));
    // description() follows the mode in force when it is called, so the same object answers in
    // German here and would answer in English inside a scope.
    EXPECT_EQ(outside.description(), outside.shown);

    L10n::EnglishScope english;
    // Made while English mode is on, the shown form must still be German; make therefore has to
    // leave that mode for one of its runs and return to it, which the check after the comparison
    // confirms.
    const Said inside = Said::make(make);
    EXPECT_EQ(inside, outside);
    EXPECT_TRUE(L10n::english());
    EXPECT_EQ(inside.description(), inside.english);
}

TEST_F(Catalogue, SaidInsideSaidEmbedsTheMatchingForm)
{
    L10n::use(QStringLiteral("German"));
    const Said inner = Said::make([] {
        return L10n::text(QStringLiteral("Could not take a snapshot: {reason}"),
            { { QStringLiteral("reason"), QStringLiteral("x") } });
    });
    // The inner Said goes in as a value, not as a string. In the English run it is filled with its
    // English form and in the other with its German one, so the outer text never mixes the two
    // languages.
    const Said outer = Said::make([&] {
        return L10n::text(QStringLiteral("Message: {inner}"), { { QStringLiteral("inner"), inner } });
    });
    EXPECT_EQ(outer.shown, QStringLiteral("Nachricht: Keine Aufnahme möglich: x"));
    EXPECT_EQ(outer.english, QStringLiteral("Message: Could not take a snapshot: x"));
}

TEST_F(Catalogue, TextsAlreadyMadeKeepTheirLanguage)
{
    L10n::use(QStringLiteral("German"));
    // Said holds finished strings. A later change of language affects new texts only, not those
    // already made.
    const Said said = Said::make([] { return L10n::text(QStringLiteral("Done|2")); });
    L10n::use(QStringLiteral("English"));
    EXPECT_EQ(said.shown, QStringLiteral("Fertig"));
    EXPECT_EQ(L10n::text(QStringLiteral("Done|2")), QStringLiteral("Done"));
}

// ---- Plural categories ----------------------------------------------------------------------

struct CategoryCase {
    // The rule's name as languages.json gives it under "plural".
    const char* rule;
    qint64 count;
    // Also the name under which a piece or a table entry stores the form for such counts.
    const char* category;
};

class Category : public ::testing::TestWithParam<CategoryCase> { };

// The rule is passed in directly, so no pack, folder or chosen language plays a part.
TEST_P(Category, FollowsTheRuleTable)
{
    EXPECT_EQ(L10n::category(q(GetParam().rule), GetParam().count), q(GetParam().category));
}

// The numbers sit at the edges of the rules. Polish takes "one" for 1 alone, so 21 is "many",
// while east-slavic looks at the last digit and makes 21 "one" but 11 "many". Czech uses no
// remainders: 2 and 4 are "few", 22 is "other". Romanian 101 leaves 1 after division by 100 and is
// "few"; 120 leaves 20 and is "other". A rule name that is not known, "anything", behaves like
// "one".
INSTANTIATE_TEST_SUITE_P(Rules, Category,
    ::testing::Values(CategoryCase { "none", 0, "other" }, CategoryCase { "none", 1, "other" },
        CategoryCase { "none", 2, "other" }, CategoryCase { "zero-one", 0, "one" },
        CategoryCase { "zero-one", 1, "one" }, CategoryCase { "zero-one", 2, "other" },
        CategoryCase { "czech", 1, "one" }, CategoryCase { "czech", 2, "few" },
        CategoryCase { "czech", 4, "few" }, CategoryCase { "czech", 0, "other" },
        CategoryCase { "czech", 5, "other" }, CategoryCase { "czech", 22, "other" },
        CategoryCase { "polish", 1, "one" }, CategoryCase { "polish", 2, "few" },
        CategoryCase { "polish", 5, "many" }, CategoryCase { "polish", 12, "many" },
        CategoryCase { "polish", 21, "many" }, CategoryCase { "polish", 22, "few" },
        CategoryCase { "polish", 112, "many" }, CategoryCase { "polish", 0, "many" },
        CategoryCase { "east-slavic", 1, "one" }, CategoryCase { "east-slavic", 21, "one" },
        CategoryCase { "east-slavic", 11, "many" }, CategoryCase { "east-slavic", 111, "many" },
        CategoryCase { "east-slavic", 2, "few" }, CategoryCase { "east-slavic", 24, "few" },
        CategoryCase { "east-slavic", 14, "many" }, CategoryCase { "east-slavic", 5, "many" },
        CategoryCase { "east-slavic", 0, "many" }, CategoryCase { "romanian", 0, "few" },
        CategoryCase { "romanian", 1, "one" }, CategoryCase { "romanian", 2, "few" },
        CategoryCase { "romanian", 19, "few" }, CategoryCase { "romanian", 20, "other" },
        CategoryCase { "romanian", 101, "few" }, CategoryCase { "romanian", 120, "other" },
        CategoryCase { "hebrew", 1, "one" }, CategoryCase { "hebrew", 2, "two" },
        CategoryCase { "hebrew", 0, "other" }, CategoryCase { "hebrew", 3, "other" },
        CategoryCase { "arabic", 0, "zero" }, CategoryCase { "arabic", 1, "one" },
        CategoryCase { "arabic", 2, "two" }, CategoryCase { "arabic", 3, "few" },
        CategoryCase { "arabic", 10, "few" }, CategoryCase { "arabic", 110, "few" },
        CategoryCase { "arabic", 11, "many" }, CategoryCase { "arabic", 99, "many" },
        CategoryCase { "arabic", 100, "other" }, CategoryCase { "arabic", 101, "other" },
        CategoryCase { "arabic", 102, "other" }, CategoryCase { "croatian", 21, "one" },
        CategoryCase { "croatian", 11, "other" }, CategoryCase { "croatian", 24, "few" },
        CategoryCase { "slovenian", 101, "one" }, CategoryCase { "slovenian", 102, "two" },
        CategoryCase { "slovenian", 4, "few" }, CategoryCase { "slovenian", 11, "other" },
        CategoryCase { "lithuanian", 21, "one" }, CategoryCase { "lithuanian", 9, "few" },
        CategoryCase { "lithuanian", 11, "other" }, CategoryCase { "lithuanian", 10, "other" },
        CategoryCase { "latvian", 0, "zero" }, CategoryCase { "latvian", 11, "zero" },
        CategoryCase { "latvian", 21, "one" }, CategoryCase { "latvian", 22, "other" },
        CategoryCase { "maltese", 2, "two" }, CategoryCase { "maltese", 0, "few" },
        CategoryCase { "maltese", 110, "few" }, CategoryCase { "maltese", 15, "many" },
        CategoryCase { "maltese", 20, "other" }, CategoryCase { "irish", 2, "two" },
        CategoryCase { "irish", 6, "few" }, CategoryCase { "irish", 7, "many" },
        CategoryCase { "irish", 11, "other" }, CategoryCase { "irish", 103, "other" },
        CategoryCase { "one", 1, "one" }, CategoryCase { "one", 0, "other" },
        CategoryCase { "one", 2, "other" }, CategoryCase { "anything", 1, "one" },
        CategoryCase { "anything", 21, "other" },
        // Remainders keep the sign, so negative counts meet no remainder condition.
        CategoryCase { "east-slavic", -1, "many" }, CategoryCase { "polish", -2, "many" },
        CategoryCase { "arabic", -3, "other" }, CategoryCase { "romanian", -5, "other" },
        CategoryCase { "czech", -1, "other" }));

// ---- Malformed packs ------------------------------------------------------------------------

struct BrokenCase {
    // Which of the two files is replaced; the other keeps its valid contents.
    const char* file;
    const char* json;
};

class BrokenPack : public ::testing::TestWithParam<BrokenCase> { };

TEST_P(BrokenPack, WholeFileReadsAsEmpty)
{
    LangFolder folder;
    // Both files are first written in a valid form, with two pieces and one language, so that an
    // empty result can come only from the replacement below.
    folder.write(QStringLiteral("strings.json"),
        R"({"strings": [{"key": "Done|2", "text": "Finished"}, {"text": "{count} x", "plural": {"one": "{count} y"}}]})");
    folder.write(QStringLiteral("languages.json"),
        R"({"languages": [{"name": "German", "code": "de", "own": "Deutsch", "plural": "one"}]})");
    // Replaces the valid file of that name completely, since writing truncates it.
    folder.write(q(GetParam().file), GetParam().json);
    // Reads the folder directly and returns the pack, so the catalogue's active folder is not
    // touched.
    const L10n::Pack pack = L10n::loadPack(folder.path());
    // The damage must stay within its own file: bad strings leave the one language in place, and
    // bad languages leave the two pieces.
    if (q(GetParam().file) == u"strings.json") {
        EXPECT_TRUE(pack.pieces.isEmpty());
        EXPECT_EQ(pack.languages.size(), 1);
    } else {
        EXPECT_TRUE(pack.languages.isEmpty());
        EXPECT_EQ(pack.pieces.size(), 2);
    }
}

// One wrong entry empties the whole file, even after a good one: the piece "ok" is lost because
// the next has a number as its key. A piece needs a text and a language needs its own name, and
// optional members such as "rtl" must have the right type when they are given.
INSTANTIATE_TEST_SUITE_P(Files, BrokenPack,
    ::testing::Values(BrokenCase { "strings.json", "not json" }, BrokenCase { "strings.json", "[]" },
        BrokenCase { "strings.json", R"({"pieces": []})" },
        BrokenCase { "strings.json", R"({"strings": {}})" },
        BrokenCase { "strings.json", R"({"strings": ["Done"]})" },
        BrokenCase { "strings.json", R"({"strings": [{"key": "a"}]})" },
        BrokenCase { "strings.json", R"({"strings": [{"text": 5}]})" },
        BrokenCase { "strings.json", R"({"strings": [{"text": "ok"}, {"text": "a", "key": 1}]})" },
        BrokenCase { "strings.json", R"({"strings": [{"text": "a", "plural": {"one": 1}}]})" },
        BrokenCase { "strings.json", R"({"strings": [{"text": "a", "plural": ["one"]}]})" },
        BrokenCase { "strings.json", R"({"strings": [{"text": "a", "builds": "x"}]})" },
        BrokenCase { "strings.json", R"({"strings": [{"text": "a", "builds": [1]}]})" },
        BrokenCase { "languages.json", "{" }, BrokenCase { "languages.json", R"({"languages": {}})" },
        BrokenCase { "languages.json", R"({"languages": [{"name": "G", "code": "g", "plural": "one"}]})" },
        BrokenCase {
            "languages.json", R"({"languages": [{"name": "G", "code": 1, "own": "G", "plural": "one"}]})" },
        BrokenCase { "languages.json",
            R"({"languages": [{"name": "G", "code": "g", "own": "G", "plural": "one", "rtl": "yes"}]})" },
        BrokenCase { "languages.json",
            R"({"languages": [{"name": "G", "code": "g", "own": "G", "plural": "one", "source": 1}]})" }));

TEST(BrokenTable, LeavesTheLanguageChosenWithAnEmptyTable)
{
    // These range from text that is not JSON to a single wrong value. The last has a good entry
    // for "Done|2" beside a form that is a number; reading "Done" instead of "Fertig" shows that
    // the good entry is dropped as well.
    for (const QByteArray& broken : { QByteArray("nope"), QByteArray(R"({"strings": []})"),
             QByteArray(R"({"strings": {"Done|2": "Fertig"}})"),
             QByteArray(R"({"strings": {"Done|2": {"text": 1}}})"),
             QByteArray(R"({"strings": {"Done|2": {"text": "Fertig"}, "x": {"forms": {"one": 2}}}})") }) {
        // Made anew in each round, so no round sees the files of the one before.
        LangFolder folder;
        folder.write(QStringLiteral("strings.json"), R"({"strings": [{"key": "Done|2", "text": "Done"}]})");
        folder.write(QStringLiteral("languages.json"),
            R"({"languages": [{"name": "German", "code": "de", "own": "Deutsch", "plural": "one"}]})");
        folder.write(QStringLiteral("de.json"), broken);
        folder.activate();
        L10n::use(QStringLiteral("German"));
        // The loop has no case names, so the table's contents are printed to tell which one
        // failed.
        EXPECT_EQ(L10n::text(QStringLiteral("Done|2")), QStringLiteral("Done")) << broken.constData();
        // A table that cannot be read costs only its texts; the language itself stays chosen.
        EXPECT_EQ(L10n::locale().language(), QLocale::German) << broken.constData();
    }
}

// Null is treated as a member that was left out, not as one of the wrong type: an "rtl" of "yes"
// empties the languages file, while a null one lets the language through.
TEST(Tables, NullMembersCountAsAbsent)
{
    LangFolder folder;
    folder.write(QStringLiteral("strings.json"), R"({"strings": [{"key": "Done|2", "text": "Done"}]})");
    folder.write(QStringLiteral("languages.json"),
        R"({"languages": [{"name": "German", "code": "de", "own": "Deutsch", "plural": "one", "rtl": null}]})");
    // With both its members null the entry offers no text, so the lookup goes on to the catalogue
    // piece. The unknown member "extra" does not spoil the table.
    folder.write(
        QStringLiteral("de.json"), R"({"strings": {"Done|2": {"text": null, "forms": null}}, "extra": 1})");
    folder.activate();
    // If the null had emptied the list, German could not be chosen and the checks below would say
    // nothing about the table.
    ASSERT_EQ(L10n::pack().languages.size(), 1);
    L10n::use(QStringLiteral("German"));
    EXPECT_EQ(L10n::text(QStringLiteral("Done|2")), QStringLiteral("Done"));
    EXPECT_EQ(L10n::locale().language(), QLocale::German);
}

} // namespace
} // namespace tovanel
