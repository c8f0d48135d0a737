/*
 * Follows a flag reference in double braces through its uses: it is found in a text, compared and
 * read as a flag, checked for problems, completed while it is typed, and rewritten after a rename.
 * Most sections drive one References function from a table of cases; the completion tests share a
 * fixture with three projects instead. Names are matched in their normal form without regard to
 * case throughout, while the form as written is kept for messages and positions.
 */
#include "lang_folder.h"

#include "flags/flag_read.h"
#include "text/references.h"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

QString q(const char* text)
{
    return QString::fromUtf8(text);
}

// ---- Finding references ---------------------------------------------------------------------

struct Found {
    QStringList parts;
    const char* written;
    // Counted in QString's UTF-16 units, not in the bytes of the literal: in "é {{ä}}" the
    // reference starts at 2, although é takes two bytes in UTF-8.
    qsizetype start;
};

struct FindCase {
    const char* text;
    std::vector<Found> refs;
};

class Finding : public ::testing::TestWithParam<FindCase> { };

TEST_P(Finding, ReadsPartsAsWritten)
{
    const QString text = q(GetParam().text);
    const QList<FlagRef> refs = References::all(text);
    // Fatal on purpose of the loop below, which uses one index for both lists and would run past
    // the shorter one.
    ASSERT_EQ(refs.size(), qsizetype(GetParam().refs.size())) << GetParam().text;
    for (qsizetype i = 0; i < refs.size(); ++i) {
        const Found& want = GetParam().refs.at(i);
        EXPECT_EQ(refs.at(i).parts, want.parts) << GetParam().text;
        EXPECT_EQ(refs.at(i).written, q(want.written)) << GetParam().text;
        EXPECT_EQ(refs.at(i).range.start, want.start) << GetParam().text;
        // The range is half open: cutting from start up to, but not including, end must give back
        // the written form, spaces and all.
        EXPECT_EQ(text.mid(refs.at(i).range.start, refs.at(i).range.end - refs.at(i).range.start),
            refs.at(i).written);
    }
}

// Parts join only over a single dot with nothing else between them: "{{a}}. {{b}}" is two
// references, at 0 and 7. A later opening replaces an unfinished one, so "{{a{{b}}" yields "b" at
// 3. Openings are stepped over in pairs: in "{{{{a}}" the one at 0 fails and reading resumes at 2;
// resuming at 1 would give "{a". Names lose spaces, tabs and no-break spaces at their ends, but a
// newline stays. Empty names still make a reference.
INSTANTIATE_TEST_SUITE_P(Texts, Finding,
    ::testing::Values(FindCase { "no references", {} },
        FindCase { "{{flag}}", { { { "flag" }, "{{flag}}", 0 } } },
        FindCase { "x {{a}}.{{b}} y", { { { "a", "b" }, "{{a}}.{{b}}", 2 } } },
        FindCase { "{{a}}. {{b}}", { { { "a" }, "{{a}}", 0 }, { { "b" }, "{{b}}", 7 } } },
        FindCase { "{{a}}{{b}}", { { { "a" }, "{{a}}", 0 }, { { "b" }, "{{b}}", 5 } } },
        FindCase { "{{a}}..{{b}}", { { { "a" }, "{{a}}", 0 }, { { "b" }, "{{b}}", 7 } } },
        FindCase { "{{a}}.{{b}}.{{c}}.{{d}}", { { { "a", "b", "c", "d" }, "{{a}}.{{b}}.{{c}}.{{d}}", 0 } } },
        FindCase { "open {{a", {} }, FindCase { "{{a}}.{{b", { { { "a" }, "{{a}}", 0 } } },
        FindCase { "{{a{{b}}", { { { "b" }, "{{b}}", 3 } } },
        // Openings passed over all at once where the one before them held no reference.
        FindCase { "{{x {{{y}}", { { { "{y" }, "{{{y}}", 4 } } },
        FindCase { "{{{{a}}", { { { "a" }, "{{a}}", 2 } } },
        FindCase { "{{a {{b {{c}} {{d", { { { "c" }, "{{c}}", 8 } } }, FindCase { "{{ {{ {{", {} },
        FindCase { "{{a}}.{{b {{c}}", { { { "a" }, "{{a}}", 0 }, { { "c" }, "{{c}}", 10 } } },
        FindCase { "{{a}b}}", { { { "a}b" }, "{{a}b}}", 0 } } },
        FindCase { "{{a}}}", { { { "a" }, "{{a}}", 0 } } }, FindCase { "{{ }}", { { { "" }, "{{ }}", 0 } } },
        FindCase { "{{}}", { { { "" }, "{{}}", 0 } } },
        FindCase { "{{ Door Cam }}.{{\tis open }}",
            { { { "Door Cam", "is open" }, "{{ Door Cam }}.{{\tis open }}", 0 } } },
        FindCase { "{{\u00A0x\u3000}}", { { { "x" }, "{{\u00A0x\u3000}}", 0 } } },
        FindCase { "{{\nx}}", { { { "\nx" }, "{{\nx}}", 0 } } },
        FindCase { "é {{ä}}", { { { "ä" }, "{{ä}}", 2 } } }));

