/*
 * Checks how record writes reach an exploration's files, its visible notes and the next message to
 * the model. Writes arrive in two ways: from a scripted answer through answerWith, or from the
 * user through setEditing and saveRecord. The fixture is built without a store, and sending with
 * no hold completes at once, so results are checked right after each call. Files and notes build
 * up within a test, so later steps depend on earlier ones.
 */
#include "exploring/exploration.h"

#include "exploration_fixture.h"

namespace tovanel {
namespace {

class ExplorationRecords : public ExplorationFixture {
protected:
    ExplorationRecords() { explore(ExploreLevel::system()); }

    // One answer carrying these record writes, taken as the reply to a user's message.
    void answerWith(const QString& records)
    {
        // The answer must be scripted before sending, since the request takes it immediately. The
        // empty reply leaves the record writes as the only content.
        script(QStringLiteral(R"({"reply": "", "records": %1})").arg(records));
        sendText(QStringLiteral("note it"));
    }

    QString text(const QString& name) const
    {
        for (const RecordFile& file : exploration->records()) {
            if (file.name == name)
                return file.text;
        }
        // A marker rather than an empty text, so that a missing file cannot pass for an empty one.
        return QStringLiteral("<none>");
    }

    QStringList notes() const { return texts(ExploreTurn::Kind::note); }
};

TEST_F(ExplorationRecords, WritesAreToldAndTheIndexNamesEveryFile)
{
    answerWith(QStringLiteral(R"([{"file": "Chat Findings", "add": ["red dot: unread", "blue: mine"]},
        {"file": "chat-findings.md", "add": "green: online"}])"));
    // "Chat Findings" and "chat-findings.md" come down to one file name, so the second write
    // extends the first file.
    EXPECT_EQ(text(QStringLiteral("chat-findings.md")),
        QStringLiteral("red dot: unread\nblue: mine\ngreen: online"));
    EXPECT_EQ(notes(),
        (QStringList { QStringLiteral("chat-findings.md · 2 lines added"),
            QStringLiteral("chat-findings.md · 1 line added") }));
    EXPECT_EQ(text(QStringLiteral("index.md")), QStringLiteral("# Index\n- chat-findings.md"));

    // A text ending in a line break takes the addition as it is: one more line, counted as none.
    answerWith(QStringLiteral(R"([{"file": "state", "replace": "calm\n"}, {"file": "state", "add": "busy"},
        {"file": "empty", "add": "  \n "}])"));
    // Split at line breaks, "calm\n" and "calm\nbusy" both have two parts, which is why the note
    // reports 0 lines.
    EXPECT_EQ(text(QStringLiteral("state.md")), QStringLiteral("calm\nbusy"));
    // Skips the two notes from the first answer. The blank addition to "empty" leaves no note, and
    // the index below does not name it.
    EXPECT_EQ(notes().mid(2),
        (QStringList { QStringLiteral("state.md · rewritten"), QStringLiteral("state.md · 0 lines added") }));
    EXPECT_EQ(text(QStringLiteral("index.md")), QStringLiteral("# Index\n- chat-findings.md\n- state.md"));

    // A blank rewrite removes the record, and says so.
    answerWith(QStringLiteral(R"([{"file": "state.md", "replace": ""}])"));
    EXPECT_EQ(text(QStringLiteral("state.md")), QStringLiteral("<none>"));
    EXPECT_EQ(notes().last(), QStringLiteral("state.md · removed"));
}

TEST_F(ExplorationRecords, TheIndexKeepsAWholeNameNotAPartOfAnother)
{
    answerWith(QStringLiteral(R"([{"file": "index", "replace": "# Index\n- data.md: numbers\nSee notes.md."},
        {"file": "a", "add": "x"}, {"file": "notes", "add": "y"}, {"file": "data", "add": "z"}])"));
    // The index already names data.md and notes.md, so neither is added again. "a.md" also occurs
    // inside "data.md", and a plain substring search would wrongly leave it out.
    EXPECT_EQ(text(QStringLiteral("index.md")),
        QStringLiteral("# Index\n- data.md: numbers\nSee notes.md.\n- a.md"));
}

TEST_F(ExplorationRecords, AFirstAnswerWithoutWritesLeavesAnEmptyLevelAlone)
{
    answerWith(QStringLiteral("[]"));
    EXPECT_TRUE(exploration->records().isEmpty());
}

TEST_F(ExplorationRecords, ARefusedWriteReachesOnlyTheModel)
{
    // One character over the limit, the shortest text that must be refused.
    const QString tooLong(Records::maxCharacters + 1, u'x');
    answerWith(QStringLiteral(R"([{"file": "huge", "add": "%1"}])").arg(tooLong));
    EXPECT_TRUE(notes().isEmpty());
    EXPECT_TRUE(exploration->records().isEmpty());

    // The refusal is held back until the next message, so a second exchange is needed to see it.
    scriptReply();
    sendText(QStringLiteral("next"));
    EXPECT_TRUE(lastMessage().text.startsWith(QStringLiteral(
        "next\n\n(Refused: huge.md would hold more than 40000 characters: split it into topic files.)")));
}

TEST_F(ExplorationRecords, TheUsersEditIsSavedOrShownRefusedWithTheEditorOpen)
{
    const RecordFile edited { QStringLiteral("people.md"), QStringLiteral("Ann: the boss") };
    exploration->setEditing(edited);
    exploration->saveRecord(edited);
    // A successful save closes the editor and adds no turn to the conversation.
    EXPECT_FALSE(exploration->editing());
    EXPECT_EQ(text(QStringLiteral("people.md")), QStringLiteral("Ann: the boss"));
    EXPECT_TRUE(exploration->turns().isEmpty());

    const RecordFile huge { QStringLiteral("people.md"), QString(Records::maxCharacters + 1, u'x') };
    exploration->setEditing(huge);
    exploration->saveRecord(huge);
    // The rejected text stays in the editor, so the user's work is not lost.
    EXPECT_EQ(exploration->editing(), huge);
    ASSERT_EQ(exploration->turns().size(), 1);
    EXPECT_TRUE(exploration->turns().first().trouble);

    scriptReply();
    sendText(QStringLiteral("hi"));
    // The model hears of the saved edit with the next message, and the refused one is not listed
    // beside it.
    EXPECT_TRUE(lastMessage().text.startsWith(QStringLiteral("hi\n\n(The user edited people.md.)")));
}

} // namespace
} // namespace tovanel
