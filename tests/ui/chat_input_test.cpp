/*
 * Sends key and input-method events to the text view inside a ChatInput and checks the signals,
 * text and height that come back. The shared fixture owns the field and the spies on its signals,
 * so each test starts from a new, empty field. Key events are delivered synchronously and their
 * effect is checked at once, while text, suggestions and sizes set from outside are measured later
 * and need settle() first. One line gives a height of 32 and each further line adds 18, up to 158
 * for eight lines.
 */
#include "ui/editor/chat_input.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

class ChatInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        input.resize(400, input.fieldHeight());
        input.show();
        view()->setFocus();
    }

    InputTextView* view() { return input.textView(); }

    // Runs what the field queued for after an update (its measurement).
    static void settle() { QCoreApplication::processEvents(); }

    void compose(const QString& preedit)
    {
        // Preedit text is not part of the document until commit() delivers it. The empty list
        // means no formatting attributes.
        QInputMethodEvent event(preedit, {});
        QCoreApplication::sendEvent(view(), &event);
    }

    void commit(const QString& text)
    {
        // A default event has an empty preedit string, so sending it with a commit string both
        // inserts the text and ends the running composition.
        QInputMethodEvent event;
        event.setCommitString(text);
        QCoreApplication::sendEvent(view(), &event);
    }

    // Must stay above the spies: members are built in declaration order and the spies connect to
    // this object.
    ChatInput input;
    QSignalSpy sent { &input, &ChatInput::send };
    QSignalSpy accepted { &input, &ChatInput::accept };
    QSignalSpy changed { &input, &ChatInput::changed };
};

