/*
 * Checks how FlagValue is made from two sources and written back in two forms. FlagValue::from
 * reads a member of a model's answer and is lenient; FlagValue::typed reads what a person entered
 * and is strict. Both take the flag's spec, because the same input means different things for
 * different kinds. An unset result means the input could not be read, while none is a value that
 * was read and says there is nothing. The later tables cover the hint texts, text and json, and
 * equality, on which the other tests rest.
 */
#include "flags/flag_value.h"

#include "flag_json_text.h"

#include <QCborMap>
#include <QCborValue>

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

namespace tovanel {

// Stands outside the unnamed namespace, beside FlagValue, because GoogleTest finds it by
// argument-dependent lookup; otherwise a failure would show raw bytes. The number tells apart
// values with the same text, such as yes and the text "yes".
void PrintTo(const FlagValue& value, std::ostream* out)
{
    *out << "FlagValue(" << int(value.which()) << ": " << value.text().toStdString() << ")";
}

namespace {

using testing::jsonOf;

// The name is the same for all specs, as the expected values here depend on kind and details.
FlagSpec flag(FlagKind kind, std::optional<QList<FlagSpec::Detail>> details = std::nullopt)
{
    FlagSpec spec;
    spec.name = QStringLiteral("door");
    spec.kind = kind;
    spec.details = std::move(details);
    return spec;
}

const FlagSpec yesNo = flag(FlagKind::yesNo);
const FlagSpec number = flag(FlagKind::number);
const FlagSpec text = flag(FlagKind::text);
const FlagSpec list = flag(FlagKind::list);
// The three object specs differ in their number of details, two, one and none, and that decides
// whether a bare value such as 12 can be read.
const FlagSpec size = flag(FlagKind::object,
    QList<FlagSpec::Detail> { { QStringLiteral("w"), true }, { QStringLiteral("label"), false } });
const FlagSpec width = flag(FlagKind::object, QList<FlagSpec::Detail> { { QStringLiteral("w"), true } });
const FlagSpec bareObject = flag(FlagKind::object);

// Takes fields in the order a row finds handy; the names are the keys, so order does not affect
// comparison.
FlagValue object(std::initializer_list<std::pair<const char*, FlagValue::Detail>> fields)
{
    FlagValue::Object map;
    for (const auto& [name, detail] : fields)
        map.insert(QString::fromUtf8(name), detail);
    return FlagValue::object(map);
}

// Short names keep the rows below on one line: nd makes a number detail and td a text detail.
FlagValue::Detail nd(double value)
{
    return FlagValue::Detail::number(value);
}

FlagValue::Detail td(const char* value)
{
    return FlagValue::Detail::text(QString::fromUtf8(value));
}

// Takes the texts as they are, without trimming or dropping empty ones, so a row states exactly
// what should remain.
FlagValue items(std::initializer_list<const char*> texts)
{
    QStringList out;
    for (const char* item : texts)
        out.append(QString::fromUtf8(item));
    return FlagValue::list(out);
}

// ---- Answers -----------------------------------------------------------------------------------

struct FromCase {
    const char* name;
    FlagSpec spec;
    // JSON text of the member, or "absent".
    const char* json;
    // Unset stands for input that could not be read, which differs from FlagValue::none().
    std::optional<FlagValue> expected;
};

class FromAnswer : public ::testing::TestWithParam<FromCase> { };

TEST_P(FromAnswer, UnderstandsTheValueByItsKind)
{
    const FromCase& c = GetParam();
    // The JSON text is added to the message because the parsed value alone would not show how the
    // row was written.
    EXPECT_EQ(FlagValue::from(jsonOf(c.json), c.spec), c.expected) << c.json;
}

// Numbers lose a unit, a percent sign and thousands commas: "1,234" is 1234 and "-3.5 kg" is -3.5,
// but "3-5" and "1.2.3" are not guessed at. In a list, true becomes "1" and an object its compact
// text. An object keeps the details it can read: with w as "wide" and label as 7, label "7"
// remains. If it has members but none can be used, the result is unset, while {} is an empty
// object. A bare 12 fits a spec with one detail and not one with two.
INSTANTIATE_TEST_SUITE_P(Kinds, FromAnswer,
    ::testing::Values(
        // yes/no never reads as none: a flag that cannot say yes or no is not read at all.
        FromCase { "yesNoTrue", yesNo, "true", FlagValue::yes() },
        FromCase { "yesNoFalse", yesNo, "false", FlagValue::no() },
        FromCase { "yesNoOne", yesNo, "1", FlagValue::yes() },
        FromCase { "yesNoZero", yesNo, "0", FlagValue::no() },
        FromCase { "yesNoTwo", yesNo, "2", std::nullopt },
        FromCase { "yesNoWord", yesNo, "\" Yes\\t\"", FlagValue::yes() },
        FromCase { "yesNoShouted", yesNo, "\"FALSE\"", FlagValue::no() },
        FromCase { "yesNoMaybe", yesNo, "\"maybe\"", std::nullopt },
        FromCase { "yesNoNull", yesNo, "null", std::nullopt },
        FromCase { "yesNoAbsent", yesNo, "absent", std::nullopt },
        // Numbers come as models write them.
        FromCase { "numberPlain", number, "12", FlagValue::number(12) },
        FromCase { "numberPercent", number, "\"12 %\"", FlagValue::number(12) },
        FromCase { "numberThousands", number, "\"1,234\"", FlagValue::number(1234) },
        FromCase { "numberUnit", number, "\"-3.5 kg\"", FlagValue::number(-3.5) },
        FromCase { "numberNotApplicable", number, "\"n/a\"", FlagValue::none() },
        FromCase { "numberNoneWord", number, "\" NONE \"", FlagValue::none() },
        FromCase { "numberEmpty", number, "\"\"", FlagValue::none() },
        FromCase { "numberNull", number, "null", FlagValue::none() },
        FromCase { "numberAbsent", number, "absent", FlagValue::none() },
        FromCase { "numberTrue", number, "true", FlagValue::number(1) },
        FromCase { "numberWords", number, "\"about three\"", std::nullopt },
        FromCase { "numberTwoPoints", number, "\"1.2.3\"", std::nullopt },
        FromCase { "numberLoneMinus", number, "\"-\"", std::nullopt },
        FromCase { "numberRange", number, "\"3-5\"", std::nullopt },
        // Texts are trimmed; nothing left is no value.
        FromCase { "textTrimmed", text, "\"  open \\n\"", FlagValue::text(QStringLiteral("open")) },
        FromCase { "textBlank", text, "\" \\n \"", FlagValue::none() },
        FromCase { "textNumber", text, "42", FlagValue::text(QStringLiteral("42")) },
        FromCase { "textNull", text, "null", FlagValue::none() },
        // Lists: items become texts, empty items go, a string is never split.
        FromCase { "listItems", list, "[\"red\", \" blue \", null, \"\"]", items({ "red", "blue" }) },
        FromCase { "listEmpty", list, "[]", FlagValue::none() },
        FromCase { "listOneString", list, "\"red, blue\"", items({ "red, blue" }) },
        FromCase {
            "listMixed", list, "[1, true, {\"b\": 1, \"a\": 2}]", items({ "1", "1", "{\"a\":2,\"b\":1}" }) },
        FromCase { "listScalar", list, "5", items({ "5" }) },
        FromCase { "listBlankString", list, "\"  \"", FlagValue::none() },
        // Objects: details by name ignoring case; a text detail stays as it came.
        FromCase { "objectDetails", size, "{\"W\": \"12 px\", \"label\": \" door \"}",
            object({ { "w", nd(12) }, { "label", td(" door ") } }) },
        FromCase {
            "objectNullDetail", size, "{\"w\": null, \"label\": \"a\"}", object({ { "label", td("a") } }) },
        FromCase {
            "objectTextAsNumber", size, "{\"w\": \"wide\", \"label\": 7}", object({ { "label", td("7") } }) },
        FromCase { "objectNoDetailFound", size, "{\"x\": 1}", std::nullopt },
        FromCase { "objectEmpty", size, "{}", object({}) },
        FromCase { "objectOneDetailBare", width, "12", object({ { "w", nd(12) } }) },
        FromCase { "objectOneDetailText", width, "\"12\"", object({ { "w", nd(12) } }) },
        FromCase { "objectTwoDetailsBare", size, "12", std::nullopt },
        FromCase { "objectWithoutDetails", bareObject, "{\"a\": 1}", std::nullopt },
        FromCase { "objectWithoutDetailsEmpty", bareObject, "{}", object({}) },
        FromCase { "objectNull", size, "null", FlagValue::none() }),
    [](const ::testing::TestParamInfo<FromCase>& info) { return std::string(info.param.name); });

// ---- Typed "as if" values ----------------------------------------------------------------------

struct TypedCase {
    const char* name;
    FlagSpec spec;
    // The text as entered, outer spaces and tabs included, since trimming is part of what is
    // tested.
    const char* typed;
    std::optional<FlagValue> expected;
};

class Typed : public ::testing::TestWithParam<TypedCase> { };

TEST_P(Typed, ReadsWhatAPersonTyped)
{
    const TypedCase& c = GetParam();
    EXPECT_EQ(FlagValue::typed(QString::fromUtf8(c.typed), c.spec), c.expected) << c.typed;
}

// None is accepted in any case for a number, but not for yes/no. Blank input is unset here, where
// an answer's blank text is none. A number must fill the whole text: 1e3 is 1000, while "12 %",
// 0x10, nan and inf are refused. A list is split at commas, unlike the string in an answer, with
// or without brackets. An object needs known names and colons, in any case of letters, and comes
// out under the declared names. An empty text detail works before a comma, not at the end.
INSTANTIATE_TEST_SUITE_P(Kinds, Typed,
    ::testing::Values(TypedCase { "noneForNumber", number, "NONE", FlagValue::none() },
        TypedCase { "noneForYesNo", yesNo, "NONE", std::nullopt },
        TypedCase { "emptyListWord", list, " [] ", FlagValue::none() },
        TypedCase { "emptyForText", text, " \t ", std::nullopt },
        TypedCase { "yes", yesNo, "Yes", FlagValue::yes() },
        TypedCase { "false", yesNo, "\tfalse ", FlagValue::no() },
        TypedCase { "notAYesNo", yesNo, "1", std::nullopt },
        TypedCase { "number", number, " 2.5\t", FlagValue::number(2.5) },
        TypedCase { "numberExponent", number, "1e3", FlagValue::number(1000) },
        // Unlike answers, nothing is dropped from a typed number.
        TypedCase { "numberWithUnit", number, "12 %", std::nullopt },
        TypedCase { "notANumber", number, "nan", std::nullopt },
        TypedCase { "infinity", number, "inf", std::nullopt },
        TypedCase { "hexadecimal", number, "0x10", std::nullopt },
        TypedCase { "text", text, "  hi there ", FlagValue::text(QStringLiteral("hi there")) },
        TypedCase { "list", list, "red, blue", items({ "red", "blue" }) },
        TypedCase { "listBracketed", list, "[a, , b]", items({ "a", "b" }) },
        TypedCase { "listOfNothing", list, ", ,", std::nullopt },
        TypedCase { "object", size, "w: 10", object({ { "w", nd(10) } }) },
        TypedCase { "objectDeclaredName", size, "W: 10, LABEL: big",
            object({ { "w", nd(10) }, { "label", td("big") } }) },
        TypedCase { "objectBadNumber", size, "w: 10, label: a, w: x", std::nullopt },
        TypedCase { "objectUnknownDetail", size, "w: 10, z: 1", std::nullopt },
        TypedCase { "objectNoValue", size, "label:", std::nullopt },
        TypedCase {
            "objectEmptyText", size, "label: , w: 1", object({ { "label", td("") }, { "w", nd(1) } }) },
        TypedCase { "objectEmptyTextAtTheEnd", size, "label: ", std::nullopt },
        TypedCase { "objectNoColon", size, "w 10", std::nullopt },
        TypedCase { "objectWithoutDetails", bareObject, "w: 1", std::nullopt }),
    [](const ::testing::TestParamInfo<TypedCase>& info) { return std::string(info.param.name); });

// This is stricter than an answer, where a detail that cannot be read is dropped and the others
// are kept.
TEST(TypedObject, ANumberDetailThatDoesNotReadSpoilsTheWholeText)
{
    const FlagSpec spec = flag(FlagKind::object,
        QList<FlagSpec::Detail> { { QStringLiteral("w"), true }, { QStringLiteral("h"), true } });
    EXPECT_EQ(FlagValue::typed(QStringLiteral("w: 10, h: x"), spec), std::nullopt);
    // Leaving out a detail is allowed; the result simply lacks h, so just a wrong value spoils the
    // text.
    EXPECT_EQ(FlagValue::typed(QStringLiteral("w: 10"), spec), object({ { "w", nd(10) } }));
}

// ---- Hints -------------------------------------------------------------------------------------

struct HintCase {
    FlagSpec spec;
    const char* expected;
};

class AsIfPrompt : public ::testing::TestWithParam<HintCase> { };

// The hint should suggest input that typed can read for the same kind, which is why the two are
// worth changing together.
TEST_P(AsIfPrompt, ShowsAnExampleOfItsKind)
{
    EXPECT_EQ(FlagValue::asIfPrompt(GetParam().spec), QString::fromUtf8(GetParam().expected));
}

// Yes/no offers no "none", in line with typed, which refuses it there. An object lists its detail
// names with an ellipsis for the value; without details nothing follows the separator, and its
// trailing space stays.
INSTANTIATE_TEST_SUITE_P(Kinds, AsIfPrompt,
    ::testing::Values(HintCase { yesNo, "true · false" }, HintCase { number, "none · 20" },
        HintCase { text, "none · text" }, HintCase { list, "none · a, b, c" },
        HintCase {
            flag(FlagKind::object,
                QList<FlagSpec::Detail> { { QStringLiteral("w"), true }, { QStringLiteral("h"), true } }),
            "none · w: …, h: …" },
        HintCase { bareObject, "none · " }));

// ---- Text and JSON forms -----------------------------------------------------------------------

struct FormCase {
    const char* name;
    FlagValue value;
    const char* text;
    // Compact JSON of the value alone; the test adds the brackets.
    const char* json;
};

class Forms : public ::testing::TestWithParam<FormCase> { };

TEST_P(Forms, WritesOneTextAndOneJsonForm)
{
    const FormCase& c = GetParam();
    EXPECT_EQ(c.value.text(), QString::fromUtf8(c.text));
    // Wrapped in an array because QJsonDocument cannot hold a single number or text at the top.
    EXPECT_EQ(QJsonDocument(QJsonArray { c.value.json().toJsonValue() }).toJson(QJsonDocument::Compact),
        QByteArray("[") + c.json + "]");
}

// In the text form a quote stays as it is, and in JSON it is escaped. Fields are sorted by name in
// both, so w, h, c comes out as c, h, w. An empty object has an empty text, while an empty list
// shows its brackets. A whole number such as 3.0 is written without a fraction.
INSTANTIATE_TEST_SUITE_P(Values, Forms,
    ::testing::Values(FormCase { "whole", FlagValue::number(3.0), "3", "3" },
        FormCase { "fraction", FlagValue::number(0.25), "0.25", "0.25" },
        FormCase { "negative", FlagValue::number(-2), "-2", "-2" },
        FormCase { "text", FlagValue::text(QStringLiteral("a \"b\"")), "a \"b\"", "\"a \\\"b\\\"\"" },
        FormCase { "list", items({ "a", "b" }), "[a, b]", "[\"a\",\"b\"]" },
        FormCase { "emptyList", FlagValue::list({}), "[]", "[]" },
        FormCase { "object", object({ { "w", nd(10.5) }, { "h", nd(20) }, { "c", td("red") } }),
            "c: red, h: 20, w: 10.5", "{\"c\":\"red\",\"h\":20,\"w\":10.5}" },
        FormCase { "emptyObject", object({}), "", "{}" }, FormCase { "yes", FlagValue::yes(), "yes", "true" },
        FormCase { "no", FlagValue::no(), "no", "false" },
        FormCase { "none", FlagValue::none(), "none", "null" }),
    [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

struct NumberCase {
    double number;
    // Tells whether the CBOR value must be of the integer type, not merely whether the number is
    // whole: 1e15 is whole and false here.
    bool integer;
};

class FlagValueJsonNumber : public ::testing::TestWithParam<NumberCase> { };

// Whole numbers below 10^15 are integers, every other number floating point, alone and as an
// object's field; the distinction must survive in the value even where both are exact integers.
TEST_P(FlagValueJsonNumber, WholeNumbersBelowTenToTheFifteenAreIntegers)
{
    const NumberCase& c = GetParam();
    const QCborValue alone = FlagValue::number(c.number).json();
    // The same number goes through an object as well, because its fields must follow the same rule
    // as a number standing alone.
    const QCborValue field
        = FlagValue::object({ { QStringLiteral("n"), FlagValue::Detail::number(c.number) } })
              .json()
              .toMap()
              .value(QStringLiteral("n"));
    for (const QCborValue& value : { alone, field }) {
        EXPECT_EQ(value.isInteger(), c.integer) << c.number;
        // Asked in addition to isInteger, so a value of neither type, such as null, cannot pass
        // for a floating-point row.
        EXPECT_EQ(value.isDouble(), !c.integer) << c.number;
        EXPECT_EQ(value.toDouble(), c.number);
    }
}

// The limit is tested from both sides and for both signs. 999999999999999.5 lies below it but has
// a fraction, so it is floating point; 1e15 + 2 and 9007199254740992, which is 2 to the power of
// 53, are exact whole numbers and still floating point because they are too large.
INSTANTIATE_TEST_SUITE_P(Numbers, FlagValueJsonNumber,
    ::testing::Values(NumberCase { 3.0, true }, NumberCase { 0.0, true }, NumberCase { -2.0, true },
        NumberCase { 999999999999999.0, true }, NumberCase { -999999999999999.0, true },
        NumberCase { 1e15, false }, NumberCase { -1e15, false }, NumberCase { 1e15 + 2, false },
        NumberCase { 9007199254740992.0, false }, NumberCase { 1e20, false }, NumberCase { 2.5, false },
        NumberCase { 999999999999999.5, false }));

TEST(FlagValueJson, ANumberWithoutJsonFormIsNull)
{
    // JSON has no infinity; writing one would make the whole document unreadable.
    EXPECT_TRUE(FlagValue::number(std::numeric_limits<double>::infinity()).json().isNull());
    EXPECT_TRUE(FlagValue::number(std::numeric_limits<double>::quiet_NaN()).json().isNull());
}

TEST(FlagValueEquality, ComparesCaseAndPayload)
{
    EXPECT_EQ(FlagValue::number(2), FlagValue::number(2.0));
    // Zero is a value that was read, so it must not be equal to having none.
    EXPECT_NE(FlagValue::number(0), FlagValue::none());
    // The text() of both is "yes", so equality has to look at the case and cannot go by the text.
    EXPECT_NE(FlagValue::text(QStringLiteral("yes")), FlagValue::yes());
    // The order of items is part of a list's value.
    EXPECT_NE(items({ "a", "b" }), items({ "b", "a" }));
    // Inside an object, the number 1 and the text "1" remain different, although they look alike
    // in the text form.
    EXPECT_NE(object({ { "w", nd(1) } }), object({ { "w", td("1") } }));
}

} // namespace
} // namespace tovanel