TEST(FlagRefs, KeyFlagAndWrittenForm)
{
    // The range covers the whole written form: twelve characters for "{{Door-Cam}}", one for the
    // dot and twelve for "{{is_open }}" make 25.
    const FlagRef ref { { q("Door-Cam"), q("is_open ") }, q("{{Door-Cam}}.{{is_open }}"), { 0, 25 } };
    EXPECT_EQ(ref.key(), QStringLiteral("door cam.is open"));
    // flag() gives the last part as it was written, trailing space included; only key() brings
    // parts to normal form. Without parts it gives an empty string.
    EXPECT_EQ(ref.flag(), QStringLiteral("is_open "));
    EXPECT_EQ(FlagRef {}.flag(), QString());
    EXPECT_EQ(FlagRef::write({ q("a"), q("b c"), q("") }), QStringLiteral("{{a}}.{{b c}}.{{}}"));
    // Equal by what they name, wherever and however they are written.
    EXPECT_EQ(ref, (FlagRef { { q("door cam"), q("Is Open") }, q("other"), { 7, 9 } }));
    // Equality ignores the written form and the range, so the hash has to ignore them too, or
    // equal references would land in different places of a QSet or QHash.
    EXPECT_EQ(qHash(ref), qHash(FlagRef { { q("door cam"), q("Is Open") }, q("other"), { 7, 9 } }));
    EXPECT_FALSE(ref == (FlagRef { { q("door cam") }, q("x"), { 0, 1 } }));
}

// Two parts are behavior and flag, three put the project in front, and any other number gives no
// read. The names come out in normal form but keep their case: " Door-Cam" becomes "Door Cam".
TEST(FlagRefs, ReadsTwoOrThreeParts)
{
    EXPECT_EQ((FlagRef { { q("open") }, {}, {} }).read(), std::nullopt);
    EXPECT_EQ((FlagRef { { q("a"), q("b"), q("c"), q("d") }, {}, {} }).read(), std::nullopt);
    EXPECT_EQ((FlagRef { { q(" Door-Cam"), q("is_open") }, {}, {} }).read(),
        (FlagRead { std::nullopt, q("Door Cam"), q("is open"), false }));
    EXPECT_EQ((FlagRef { { q("Lobby!"), q("Door Cam"), q("open") }, {}, {} }).read(),
        (FlagRead { q("Lobby"), q("Door Cam"), q("open"), false }));
}

