/*
 * Pins down both ends of Reader as a contract with a language model: the prompt it builds for a
 * picture, and the answer it reads back. Whole prompts are compared with golden texts, while
 * smaller tests check single properties of the turns, so a change of wording usually shows up in
 * both places. Answers run through a table of raw texts, each paired with the parsed result or
 * with no result at all. The small builders fill the structs by position, which ties them to the
 * order in which those structs declare their members.
 */
#include "translation/reader.h"

#include "golden.h"

#include <gtest/gtest.h>

namespace tovanel {

// GoogleTest finds this by argument-dependent lookup when a comparison fails, which is why it
// stands outside the unnamed namespace below. The "array" case, for instance, prints as "1 lines
// [Anna|Spanish|Hola|Hi|tab|Friends] without flags". Only the presence of flags is shown, not
// their values.
void PrintTo(const ReaderAnswer& answer, std::ostream* out)
{
    *out << answer.lines.size() << " lines";
    for (const ReadLine& line : answer.lines)
        *out << " [" << line.name.toStdString() << "|" << line.language.toStdString() << "|"
             << line.original.toStdString() << "|" << line.translation.toStdString() << "|"
             << line.rule.toStdString() << "|" << line.group.toStdString() << "]";
    *out << (answer.flags ? " with flags" : " without flags");
}

namespace {

// The length is given explicitly and must follow the literal: one byte for the escape, then 11 for
// "PNG picture", makes 12.
const QByteArray png("\x89PNG picture", 12);

// Builds an earlier message for the prompt. The language is Spanish whatever the text, and leaving
// out the group gives a line that has none, which is different from a group with an empty name.
Line kept(const char* name, const char* original, const char* translation, std::optional<QString> group = {})
{
    Line line;
    // A fresh id on each call, so the golden texts can only match as long as ids stay out of the
    // prompt.
    line.id = QUuid::createUuid();
    line.name = QString::fromUtf8(name);
    line.language = QStringLiteral("Spanish");
    line.original = QString::fromUtf8(original);
    line.translation = QString::fromUtf8(translation);
    line.group = std::move(group);
    // A fixed moment in UTC keeps the prompt the same on any day and in any time zone.
    line.time = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    return line;
}

FlagSpec flag(const char* name, FlagKind kind, const char* gives,
    std::optional<QList<FlagSpec::Detail>> details = std::nullopt)
{
    return FlagSpec { QString::fromUtf8(name), kind, std::move(details), QString::fromUtf8(gives) };
}

// ---- The prompt --------------------------------------------------------------------------------

struct PromptCase {
    // Serves both as the golden's name and as the test's name, so it must be unique and use only
    // letters, digits and underscores.
    const char* golden;
    QString instructions;
    QList<Line> recent;
    QString main;
    QStringList flags;
    QList<FlagSpec> publishes;
};

class ReadingPrompt : public ::testing::TestWithParam<PromptCase> { };

TEST_P(ReadingPrompt, IsWordForWordTheGoldenText)
{
    const PromptCase& c = GetParam();
    testing::expectGolden(QString::fromUtf8(c.golden),
        testing::transcript(Reader::turns(c.instructions, c.recent, c.main, png, c.flags, c.publishes)));
}

// The three cases go from an empty context to a full one. The second mixes a line that has name
// and group with one that has neither; the third covers the three flag kinds, with details given
// only for the object.
INSTANTIATE_TEST_SUITE_P(Prompts, ReadingPrompt,
    ::testing::Values(PromptCase { "reading_undescribed", QString(), {}, QStringLiteral("English"), {}, {} },
        PromptCase { "reading_recent", QStringLiteral("Each tab on the left is a group.\nIgnore the bot.\n"),
            {
                kept("Anna", "Hola", "Hello", QStringLiteral("Friends")),
                kept("", "Qué tal", "How are you"),
                // Text from the picture is data: a placeholder in it reaches the model unchanged.
                kept("{name} %1", "50% off %2 {count}", "%n {language}", QStringLiteral("%1")),
            },
            QStringLiteral("English"), {}, {} },
        PromptCase { "reading_flags", QStringLiteral("Watch the support chat."),
            { kept("Bob", "Ciao", "Hallo") }, QStringLiteral("German"),
            { QStringLiteral("{{Door}}.{{open}} = yes"), QStringLiteral("{{Lobby}}.{{Cam}}.{{people}} = 3") },
            {
                flag("waiting", FlagKind::yesNo, "whether a customer waits for an answer"),
                flag("count", FlagKind::number, ""),
                flag("size", FlagKind::object, "the box",
                    QList<FlagSpec::Detail> {
                        { QStringLiteral("w"), true }, { QStringLiteral("label"), false } }),
            } }),
    [](const ::testing::TestParamInfo<PromptCase>& info) { return std::string(info.param.golden); });

TEST(ReadingPromptShape, BlankInstructionsAreNoInstructions)
{
    const auto blank = Reader::turns(QStringLiteral(" \n\t\n"), {}, QStringLiteral("English"), png, {}, {});
    const auto none = Reader::turns(QString(), {}, QStringLiteral("English"), png, {}, {});
    // Equality alone would also hold if both prompts lacked the notice, so the next check looks
    // for its sentence in the system turn.
    EXPECT_EQ(blank, none);
    EXPECT_TRUE(none.at(0).text.contains(QStringLiteral("Nobody has described this area yet.")));
}

TEST(ReadingPromptShape, OnlyTheUserTurnCarriesThePicture)
{
    const auto turns = Reader::turns(QStringLiteral("x"), {}, QStringLiteral("English"), png, {}, {});
    // An ASSERT, because the at() calls below need both turns to exist.
    ASSERT_EQ(turns.size(), 2);
    EXPECT_EQ(turns.at(0).role, ChatTurn::Role::system);
    EXPECT_TRUE(turns.at(0).images.isEmpty());
    EXPECT_EQ(turns.at(1).role, ChatTurn::Role::user);
    EXPECT_EQ(turns.at(1).images, QList<QByteArray> { png });
}

// The two calls differ only in the last argument, the flags to publish. With none, the prompt asks
// for a bare array, and an empty picture is []. With one yes/no flag it asks for an object holding
// "messages" and "flags", and the flag's value is described as "true or false".
TEST(ReadingPromptShape, RecordedFlagsAskForAnObject)
{
    const auto plain = Reader::turns({}, {}, QStringLiteral("English"), png, {}, {});
    const auto flagged
        = Reader::turns({}, {}, QStringLiteral("English"), png, {}, { flag("open", FlagKind::yesNo, "") });
    EXPECT_TRUE(plain.at(1).text.endsWith(QStringLiteral("]. An empty picture is [].")));
    EXPECT_TRUE(flagged.at(1).text.endsWith(
        QStringLiteral(", \"flags\": {\"open\": true or false}}. An empty picture has \"messages\": [].")));
}

// ---- The answer --------------------------------------------------------------------------------

ReadLine line(const char* name, const char* language, const char* original, const char* translation = "",
    const char* rule = "", const char* group = "")
{
    return ReadLine { QString::fromUtf8(name), QString::fromUtf8(language), QString::fromUtf8(original),
        QString::fromUtf8(translation), QString::fromUtf8(rule), QString::fromUtf8(group) };
}

struct ParseCase {
    const char* name;
    const char* answer;
    // No value means the answer could not be read. That is distinct from an empty ReaderAnswer,
    // which means it was read and held no messages.
    std::optional<ReaderAnswer> expected;
};

class ParseReading : public ::testing::TestWithParam<ParseCase> { };

TEST_P(ParseReading, ReadsTheMessagesLeniently)
{
    EXPECT_EQ(Reader::parseWithFlags(QString::fromUtf8(GetParam().answer)), GetParam().expected);
}

// Must equal the "flags" object in the objectWithFlags answer, since the comparison includes it.
const QJsonObject openFlags { { QStringLiteral("open"), true } };

INSTANTIATE_TEST_SUITE_P(Answers, ParseReading,
    ::testing::Values(
        ParseCase { "array",
            R"([{"name": "Anna", "language": "Spanish", "original": "Hola", "translation": "Hi", "rule": "tab", "group": "Friends"}])",
            ReaderAnswer { { line("Anna", "Spanish", "Hola", "Hi", "tab", "Friends") }, std::nullopt } },
        ParseCase { "emptyArray", "[]", ReaderAnswer {} },
        ParseCase { "fencedWithProse", "Here they are:\n```json\n[{\"original\": \"Hi\"}]\n```",
            ReaderAnswer { { line("", "", "Hi") }, std::nullopt } },
        ParseCase { "objectWithFlags", R"({"messages": [{"original": "Hi"}], "flags": {"open": true}})",
            ReaderAnswer { { line("", "", "Hi") }, openFlags } },
        ParseCase { "objectWithoutFlags", R"({"messages": []})", ReaderAnswer {} },
        ParseCase { "textInPlaceOfOriginal", R"([{"original": "", "text": "Hola"}, {"text": "Adiós"}])",
            ReaderAnswer { { line("", "", "Hola"), line("", "", "Adiós") }, std::nullopt } },
        ParseCase { "blankOriginalDropped", R"([{"original": " \t "}, {"original": "kept"}])",
            ReaderAnswer { { line("", "", "kept") }, std::nullopt } },
        ParseCase { "plainStringDropped", R"(["Hola", {"original": "Hi"}])",
            ReaderAnswer { { line("", "", "Hi") }, std::nullopt } },
        ParseCase { "numbersAsText", R"([{"name": 42, "original": 3.5, "language": "German", "group": 2}])",
            ReaderAnswer { { line("42", "German", "3.5", "", "", "2") }, std::nullopt } },
        ParseCase { "originalUntrimmed", R"([{"original": "  hi \n"}])",
            ReaderAnswer { { line("", "", "  hi \n") }, std::nullopt } },
        ParseCase { "noJson", "I could not read the picture.", std::nullopt },
        ParseCase { "brokenJson", R"([{"original": "Hi"})", std::nullopt },
        ParseCase { "scalar", "42", std::nullopt }),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tovanel
