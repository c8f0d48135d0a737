/*
 * Checks Records, which keeps named texts per level: how a write normalises the name, replaces,
 * deletes or refuses, how sent() puts the texts together within a budget, and how everything is
 * saved through Store as one sealed document. The writing and sending tests pass a null Store and
 * work in memory. The store tests open several Stores over one temporary folder with the same key
 * and fake clock, so a later one reads what an earlier one saved. They must flush, or advance the
 * clock and wait, before they look at the saved result.
 */
#include "exploring/explore_level.h"
#include "exploring/records.h"

#include "fake_clock.h"
#include "store/store.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "qt_printing.h"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// The ids hold digits alone, so the upper case form used in level keys looks the same, and the
// expected JSON below can spell it directly.
const ExploreLevel chat = ExploreLevel::behavior(QUuid::fromString(u"11111111-2222-3333-4444-555555555555"));
const ExploreLevel games = ExploreLevel::project(QUuid::fromString(u"66666666-2222-3333-4444-555555555555"));
const ExploreLevel whole = ExploreLevel::system();

QString repeated(QStringView piece, qsizetype times)
{
    QString out;
    out.reserve(piece.size() * times);
    for (qsizetype i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Keeps the order of the list, so comparing the result checks positions as well as names.
QStringList namesOf(const QList<RecordFile>& files)
{
    QStringList out;
    for (const RecordFile& file : files)
        out.append(file.name);
    return out;
}

// ---- File names -----------------------------------------------------------------------------------

struct NameCase {
    const char* written;
    const char* file;
};

class RecordFileName : public ::testing::TestWithParam<NameCase> { };

// One ".md" ending is taken off whatever its case, each run of other characters becomes one dash,
// outer dashes go, and ".md" is put back. So "notes.md.md" loses one ending, the dot left over
// turns into a dash, and the result is "notes-md.md". Underscores survive, as in "a-b__c.md". When
// nothing is left, the name falls back to "notes.md". Path separators and dots cannot survive in
// the stem, so "../../etc/passwd" is just "etc-passwd.md".
TEST_P(RecordFileName, IsLowerCaseLettersDigitsAndSingleDashes)
{
    EXPECT_EQ(Records::fileName(QString::fromUtf8(GetParam().written)), QString::fromUtf8(GetParam().file));
}

INSTANTIATE_TEST_SUITE_P(Names, RecordFileName,
    ::testing::Values(NameCase { "My Notes.MD", "my-notes.md" }, NameCase { "State.MD", "state.md" },
        NameCase { "index.md", "index.md" }, NameCase { "notes.md.md", "notes-md.md" },
        NameCase { "a/b", "a-b.md" }, NameCase { "../../etc/passwd", "etc-passwd.md" },
        NameCase { "C:\\Users\\me\\x", "c-users-me-x.md" }, NameCase { "Über_Alles!", "über_alles.md" },
        NameCase { "a -- b__c", "a-b__c.md" }, NameCase { "\n\t findings \r\n", "findings.md" },
        NameCase { "  .md", "notes.md" }, NameCase { "?!/ ..", "notes.md" }, NameCase { "   ", "notes.md" },
        NameCase { "", "notes.md" }, NameCase { ".md", "notes.md" },
        NameCase { "Заметки о Чате", "заметки-о-чате.md" }, NameCase { "日本語メモ", "日本語メモ.md" },
        NameCase { "हिन्दी नोट", "हिन्दी-नोट.md" },
        // A letter written with a combining accent keeps its accent.
        NameCase { "Cafe\xCC\x81 list", "cafe\xCC\x81-list.md" }, NameCase { "½ of x²", "½-of-x².md" },
        NameCase { "🙂 mood", "mood.md" }));

// ---- Lines --------------------------------------------------------------------------------------

TEST(RecordFileLines, CountLineFeedsPlusOne)
{
    // The empty text is the exception to the rule in the test's name: it has no lines, not one. A
    // closing line feed does count a further line, so "one\n" has 2.
    EXPECT_EQ((RecordFile { "a.md", "" }.lines()), 0);
    EXPECT_EQ((RecordFile { "a.md", "one" }.lines()), 1);
    EXPECT_EQ((RecordFile { "a.md", "one\n" }.lines()), 2);
    EXPECT_EQ((RecordFile { "a.md", "one\ntwo" }.lines()), 2);
    EXPECT_EQ((RecordFile { "a.md", "\n\n" }.lines()), 3);
}

// ---- Writing --------------------------------------------------------------------------------------

class RecordsWrite : public ::testing::Test {
protected:
    // Gives an empty list both for a level that was never written and for one stored with no
    // records; a test that must tell them apart asks byLevel().contains().
    QList<RecordFile> at(const ExploreLevel& level) const { return records.byLevel().value(level.key()); }

    Records records { nullptr };
};

// Only the name is normalised. The text keeps its outer spaces and line feeds.
TEST_F(RecordsWrite, KeepsTheTextUnchangedUnderItsFileName)
{
    EXPECT_EQ(records.write("Findings", "  ## Open\n- x \n", chat), std::nullopt);
    EXPECT_EQ(at(chat), (QList<RecordFile> { { "findings.md", "  ## Open\n- x \n" } }));
    EXPECT_TRUE(at(games).isEmpty());
}

// "State.MD" and "state.md" give the same file name, so the second write hits the existing record.
// It stays second of three instead of moving to the end.
TEST_F(RecordsWrite, ReplacesAnExistingNameInPlaceWhateverItsCase)
{
    records.write("index.md", "# Index\n", chat);
    records.write("state.md", "old", chat);
    records.write("findings.md", "f", chat);
    EXPECT_EQ(records.write("State.MD", "new", chat), std::nullopt);
    EXPECT_EQ(at(chat),
        (QList<RecordFile> { { "index.md", "# Index\n" }, { "state.md", "new" }, { "findings.md", "f" } }));
}

// Any text of white space alone deletes, and the deletion reports success just as a write does.
// The name is normalised first, so "A.md" removes "a.md".
TEST_F(RecordsWrite, ABlankTextDeletesTheRecord)
{
    records.write("a.md", "a", chat);
    records.write("b.md", "b", chat);
    EXPECT_EQ(records.write("A.md", " \n\t\r\n ", chat), std::nullopt);
    EXPECT_EQ(namesOf(at(chat)), QStringList { "b.md" });

    // A name that is not there deletes nothing, and the level's list stays stored.
    EXPECT_EQ(records.write("zzz", "", games), std::nullopt);
    EXPECT_TRUE(records.byLevel().contains(games.key()));
    EXPECT_TRUE(at(games).isEmpty());
}

// times counts pieces, not characters: "x\r\n" is two characters, so 20000 pieces make exactly
// 40000.
struct SizeCase {
    const char* name;
    const char16_t* piece;
    qsizetype times;
    bool refused;
};

class RecordSizeLimit : public ::testing::TestWithParam<SizeCase> { };

TEST_P(RecordSizeLimit, CountsUserPerceivedCharacters)
{
    Records records(nullptr);
    // Gives a refused write something to damage: the old text must still be there afterwards. The
    // refusal names the record by its file name "big.md", although the write said "Big".
    records.write("big", "before", whole);
    const QString text = repeated(GetParam().piece, GetParam().times);
    const std::optional<QString> refusal = records.write("Big", text, whole);
    if (GetParam().refused) {
        EXPECT_EQ(
            refusal, QString("big.md would hold more than 40000 characters: split it into topic files"));
        EXPECT_EQ(records.byLevel().value(whole.key()).value(0).text, "before");
    } else {
        EXPECT_EQ(refusal, std::nullopt);
        EXPECT_EQ(records.byLevel().value(whole.key()).value(0).text, text);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, RecordSizeLimit,
    ::testing::Values(SizeCase { "latinAtTheLimit", u"a", 40000, false },
        SizeCase { "latinOneOver", u"a", 40001, true },
        // Two UTF-16 units, one character.
        SizeCase { "accentedAtTheLimit", u"e\u0301", 40000, false },
        SizeCase { "accentedOneOver", u"e\u0301", 40001, true },
        // A skin-toned emoji: four units, one character.
        SizeCase { "emojiAtTheLimit", u"\U0001F44D\U0001F3FD", 40000, false },
        SizeCase { "emojiOneOver", u"\U0001F44D\U0001F3FD", 40001, true },
        // CR LF is one character.
        SizeCase { "crlfLines", u"x\r\n", 20000, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordsWrite, ALevelHoldsSixtyRecords)
{
    for (int i = 1; i <= 60; ++i)
        ASSERT_EQ(records.write(QString("r%1").arg(i), "x", chat), std::nullopt);
    // The limit is checked for new names, per level. The write is refused with a reason and the
    // list stays at sixty.
    EXPECT_EQ(records.write("r61", "x", chat), QString("there are already 60 records here"));
    EXPECT_EQ(at(chat).size(), 60);

    // Replacing one of the sixty still works and keeps its place.
    EXPECT_EQ(records.write("R30", "changed", chat), std::nullopt);
    EXPECT_EQ(at(chat).at(29), (RecordFile { "r30.md", "changed" }));
    // Another level has its own sixty.
    EXPECT_EQ(records.write("r61", "x", games), std::nullopt);

    // After a deletion a new name fits again, at the end.
    records.write("r1", "", chat);
    EXPECT_EQ(records.write("r61", "x", chat), std::nullopt);
    EXPECT_EQ(at(chat).size(), 60);
    EXPECT_EQ(at(chat).last().name, "r61.md");
}

// ---- Sending --------------------------------------------------------------------------------------

TEST(RecordsSent, NothingWhenTheLevelsHoldNoRecords)
{
    Records records(nullptr);
    // Deleting from an empty level can leave an empty list stored under its key. Such a level must
    // not add a heading or any other text.
    records.write("a", "", chat);
    EXPECT_EQ(records.sent({ { chat, "Chat (written here)" }, { whole, "Tovanel" } }), QString());
}

// The levels are gone through twice in the order given: first for their index and state records,
// then for the rest. So the system's index comes before chat's notes, although chat is listed
// first. The record under the null project id is left out because its level is not among those
// passed in.
TEST(RecordsSent, EveryLevelsIndexAndStateComeFirst)
{
    Records records(nullptr);
    records.write("notes", "n", chat);
    records.write("state", "s", chat);
    records.write("other", "o", games);
    records.write("index", "i", whole);
    records.write("unsent", "u", ExploreLevel::project(QUuid()));
    EXPECT_EQ(records.sent({ { chat, "Chat (written here)" }, { games, "Games" }, { whole, "Tovanel" } }),
        QString("\n### Chat (written here) / state.md\ns\n"
                "\n### Tovanel / index.md\ni\n"
                "\n### Chat (written here) / notes.md\nn\n"
                "\n### Games / other.md\no\n"));
}

TEST(RecordsSent, SkipsWhatDoesNotFitAndNamesItAtTheEnd)
{
    Records records(nullptr);
    // 7799 times five characters plus "end" is 38998 characters, under the limit for one record,
    // and 7799 line feeds make the 7800 lines named at the end. Together with the 25000 characters
    // of the state it passes the budget of 60000.
    ASSERT_EQ(records.write("findings", repeated(u"line\n", 7799) + "end", chat), std::nullopt);
    records.write("index", "# Index\n- findings.md\n", chat);
    records.write("later", "small", chat);
    records.write("state", repeated(u"s", 25000), whole);
    // A record that does not fit is skipped rather than cut, and the search goes on with the next
    // one. The doubled line feeds in the expected text come from the index text ending in a line
    // feed of its own, followed by the one that closes its block.
    const QString sent = records.sent({ { chat, "Chat (written here)" }, { whole, "Tovanel" } });
    // The index and the state, then the small record that still fits after the big one was skipped.
    EXPECT_EQ(sent,
        QString("\n### Chat (written here) / index.md\n# Index\n- findings.md\n\n"
                "\n### Tovanel / state.md\n")
            + repeated(u"s", 25000)
            + "\n\n### Chat (written here) / later.md\nsmall\n"
              "\nNot sent this time, by name: Chat (written here) / findings.md (7800 lines)\n");
}

// The block of one record is "\n### L / a.md\n" (14 characters), its text and "\n".
struct BudgetCase {
    const char* name;
    const char16_t* piece;
    // The length of both texts together, in pieces; the test splits it over two records.
    qsizetype times;
    bool sent;
};

class RecordsSentBudget : public ::testing::TestWithParam<BudgetCase> { };

// At 59970 the first record takes 40000 and the second 19970, so the blocks add up to 40015 +
// 19985 = 60000 and both are sent. One more character pushes the second out.
TEST_P(RecordsSentBudget, IsSixtyThousandCharacters)
{
    Records records(nullptr);
    // Two records of up to 40,000 characters each reach past the budget.
    const qsizetype first = qMin<qsizetype>(GetParam().times, 40000);
    records.write("a", repeated(GetParam().piece, first), whole);
    records.write("b", repeated(GetParam().piece, GetParam().times - first), whole);
    const QString sent = records.sent({ { whole, "L" } });
    EXPECT_EQ(sent.contains(u"### L / b.md"), GetParam().sent);
    // A record is either sent or named as not sent, so none disappears silently. The text has no
    // line feed, hence "1 lines".
    EXPECT_EQ(sent.contains(u"Not sent this time, by name: L / b.md (1 lines)"), !GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RecordsSentBudget,
    // 15 + text + 15 + text: the two texts may hold 59,970 characters together.
    ::testing::Values(BudgetCase { "exactlyTheBudget", u"a", 59970, true },
        BudgetCase { "oneOver", u"a", 59971, false },
        BudgetCase { "accentsCountOnce", u"e\u0301", 59970, true },
        BudgetCase { "accentsOneOver", u"e\u0301", 59971, false }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The sealed document ------------------------------------------------------------------------------

class RecordsStore : public ::testing::Test {
protected:
    // Each call makes a new Store over the same folder and key, which stands for a restart of the
    // program. Stores are locals of the tests, so they are destroyed before the fixture's folder,
    // clock and key.
    std::unique_ptr<Store> open() { return std::make_unique<Store>(folder(), key, clock); }
    QString folder() const { return QDir(root.path()).filePath(QStringLiteral("Tovanel")); }

    // Searches from the temporary root, one folder above the store's own, so a file written beside
    // that folder is listed too. Hidden files are included.
    QStringList filesOnDisk() const
    {
        QStringList out;
        QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out.append(QDir(root.path()).relativeFilePath(it.next()));
        return out;
    }

    QTemporaryDir root;
    FakeClock clock;
    // Must be the same for every Store in a test, or a later one could not open what an earlier
    // one sealed. fromBytes gets exactly the size it asks for, so the result can be dereferenced.
    SymmetricKey key = *SymmetricKey::fromBytes(QByteArray(SymmetricKey::size, 'r'));
};

TEST_F(RecordsStore, WritesAreSealedTogetherAndReadBack)
{
    auto store = open();
    Records records(store.get());
    records.write("../../evil", "not a path", chat);
    records.write("state", "where we are", chat);
    records.write("index", "# Index\n", whole);
    // The save is delayed, and the fake clock lets it fall due without real waiting.
    // waitForWrites() comes after it, so that the file is there when the folder is listed.
    clock.advanceMs(Store::writeDelayMs);
    store->waitForWrites();

    // One sealed document holds everything; no record name becomes a file.
    EXPECT_EQ(filesOnDisk(), QStringList { "Tovanel/records.sealed" });

    auto again = open();
    // The decoder hands the bytes back unchanged, which gives the test the document's plain JSON
    // instead of decoded records.
    const QByteArray plain = again->load(Records::document, QByteArray(),
        [](const QByteArray& bytes) { return std::optional<QByteArray>(bytes); });
    EXPECT_EQ(QJsonDocument::fromJson(plain).object(),
        QJsonDocument::fromJson(
            R"({"behavior:11111111-2222-3333-4444-555555555555":[)"
            R"({"name":"evil.md","text":"not a path"},{"name":"state.md","text":"where we are"}],)"
            R"("system":[{"name":"index.md","text":"# Index\n"}]})")
            .object());
    EXPECT_EQ(Records(again.get()).byLevel(), records.byLevel());
}

TEST_F(RecordsStore, DroppingALevelSavesOnlyWhenItHadRecords)
{
    auto store = open();
    Records records(store.get());
    records.write("a", "x", games);
    // Gets the first write out of the way, so that a timer pending after the next drop could come
    // only from that drop.
    store->flush();
    records.drop(chat.key());
    EXPECT_EQ(clock.pendingTimers(), 0U);
    records.drop(games.key());
    store->flush();
    // The temporary Store lives until the end of the full expression, long enough for the Records
    // that points to it.
    EXPECT_TRUE(Records(open().get()).byLevel().isEmpty());
}

TEST_F(RecordsStore, AnUnreadableDocumentIsSetAsideAndTheRecordsStartEmpty)
{
    auto store = open();
    // Goes past Records to store a record without a "text". One such record makes the whole
    // document unreadable, and it is set aside instead of being read in part.
    store->saveEncoded(Records::document, R"({"system":[{"name":"a.md"}]})");
    store->flush();
    auto again = open();
    EXPECT_TRUE(Records(again.get()).byLevel().isEmpty());
    EXPECT_EQ(again->setAside().size(), 1);
}

// What a newer version wrote into the document comes back byte for byte at the next write of any
// record, as it does in the other stored documents.
struct NewerCase {
    const char* name;
    const char* stored;
    // The whole document expected after the test has also written "state" for chat.
    const char* written;
};

// The fixture is not parameterised itself, so the parameter interface is added beside it.
class RecordsFromANewerVersion : public RecordsStore, public ::testing::WithParamInterface<NewerCase> { };

TEST_P(RecordsFromANewerVersion, KeepWhatThisVersionDoesNotKnow)
{
    auto store = open();
    store->saveEncoded(Records::document, GetParam().stored);
    store->flush();

    auto again = open();
    Records records(again.get());
    // Unknown members and levels must not count as damage; a document set aside here would lose
    // them at the next write.
    EXPECT_TRUE(again->setAside().isEmpty());
    EXPECT_EQ(records.write("state", "where we are", chat), std::nullopt);
    again->flush();
    const QByteArray plain = open()->load(Records::document, QByteArray(),
        [](const QByteArray& bytes) { return std::optional<QByteArray>(bytes); });
    // Compares bytes, not parsed objects, so number forms and member order count too. Members are
    // written in alphabetical order: in the last case "tags" is stored after "text" and comes back
    // before it, while the text itself is replaced.
    EXPECT_EQ(plain, QByteArray(GetParam().written));
}

INSTANTIATE_TEST_SUITE_P(Documents, RecordsFromANewerVersion,
    ::testing::Values(
        NewerCase { "aRecordWithMembersOfItsOwn",
            R"({"system":[{"name":"index.md","pinned":true,"seen":{"at":"2026-01-01T00:00:00.5Z","by":["model",2.5]},"text":"# Index\n"}]})",
            R"({"behavior:11111111-2222-3333-4444-555555555555":[{"name":"state.md","text":"where we are"}],)"
            R"("system":[{"name":"index.md","pinned":true,"seen":{"at":"2026-01-01T00:00:00.5Z","by":["model",2.5]},"text":"# Index\n"}]})" },
        NewerCase { "aLevelOfAKindItDoesNotKnowWithItsRecordsMembers",
            R"({"window:org.cam/Main":[{"name":"a.md","text":"a","weight":0.25},{"name":"b.md","text":"b"}]})",
            R"({"behavior:11111111-2222-3333-4444-555555555555":[{"name":"state.md","text":"where we are"}],)"
            R"("window:org.cam/Main":[{"name":"a.md","text":"a","weight":0.25},{"name":"b.md","text":"b"}]})" },
        NewerCase { "aRecordWrittenAgainKeepsItsMembers",
            R"({"behavior:11111111-2222-3333-4444-555555555555":[{"name":"state.md","text":"old","tags":["x"]}]})",
            R"({"behavior:11111111-2222-3333-4444-555555555555":[{"name":"state.md","tags":["x"],"text":"where we are"}]})" }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tovanel