TEST(FlagReads, WrittenAndKey)
{
    // With the last field true the read is written as plain text with a dot instead of as a
    // reference, and its key starts with "*". The written text keeps "is-open" as given, while the
    // key holds "is open".
    const FlagRead anywhere { std::nullopt, q("Door Cam"), q("is-open"), true };
    EXPECT_EQ(anywhere.written(), q("Door Cam · is-open"));
    EXPECT_EQ(anywhere.key(), q("*|door cam|is open"));

    const FlagRead here { std::nullopt, q("Door Cam"), q("open"), false };
    EXPECT_EQ(here.written(), q("{{Door Cam}}.{{open}}"));
    // A read without a project leaves the first place of the key empty. The three kinds of read
    // therefore begin with "*|", "|" and "lobby|", which keeps their keys apart for the same
    // behavior and flag.
    EXPECT_EQ(here.key(), q("|door cam|open"));

    const FlagRead there { q("Lobby"), q("Door Cam"), q("open"), false };
    EXPECT_EQ(there.written(), q("{{Lobby}}.{{Door Cam}}.{{open}}"));
    EXPECT_EQ(there.key(), q("lobby|door cam|open"));

    // A written read is a reference that reads the same flag again.
    const QList<FlagRef> back = References::all(there.written());
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back.first().read(), there);
}

TEST(Distinct, KeepsTheFirstOfEachKey)
{
    // The first three share the key "count", so the one that comes first stands for them in its
    // own spelling. "{{a}}.{{count}}" has the key "a.count" and stays.
    const QList<FlagRef> refs = References::distinct(q("{{Count}} {{count}} {{ count }} {{a}}.{{count}}"));
    ASSERT_EQ(refs.size(), 2);
    EXPECT_EQ(refs.at(0).written, q("{{Count}}"));
    EXPECT_EQ(refs.at(1).written, q("{{a}}.{{count}}"));
}

TEST(Own, OnePartFlagsInNormalFormOnce)
{
    // "{{a}}.{{b}}" has two parts and so is not an own flag, and "{{ }}" and "{{!!}}" have an
    // empty normal form. "{{Is Open}}" repeats "is open" in another case; the first spelling wins.
    EXPECT_EQ(References::own(q("{{Count}} then {{count}} {{a}}.{{b}} {{ }} {{!!}} {{is_open}} {{Is Open}}")),
        (QStringList { q("Count"), q("is open") }));
}

// ---- Problems -------------------------------------------------------------------------------

struct ProblemCase {
    const char* text;
    const char* me;
    const char* project;
    QStringList problems;
};

class Problems : public ::testing::TestWithParam<ProblemCase> { };

TEST_P(Problems, FirstThatAppliesPerDistinctReference)
{
    // The folder is activated with nothing written to it, since the messages expected here are the
    // English ones.
    testing::LangFolder none;
    none.activate();
    EXPECT_EQ(References::problems(q(GetParam().text), q(GetParam().me), q(GetParam().project)),
        GetParam().problems);
}

const char* const moreNames = "{{a}}.{{b}}.{{c}}.{{d}} has more names than a flag has: a flag, a behavior's, "
                              "or a project's behavior's.";

// Each distinct reference gets at most one message, and an empty name comes before too many names:
// "{{a}}.{{ }}.{{b}}.{{c}}" is reported as empty. "{{!!}}", "{{ }}" and "{{}}" share one key, so
// the first alone is reported. A reference to the behavior itself is a problem with two parts, or
// with three when the first is its own project; "{{reader}}" alone is simply a flag of that name.
INSTANTIATE_TEST_SUITE_P(Texts, Problems,
    ::testing::Values(ProblemCase { "{{a}}.{{b}}.{{c}}.{{d}}", "Reader", "Home", { moreNames } },
        ProblemCase { "{{ }}", "Reader", "Home", { "{{ }} has an empty name." } },
        ProblemCase { "{{!!}} and {{ }} and {{}}", "Reader", "Home", { "{{!!}} has an empty name." } },
        ProblemCase {
            "{{a}}.{{ }}.{{b}}.{{c}}", "Reader", "Home", { "{{a}}.{{ }}.{{b}}.{{c}} has an empty name." } },
        ProblemCase { "{{reader}}.{{ready}}", "Reader", "Home",
            { "{{reader}}.{{ready}} names this behavior: its own flags are written as one name, "
              "{{flag}}." } },
        ProblemCase { "{{home}}.{{Reader}}.{{ready}}", "Reader", "Home",
            { "{{home}}.{{Reader}}.{{ready}} names this behavior: its own flags are written as one name, "
              "{{flag}}." } },
        ProblemCase { "{{Work}}.{{reader}}.{{ready}}", "Reader", "Home", {} },
        ProblemCase { "{{other}}.{{ready}} {{ready}} {{reader}}", "Reader", "Home", {} },
        ProblemCase { "{{ }} {{a}}.{{b}}.{{c}}.{{d}} {{reader}}.{{x}}", "Reader", "Home",
            { "{{ }} has an empty name.", moreNames,
                "{{reader}}.{{x}} names this behavior: its own flags are written as one name, "
                "{{flag}}." } }));