TEST_F(ChatInputTest, ReturnSendsAndShiftReturnBreaksTheLine)
{
    QTest::keyClicks(view(), QStringLiteral("a"));
    QTest::keyClick(view(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(view(), QStringLiteral("b"));
    EXPECT_EQ(sent.count(), 0);
    EXPECT_EQ(input.text(), QStringLiteral("a\nb"));

    QTest::keyClick(view(), Qt::Key_Return);
    EXPECT_EQ(sent.count(), 1);
    // Sending leaves the text to the owner.
    EXPECT_EQ(input.text(), QStringLiteral("a\nb"));
    QTest::keyClick(view(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(sent.count(), 2);
    // Other modifiers do not matter.
    QTest::keyClick(view(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(sent.count(), 3);
}

TEST_F(ChatInputTest, ReturnInAnEmptyFieldStillSends)
{
    QTest::keyClick(view(), Qt::Key_Return);
    EXPECT_EQ(sent.count(), 1);
    EXPECT_EQ(input.text(), QString());
}

TEST_F(ChatInputTest, ReturnDuringCompositionGoesToTheInputMethod)
{
    compose(QStringLiteral("かな"));
    ASSERT_TRUE(view()->composing());
    // The same key that sends elsewhere must not send here; once commit() has ended the
    // composition, it sends again.
    QTest::keyClick(view(), Qt::Key_Return);
    EXPECT_EQ(sent.count(), 0);

    commit(QStringLiteral("仮名"));
    EXPECT_FALSE(view()->composing());
    QTest::keyClick(view(), Qt::Key_Return);
    EXPECT_EQ(sent.count(), 1);
    // Checks for containment, not equality, so the test does not fix what the earlier Return may
    // have left around the committed word.
    EXPECT_TRUE(input.text().contains(QStringLiteral("仮名")));
}

struct TabCase {
    const char* name;
    const char* typed;
    bool suggested;
    Qt::Key key;
    bool accepted;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const TabCase& c, std::ostream* os)
{
    *os << c.name;
}

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class ChatInputTabTest : public ChatInputTest, public ::testing::WithParamInterface<TabCase> { };

TEST_P(ChatInputTabTest, TabTakesTheSuggestionOnlyInAnEmptyField)
{
    const TabCase c = GetParam();
    if (c.suggested)
        input.setSuggestion(QStringLiteral("Yes, send it"));
    QTest::keyClicks(view(), QString::fromUtf8(c.typed));
    // Taken before the key so that a declined Tab can be compared with it: "ok" must become "ok"
    // plus one tab character.
    const QString before = input.text();
    QTest::keyClick(view(), c.key, c.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    EXPECT_EQ(accepted.count(), c.accepted ? 1 : 0);
    // The Backtab case enters neither branch: for it only the absence of an accept signal is
    // checked.
    if (c.accepted) {
        EXPECT_EQ(input.text(), QString()) << "a taken Tab inserts nothing";
    } else if (c.key == Qt::Key_Tab) {
        EXPECT_EQ(input.text(), before + u'\t') << "a declined Tab is an ordinary Tab";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChatInputTabTest,
    ::testing::Values(TabCase { "empty_with_suggestion", "", true, Qt::Key_Tab, true },
        TabCase { "typed_with_suggestion", "ok", true, Qt::Key_Tab, false },
        TabCase { "empty_without_suggestion", "", false, Qt::Key_Tab, false },
        TabCase { "shift_tab", "", true, Qt::Key_Backtab, false }),
    [](const ::testing::TestParamInfo<TabCase>& info) { return std::string(info.param.name); });

TEST_F(ChatInputTest, GrowsFromOneLineToEightAndBack)
{
    QSignalSpy heights(&input, &ChatInput::fieldHeightChanged);
    EXPECT_EQ(input.fieldHeight(), 32);
    QTest::keyClicks(view(), QStringLiteral("one"));
    EXPECT_EQ(input.fieldHeight(), 32);
    QTest::keyClick(view(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(view(), QStringLiteral("two"));
    EXPECT_EQ(input.fieldHeight(), 50);
    EXPECT_EQ(input.height(), 50);
    // Goes one line past the limit: nine lines would need 32 + 8 * 18 = 176, but the height must
    // stop at the 158 of eight.
    for (int line = 3; line <= 9; ++line) {
        QTest::keyClick(view(), Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(view(), QString::number(line));
    }
    EXPECT_EQ(input.fieldHeight(), 158);
    EXPECT_EQ(input.height(), 158);

    QTest::keyClick(view(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view(), Qt::Key_Backspace);
    EXPECT_EQ(input.text(), QString());
    EXPECT_EQ(input.fieldHeight(), 32);
    // Fatal on failure, because last() on an empty list is undefined.
    ASSERT_FALSE(heights.isEmpty());
    EXPECT_EQ(heights.last().at(0).toInt(), 32);
}

TEST_F(ChatInputTest, LongLinesWrapAndCount)
{
    input.resize(200, input.height());
    // Lets the narrower width take effect before typing starts.
    settle();
    // 200 characters without a line break, so the height can reach the limit only if wrapped lines
    // are counted.
    QTest::keyClicks(view(), QStringLiteral("word ").repeated(40));
    EXPECT_EQ(input.fieldHeight(), 158);
}

TEST_F(ChatInputTest, TextFromOutsideReplacesThenMeasuresAfterTheUpdate)
{
    QSignalSpy edited(&input, &ChatInput::textEdited);
    input.setText(QStringLiteral("first\nsecond\nthird"));
    EXPECT_EQ(view()->textCursor().position(), input.text().size());
    settle();
    // Three lines: 32 + 2 * 18 = 68.
    EXPECT_EQ(input.fieldHeight(), 68);
    // Not the user's change.
    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(changed.count(), 0);

    // Cleared after sending.
    input.setText(QString());
    settle();
    EXPECT_EQ(input.fieldHeight(), 32);
}

TEST_F(ChatInputTest, SuggestionShowsOnlyWhileEmptyAndSizesTheEmptyField)
{
    input.setSuggestion(QStringLiteral("Try it"));
    EXPECT_EQ(view()->placeholder(), QStringLiteral("Try it"));
    QTest::keyClicks(view(), QStringLiteral("x"));
    EXPECT_EQ(view()->placeholder(), std::nullopt);
    // One typed character is the only change counted; setting the suggestion before it must not
    // have emitted the signal.
    EXPECT_EQ(changed.count(), 1);
    QTest::keyClick(view(), Qt::Key_Backspace);
    EXPECT_EQ(view()->placeholder(), QStringLiteral("Try it"));

    // About 208 characters, too long for one line of a field 400 wide, so the height must follow
    // the suggestion although the text is empty.
    input.setSuggestion(QStringLiteral("a long proposed reply that needs more than one line ").repeated(4));
    settle();
    EXPECT_GT(input.fieldHeight(), 32);
    input.setSuggestion(std::nullopt);
    settle();
    EXPECT_EQ(input.fieldHeight(), 32);
}

TEST_F(ChatInputTest, ReferencesCompleteAndReturnChoosesRatherThanSends)
{
    input.setOffer([](const QStringList&) { return QStringList { QStringLiteral("seen") }; });
    QTest::keyClicks(view(), QStringLiteral("{{"));
    QAbstractItemView* popup = view()->completer()->popup();
    ASSERT_TRUE(popup->isVisible());
    // Sent to the popup, which takes the keys while it is open. Choosing "seen" also adds the
    // closing braces.
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_EQ(sent.count(), 0);
    EXPECT_EQ(input.text(), QStringLiteral("{{seen}}"));
}

} // namespace
} // namespace tovanel
