/*
 * Checks how the instructions editor completes {{name}} references while one types, and how the
 * notes below it show problems and stubs. A World of projects and behaviors supplies the offer, a
 * function from the reference parts already written to the names that may follow. The fixture
 * hands it to an InstructionsEditor, types into the inner text view, and reads back the
 * completer's popup and the editor's text. Keys go to the view while text is typed and to the
 * popup while a list entry is picked. The Escape test builds its own dialog, because there the way
 * the key travels matters.
 */
#include "text/references.h"
#include "ui/editor/instructions_editor.h"
#include "ui/editor/reference_notes.h"
#include "ui/editor/reference_text_view.h"
#include "ui/theme.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// Project Work holds Reader (the edited behavior) and Inbox, which publishes two flags; project
// Inbox, named like that behavior, holds Sorter and Mailer; project Home holds nothing.
struct World {
    NamedBehavior reader { QUuid::createUuid(), QStringLiteral("Reader") };
    NamedBehavior inbox { QUuid::createUuid(), QStringLiteral("Inbox") };
    NamedProject work { QUuid::createUuid(), QStringLiteral("Work"), { reader, inbox } };
    NamedProject inboxProject { QUuid::createUuid(), QStringLiteral("Inbox"),
        { { QUuid::createUuid(), QStringLiteral("Sorter") },
            { QUuid::createUuid(), QStringLiteral("Mailer") } } };
    NamedProject home { QUuid::createUuid(), QStringLiteral("Home"), {} };

    // Builds the function the editor calls with the parts before the caret. It passes
    // References::offered() the edited behavior's own flags, its project, the whole list of
    // projects, the edited behavior's id so it can be left out, and a lookup for the flags other
    // behaviors publish.
    ReferenceTextView::Offer offer() const
    {
        // The lambda captures a copy because callers write World().offer(): the temporary is gone
        // by the time the editor asks for names. A captured this would dangle.
        const World world = *this;
        return [world](const QStringList& before) {
            return References::offered(before, { QStringLiteral("ready"), QStringLiteral("Start-time") },
                world.work, { world.work, world.inboxProject, world.home }, world.reader.id,
                [id = world.inbox.id](const NamedBehavior& behavior) {
                    // Inbox is matched by id, not by name, since a project carries the same name.
                    // Other behaviors publish nothing, so their lists add no entries.
                    return behavior.id == id
                        ? QStringList { QStringLiteral("seen"), QStringLiteral("unread count") }
                        : QStringList {};
                });
        };
    }
};

class ReferenceEditorTest : public ::testing::Test {
protected:
    // The offer is set before anything is typed, and the editor is shown before it gets the focus,
    // so each test starts with an empty, visible editor that knows the World's names.
    void SetUp() override
    {
        editor.resize(400, 200);
        editor.setOffer(World().offer());
        editor.show();
        view()->setFocus();
    }

    ReferenceTextView* view() { return editor.textView(); }
    QAbstractItemView* popup() { return view()->completer()->popup(); }

    // Reads the popup's own model, so the result is the list as narrowed by what has been typed,
    // in the order it is displayed, and not the full offer.
    QStringList shown()
    {
        QStringList entries;
        for (int row = 0; row < popup()->model()->rowCount(); ++row)
            entries.append(popup()->model()->index(row, 0).data().toString());
        return entries;
    }

    InstructionsEditor editor;
};

TEST_F(ReferenceEditorTest, DoubleBraceOpensTheListAtOnce)
{
    QTest::keyClicks(view(), QStringLiteral("Watch {"));
    // One brace is ordinary text; the list has to wait for the second.
    EXPECT_FALSE(view()->completionShown());
    QTest::keyClicks(view(), QStringLiteral("{"));
    ASSERT_TRUE(view()->completionShown());
    // Own flags, the project's other behaviors, the other projects; Inbox the project is the same
    // name as Inbox the behavior and is offered once.
    EXPECT_EQ(shown(), (QStringList { "ready", "Start-time", "Inbox", "Home" }));
    // The first row is current from the start, so Return or Tab can accept it without an arrow key
    // first.
    EXPECT_EQ(popup()->currentIndex().row(), 0);
    // Just under the caret, not over the line being typed.
    const QRect caret = view()->cursorRect();
    const QPoint under = view()->viewport()->mapToGlobal(caret.bottomLeft());
    EXPECT_GE(popup()->geometry().top(), under.y());
    EXPECT_LE(popup()->geometry().top(), under.y() + 4);
    EXPECT_NEAR(popup()->geometry().left(), under.x(), 2);
}

TEST_F(ReferenceEditorTest, NoOfferNoList)
{
    // An empty function takes the place of the offer from SetUp. The editor has to cope with
    // having nothing to call and still keep the braces as typed.
    editor.setOffer({});
    QTest::keyClicks(view(), QStringLiteral("{{"));
    EXPECT_FALSE(view()->completionShown());
    EXPECT_EQ(editor.text(), QStringLiteral("{{"));
}