TEST(ProblemsTranslated, UseTheInterfaceLanguage)
{
    // The files are written first, then the folder is activated, then the language is chosen by
    // its listed name. The table is keyed by the English message with its placeholder, and the
    // reference is filled in as written, inner space included.
    testing::LangFolder folder;
    folder.write(QStringLiteral("languages.json"),
        R"({"languages": [{"name": "German", "code": "de", "own": "Deutsch", "plural": "one"}]})");
    folder.write(QStringLiteral("de.json"),
        R"({"strings": {"{reference} has an empty name.": {"text": "{reference} hat einen leeren Namen."}}})");
    folder.activate();
    L10n::use(QStringLiteral("German"));
    EXPECT_EQ(References::problems(q("{{ }}"), q("Me"), q("P")),
        QStringList { q("{{ }} hat einen leeren Namen.") });
}

// ---- The reference being typed --------------------------------------------------------------

struct TypingCase {
    const char* text;
    qsizetype caret; // -1: at the end
    // Holds the finished parts before the one being typed, and the offset where that one begins,
    // just after its braces. In "{{Inbox}}.{{Sta" the finished part takes 0 to 8, the dot 9 and
    // the braces 10 and 11, which gives 12.
    std::optional<TypedReference> typed;
};

class Typing : public ::testing::TestWithParam<TypingCase> { };

TEST_P(Typing, FindsThePartBeingTyped)
{
    const QString text = q(GetParam().text);
    const qsizetype caret = GetParam().caret < 0 ? text.size() : GetParam().caret;
    EXPECT_EQ(References::typing(text, caret), GetParam().typed) << GetParam().text;
}

// What follows the caret does not matter: in "{{abc}}" with the caret at 4 the part still begins
// at 2. A closed reference or a newline after the braces means that nothing is being typed.
// Earlier parts keep their spaces, as " Inbox " shows, and count only when a lone dot joins them
// to the open one.
INSTANTIATE_TEST_SUITE_P(Texts, Typing,
    ::testing::Values(TypingCase { "{{Inbox}}.{{Sta", -1, TypedReference { { "Inbox" }, 12 } },
        TypingCase { "{{a}} and more", -1, std::nullopt }, TypingCase { "no braces", -1, std::nullopt },
        TypingCase { "x {{", -1, TypedReference { {}, 4 } },
        TypingCase { "x {{ab", 4, TypedReference { {}, 4 } },
        TypingCase { "{{abc}}", 4, TypedReference { {}, 2 } }, TypingCase { "{{a\nb", -1, std::nullopt },
        TypingCase { "{{Work}}.{{ Inbox }}.{{s", -1, TypedReference { { "Work", " Inbox " }, 23 } },
        TypingCase { "{{a}}. {{b", -1, TypedReference { {}, 9 } },
        TypingCase { "{{a}b}}.{{c", -1, TypedReference { {}, 10 } },
        TypingCase { "}}.{{c", -1, TypedReference { {}, 5 } }, TypingCase { "{", -1, std::nullopt }));

// ---- Completion candidates ------------------------------------------------------------------

