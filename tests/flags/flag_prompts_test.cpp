/*
 * Checks both directions of the exchange with a language model: the prompt pieces that ask for
 * flags, and the reading of what comes back. On the way out, a FlagSpec gives its shape, and
 * publishing and shape join the specs into text. On the way in, answer or flagsAnswer cuts the
 * JSON out of prose and code fences, and values then matches its members to the specs and turns
 * them into FlagValues. Answers that cannot be read give no value, and the tables tell that apart
 * from answers that are merely empty.
 */
#include "flags/flag_prompts.h"

#include "flag_json_text.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// Details left unset and an empty list of details are different specs, and the prompt text shows
// it, so the default is unset and not an empty list.
FlagSpec spec(const char* name, FlagKind kind, const char* gives = "",
    std::optional<QList<FlagSpec::Detail>> details = std::nullopt)
{
    FlagSpec out;
    out.name = QString::fromUtf8(name);
    out.kind = kind;
    out.gives = QString::fromUtf8(gives);
    out.details = std::move(details);
    return out;
}

// The flag beside a name tells whether the field is a number; w is one and label is a text.
const QList<FlagSpec::Detail> sizeDetails { { QStringLiteral("w"), true },
    { QStringLiteral("label"), false } };

// Comparing compact text keeps the tables readable and takes the spacing of the answer out of the
// comparison.
QByteArray compact(const QJsonArray& array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// ---- Prompt pieces -----------------------------------------------------------------------------

struct ShapeCase {
    FlagSpec spec;
    const char* shape;
};

class SpecShape : public ::testing::TestWithParam<ShapeCase> { };

TEST_P(SpecShape, ShowsTheModelWhatToWrite)
{
    EXPECT_EQ(GetParam().spec.shape(), QString::fromUtf8(GetParam().shape));
}

// Yes/no is the one kind offered no way out, since it has to be true or false. A list says
// "nothing" with [], the remaining kinds with null. An object without details still shows its
// braces.
INSTANTIATE_TEST_SUITE_P(Kinds, SpecShape,
    ::testing::Values(ShapeCase { spec("open", FlagKind::yesNo), "\"open\": true or false" },
        ShapeCase { spec("people", FlagKind::number), "\"people\": <number> or null" },
        ShapeCase { spec("title", FlagKind::text), "\"title\": \"<text>\" or null" },
        ShapeCase { spec("names", FlagKind::list), "\"names\": [\"<thing>\", ...] or []" },
        ShapeCase { spec("size", FlagKind::object, "", sizeDetails),
            "\"size\": {\"w\": <number>, \"label\": \"<text>\"} or null" },
        ShapeCase { spec("size", FlagKind::object), "\"size\": {} or null" }));

TEST(FlagPromptsPublishing, ListsEveryFlagWithItsKindAndWhatItGives)
{
    // Shape and box differ just in their details, empty against unset, and so give "(object: )"
    // and "(object)".
    const QList<FlagSpec> specs {
        spec("open", FlagKind::yesNo, "whether the door is open"),
        spec("people", FlagKind::number),
        spec("size", FlagKind::object, "its size", sizeDetails),
        spec("shape", FlagKind::object, "", QList<FlagSpec::Detail> {}),
        spec("box", FlagKind::object),
    };
    // The text brings its own blank line in front and no line break at the end, so it can be
    // appended to a prompt as it is. A flag without words of its own points back to the
    // instructions.
    EXPECT_EQ(FlagPrompts::publishing(specs),
        QStringLiteral(
            "\n\nThis behavior also records flags, read from the picture alone, for other behaviors to use:\n"
            "- \"open\" (yes/no): whether the door is open\n"
            "- \"people\" (number): as the instructions say\n"
            "- \"size\" (object: w, label): its size\n"
            "- \"shape\" (object: ): as the instructions say\n"
            "- \"box\" (object): as the instructions say"));
    // With no flags not even the heading is written, so a prompt without flags stays unchanged.
    EXPECT_EQ(FlagPrompts::publishing({}), QString());
}

TEST(FlagPromptsShape, JoinsTheFlagsInsideOneMember)
{
    EXPECT_EQ(FlagPrompts::shape({ spec("open", FlagKind::yesNo), spec("names", FlagKind::list) }),
        QStringLiteral("\"flags\": {\"open\": true or false, \"names\": [\"<thing>\", ...] or []}"));
    // Unlike publishing, this keeps the member when there are no flags, as an empty object.
    EXPECT_EQ(FlagPrompts::shape({}), QStringLiteral("\"flags\": {}"));
}

// ---- Cutting answers ---------------------------------------------------------------------------

struct AnswerCase {
    const char* name;
    const char* answer;
    // Compact JSON of the items, or nullptr for no answer.
    const char* items;
    // Compact JSON of the flags, or nullptr for none.
    const char* flags;
};

class CutAnswer : public ::testing::TestWithParam<AnswerCase> { };

TEST_P(CutAnswer, FindsTheListAndTheFlags)
{
    const AnswerCase& c = GetParam();
    const std::optional<FlagAnswer> found
        = FlagPrompts::answer(QString::fromUtf8(c.answer), QStringLiteral("messages"));
    // A row without items expects no answer at all, so there is nothing further to look into.
    if (!c.items) {
        EXPECT_FALSE(found.has_value());
        return;
    }
    // ASSERT ends the case on failure; with EXPECT the next line would dereference an empty
    // optional.
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(compact(found->items), QByteArray(c.items));
    if (c.flags) {
        ASSERT_TRUE(found->flags.has_value());
        EXPECT_EQ(compact(*found->flags), QByteArray(c.flags));
    } else {
        EXPECT_FALSE(found->flags.has_value());
    }
}

// The member called messages is preferred if it is an array; otherwise another array in the object
// serves, as rows does when messages is a text. An object without arrays is still an answer, with
// an empty list, so its flags are not lost. Flags that are not an object are dropped while the
// items stay. Prose around the JSON is passed over, but an unclosed or broken value gives no
// answer, as does a closing bracket that stands before the opening one.
INSTANTIATE_TEST_SUITE_P(Answers, CutAnswer,
    ::testing::Values(AnswerCase { "bareArray", "[{\"a\":1}]", "[{\"a\":1}]", nullptr },
        AnswerCase { "fencedWithLanguage", "```json\n[1, 2]\n```", "[1,2]", nullptr },
        AnswerCase { "fencedAfterBlankLines", "\n\n```\n{\"messages\": [3]}\n```\nThanks!", "[3]", nullptr },
        AnswerCase { "proseBefore", "Here you are: [\"x\"] — done.", "[\"x\"]", nullptr },
        AnswerCase { "objectWithKey", "{\"messages\": [1], \"other\": [2], \"flags\": {\"open\": true}}",
            "[1]", "{\"open\":true}" },
        AnswerCase { "objectWithAnotherArray", "{\"items\": [5], \"count\": 1}", "[5]", nullptr },
        AnswerCase { "objectWithoutArrays", "{\"flags\": {\"open\": false}}", "[]", "{\"open\":false}" },
        AnswerCase { "keyNotAnArray", "{\"messages\": \"none\", \"rows\": [7]}", "[7]", nullptr },
        AnswerCase { "flagsNotAnObject", "{\"messages\": [], \"flags\": [1]}", "[]", nullptr },
        AnswerCase { "empty", "  \n ", nullptr, nullptr },
        AnswerCase { "noJson", "I see no messages.", nullptr, nullptr },
        AnswerCase { "unclosed", "[{\"a\": 1}", nullptr, nullptr },
        AnswerCase { "brokenJson", "[{\"a\": }]", nullptr, nullptr },
        AnswerCase { "closerBeforeOpener", "] and then [", nullptr, nullptr }),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

struct FlagsOnlyCase {
    const char* name;
    const char* answer;
    const char* flags;
};

class CutFlagsAnswer : public ::testing::TestWithParam<FlagsOnlyCase> { };

// Here the answer is the flags alone, so the object found may be the wrapper or the flags
// themselves.
TEST_P(CutFlagsAnswer, FindsTheFlagsWithOrWithoutTheirWrapper)
{
    const FlagsOnlyCase& c = GetParam();
    const std::optional<QJsonObject> found = FlagPrompts::flagsAnswer(QString::fromUtf8(c.answer));
    if (!c.flags) {
        EXPECT_FALSE(found.has_value());
        return;
    }
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(compact(*found), QByteArray(c.flags));
}

// The wrapper is taken off just when its flags member is an object: {"flags": 3} is read as a bare
// object with a flag of that name. An object inside an array is found too, while text without a
// complete pair of braces, or with no JSON between them, gives nothing.
INSTANTIATE_TEST_SUITE_P(Answers, CutFlagsAnswer,
    ::testing::Values(FlagsOnlyCase { "wrapped", "{\"flags\": {\"open\": true}}", "{\"open\":true}" },
        FlagsOnlyCase { "bare", "Sure. {\"open\": true, \"people\": 3}", "{\"open\":true,\"people\":3}" },
        FlagsOnlyCase { "fenced", "```json\n{\"flags\": {}}\n```", "{}" },
        FlagsOnlyCase { "wrapperNotAnObject", "{\"flags\": 3}", "{\"flags\":3}" },
        FlagsOnlyCase { "anArray", "[{\"open\": true}]", "{\"open\":true}" },
        FlagsOnlyCase { "noBraces", "open: yes", nullptr },
        FlagsOnlyCase { "onlyOpening", "{\"open\": true", nullptr },
        FlagsOnlyCase { "notJson", "{open}", nullptr }),
    [](const ::testing::TestParamInfo<FlagsOnlyCase>& info) { return std::string(info.param.name); });

struct FenceCase {
    const char* text;
    const char* unfenced;
};

class Unfenced : public ::testing::TestWithParam<FenceCase> { };

TEST_P(Unfenced, DropsTheFenceAndOuterLineBreaks)
{
    EXPECT_EQ(
        FlagPrompts::unfenced(QString::fromUtf8(GetParam().text)), QString::fromUtf8(GetParam().unfenced));
}

// The opening line goes with its language word, and a missing closing fence does no harm. A fence
// in the middle of a line belongs to the text, as in "a ``` b". A lone fence leaves an empty text.
INSTANTIATE_TEST_SUITE_P(Texts, Unfenced,
    ::testing::Values(FenceCase { "```json\n[1]\n```", "[1]" }, FenceCase { "```\r\nabc\r\n```\n", "abc" },
        FenceCase { "```\nno closing fence\n", "no closing fence" },
        FenceCase { "```\na ``` b\n```", "a ``` b" },
        // Only line breaks go: spaces belong to the text.
        FenceCase { "\n  plain  \n", "  plain  " }, FenceCase { "```", "" }));

// ---- Values of the answer's flags --------------------------------------------------------------

TEST(FlagPromptsValues, MatchesMembersByNormalNameAndKeepsTheDeclaredName)
{
    // The name "door open" is matched by the member "Door-Open", so case and the separator between
    // words do not count.
    const QList<FlagSpec> specs {
        spec("door open", FlagKind::yesNo),
        spec("people", FlagKind::number),
        spec("title", FlagKind::text),
        spec("lamp", FlagKind::yesNo),
        spec("names", FlagKind::list),
    };
    // Five cases in one object: title has no member and is left out, stranger has no spec and is
    // ignored, people and lamp are null, and the other two carry values.
    const auto flags = testing::jsonOf(
        R"({"Door-Open": true, "PEOPLE": null, "lamp": null, "names": ["a"], "stranger": 1})");
    const QMap<QString, FlagValue> values = FlagPrompts::values(flags->toObject(), specs);

    QMap<QString, FlagValue> expected;
    expected.insert(QStringLiteral("door open"), FlagValue::yes());
    // A null member is read as no value, except for a yes/no flag, which it leaves unread.
    expected.insert(QStringLiteral("people"), FlagValue::none());
    expected.insert(QStringLiteral("names"), FlagValue::list({ QStringLiteral("a") }));
    // Comparing whole maps also proves which names are absent: title, lamp and stranger.
    EXPECT_EQ(values, expected);
}

TEST(FlagPromptsValues, UnreadableValuesAreLeftOut)
{
    // Both values are present but say nothing their kinds can use, so they are left out instead of
    // becoming none.
    const QList<FlagSpec> specs { spec("people", FlagKind::number), spec("open", FlagKind::yesNo) };
    const auto flags = testing::jsonOf(R"({"people": "about three", "open": "perhaps"})");
    EXPECT_TRUE(FlagPrompts::values(flags->toObject(), specs).isEmpty());
}

TEST(FlagPromptsValues, NoFlagsOrNoSpecsGiveNothing)
{
    // An answer without flags and an empty list of specs are ordinary input and give an empty map.
    EXPECT_TRUE(FlagPrompts::values(std::nullopt, { spec("open", FlagKind::yesNo) }).isEmpty());
    EXPECT_TRUE(FlagPrompts::values(QJsonObject { { QStringLiteral("open"), true } }, {}).isEmpty());
}

// ---- JSON values as text -----------------------------------------------------------------------

struct JsonTextCase {
    const char* json;
    const char* text;
};

class JsonText : public ::testing::TestWithParam<JsonTextCase> { };

TEST_P(JsonText, WritesNumbersInDecimal)
{
    // An absent member becomes Undefined, which is also what QJsonObject returns for a missing
    // key.
    const QJsonValue value = testing::jsonOf(GetParam().json).value_or(QJsonValue(QJsonValue::Undefined));
    EXPECT_EQ(FlagPrompts::jsonText(value), QString::fromUtf8(GetParam().text));
}

// Whole numbers lose their fraction, and 12345678901 keeps its digits although it does not fit 32
// bits; 1e300 does take an exponent. Null and absent are both empty. An object is written
// compactly with its keys sorted, and "%1" passes through untouched.
INSTANTIATE_TEST_SUITE_P(Values, JsonText,
    ::testing::Values(JsonTextCase { "\"a %1\"", "a %1" }, JsonTextCase { "3", "3" },
        JsonTextCase { "3.0", "3" }, JsonTextCase { "-0.5", "-0.5" },
        JsonTextCase { "12345678901", "12345678901" }, JsonTextCase { "1e300", "1e+300" },
        JsonTextCase { "true", "true" }, JsonTextCase { "null", "" }, JsonTextCase { "absent", "" },
        JsonTextCase { "{\"b\": [1], \"a\": 2}", "{\"a\":2,\"b\":[1]}" }));

} // namespace
} // namespace tovanel
