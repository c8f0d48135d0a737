#include "rules/every.h"
#include "rules/keys.h"
#include "rules/step.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace tovanel {

void PrintTo(const Step& step, std::ostream* out)
{
    *out << QJsonDocument(toJson(step).toObject()).toJson(QJsonDocument::Compact).toStdString();
}

namespace {

// ---- Steps ----------------------------------------------------------------------------------------------

struct StepCase {
    const char* text;
    std::optional<Step> step;
};

class StepParse : public ::testing::TestWithParam<StepCase> { };

TEST_P(StepParse, TakesOnlyTheGrammarsForms)
{
    EXPECT_EQ(Step::parse(QString::fromUtf8(GetParam().text)), GetParam().step) << GetParam().text;
}

Step click(Step::Click kind, const char* target = nullptr)
{
    return Step::click(kind, target ? std::optional(QString::fromUtf8(target)) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Clicks, StepParse,
    ::testing::Values(
        StepCase { "  Click on the Send button. ", click(Step::Click::left, "the Send button") },
        StepCase { "click it", click(Step::Click::left) },
        StepCase { "click on it", click(Step::Click::left) },
        StepCase { "click the object", click(Step::Click::left) },
        StepCase { "click it twice", click(Step::Click::left) },
        StepCase { "click", click(Step::Click::left) }, StepCase { "click it.;", click(Step::Click::left) },
        StepCase { "click item", click(Step::Click::left, "item") },
        StepCase { "Double-click Inbox", click(Step::Click::double_, "Inbox") },
        StepCase { "double click it", click(Step::Click::double_) },
        StepCase { "right click the file;", click(Step::Click::right, "the file") },
        StepCase { "Right-Click it", click(Step::Click::right) },
        StepCase { "left-click OK", click(Step::Click::left, "OK") },
        // Only a lower-case "on " is the preposition; what follows it is not trimmed again.
        StepCase { "click On Send", click(Step::Click::left, "On Send") },
        StepCase { "click on  Send", click(Step::Click::left, " Send") },
        // A prefix needs no word boundary.
        StepCase { "clicks", click(Step::Click::left, "s") }));

INSTANTIATE_TEST_SUITE_P(Presses, StepParse,
    ::testing::Values(StepCase { "press the Return key", Step::press("Return") },
        StepCase { "press Cmd + Shift + T", Step::press("Cmd + Shift + T") },
        StepCase { "Press 'Escape'", Step::press("Escape") },
        StepCase { "press \u201cTab\u201d", Step::press("Tab") },
        StepCase { "press the key F5", Step::press("F5") },
        StepCase { "press the space button.", Step::press("space") },
        StepCase { "press +", Step::press("+") }, StepCase { "press hyper+x", std::nullopt },
        StepCase { "press the moon", std::nullopt },
        // The closing quote is not at the end, so it stays on the name once " key" is dropped.
        StepCase { "press \"Enter\" key", std::nullopt }, StepCase { "pressed a", std::nullopt },
        StepCase { "press ", std::nullopt }));

INSTANTIATE_TEST_SUITE_P(Typing, StepParse,
    ::testing::Values(StepCase { "type \"hello\"", Step::type("hello") },
        StepCase { "Type Hello World", Step::type("Hello World") },
        StepCase { "type He said \"hi\"", Step::type("He said \"hi\"") },
        StepCase { "type \"He said \"hi\"\"", Step::type("He said \"hi\"") },
        StepCase { "type \u2018x\u2019", Step::type("x") }, StepCase { "type 'it''s'", Step::type("it''s") },
        StepCase { "type \"a'", Step::type("\"a'") }, StepCase { "type \"", Step::type("\"") },
        StepCase { "type   ", std::nullopt }, StepCase { "type \"\"", std::nullopt },
        StepCase { "typed hello", std::nullopt }));

INSTANTIATE_TEST_SUITE_P(Scrolls, StepParse,
    ::testing::Values(StepCase { "scroll down over the area", Step::scroll(false, true) },
        StepCase { "Scroll up", Step::scroll(true, false) },
        StepCase { "scroll up the AREA", Step::scroll(true, true) }, StepCase { "scroll left", std::nullopt },
        StepCase { "scrolling up", std::nullopt }));

INSTANTIATE_TEST_SUITE_P(Waits, StepParse,
    ::testing::Values(StepCase { "wait", Step::wait(0.5) }, StepCase { "Wait a moment.", Step::wait(0.5) },
        StepCase { "wait a bit", Step::wait(0.5) }, StepCase { "wait for a bit, then go", Step::wait(0.5) },
        StepCase { "wait 2", Step::wait(2) }, StepCase { "wait 2 seconds", Step::wait(2) },
        StepCase { "wait2s", Step::wait(2) }, StepCase { "wait 1.5 sec", Step::wait(1.5) },
        StepCase { "wait 500 ms", Step::wait(0.5) }, StepCase { "wait 250 milliseconds", Step::wait(0.25) },
        StepCase { "wait 1 min", Step::wait(60) }, StepCase { "wait 60", Step::wait(60) },
        StepCase { "wait 0", Step::wait(0) }, StepCase { "wait 2e1", Step::wait(20) },
        StepCase { "wait 2 minutes", std::nullopt }, StepCase { "wait 61", std::nullopt },
        StepCase { "wait 1e999", std::nullopt }, StepCase { "wait -1", std::nullopt },
        StepCase { "wait for the dialog", std::nullopt },
        // Only the whole words count as a short wait.
        StepCase { "wait until the orbit ends", std::nullopt },
        StepCase { "wait momentarily", std::nullopt }));

INSTANTIATE_TEST_SUITE_P(Others, StepParse,
    ::testing::Values(StepCase { "", std::nullopt }, StepCase { "...", std::nullopt },
        StepCase { "open the menu", std::nullopt }, StepCase { "  hover over it", std::nullopt }));

// ---- Keys -----------------------------------------------------------------------------------------------

struct KeysCase {
    const char* text;
    std::optional<KeyStroke> combo;
};

class KeysParse : public ::testing::TestWithParam<KeysCase> { };

TEST_P(KeysParse, ReadsModifierWordsAndOneKey)
{
    EXPECT_EQ(Keys::parse(QString::fromUtf8(GetParam().text)), GetParam().combo) << GetParam().text;
}

KeyStroke combo(quint32 keysym, bool control = false, bool alt = false, bool shift = false)
{
    return KeyStroke { keysym, KeyModifiers { control, alt, shift, false } };
}

INSTANTIATE_TEST_SUITE_P(Combinations, KeysParse,
    ::testing::Values(KeysCase { "Cmd + Shift + T", combo('t', true, false, true) },
        KeysCase { "ctrl+option+delete", combo(Keys::Keysym::backSpace, true, true) },
        KeysCase { "control+alt+backspace", combo(Keys::Keysym::backSpace, true, true) },
        KeysCase { "opt+del", combo(Keys::Keysym::deleteKey, false, true) },
        KeysCase { "forward delete", combo(Keys::Keysym::deleteKey) },
        KeysCase { "\u2318+\u21e7+\u2325+\u2303+z", combo('z', true, true, true) },
        KeysCase { "command+ctrl+ctl+win+super+meta+windows+a", combo('a', true) },
        KeysCase { "shift+shift+1", combo('1', false, false, true) }, KeysCase { "A", combo('a') },
        KeysCase { "cmd+=", combo('=', true) }, KeysCase { "ctrl+-", combo('-', true) },
        KeysCase { "`", combo('`') }, KeysCase { "\\", combo('\\') },
        KeysCase { "F5", combo(Keys::Keysym::f1 + 4) }, KeysCase { "f12", combo(Keys::Keysym::f1 + 11) },
        KeysCase { "Enter", combo(Keys::Keysym::returnKey) },
        KeysCase { "Page Down", combo(Keys::Keysym::pageDown) },
        KeysCase { "left arrow", combo(Keys::Keysym::left) },
        KeysCase { "arrow up", combo(Keys::Keysym::up) }, KeysCase { "esc", combo(Keys::Keysym::escape) },
        KeysCase { "spacebar", combo(Keys::Keysym::space) }, KeysCase { " tab ", combo(Keys::Keysym::tab) }));

INSTANTIATE_TEST_SUITE_P(ThePlusKey, KeysParse,
    ::testing::Values(KeysCase { "+", combo(Keys::Keysym::plus) },
        KeysCase { " + ", combo(Keys::Keysym::plus) }, KeysCase { "cmd++", std::nullopt },
        KeysCase { "++", std::nullopt }, KeysCase { "+a", combo('a') },
        KeysCase { "ctrl++a", combo('a', true) }));

INSTANTIATE_TEST_SUITE_P(Refused, KeysParse,
    ::testing::Values(KeysCase { "", std::nullopt }, KeysCase { "hyper+x", std::nullopt },
        KeysCase { "\u2318c", std::nullopt }, KeysCase { "ctrl", std::nullopt },
        KeysCase { "ctrl+ +c", std::nullopt }, KeysCase { "c+ctrl", std::nullopt },
        KeysCase { "moon", std::nullopt }, KeysCase { "f13", std::nullopt }, KeysCase { "!", std::nullopt },
        KeysCase { "page  up", std::nullopt }, KeysCase { "\u00e9", std::nullopt }));

// ---- Timers ---------------------------------------------------------------------------------------------

struct EveryCase {
    const char* json;
    std::optional<Every> every;
};

class EveryParse : public ::testing::TestWithParam<EveryCase> { };

TEST_P(EveryParse, ClampsAndOrdersWhatItCanRead)
{
    // Wrapped in an array so that bare numbers, texts and null are JSON documents too.
    const QJsonDocument document
        = QJsonDocument::fromJson(QByteArray("[") + GetParam().json + QByteArray("]"));
    ASSERT_TRUE(document.isArray()) << GetParam().json;
    EXPECT_EQ(Every::parse(document.array().at(0)), GetParam().every) << GetParam().json;
}

INSTANTIATE_TEST_SUITE_P(Values, EveryParse,
    ::testing::Values(EveryCase { "30", Every { 30, 30 } }, EveryCase { "\"45\"", Every { 45, 45 } },
        EveryCase { "\" 7.5\\t\"", Every { 7.5, 7.5 } }, EveryCase { "0.5", Every { 1, 1 } },
        EveryCase { "100000", Every { 86400, 86400 } }, EveryCase { "true", Every { 1, 1 } },
        EveryCase { "{\"min\": 600, \"max\": 60}", Every { 60, 600 } },
        EveryCase { "{\"min\": 5, \"max\": 10}", Every { 5, 10 } },
        EveryCase { "{\"max\": 90}", Every { 90, 90 } }, EveryCase { "{\"min\": \"20\"}", Every { 20, 20 } },
        EveryCase { "{\"min\": 0.1, \"max\": 1e9}", Every { 1, 86400 } },
        EveryCase { "{\"min\": 5, \"max\": 0}", std::nullopt }, EveryCase { "{\"min\": -5}", std::nullopt },
        EveryCase { "{}", std::nullopt }, EveryCase { "-3", std::nullopt }, EveryCase { "0", std::nullopt },
        EveryCase { "false", std::nullopt }, EveryCase { "\"soon\"", std::nullopt },
        EveryCase { "\"5 minutes\"", std::nullopt }, EveryCase { "\"inf\"", std::nullopt },
        EveryCase { "\"\"", std::nullopt }, EveryCase { "null", std::nullopt },
        EveryCase { "[5]", std::nullopt }));

TEST(EveryParse, NothingGivesNoTimer)
{
    EXPECT_EQ(Every::parse(QJsonValue(QJsonValue::Undefined)), std::nullopt);
}

} // namespace
} // namespace tovanel