class Offered : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, so the ids have to stand above the
    // projects that are built from them.
    const QUuid homeId = QUuid::createUuid();
    const QUuid inboxProjectId = QUuid::createUuid();
    const QUuid workId = QUuid::createUuid();
    const QUuid readerId = QUuid::createUuid();
    const QUuid homeInboxId = QUuid::createUuid();
    const QUuid doorCamId = QUuid::createUuid();

    const NamedProject home { homeId, q("Home"), { { readerId, q("Reader") }, { homeInboxId, q("Inbox") } } };
    // Has the name of a behavior in home apart from its case, so a typed "inbox" can mean either
    // that behavior or this project.
    const NamedProject inboxProject { inboxProjectId, q("inbox"),
        { { QUuid::createUuid(), q("Mailer") }, { QUuid::createUuid(), q("Sorter") } } };
    const NamedProject work { workId, q("Work"),
        { { doorCamId, q("Door Cam") }, { QUuid::createUuid(), q("home") } } };
    const QList<NamedProject> projects { home, inboxProject, work };

    QStringList offered(const QStringList& before, const QStringList& ownFlags,
        const std::optional<NamedProject>& project, const std::optional<QUuid>& me) const
    {
        // The lookup goes by id, not by name, so behaviors with equal names in different projects
        // keep their own flags. Behaviors without a branch here have no flags.
        return References::offered(
            before, ownFlags, project, projects, me, [&](const NamedBehavior& behavior) {
                // The repeated "Seen" must not come out twice; the tests expect "seen" and
                // "unread".
                if (behavior.id == homeInboxId)
                    return QStringList { q("seen"), q("Seen"), q("unread") };
                if (behavior.id == doorCamId)
                    return QStringList { q("open") };
                if (behavior.id == readerId)
                    return QStringList { q("ready") };
                return QStringList {};
            });
    }
};

TEST_F(Offered, NothingBeforeOffersOwnFlagsBehaviorsThenOtherProjects)
{
    // "Count" repeats "count". Among the behaviors, Reader is the one being edited and Inbox
    // repeats the flag "inbox". Among the projects, home is the own one and "inbox" is taken
    // already, which leaves Work.
    EXPECT_EQ(offered({}, { q("count"), q("Count"), q("inbox") }, home, readerId),
        (QStringList { q("count"), q("inbox"), q("Work") }));
    EXPECT_EQ(offered({}, {}, home, std::nullopt), (QStringList { q("Reader"), q("Inbox"), q("Work") }));
    EXPECT_EQ(offered({}, { q("x") }, std::nullopt, std::nullopt),
        (QStringList { q("x"), q("Home"), q("inbox"), q("Work") }));
}

TEST_F(Offered, OnePartOffersItsFlagsThenAProjectsBehaviors)
{
    // The typed name fits both a behavior of the own project and another project, so the
    // behavior's flags come first and the project's behaviors follow.
    EXPECT_EQ(offered({ q("INBOX") }, {}, home, readerId),
        (QStringList { q("seen"), q("unread"), q("Mailer"), q("Sorter") }));
    // A behavior is not offered its own flags under its own name; with no current behavior, as on
    // the next line, the same text offers them.
    EXPECT_EQ(offered({ q("reader") }, {}, home, readerId), QStringList {});
    EXPECT_EQ(offered({ q("reader") }, {}, home, std::nullopt), QStringList { q("ready") });
    // The own project is not offered as a project, even by name.
    EXPECT_EQ(offered({ q("home") }, {}, home, readerId), QStringList {});
    EXPECT_EQ(offered({ q("work") }, {}, home, readerId), (QStringList { q("Door Cam"), q("home") }));
}

TEST_F(Offered, TwoPartsOfferTheFlagsOfThatBehavior)
{
    // Both parts are matched in normal form, so "door-cam" finds "Door Cam". Unlike with one part,
    // the own project may be named here. An unknown project or a third part leaves nothing to
    // offer.
    EXPECT_EQ(offered({ q("work"), q("door-cam") }, {}, home, readerId), QStringList { q("open") });
    EXPECT_EQ(
        offered({ q("Home"), q("inbox") }, {}, home, readerId), (QStringList { q("seen"), q("unread") }));
    EXPECT_EQ(offered({ q("Home"), q("reader") }, {}, home, readerId), QStringList {});
    EXPECT_EQ(offered({ q("Nowhere"), q("inbox") }, {}, home, readerId), QStringList {});
    EXPECT_EQ(offered({ q("work"), q("door cam"), q("open") }, {}, home, readerId), QStringList {});
}

// ---- Rewriting after a rename ---------------------------------------------------------------

