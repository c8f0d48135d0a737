/*
 * Checks the small readers that turn words into actions: Step::parse for a single step,
 * Keys::parse for a key combination and Every::parse for a timer's JSON value. Each of their
 * tables pairs an input with the expected value, and std::nullopt means that the input is refused.
 * Keys that belong to the desktop are followed further, through Keys::session, Step::notUsed, a
 * compiled rule and a parsed command, since the explanation must stay the same along the way.
 * typesText is tested on strokes built directly, not read from text.
 */
#include "acting/commands.h"
#include "platform/key_stroke.h"
#include "rules/every.h"
#include "rules/keys.h"
#include "rules/sentences.h"
#include "rules/step.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace tovanel {

// GoogleTest finds this through the namespace of Step, so it has to stay outside the unnamed
// namespace below; otherwise a failed comparison would not show the step as JSON.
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

// Shared by several instantiations below. Each needs its own prefix, such as Clicks or Waits,
// because GoogleTest wants them unique within a suite.
class StepParse : public ::testing::TestWithParam<StepCase> { };

TEST_P(StepParse, TakesOnlyTheGrammarsForms)
{
    // The input is added to the message because the generated test name carries only an index.
    EXPECT_EQ(Step::parse(QString::fromUtf8(GetParam().text)), GetParam().step) << GetParam().text;
}

// No target means the thing the rule has seen, which is what "click it" and a bare "click" give.
Step click(Step::Click kind, const char* target = nullptr)
{
    return Step::click(kind, target ? std::optional(QString::fromUtf8(target)) : std::nullopt);
}

// Blanks, periods and semicolons at the end are cut, so "click it.;" is the same as "click it".
// The word "it" has to stand alone, or "click item" would lose its target, and "click it twice" is
// still one left click, not a double one.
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

// The words around the name and one pair of quotes are taken off, and what is left must be a
// combination that can be read: "the Return key" leaves Return, while "the moon" leaves no known
// key. The step keeps the combination as written, "Cmd + Shift + T", blanks included.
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

// Case and inner quotes are typed as given. One outer pair of quotes is removed if its two marks
// belong together, so "a' keeps both of its marks, and a lone quote is itself the text. An empty
// text is refused. Unlike click, the verb needs a word boundary: "typed hello" is no step.
INSTANTIATE_TEST_SUITE_P(Typing, StepParse,
    ::testing::Values(StepCase { "type \"hello\"", Step::type("hello") },
        StepCase { "Type Hello World", Step::type("Hello World") },
        StepCase { "type He said \"hi\"", Step::type("He said \"hi\"") },
        StepCase { "type \"He said \"hi\"\"", Step::type("He said \"hi\"") },
        StepCase { "type \u2018x\u2019", Step::type("x") }, StepCase { "type 'it''s'", Step::type("it''s") },
        StepCase { "type \"a'", Step::type("\"a'") }, StepCase { "type \"", Step::type("\"") },
        StepCase { "type   ", std::nullopt }, StepCase { "type \"\"", std::nullopt },
        StepCase { "typed hello", std::nullopt }));

// The first argument is true for up, the second when the text speaks of the area, in capitals or
// not.
INSTANTIATE_TEST_SUITE_P(Scrolls, StepParse,
    ::testing::Values(StepCase { "scroll down over the area", Step::scroll(false, true) },
        StepCase { "Scroll up", Step::scroll(true, false) },
        StepCase { "scroll up the AREA", Step::scroll(true, true) }, StepCase { "scroll left", std::nullopt },
        StepCase { "scrolling up", std::nullopt }));

// A number without a unit is in seconds; 500 ms becomes 0.5 and 1 min becomes 60. That is the
// longest wait, and a longer one is refused, not shortened: 2 minutes would be 120. 1e999 is
// beyond the range of a double. Without a number the wait is 0.5 s, but only for a bare "wait" or
// words such as "a bit"; "wait for the dialog" gives no length and is refused.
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

// Takes the modifiers in the order control, alt, shift and leaves the fourth off; strokes with
// super are written out in full where they are needed.
KeyStroke combo(quint32 keysym, bool control = false, bool alt = false, bool shift = false)
{
    return KeyStroke { keysym, KeyModifiers { control, alt, shift, false } };
}