TEST_F(ReferenceEditorTest, SecondPartOffersTheBehaviorsFlagsThenTheSameNamedProjectsBehaviors)
{
    // The first part names two things at once. As a behavior, Inbox gives its flags seen and
    // unread count; as a project, it gives its behaviors Sorter and Mailer. Both sets are offered,
    // flags first.
    QTest::keyClicks(view(), QStringLiteral("{{Inbox}}.{{"));
    ASSERT_TRUE(view()->completionShown());
    EXPECT_EQ(shown(), (QStringList { "seen", "unread count", "Sorter", "Mailer" }));
}

TEST_F(ReferenceEditorTest, TypingNarrowsTheListAndLeavingTheReferenceClosesIt)
{
    QTest::keyClicks(view(), QStringLiteral("{{Inbox}}.{{s"));
    ASSERT_TRUE(view()->completionShown());
    // The typed "s" fits seen and Sorter, so case is ignored; unread count and Mailer drop out and
    // the order of the rest stays.
    EXPECT_EQ(shown(), (QStringList { "seen", "Sorter" }));
    // The key goes to the popup, yet it must still reach the text, as the last check shows.
    // Nothing offered fits "sx", so the list closes although the second pair of braces is still
    // open.
    QTest::keyClicks(popup(), QStringLiteral("x"));
    EXPECT_FALSE(view()->completionShown());
    EXPECT_EQ(editor.text(), QStringLiteral("{{Inbox}}.{{sx"));
}

TEST_F(ReferenceEditorTest, PartialMatchesByNormalForm)
{
    editor.setText(QStringLiteral("{{"));
    // The caret has to stand after the braces, since completions() depends on whether the caret is
    // inside a reference and not just on the partial it is given.
    view()->moveCursor(QTextCursor::End);
    // A space in the partial matches the hyphen in Start-time and case does not count, so "start
    // t" and "START-" both find it. The entry comes back in its own spelling, not in the typed
    // one.
    EXPECT_EQ(view()->completions(QStringLiteral("start t")), QStringList { "Start-time" });
    EXPECT_EQ(view()->completions(QStringLiteral("START-")), QStringList { "Start-time" });
    EXPECT_EQ(view()->completions(QStringLiteral("zzz")), QStringList {});
    // Outside a reference there is nothing to complete.
    editor.setText(QStringLiteral("plain"));
    view()->moveCursor(QTextCursor::End);
    EXPECT_EQ(view()->completions(QString()), QStringList {});
}

TEST_F(ReferenceEditorTest, ChoosingWritesTheNameAndClosingBraces)
{
    // The spy is attached before the typing, so it sees the typed edits as well as the one made by
    // choosing.
    QSignalSpy edited(&editor, &InstructionsEditor::textEdited);
    QTest::keyClicks(view(), QStringLiteral("If {{Inbox}}.{{"));
    ASSERT_TRUE(view()->completionShown());
    // Moving through the list writes nothing.
    QTest::keyClick(popup(), Qt::Key_Down);
    // The rows are seen, unread count, Sorter, Mailer. Starting at row 0, two steps down reach row
    // 2, which is Sorter.
    QTest::keyClick(popup(), Qt::Key_Down);
    EXPECT_EQ(editor.text(), QStringLiteral("If {{Inbox}}.{{"));
    QTest::keyClick(popup(), Qt::Key_Return);

    EXPECT_FALSE(view()->completionShown());
    EXPECT_EQ(editor.text(), QStringLiteral("If {{Inbox}}.{{Sorter}}"));
    // The caret ends behind the closing braces, so typing goes on after the reference and not
    // inside it.
    EXPECT_EQ(view()->textCursor().position(), editor.text().size());
    ASSERT_FALSE(edited.isEmpty());
    // Choosing counts as an edit by the user: the last signal carries the whole text with the
    // completed reference, so an owner that listens to textEdited does not miss it.
    EXPECT_EQ(edited.last().at(0).toString(), editor.text());
}

TEST_F(ReferenceEditorTest, ChoosingReplacesThePartialTyped)
{
    QTest::keyClicks(view(), QStringLiteral("{{Inbox}}.{{unr"));
    ASSERT_TRUE(view()->completionShown());
    // Tab takes the current row, the one entry that fits "unr". The partial is replaced, not added
    // to; otherwise the text would read "unrunread count".
    QTest::keyClick(popup(), Qt::Key_Tab);
    EXPECT_EQ(editor.text(), QStringLiteral("{{Inbox}}.{{unread count}}"));
}