struct RenameCase {
    const char* text;
    std::optional<NameChange> behavior;
    // Names the project that holds the renamed behavior, so that a reference with three parts can
    // be told from one into another project.
    const char* project;
    std::optional<NameChange> projectRename;
    // Says whether the text itself sits in that project. Only then does a reference with two
    // parts, which names no project, mean the renamed behavior.
    bool inProject;
    const char* expected;
};

class Renamed : public ::testing::TestWithParam<RenameCase> { };

TEST_P(Renamed, RewritesOnlyWhatNamesTheRenamed)
{
    const RenameCase& c = GetParam();
    EXPECT_EQ(References::renamed(q(c.text), c.behavior, q(c.project), c.projectRename, c.inProject),
        q(c.expected));
}

const NameChange inboxToMail { QStringLiteral("Inbox"), QStringLiteral("Mail") };
const NameChange homeToHouse { QStringLiteral("Home"), QStringLiteral("House") };

// A reference that is rewritten is written anew as a whole, so its other parts lose their outer
// spaces too: "{{ home }}.{{ inbox }}.{{ seen }}" becomes "{{home}}.{{Mail}}.{{seen}}". One that
// is not concerned keeps every space. "{{inbox}}" alone is a flag, and four parts name nothing, so
// both stay. A project's new name goes into the first of three parts only, since in
// "{{home}}.{{y}}" the first part is a behavior.
INSTANTIATE_TEST_SUITE_P(Texts, Renamed,
    ::testing::Values(RenameCase { "Watch {{ inbox }}.{{seen}} and {{seen}}", inboxToMail, "Home",
                          std::nullopt, true, "Watch {{Mail}}.{{seen}} and {{seen}}" },
        RenameCase { "{{inbox}}.{{seen}}", inboxToMail, "Home", std::nullopt, false, "{{inbox}}.{{seen}}" },
        RenameCase { "{{Home}}.{{inbox}}.{{seen}}", inboxToMail, "Home", std::nullopt, false,
            "{{Home}}.{{Mail}}.{{seen}}" },
        RenameCase { "{{ home }}.{{ inbox }}.{{ seen }}", inboxToMail, "Home", std::nullopt, true,
            "{{home}}.{{Mail}}.{{seen}}" },
        RenameCase { "{{Other}}.{{inbox}}.{{seen}}", inboxToMail, "Home", std::nullopt, false,
            "{{Other}}.{{inbox}}.{{seen}}" },
        RenameCase {
            "{{inbox}} {{ inbox }}", inboxToMail, "Home", std::nullopt, true, "{{inbox}} {{ inbox }}" },
        RenameCase { "{{ other }}.{{ a }}", inboxToMail, "Home", std::nullopt, true, "{{ other }}.{{ a }}" },
        RenameCase { "{{inbox}}.{{a}} mid {{ inbox }}.{{b}} é {{Home}}.{{Inbox}}.{{c}} end", inboxToMail,
            "Home", std::nullopt, true, "{{Mail}}.{{a}} mid {{Mail}}.{{b}} é {{Home}}.{{Mail}}.{{c}} end" },
        RenameCase { "{{inbox}}.{{a}}.{{b}}.{{c}}", inboxToMail, "Home", std::nullopt, true,
            "{{inbox}}.{{a}}.{{b}}.{{c}}" },
        RenameCase { "{{inbox}}.{{a}}", NameChange { QStringLiteral("Inbox"), QStringLiteral("Inbox") },
            "Home", std::nullopt, true, "{{Inbox}}.{{a}}" },
        RenameCase { "{{home}}.{{x}}.{{y}} and {{home}}.{{y}}", std::nullopt, "", homeToHouse, false,
            "{{House}}.{{x}}.{{y}} and {{home}}.{{y}}" },
        RenameCase {
            "{{ Home }}.{{x}}.{{y}}", std::nullopt, "", homeToHouse, false, "{{House}}.{{x}}.{{y}}" },
        RenameCase { "{{Work}}.{{x}}.{{y}}", std::nullopt, "", homeToHouse, false, "{{Work}}.{{x}}.{{y}}" }));

} // namespace
} // namespace tovanel
