/*
 * Checks how a Requirement judges a flag's value and how requirements and flag specs are put into
 * words. Words are first turned into a FlagKind or a Test; takes then tells whether a test suits a
 * declared kind, and isMet applies it to a value that may not have been read yet. The last tables
 * fix the wording of description, sentence and kindText. The tests are tables of cases, so a new
 * rule is usually a new row, built with the helpers on and sized.
 */
#include "flags/flag_model.h"

#include "flags/flag_value.h"

#include <gtest/gtest.h>

#include <optional>

namespace tovanel {
namespace {

using Test = Requirement::Test;

// Builds a requirement about the flag open of Door Cam, so rows differ just in what they test.
// Detail names a field of an object flag, and value is the threshold for above and below; left
// out, they stay unset rather than empty or zero.
Requirement on(Test test, std::optional<QString> detail = std::nullopt,
    std::optional<double> value = std::nullopt, bool anywhere = false)
{
    Requirement requirement;
    requirement.read
        = FlagRead { std::nullopt, QStringLiteral("Door Cam"), QStringLiteral("open"), anywhere };
    requirement.test = test;
    requirement.detail = std::move(detail);
    requirement.value = value;
    return requirement;
}

// The field is stored as an upper-case W while rows ask for w, which is what proves that fields
// are found whatever their case.
FlagValue sized(double w, const QString& label)
{
    return FlagValue::object({ { QStringLiteral("W"), FlagValue::Detail::number(w) },
        { QStringLiteral("label"), FlagValue::Detail::text(label) } });
}

// ---- Words of a rule compiler ---------------------------------------------------------------------

struct KindWordCase {
    const char* word;
    FlagKind kind;
};

class KindWord : public ::testing::TestWithParam<KindWordCase> { };

// A word may fit several kinds, and the first match decides: "boolean list" is yes/no and not
// list.
TEST_P(KindWord, MeansTheFirstKindItsWordFits)
{
    EXPECT_EQ(FlagKinds::given(QString::fromUtf8(GetParam().word)), GetParam().kind);
}

// Text is the fallback, for the empty word and for "object" too, so an object flag does not come
// from this word. "percentage" and "integer" both give number.
INSTANTIATE_TEST_SUITE_P(Words, KindWord,
    ::testing::Values(KindWordCase { "Yes/No", FlagKind::yesNo },
        KindWordCase { "boolean list", FlagKind::yesNo }, KindWordCase { "integer", FlagKind::number },
        KindWordCase { "Number", FlagKind::number }, KindWordCase { "percentage", FlagKind::number },
        KindWordCase { "array of names", FlagKind::list }, KindWordCase { "object", FlagKind::text },
        KindWordCase { "", FlagKind::text }));

struct TestWordCase {
    const char* word;
    // Unset means that the word names no test, which callers must tell apart from the tests
    // themselves.
    std::optional<Test> test;
};

class TestWord : public ::testing::TestWithParam<TestWordCase> { };

TEST_P(TestWord, IsReadWhateverItsCaseAndSpacing)
{
    EXPECT_EQ(Requirement::testGiven(QString::fromUtf8(GetParam().word)), GetParam().test);
}

// The phrase counts as a whole: "is" gives yes but "is not" gives no, and ">=" is refused rather
// than taken for above. Underscores count as spaces, so "not_there" and "Not There" are the same.
INSTANTIATE_TEST_SUITE_P(Words, TestWord,
    ::testing::Values(TestWordCase { "Not There", Test::notThere },
        TestWordCase { "not_there", Test::notThere }, TestWordCase { "has a value", Test::there },
        TestWordCase { "IS", Test::yes }, TestWordCase { "is not", Test::no },
        TestWordCase { "greater_than", Test::above }, TestWordCase { "<", Test::below },
        TestWordCase { ">=", std::nullopt }, TestWordCase { "equals", std::nullopt },
        TestWordCase { "", std::nullopt }));

// ---- Judging a value ------------------------------------------------------------------------------

struct TakesCase {
    // GoogleTest makes the test's name from this, so it must be unique in its table and hold just
    // letters, digits and underscores.
    const char* name;
    Requirement requirement;
    FlagKind kind;
    bool takes;
};

class Takes : public ::testing::TestWithParam<TakesCase> { };

TEST_P(Takes, OnlyTestsThatCanJudgeTheKind)
{
    EXPECT_EQ(GetParam().requirement.takes(GetParam().kind), GetParam().takes);
}

// Above and below need something to measure. A number has its value, a list its count of items,
// and an object needs a named field: the same test on a whole object is refused. Being there or
// not can be asked of a text or an object as well, while no cannot be asked of a number.
INSTANTIATE_TEST_SUITE_P(Kinds, Takes,
    ::testing::Values(TakesCase { "yes_of_yes_no", on(Test::yes), FlagKind::yesNo, true },
        TakesCase { "no_of_number", on(Test::no), FlagKind::number, false },
        TakesCase { "there_of_text", on(Test::there), FlagKind::text, true },
        TakesCase { "not_there_of_object", on(Test::notThere), FlagKind::object, true },
        TakesCase { "above_of_yes_no", on(Test::above, {}, 1), FlagKind::yesNo, false },
        TakesCase { "above_of_text", on(Test::above, {}, 1), FlagKind::text, false },
        TakesCase { "below_of_list", on(Test::below, {}, 1), FlagKind::list, true },
        TakesCase {
            "above_of_object_field", on(Test::above, QStringLiteral("w"), 1), FlagKind::object, true },
        TakesCase { "above_of_whole_object", on(Test::above, {}, 1), FlagKind::object, false }),
    [](const auto& info) { return std::string(info.param.name); });

struct MetCase {
    const char* name;
    Requirement requirement;
    std::optional<FlagValue> value;
    // The declared kind matters when the value is none, which carries no kind of its own: as a
    // list it counts as zero items, as a number it has no measure.
    std::optional<FlagKind> kind;
    // Has three outcomes: true, false, and unset when no value has been read yet. A value of none
    // has been read, so it gives true or false.
    std::optional<bool> met;
};

class Met : public ::testing::TestWithParam<MetCase> { };

TEST_P(Met, JudgesTheValue)
{
    EXPECT_EQ(GetParam().requirement.isMet(GetParam().value, GetParam().kind), GetParam().met);
}

// Above and below are strict, so 2 is not above 2. A list of two items is below 3, and none in a
// list flag is below 1 because it counts as 0. Zero and an empty text are there, but an empty list
// and no are not. Whatever has no measure fails both ways: a text such as "9", a yes, a whole
// object, a missing field, a text field holding "5". A comparison without a threshold fails as
// well.
INSTANTIATE_TEST_SUITE_P(Values, Met,
    ::testing::Values(
        MetCase { "nothing_read_yet", on(Test::yes), std::nullopt, FlagKind::yesNo, std::nullopt },
        MetCase { "yes_of_yes", on(Test::yes), FlagValue::yes(), FlagKind::yesNo, true },
        MetCase { "yes_of_none", on(Test::yes), FlagValue::none(), FlagKind::yesNo, false },
        MetCase { "there_of_zero", on(Test::there), FlagValue::number(0), FlagKind::number, true },
        MetCase { "there_of_empty_list", on(Test::there), FlagValue::list({}), FlagKind::list, false },
        MetCase { "there_of_empty_text", on(Test::there), FlagValue::text(QString()), FlagKind::text, true },
        MetCase { "not_there_of_no", on(Test::notThere), FlagValue::no(), FlagKind::yesNo, true },
        MetCase { "not_there_of_object", on(Test::notThere), sized(2, "a"), FlagKind::object, false },
        MetCase { "above_of_number", on(Test::above, {}, 2), FlagValue::number(2.5), FlagKind::number, true },
        MetCase { "above_is_strict", on(Test::above, {}, 2), FlagValue::number(2), FlagKind::number, false },
        MetCase { "below_counts_a_list", on(Test::below, {}, 3), FlagValue::list({ "a", "b" }),
            FlagKind::list, true },
        MetCase { "below_one_of_none_in_a_list_flag", on(Test::below, {}, 1), FlagValue::none(),
            FlagKind::list, true },
        MetCase { "below_one_of_none_in_a_number_flag", on(Test::below, {}, 1), FlagValue::none(),
            FlagKind::number, false },
        MetCase { "field_ignores_case", on(Test::above, QStringLiteral("w"), 10), sized(20, "a"),
            FlagKind::object, true },
        MetCase { "text_field_has_no_measure", on(Test::below, QStringLiteral("label"), 10), sized(20, "5"),
            FlagKind::object, false },
        MetCase { "missing_field", on(Test::below, QStringLiteral("h"), 10), sized(20, "a"), FlagKind::object,
            false },
        MetCase { "whole_object", on(Test::below, {}, 10), sized(2, "a"), FlagKind::object, false },
        MetCase {
            "text_has_no_measure", on(Test::above, {}, 0), FlagValue::text("9"), FlagKind::text, false },
        MetCase { "yes_has_no_measure", on(Test::above, {}, 0), FlagValue::yes(), FlagKind::yesNo, false },
        MetCase { "no_threshold", on(Test::above), FlagValue::number(5), FlagKind::number, false }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Texts ------------------------------------------------------------------------------------------

struct ConditionTextCase {
    const char* name;
    Requirement requirement;
    // The short form for display; it differs from sentence in the tests for there, not there,
    // above and below.
    QString description;
    QString sentence;
};

class ConditionText : public ::testing::TestWithParam<ConditionTextCase> { };

// Both forms are compared for the same requirement, because a change to one must not slip into the
// other: "w above 2.5" is shown where "w is above 2.5" is sent.
TEST_P(ConditionText, IsShownAndSentInItsOwnWords)
{
    EXPECT_EQ(GetParam().requirement.description(), GetParam().description);
    EXPECT_EQ(GetParam().requirement.sentence(), GetParam().sentence);
}

// A read with anywhere set is written as plain names joined by a dot, without the double braces
// that the other reads get. A field name follows the flag's name, outside the braces. A missing
// threshold is written as 0.
INSTANTIATE_TEST_SUITE_P(Tests, ConditionText,
    ::testing::Values(ConditionTextCase { "yes", on(Test::yes), "{{Door Cam}}.{{open}} is yes",
                          "{{Door Cam}}.{{open}} is yes" },
        ConditionTextCase {
            "no", on(Test::no), "{{Door Cam}}.{{open}} is no", "{{Door Cam}}.{{open}} is no" },
        ConditionTextCase { "there_anywhere", on(Test::there, {}, {}, true), "Door Cam · open is there",
            "Door Cam · open has a value" },
        ConditionTextCase { "not_there", on(Test::notThere), "{{Door Cam}}.{{open}} is not there",
            "{{Door Cam}}.{{open}} has no value" },
        ConditionTextCase { "above_a_field", on(Test::above, QStringLiteral("w"), 2.5),
            "{{Door Cam}}.{{open}} w above 2.5", "{{Door Cam}}.{{open}} w is above 2.5" },
        ConditionTextCase { "below_without_threshold", on(Test::below), "{{Door Cam}}.{{open}} below 0",
            "{{Door Cam}}.{{open}} is below 0" }),
    [](const auto& info) { return std::string(info.param.name); });

struct SpecTextCase {
    const char* name;
    FlagSpec spec;
    // The kind as shown, which for an object also lists its fields: "object: w, label".
    QString kindText;
    QString sentence;
};

class SpecText : public ::testing::TestWithParam<SpecTextCase> { };

TEST_P(SpecText, ShowsItsKindAndSaysWhatItRecords)
{
    EXPECT_EQ(GetParam().spec.kindText(), GetParam().kindText);
    EXPECT_EQ(GetParam().spec.sentence(), GetParam().sentence);
}

// The words of a spec follow a colon, and a full stop is added just when they lack one: "who is
// in." does not end in two. Without words the colon goes too. An object uses a different sentence,
// with its name in quotes, and tells for its fields whether they hold a number (true) or a text
// (false).
INSTANTIATE_TEST_SUITE_P(Kinds, SpecText,
    ::testing::Values(SpecTextCase { "yes_no",
                          FlagSpec { "open", FlagKind::yesNo, std::nullopt, "whether the door is open" },
                          "yes/no", "It records {{open}}, yes or no: whether the door is open." },
        SpecTextCase { "list_ending_in_a_stop",
            FlagSpec { "names", FlagKind::list, std::nullopt, "who is in." }, "list",
            "It records {{names}}, a list of things: who is in." },
        SpecTextCase { "number_without_words",
            FlagSpec { "count", FlagKind::number, std::nullopt, QString() }, "number",
            "It records {{count}}, a number." },
        SpecTextCase { "object",
            FlagSpec { "size", FlagKind::object,
                QList<FlagSpec::Detail> { { "w", true }, { "label", false } }, QString() },
            "object: w, label",
            "It publishes the flag \"size\", an object with w (a number), label (a text)." }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tovanel