TEST(ReferenceEditorEscapeTest, EscapeClosesTheListAndStopsThere)
{
    QDialog form;
    auto* editor = new InstructionsEditor(&form);
    editor->setOffer(World().offer());
    (new QVBoxLayout(&form))->addWidget(editor);
    // Shown before any key is sent, because windowHandle() has no window to return until the
    // dialog's native window exists.
    form.show();
    editor->textView()->setFocus();

    QTest::keyClicks(editor->textView(), QStringLiteral("{{"));
    QAbstractItemView* popup = editor->textView()->completer()->popup();
    ASSERT_TRUE(popup->isVisible());
    // Sent as the window system sends it: to the form's window, which passes it on.
    QTest::keyClick(form.windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(editor->text(), QStringLiteral("{{"));
    EXPECT_TRUE(form.isVisible()) << "the form heard the Escape meant for the list";

    // Without the list, Escape reaches the form as usual.
    QTest::keyClick(form.windowHandle(), Qt::Key_Escape);
    // A QDialog rejects itself on Escape, which hides it. That makes its visibility a measure of
    // whether the key got through.
    EXPECT_FALSE(form.isVisible());
}

TEST_F(ReferenceEditorTest, TextFromOutsideReplacesOnlyWhenDifferent)
{
    QSignalSpy edited(&editor, &InstructionsEditor::textEdited);
    QTest::keyClicks(view(), QStringLiteral("watch the inbox"));
    // One signal for each key: "watch the inbox" has 15 characters.
    EXPECT_EQ(edited.count(), 15);
    QTextCursor caret = view()->textCursor();
    caret.setPosition(6);
    view()->setTextCursor(caret);

    editor.setText(QStringLiteral("watch the inbox"));
    // Replacing the document would have moved the caret from its place before "the". That it stays
    // at 6 shows that setText() with equal text leaves the document alone.
    EXPECT_EQ(view()->textCursor().position(), 6);

    editor.setText(QStringLiteral("a saved rewrite"));
    EXPECT_EQ(editor.text(), QStringLiteral("a saved rewrite"));
    // The owner's own value is not echoed back as an edit.
    EXPECT_EQ(edited.count(), 15);
}

TEST_F(ReferenceEditorTest, DressedAsATextInput)
{
    EXPECT_EQ(view()->font().pixelSize(), 13);
    EXPECT_EQ(view()->palette().color(QPalette::Text), Theme::text());
    EXPECT_EQ(view()->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(view()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_TRUE(view()->isUndoRedoEnabled());
}

// Returns the labels in child order, which the test relies on to tell problems from stubs. Labels
// waiting for deleteLater() would still be counted, since no events are processed between
// setNotes() and the check; old lines must therefore be gone when setNotes() returns.
QList<QLabel*> lines(ReferenceNotes& notes)
{
    return notes.findChildren<QLabel*>();
}

TEST(ReferenceNotesTest, ProblemsInTroubleThenStubsQuietly)
{
    QWidget host;
    auto* notes = new ReferenceNotes(&host);
    auto* below = new QLabel(QStringLiteral("below"), &host);
    auto* column = new QVBoxLayout(&host);
    // With no margins and no spacing, the label below sits at y 0 exactly when the notes take up
    // no room.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(notes);
    column->addWidget(below);
    host.show();

    // Nothing to say: hidden, and what follows moves up into its place.
    EXPECT_FALSE(notes->isVisible());
    EXPECT_EQ(below->y(), 0);

    notes->setNotes(
        { QStringLiteral("{{ }} has an empty name."), QStringLiteral("<b>{{x}}</b> problem") }, {});
    EXPECT_TRUE(notes->isVisible());
    ASSERT_EQ(lines(*notes).size(), 2);
    for (QLabel* line : lines(*notes)) {
        EXPECT_EQ(line->palette().color(QPalette::WindowText), Theme::trouble());
        // Plain text keeps the <b> in the second problem visible as characters; read as rich text
        // it would vanish into formatting.
        EXPECT_EQ(line->textFormat(), Qt::PlainText);
        EXPECT_TRUE(line->wordWrap());
    }
    EXPECT_TRUE(notes->toolTip().contains(QStringLiteral("{{behavior}}.{{flag}}")));

    // A second call replaces the lines of the first: two old problems go, one problem and one stub
    // come, and the count is 2 again.
    notes->setNotes({ QStringLiteral("one problem") }, { QStringLiteral("{{Inbox}}.{{seen}} waits") });
    const QList<QLabel*> shown = lines(*notes);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0]->palette().color(QPalette::WindowText), Theme::trouble());
    EXPECT_EQ(shown[1]->palette().color(QPalette::WindowText), Theme::quiet());
    EXPECT_EQ(shown[1]->text(), QStringLiteral("{{Inbox}}.{{seen}} waits"));

    notes->setNotes({}, {});
    EXPECT_FALSE(notes->isVisible());
    EXPECT_TRUE(lines(*notes).isEmpty());
}

} // namespace
} // namespace tovanel