// Command, Windows, super and meta count as Control, so the row that strings seven such words
// together gives Control alone, and a repeated modifier changes nothing. A capital letter does not
// add Shift: "A" is the plain key a. Function keys are counted from f1, so F5 is f1 + 4.
INSTANTIATE_TEST_SUITE_P(Combinations, KeysParse,
    ::testing::Values(KeysCase { "Cmd + Shift + T", combo('t', true, false, true) },
        // The stop key belongs to the desktop: it is never read as a key to press.
        KeysCase { "ctrl+option+delete", std::nullopt }, KeysCase { "control+alt+backspace", std::nullopt },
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

// The plus sign is both the separator and a key. It is the key only when it is the whole text;
// otherwise empty parts are skipped, so "ctrl++a" is Ctrl+a, while "cmd++" is left without a key
// and refused.
INSTANTIATE_TEST_SUITE_P(ThePlusKey, KeysParse,
    ::testing::Values(KeysCase { "+", combo(Keys::Keysym::plus) },
        KeysCase { " + ", combo(Keys::Keysym::plus) }, KeysCase { "cmd++", std::nullopt },
        KeysCase { "++", std::nullopt }, KeysCase { "+a", combo('a') },
        KeysCase { "ctrl++a", combo('a', true) }));

// The parts need plus signs between them, the modifiers come before the key, and there must be a
// key: "c+ctrl" has the wrong order and "ctrl" has no key. An empty part is skipped but one that
// holds a blank is not, so "ctrl+ +c" fails where "ctrl++a" passes.
INSTANTIATE_TEST_SUITE_P(Refused, KeysParse,
    ::testing::Values(KeysCase { "", std::nullopt }, KeysCase { "hyper+x", std::nullopt },
        KeysCase { "\u2318c", std::nullopt }, KeysCase { "ctrl", std::nullopt },
        KeysCase { "ctrl+ +c", std::nullopt }, KeysCase { "c+ctrl", std::nullopt },
        KeysCase { "moon", std::nullopt }, KeysCase { "f13", std::nullopt }, KeysCase { "!", std::nullopt },
        KeysCase { "page  up", std::nullopt }, KeysCase { "\u00e9", std::nullopt }));

// ---- Keys of the desktop ---------------------------------------------------------------------------------

struct DesktopKeyCase {
    const char* text;
    // Selects the sentence in notUsedLine as well as being the expected result of Keys::session.
    SessionKey kind;
};

class DesktopKeys : public ::testing::TestWithParam<DesktopKeyCase> { };

// The line that says why, naming the key as it was written.
QString notUsedLine(const DesktopKeyCase& c)
{
    const QString keys = QString::fromUtf8(c.text);
    return c.kind == SessionKey::stopKey
        ? keys + QStringLiteral(" is not used: it is the stop key, Ctrl+Alt+Backspace.")
        : keys + QStringLiteral(" is not used: that key belongs to the desktop, not to a program.");
}

// Keys::parse only refuses, Keys::session tells which sort of key it was, and Step::notUsed gives
// the line for the user. The same text goes through all of them, then through a rule and a
// command.
TEST_P(DesktopKeys, AreRefusedWithALineThatNamesThemInRulesAndCommands)
{
    const DesktopKeyCase& c = GetParam();
    const QString keys = QString::fromUtf8(c.text);
    const QString step = QStringLiteral("press ") + keys;
    EXPECT_EQ(Keys::parse(keys), std::nullopt);
    EXPECT_EQ(Keys::session(keys), c.kind);
    EXPECT_EQ(Step::parse(step), std::nullopt);
    // Keeps the two checks below from reading an empty optional.
    ASSERT_TRUE(Step::notUsed(step));
    EXPECT_EQ(Step::notUsed(step)->english, notUsedLine(c));
    EXPECT_EQ(Step::notUsed(step)->shown, notUsedLine(c));

    // A rule's step: the rule keeps its other steps, and the not-used line says why.
    QJsonObject rule { { QStringLiteral("when"), QStringLiteral("a dialog shows") },
        { QStringLiteral("steps"), QJsonArray { QStringLiteral("click it"), step } } };
    QJsonObject answer { { QStringLiteral("rules"), QJsonArray { rule } } };
    // The resolver has nothing to answer, as neither the instructions nor the rule names a flag.
    const std::optional<Compiled> form = Sentences::compile(QString::fromUtf8(QJsonDocument(answer).toJson()),
        QStringLiteral("Click OK."), [](const FlagRead&) { return std::nullopt; });
    ASSERT_TRUE(form);
    ASSERT_EQ(form->rules.size(), 1);
    // The refused press is the last step, so the rule survives with its click; a readable step
    // after it would cost the whole rule.
    EXPECT_EQ(form->rules.first().steps, QList<Step> { Step::click(Step::Click::left) });
    EXPECT_EQ(form->notUsed, QStringList { QStringLiteral("a dialog shows: ") + notUsedLine(c) });

    // A command's step refuses the whole command, with the same line.
    QJsonObject command { { QStringLiteral("steps"), QJsonArray { QStringLiteral("click it"), step } } };
    const std::variant<Commands::Parsed, CompileFailure> read
        = Commands::parse(QString::fromUtf8(QJsonDocument(command).toJson()));
    // std::get throws when the variant holds the other type, so the check has to come first.
    ASSERT_TRUE(std::holds_alternative<CompileFailure>(read));
    // No "a dialog shows: " stands before the line, because a command has no "when".
    EXPECT_EQ(std::get<CompileFailure>(read).why.english, notUsedLine(c));
}

// "delete" counts as Backspace here, while "del" and "forward delete" are the Delete key of the
// next table. cmd and opt stand for Ctrl and Alt, and an added Shift does not turn the stop key
// into another combination.
INSTANTIATE_TEST_SUITE_P(StopKey, DesktopKeys,
    ::testing::Values(DesktopKeyCase { "ctrl+alt+backspace", SessionKey::stopKey },
        DesktopKeyCase { "ctrl+option+delete", SessionKey::stopKey },
        DesktopKeyCase { "Control + Alt + BackSpace", SessionKey::stopKey },
        DesktopKeyCase { "cmd+opt+delete", SessionKey::stopKey },
        DesktopKeyCase { "ctrl+alt+shift+backspace", SessionKey::stopKey }));

// It takes both modifiers to make these the desktop's: "ctrl+del", "alt+f4" and a plain "f1"
// remain keys for programs, as a later table shows.
INSTANTIATE_TEST_SUITE_P(DesktopCombinations, DesktopKeys,
    ::testing::Values(DesktopKeyCase { "ctrl+alt+del", SessionKey::desktop },
        DesktopKeyCase { "ctrl+alt+forward delete", SessionKey::desktop },
        DesktopKeyCase { "ctrl+alt+F1", SessionKey::desktop },
        DesktopKeyCase { "ctrl+option+f7", SessionKey::desktop },
        DesktopKeyCase { "ctrl+alt+f12", SessionKey::desktop }));

// Case, the XF86 prefix, and blanks or underscores between the words make no difference to a name,
// so "log out" and "XF86LogOff" are both caught. Modifiers do not change the result either, as
// "shift+sleep" shows.
INSTANTIATE_TEST_SUITE_P(SessionAndPowerKeys, DesktopKeys,
    ::testing::Values(DesktopKeyCase { "XF86PowerOff", SessionKey::desktop },
        DesktopKeyCase { "power off", SessionKey::desktop }, DesktopKeyCase { "Power", SessionKey::desktop },
        DesktopKeyCase { "XF86PowerDown", SessionKey::desktop },
        DesktopKeyCase { "Sleep", SessionKey::desktop },
        DesktopKeyCase { "XF86Suspend", SessionKey::desktop },
        DesktopKeyCase { "hibernate", SessionKey::desktop },
        DesktopKeyCase { "standby", SessionKey::desktop },
        DesktopKeyCase { "XF86LogOff", SessionKey::desktop },
        DesktopKeyCase { "log out", SessionKey::desktop },
        DesktopKeyCase { "Terminate_Server", SessionKey::desktop },
        DesktopKeyCase { "XF86_Terminate_Server", SessionKey::desktop },
        DesktopKeyCase { "XF86Switch_VT_1", SessionKey::desktop },
        DesktopKeyCase { "XF86Switch_VT_12", SessionKey::desktop },
        DesktopKeyCase { "switch vt 3", SessionKey::desktop },
        DesktopKeyCase { "ctrl+alt+XF86Switch_VT_2", SessionKey::desktop },
        DesktopKeyCase { "shift+sleep", SessionKey::desktop }));

// Keys near the desktop's that belong to programs.
INSTANTIATE_TEST_SUITE_P(ProgramsKeys, KeysParse,
    ::testing::Values(KeysCase { "ctrl+backspace", combo(Keys::Keysym::backSpace, true) },
        KeysCase { "alt+backspace", combo(Keys::Keysym::backSpace, false, true) },
        KeysCase { "ctrl+alt+t", combo('t', true, true) },
        KeysCase { "ctrl+del", combo(Keys::Keysym::deleteKey, true) },
        KeysCase { "alt+f4", combo(Keys::Keysym::f1 + 3, false, true) },
        KeysCase { "ctrl+f1", combo(Keys::Keysym::f1, true) }, KeysCase { "f1", combo(Keys::Keysym::f1) },
        KeysCase { "switch_vt_13", std::nullopt }, KeysCase { "switch_vt_0", std::nullopt },
        KeysCase { "powers", std::nullopt }));

// Step::notUsed answers only for presses of the desktop's keys. "press the moon" is no valid step
// either, but gets no line here, and after click or type the same key words are a target or a
// text.
TEST(DesktopKeyWords, OtherStepsAreNotRefusedAsKeysOfTheDesktop)
{
    EXPECT_EQ(Step::notUsed(u"press ctrl+backspace"), std::nullopt);
    EXPECT_EQ(Step::notUsed(u"press the moon"), std::nullopt);
    EXPECT_EQ(Step::notUsed(u"click ctrl+alt+backspace"), std::nullopt);
    EXPECT_EQ(Step::notUsed(u"type ctrl+alt+backspace"), std::nullopt);
    // The words around a key's name are taken off as for any press.
    ASSERT_TRUE(Step::notUsed(u"Press the Ctrl+Alt+Delete key."));
    // The line keeps the user's own name for the key, Ctrl+Alt+Delete, next to the stop key's
    // usual one.
    EXPECT_EQ(Step::notUsed(u"Press the Ctrl+Alt+Delete key.")->english,
        QStringLiteral("Ctrl+Alt+Delete is not used: it is the stop key, Ctrl+Alt+Backspace."));
}

// ---- Keys that type ---------------------------------------------------------------------------------

struct TypingCase {
    KeyStroke stroke;
    // True if the stroke puts text into a program, be it a character or a paste.
    bool types;
};

class TypingKeys : public ::testing::TestWithParam<TypingCase> { };

TEST_P(TypingKeys, PrintableKeysAndPastesType)
{
    // The key symbol is shown in hexadecimal, the form in which insertKey is written too.
    EXPECT_EQ(typesText(GetParam().stroke), GetParam().types) << std::hex << GetParam().stroke.keysym;
}

// With Shift this key pastes and so counts as typing; alone it does not.
constexpr quint32 insertKey = 0xff63;

// A printable key types with or without Shift, but not with Ctrl, Alt or super. The exception is
// v, which pastes with Ctrl, Ctrl+Shift or super; Ctrl+C puts nothing in and does not count. Space
// types, while Return and Tab do not.
INSTANTIATE_TEST_SUITE_P(Strokes, TypingKeys,
    ::testing::Values(TypingCase { combo('h'), true }, TypingCase { combo('h', false, false, true), true },
        TypingCase { combo('1'), true }, TypingCase { combo(Keys::Keysym::space), true },
        TypingCase { combo(Keys::Keysym::plus), true }, TypingCase { combo(0xe9), true },
        TypingCase { combo('v', true), true }, TypingCase { combo('v', true, false, true), true },
        TypingCase { KeyStroke { 'v', { .super = true } }, true },
        TypingCase { combo(insertKey, false, false, true), true }, TypingCase { combo('h', true), false },
        TypingCase { combo('h', false, true), false },
        TypingCase { KeyStroke { 'h', { .super = true } }, false },
        TypingCase { combo(Keys::Keysym::returnKey), false }, TypingCase { combo(Keys::Keysym::tab), false },
        TypingCase { combo(Keys::Keysym::f1 + 4), false }, TypingCase { combo(Keys::Keysym::escape), false },
        TypingCase { combo(insertKey), false }, TypingCase { combo('c', true), false }));

// ---- Timers ---------------------------------------------------------------------------------------------

struct EveryCase {
    const char* json;
    // The shortest and the longest time, in seconds.
    std::optional<Every> every;
};

class EveryParse : public ::testing::TestWithParam<EveryCase> { };

TEST_P(EveryParse, ClampsAndOrdersWhatItCanRead)
{
    // Wrapped in an array so that bare numbers, texts and null are JSON documents too.
    const QJsonDocument document
        = QJsonDocument::fromJson(QByteArray("[") + GetParam().json + QByteArray("]"));
    // A slip in a literal stops the test here. Without this the value would read as undefined and
    // could pass for one of the refused cases.
    ASSERT_TRUE(document.isArray()) << GetParam().json;
    EXPECT_EQ(Every::parse(document.array().at(0)), GetParam().every) << GetParam().json;
}

// Times are kept between 1 second and a day: 0.5 becomes 1 and 100000 becomes 86400. Zero and
// negative numbers are refused, not raised, even as one end of a range. Ends in the wrong order
// are swapped, 600 and 60 giving 60 to 600, and a single end serves as both. true counts as 1 and
// passes, false is refused. A text may have blanks around its number but nothing else, so "5
// minutes" is refused.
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

// Undefined is what QJsonObject returns for a missing key, as for a rule without "every". It
// cannot be written in JSON, so the table above has no row for it.
TEST(EveryParse, NothingGivesNoTimer)
{
    EXPECT_EQ(Every::parse(QJsonValue(QJsonValue::Undefined)), std::nullopt);
}

} // namespace
} // namespace tovanel
