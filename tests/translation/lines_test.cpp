/*
 * Follows a message read from a chat on its way into a record: its text is cleaned, one language
 * is chosen for it, it is measured against the lines already kept, and it is merged as a new line
 * or taken for a repeat. The quicker ways are held to the plain ones: the bounded distance to a
 * simple edit distance, and merging with kept forms to merging without them. Random input comes
 * from fixed seeds, so a failure repeats. Most merging tests carry one record and a time through
 * several merges, so the order of their calls matters.
 */
#include "translation/likeness.h"
#include "translation/lines.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// The main language throughout these tests. It gets special treatment below: a line in it needs no
// translation, and it is left out of the languages of records and groups.
const QString english = QStringLiteral("English");

// A message as read from a picture. The original is a QByteArray so that texts made by distinct()
// and longText() fit as well as literals; the one field without a parameter stays empty.
ReadLine said(const char* name, const char* language, const QByteArray& original,
    const char* translation = "", const char* group = "")
{
    return ReadLine { QString::fromUtf8(name), QString::fromUtf8(language), QString::fromUtf8(original),
        QString::fromUtf8(translation), QString(), QString::fromUtf8(group) };
}

// Texts that no two of are alike: merging never takes one for a repeat of another.
QByteArray distinct(const char* kind, int i)
{
    // The digest depends on nothing but the two arguments, so a test can build the same text again
    // later to ask whether the record still holds it. The kind in front also keeps equal numbers
    // of different kinds apart.
    return kind + QByteArray(" ")
        + QCryptographicHash::hash(QByteArray(kind) + QByteArray::number(i), QCryptographicHash::Sha1)
              .toHex();
}

// ---- Cleaning ----------------------------------------------------------------------------------

struct CleanCase {
    const char* text;
    const char* name;
    const char* cleaned;
};

class Clean : public ::testing::TestWithParam<CleanCase> { };

TEST_P(Clean, DropsALeadingTimeAndTheWritersName)
{
    const CleanCase& c = GetParam();
    EXPECT_EQ(
        Lines::clean(QString::fromUtf8(c.text), QString::fromUtf8(c.name)), QString::fromUtf8(c.cleaned));
}

// The time goes first and the writer's name after it, each with or without brackets. Just the
// start of the text is touched: the line break in "first\nsecond" stays, and so does the time in
// "Anna:12:30", which has a name before it and no writer given to remove. A text that is nothing
// but a time or a name becomes empty; what a merge does with that is checked further down.
INSTANTIATE_TEST_SUITE_P(Texts, Clean,
    ::testing::Values(CleanCase { "12:30 Anna: hello", "Anna", "hello" },
        CleanCase { "[09:15:22] [Anna] hello", "Anna", "hello" },
        CleanCase { "(3:05 PM) <Anna> hello", "Anna", "hello" },
        CleanCase { "Anna : hello", "Anna", "hello" }, CleanCase { "  Anna:\thi \n", "Anna", "hi" },
        CleanCase { "Anna:", "Anna", "" }, CleanCase { "Anna: first\nsecond", "Anna", "first\nsecond" },
        // Writers compare exactly, letter case included.
        CleanCase { "anna: hello", "Anna", "anna: hello" }, CleanCase { "Bob: hi", "Anna", "Bob: hi" },
        CleanCase { "9:05 hello", "", "hello" }, CleanCase { "12:30", "", "" },
        CleanCase { "(2:15 pm)hello", "", "hello" },
        // Digits and spaces as Unicode knows them: full-width digits, a no-break space.
        CleanCase { "１２:３０\u00a0hi", "", "hi" },
        // Three digits are no hour.
        CleanCase { "123:45 x", "", "123:45 x" }, CleanCase { "Anna:12:30", "", "Anna:12:30" }));

// ---- The one language ---------------------------------------------------------------------------

struct LanguageCase {
    // A language field as the model wrote it, the one language expected from it, and the other
    // languages named there, in their order.
    const char* field;
    const char* language;
    QStringList others;
};

class OneLanguage : public ::testing::TestWithParam<LanguageCase> { };

TEST_P(OneLanguage, ChoosesTheLanguageThatIsNotTheMainOne)
{
    const LanguageCase& c = GetParam();
    EXPECT_EQ(Lines::oneLanguage(QString::fromUtf8(c.field), english),
        (LanguageChoice { QString::fromUtf8(c.language), c.others }));
}

// The field may list languages with commas, slashes, semicolons, "&", "+" or "and", or inside
// "Mixed (...)". The first that isn't the main language wins; in "French; German + Italian" none
// is the main one, so it is French. Comparison ignores case but spelling is kept: "ENGLISH,
// english" gives "ENGLISH" with no others, because the second is the same language. An empty field
// means the main language, and "Mixed ()" names none, so it stays whole.
INSTANTIATE_TEST_SUITE_P(Fields, OneLanguage,
    ::testing::Values(LanguageCase { "Mixed (English, Spanish)", "Spanish", { "English" } },
        LanguageCase { "English and Spanish", "Spanish", { "English" } },
        LanguageCase { "English & Spanish", "Spanish", { "English" } }, LanguageCase { "", "English", {} },
        LanguageCase { "  Spanish ", "Spanish", {} }, LanguageCase { "English/English", "English", {} },
        LanguageCase { "French; German + Italian", "French", { "German", "Italian" } },
        LanguageCase { "english, Spanish", "Spanish", { "english" } },
        LanguageCase { "ENGLISH, english", "ENGLISH", {} }, LanguageCase { "mixed", "mixed", {} },
        LanguageCase { "Mixed ()", "Mixed ()", {} },
        LanguageCase { "German, German, French", "German", { "French" } }));

// ---- Similarity --------------------------------------------------------------------------------

struct SimilarityCase {
    const char* a;
    const char* b;
    double similarity;
};

class Similarity : public ::testing::TestWithParam<SimilarityCase> { };

TEST_P(Similarity, MeasuresHowAlikeTwoTextsAre)
{
    // Measured both ways round, because the result must not depend on which text is the kept one
    // and which the new one.
    const SimilarityCase& c = GetParam();
    EXPECT_NEAR(Lines::similarity(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.similarity, 1e-9);
    EXPECT_NEAR(Lines::similarity(QString::fromUtf8(c.b), QString::fromUtf8(c.a)), c.similarity, 1e-9);
}

// The measure is 1 minus edits divided by the length of the longer text, after case, spaces and
// punctuation are gone: "kitten" to "sitting" takes 3 edits over 7 scalars. Two empty texts are
// equal. A text less than half as long as the other counts as 0: "a" against "abc" would come to a
// third by the formula, but 1 is less than half of 3.
INSTANTIATE_TEST_SUITE_P(Texts, Similarity,
    ::testing::Values(SimilarityCase { "See you at eight", "see you at eight!", 1.0 },
        SimilarityCase { "hello there", "Hello,\nthere", 1.0 }, SimilarityCase { "abcd", "abce", 0.75 },
        SimilarityCase { "ab", "ac", 0.5 }, SimilarityCase { "", "", 1.0 }, SimilarityCase { "...", "", 1.0 },
        SimilarityCase { "", "a", 0.0 }, SimilarityCase { "a", "abc", 0.0 },
        SimilarityCase { "kitten", "sitting", 1.0 - 3.0 / 7.0 },
        // Scalars, not bytes: one accented letter changed is one edit.
        SimilarityCase { "café noir", "cafè noir", 1.0 - 1.0 / 8.0 }, SimilarityCase { "😀👍", "😀👎", 0.5 }));

TEST(LinesNormal, KeepsLowerCaseScalarsWithoutSpacesOrPunctuation)
{
    // An emoji is neither a space nor punctuation, so it stays. It is a single char32_t here,
    // though it takes two units in a QString.
    EXPECT_EQ(Lines::normal(QStringLiteral("A b,\tC!\n😀")), (QList<char32_t> { U'a', U'b', U'c', U'😀' }));
}

// ---- Likeness at a bar ---------------------------------------------------------------------------

// `length` scalars drawn from `alphabet`, then `changed` of them (spread evenly) replaced and
// `appended` added, all with `fresh`, which the alphabet lacks: every fresh scalar costs exactly
// one edit, so the pair is exactly changed + appended edits apart.
struct Pair {
    QString a;
    QString b;
};

// The seed is made from the length and the number of changes, so a case gives the same pair on
// every run. `fresh` must lie outside `alphabet`; otherwise a replacement could hit a scalar that
// was already the same, and the count of edits would be off.
Pair edited(const QList<char32_t>& alphabet, char32_t fresh, int length, int changed, int appended = 0)
{
    QRandomGenerator rng(quint32(length * 31 + changed));
    QList<char32_t> a;
    for (int i = 0; i < length; ++i)
        a.append(alphabet.at(int(rng.bounded(quint32(alphabet.size())))));
    QList<char32_t> b = a;
    // The places are spread by i * length / changed: with 8 scalars and 2 changes they are 0 and
    // 4. They are all different as long as `changed` is no more than `length`. With no changes the
    // loop doesn't run, so there is no division by zero.
    for (int i = 0; i < changed; ++i)
        b[qsizetype(i) * length / changed] = fresh;
    for (int i = 0; i < appended; ++i)
        b.append(fresh);
    return { QString::fromUcs4(a.constData(), a.size()), QString::fromUcs4(b.constData(), b.size()) };
}

// `count` scalars in a row by code point, beginning with `from`.
QList<char32_t> range(char32_t from, int count)
{
    QList<char32_t> out;
    for (int i = 0; i < count; ++i)
        out.append(from + char32_t(i));
    return out;
}

// Each range ends before the fresh scalar used with it: 20 letters from "a" reach "t", so "z" is
// free, and the Cyrillic ones stop well before "я". Making a range longer can break that, and with
// it the exact number of edits.
const QList<char32_t> latin = range(U'a', 20);
const QList<char32_t> cyrillic = range(U'а', 20);
const QList<char32_t> emoji = range(U'😀', 30);
const QList<char32_t> han = range(U'一', 3000);

// `similarity` is worked out by hand for each pair, so the full measure is checked too and not
// just compared with its own shortcut.
struct BarCase {
    const char* label;
    Pair pair;
    double similarity;
};

class SimilarAtLeast : public ::testing::TestWithParam<BarCase> { };

// The merge's "at least 0.75" gives the same answer as comparing the full similarity, on either
// side of the bar and on it.
TEST_P(SimilarAtLeast, AgreesWithTheFullSimilarity)
{
    const BarCase& c = GetParam();
    const double full = Lines::similarity(c.pair.a, c.pair.b);
    // Comes before the bars are tried: if the pair were not as far apart as its label says,
    // agreement at the bar would prove little.
    EXPECT_NEAR(full, c.similarity, 1e-12);
    for (const double bar : { Lines::sameMessage, 0.7, 0.5 }) {
        // Compared without a tolerance, as a case that lies on the bar must count as alike. For
        // 100 scalars with 25 changed the similarity is 0.75, and "at least 0.75" holds.
        const bool expected = full >= bar;
        EXPECT_EQ(Lines::similarAtLeast(c.pair.a, c.pair.b, bar), expected) << bar;
        EXPECT_EQ(Lines::similarAtLeast(c.pair.b, c.pair.a, bar), expected) << bar;
    }
}

// Appended scalars lengthen the longer text as well as adding edits: 80 scalars with 5 changed and
// 20 appended are 25 edits over 100, so 0.75, and one change more gives 0.74. With 40 against 80
// the length is just enough for 0.5; with 30 against 70 it is less than half, so 0. The accent
// written apart makes 5 scalars against 4: one replaced and one added, 2 edits over 5, so 0.6.
INSTANTIATE_TEST_SUITE_P(AroundTheBar, SimilarAtLeast,
    ::testing::Values(BarCase { "justOver", edited(latin, U'z', 100, 24), 0.76 },
        BarCase { "onTheBar", edited(latin, U'z', 100, 25), 0.75 },
        BarCase { "justUnder", edited(latin, U'z', 100, 26), 0.74 },
        BarCase { "shortOnTheBar", edited(latin, U'z', 8, 2), 0.75 },
        BarCase { "twoLetters", edited(latin, U'z', 2, 1), 0.5 },
        BarCase { "longerOnTheBar", edited(latin, U'z', 80, 5, 20), 0.75 },
        BarCase { "longerJustUnder", edited(latin, U'z', 80, 6, 20), 0.74 },
        BarCase { "halfAsLong", edited(latin, U'z', 40, 0, 40), 0.5 },
        BarCase { "lessThanHalf", edited(latin, U'z', 30, 0, 40), 0.0 },
        BarCase { "longOnTheBar", edited(latin, U'z', 4000, 1000), 0.75 },
        BarCase { "longJustUnder", edited(latin, U'z', 4000, 1001), 1.0 - 1001.0 / 4000.0 },
        BarCase { "longLonger", edited(latin, U'z', 4000, 200, 800), 1.0 - 1000.0 / 4800.0 },
        BarCase { "cyrillicOnTheBar", edited(cyrillic, U'я', 300, 75), 0.75 },
        BarCase { "cyrillicJustUnder", edited(cyrillic, U'я', 300, 76), 1.0 - 76.0 / 300.0 },
        BarCase { "emojiOnTheBar", edited(emoji, U'🚀', 64, 16), 0.75 },
        BarCase { "emojiJustUnder", edited(emoji, U'🚀', 64, 17), 1.0 - 17.0 / 64.0 },
        BarCase { "hanOnTheBar", edited(han, U'龍', 1000, 250), 0.75 },
        // Scalars, not what a reader sees as one letter: an accent written apart is a scalar of
        // its own.
        BarCase { "combiningAccent", { QStringLiteral("café"), QStringLiteral("cafe\u0301") }, 0.6 },
        BarCase {
            "caseAndPunctuation", { QStringLiteral("Hello, there!"), QStringLiteral("hello there") }, 1.0 },
        BarCase { "oneEmpty", { QStringLiteral("..."), QStringLiteral("a") }, 0.0 }),
    [](const ::testing::TestParamInfo<BarCase>& info) { return std::string(info.param.label); });

// The plain edit distance, as the oracle for the bounded one.
qsizetype editDistance(const QList<char32_t>& x, const QList<char32_t>& y)
{
    // A single row stands for the whole table. After round i, row[j] is the number of edits
    // between the first i scalars of x and the first j of y. It starts with j, as an empty text
    // needs j inserts to become the first j scalars.
    std::vector<qsizetype> row(std::size_t(y.size() + 1));
    for (qsizetype j = 0; j <= y.size(); ++j)
        row[std::size_t(j)] = j;
    for (qsizetype i = 1; i <= x.size(); ++i) {
        // Holds the value that row[j - 1] had in the round before, which the replacement step
        // needs after that place has been written over. For the same reason `above` is read before
        // row[j] is set, and becomes the next diagonal.
        qsizetype diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= y.size(); ++j) {
            const qsizetype above = row[std::size_t(j)];
            row[std::size_t(j)] = std::min(
                { above + 1, row[std::size_t(j - 1)] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1) });
            diagonal = above;
        }
    }
    return row[std::size_t(y.size())];
}

// Random inserts, deletes and replacements over a small alphabet, so that alignments shift and
// blocks of 64 rows meet at every place: the bounded distance is exact up to its limit and above
// it beyond.
TEST(LikenessDistance, IsExactUpToItsLimit)
{
    // A fixed seed, so the 300 rounds are the same on every run and the round number in a failure
    // message is enough to find the case again.
    QRandomGenerator rng(11);
    for (int round = 0; round < 300; ++round) {
        const int length = 1 + int(rng.bounded(400));
        const QList<char32_t>& alphabet = round % 3 == 0 ? cyrillic : latin;
        // Two to seven different letters. With so few, equal letters turn up everywhere and many
        // alignments compete, which is harder than texts in which each letter has one possible
        // partner.
        const int letters = 2 + int(rng.bounded(6));
        QList<char32_t> x;
        for (int i = 0; i < length; ++i)
            x.append(alphabet.at(int(rng.bounded(quint32(letters)))));
        QList<char32_t> y = x;
        // From no edits up to about half the length plus one, so the pairs run from equal texts to
        // very different ones.
        const int edits = int(rng.bounded(quint32(length / 2 + 2)));
        for (int e = 0; e < edits; ++e) {
            const char32_t letter = alphabet.at(int(rng.bounded(quint32(letters))));
            // May be one past the end. An insert there appends, while removing and replacing have
            // no scalar to work on and leave the text alone. That also covers a y that has become
            // empty, where the place can just be 0.
            const qsizetype at = rng.bounded(quint32(y.size() + 1));
            switch (rng.bounded(3)) {
            case 0:
                y.insert(at, letter);
                break;
            case 1:
                if (at < y.size())
                    y.remove(at);
                break;
            default:
                if (at < y.size())
                    y[at] = letter;
            }
        }
        // Worked out afresh instead of counting the edits made, since one edit may undo another or
        // change nothing, such as a letter replaced by itself.
        const qsizetype exact = editDistance(x, y);
        const Likeness::Text a(x);
        const Likeness::Text b(y);
        // The limits lie on the distance and one to either side of it, where an error by one would
        // show, then at a quarter of the length and at 0. The same two Texts serve every limit, so
        // a call must leave them fit for the next.
        for (const qsizetype limit : { exact, exact - 1, exact + 1, qsizetype(length / 4), qsizetype(0) }) {
            // For equal texts the distance is 0, and one less would be no limit at all.
            if (limit < 0)
                continue;
            // Above the limit the result is promised to be larger than the limit and nothing more;
            // it need not be the real distance.
            const qsizetype bounded = Likeness::distanceWithin(a, b, limit);
            if (exact <= limit)
                EXPECT_EQ(bounded, exact) << "round " << round << " limit " << limit;
            else
                EXPECT_GT(bounded, limit) << "round " << round << " limit " << limit;
        }
    }
}

// A long text of thousands of different scalars takes the road without bit masks; it is as exact.
TEST(LikenessDistance, ATextOfManyDifferentScalarsIsAsExact)
{
    // Twelve thousand scalars, no two alike. One is removed, one replaced and one inserted, so the
    // distance is 3, and the new "a" and "b" occur nowhere else. Limit 3 just reaches it, 40
    // leaves plenty of room, and 2 must answer with more than 2.
    QList<char32_t> x = range(U'一', 12000);
    QList<char32_t> y = x;
    y.remove(100);
    y[5000] = U'a';
    y.insert(9000, U'b');
    const Likeness::Text a(x);
    const Likeness::Text b(y);
    EXPECT_EQ(Likeness::distanceWithin(a, b, 3), 3);
    EXPECT_EQ(Likeness::distanceWithin(a, b, 40), 3);
    EXPECT_GT(Likeness::distanceWithin(a, b, 2), 2);
}

// ---- Merging -----------------------------------------------------------------------------------

class Merge : public ::testing::Test {
protected:
    // Merges into the fixture's `record` at the fixture's `now`, so calls in one test build on
    // each other.
    QList<Line> merge(const QList<ReadLine>& read, const QString& main = english)
    {
        return Lines::merge(read, record, main, now);
    }

    // Moves the time and nothing else. Tests call it between merges so that a time that ought to
    // stay can be told from one that was written again.
    void later(int seconds = 5) { now = now.addSecs(seconds); }

    TranslationRecord record;
    QDateTime now { QDate(2024, 5, 1), QTime(10, 0), Qt::UTC };
};

TEST_F(Merge, MergingTheSameAnswerTwiceAddsNothing)
{
    const QList<ReadLine> answer {
        said("Anna", "Spanish", "Hola, ¿qué tal?", "Hi, how are you?", "Friends"),
        said("Bob", "English", "Fine, thanks"),
        said("", "German", "Guten Morgen", "Good morning"),
    };
    EXPECT_EQ(merge(answer).size(), 3);
    const TranslationRecord once = record;
    // Without this step a merge that wrote new times would go unnoticed. The record is compared
    // whole, so a repeat doesn't even move the time at which a writer was last noted.
    later();
    EXPECT_TRUE(merge(answer).isEmpty());
    EXPECT_EQ(record, once);
}

TEST_F(Merge, AddsANewLineWithItsLanguageWriterAndGroup)
{
    // The group comes with spaces around it and is kept without them. Left in, they would make a
    // second group beside "Friends".
    const QList<Line> added = merge({ said("Anna", "Spanish", "Hola", "Hello", " Friends ") });
    ASSERT_EQ(added.size(), 1);
    ASSERT_EQ(record.lines.size(), 1);
    const Line& line = record.lines.first();
    EXPECT_EQ(added.first(), line);
    EXPECT_FALSE(line.id.isNull());
    EXPECT_EQ(line.name, QStringLiteral("Anna"));
    EXPECT_EQ(line.language, QStringLiteral("Spanish"));
    EXPECT_EQ(line.original, QStringLiteral("Hola"));
    EXPECT_EQ(line.translation, QStringLiteral("Hello"));
    EXPECT_EQ(line.group, QStringLiteral("Friends"));
    EXPECT_EQ(line.time, now);
    EXPECT_EQ(record.languages, QStringList { QStringLiteral("Spanish") });
    // The first and the last time of a new writer are both the time of the merge.
    EXPECT_EQ(record.participants,
        (QList<Participant> { { QStringLiteral("Anna"), now, now, { QStringLiteral("Spanish") } } }));
    EXPECT_EQ(record.groups,
        (QList<GroupRecord> { { QStringLiteral("Friends"), { QStringLiteral("Spanish") }, 1 } }));
}

TEST_F(Merge, ARepeatFillsInAMissingWriterAndGroupOnly)
{
    // The second reading differs by an exclamation mark, which doesn't count in the comparison, so
    // it is the same message. Its other translation is ignored; the missing writer and group are
    // the parts it can add.
    merge({ said("", "Spanish", "Hola a todos", "Hello everyone") });
    const Line kept = record.lines.first();
    later();
    merge({ said("Anna", "Spanish", "Hola a todos!", "Hi all", "Friends") });

    ASSERT_EQ(record.lines.size(), 1);
    const Line& line = record.lines.first();
    EXPECT_EQ(line.name, QStringLiteral("Anna"));
    EXPECT_EQ(line.group, QStringLiteral("Friends"));
    // The kept text, translation and time stay.
    EXPECT_EQ(line.original, kept.original);
    EXPECT_EQ(line.translation, kept.translation);
    EXPECT_EQ(line.time, kept.time);
    // The writer is first noted when the line gets a name, so both times are those of the second
    // merge, while the line keeps its own earlier time.
    EXPECT_EQ(record.participants,
        (QList<Participant> { { QStringLiteral("Anna"), now, now, { QStringLiteral("Spanish") } } }));
    EXPECT_EQ(record.groups.size(), 1);
    // The line had no group when it came, so it is counted now that it has one, and once.
    EXPECT_EQ(record.groups.first().count, 1);
}

TEST_F(Merge, ARepeatOfALineWithAWriterChangesNothing)
{
    // "hola." equals "Hola" once case and punctuation are gone. The kept line has a writer
    // already, so nothing of the other reading enters the record: no new writer, language or
    // group.
    merge({ said("Anna", "Spanish", "Hola", "Hello", "Friends") });
    const TranslationRecord before = record;
    later();
    merge({ said("Bob", "French", "hola.", "Bonjour", "Work") });
    EXPECT_EQ(record, before);
}

TEST_F(Merge, TwoNearlyEqualMessagesOfOneAnswerGiveOneLine)
{
    // The second message has to be compared with the line that the first one has just added in the
    // same call, not merely with lines kept from earlier answers.
    EXPECT_EQ(
        merge({ said("Anna", "English", "See you tomorrow"), said("Anna", "English", "See you tomorrow!!") })
            .size(),
        1);
    EXPECT_EQ(record.lines.size(), 1);
}

TEST_F(Merge, ShortTextsMustMatchExactly)
{
    // One edit in two letters gives 0.5, below the bar of 0.75. For texts this short a single
    // different letter always makes a different message.
    merge({ said("", "English", "ok") });
    merge({ said("", "English", "on") });
    EXPECT_EQ(record.lines.size(), 2);
}

TEST_F(Merge, LanguagesOfTheRecordTheWriterAndTheGroup)
{
    // The mixed field is settled as Spanish, the language that isn't the main one, and that one
    // language goes to the line, the writer, the group and the record alike.
    merge({ said("Anna", "Mixed (English, Spanish)", "Hola, my friend", "Hello, my friend", "Friends") });
    later();
    merge({ said("Anna", "English", "How are you?", "ignored", "Friends") });

    ASSERT_EQ(record.lines.size(), 2);
    EXPECT_EQ(record.lines.at(0).language, QStringLiteral("Spanish"));
    EXPECT_EQ(record.lines.at(1).language, english);
    // A message in the main language is its own translation, whatever the model said.
    EXPECT_EQ(record.lines.at(1).translation, QStringLiteral("How are you?"));
    EXPECT_EQ(record.languages, QStringList { QStringLiteral("Spanish") });
    // A writer's languages include the main one, unlike those of the record and the group. The
    // group still counts both messages, whatever their language.
    EXPECT_EQ(record.participants.first().languages, (QStringList { QStringLiteral("Spanish"), english }));
    EXPECT_EQ(record.groups.first().languages, QStringList { QStringLiteral("Spanish") });
    EXPECT_EQ(record.groups.first().count, 2);
}

TEST_F(Merge, AnEmptyLanguageFieldMeansTheMainLanguage)
{
    // The blank field makes this a line in the main language, so the text counts as its own
    // translation and "Hello" is dropped, although the text is French.
    merge({ said("", "  ", "Bonjour", "Hello") });
    EXPECT_EQ(record.lines.first().language, english);
    EXPECT_EQ(record.lines.first().translation, QStringLiteral("Bonjour"));
    EXPECT_TRUE(record.languages.isEmpty());
}

TEST_F(Merge, LanguageNamesMatchWhateverTheirCase)
{
    // The writers are Anna and Bob, and Bob's messages alone have a group, so each list below can
    // be seen to keep the spelling that it met first.
    merge({ said("Anna", "english", "Good night", "Gute Nacht"),
        said("Anna", "Spanish", "Buenas noches", "Good night 2"),
        said("Bob", "SPANISH", "Hasta luego", "See you", "Friends"),
        said("Bob", "spanish", "Hasta mañana amigos", "See you tomorrow", "Friends") });

    ASSERT_EQ(record.lines.size(), 4);
    // A model's "english" is the main language: no language of its own, no translation of its own.
    EXPECT_EQ(record.lines.at(0).language, english);
    EXPECT_EQ(record.lines.at(0).translation, QStringLiteral("Good night"));
    EXPECT_EQ(record.languages, QStringList { QStringLiteral("Spanish") });
    EXPECT_EQ(record.participants.at(0).languages, (QStringList { english, QStringLiteral("Spanish") }));
    // The record has "Spanish" from Anna's line, while Bob and his group met "SPANISH" first and
    // keep that. Within a list the later "spanish" adds nothing.
    EXPECT_EQ(record.participants.at(1).languages, QStringList { QStringLiteral("SPANISH") });
    EXPECT_EQ(record.groups.first().languages, QStringList { QStringLiteral("SPANISH") });
}

TEST_F(Merge, CleansTheTextButKeepsAMessageThatIsOnlyItsWriter)
{
    // The first text loses its time and name. Cleaning would leave nothing of the second, so it is
    // kept as it was read, with the spaces around it trimmed, instead of being lost.
    merge({ said("Anna", "English", "12:30 Anna: hello"), said("Anna", "English", " Anna: \n") });
    ASSERT_EQ(record.lines.size(), 2);
    EXPECT_EQ(record.lines.at(0).original, QStringLiteral("hello"));
    EXPECT_EQ(record.lines.at(1).original, QStringLiteral("Anna:"));
}

TEST_F(Merge, BlankMessagesAreDropped)
{
    // Blank before cleaning, unlike a message that is just its writer's name. The record stays
    // equal to a new one, so the writer of a dropped message isn't noted either.
    EXPECT_TRUE(merge({ said("Anna", "English", " \n\t ") }).isEmpty());
    EXPECT_EQ(record, TranslationRecord {});
}

TEST_F(Merge, TheModelsTranslationIsTakenAsItCame)
{
    // Spaces and line breaks around a translation stay, though those around an original are
    // trimmed.
    merge({ said("", "Spanish", "Hola", "  Hello \n"), said("", "German", "Tschüss", "") });
    EXPECT_EQ(record.lines.at(0).translation, QStringLiteral("  Hello \n"));
    // No translation given: the text stands for itself.
    EXPECT_EQ(record.lines.at(1).translation, QStringLiteral("Tschüss"));
}

TEST_F(Merge, OutsideTextIsKeptAsData)
{
    // These texts look like places to be filled in or like markup. They must come out letter for
    // letter, which they would not if a step on the way used them as a format.
    merge({ said("{name} %1", "Spanish", "%1 %2 {count} <b>bold</b>", "%n {language}", "{group}") });
    const Line& line = record.lines.first();
    EXPECT_EQ(line.name, QStringLiteral("{name} %1"));
    EXPECT_EQ(line.original, QStringLiteral("%1 %2 {count} <b>bold</b>"));
    EXPECT_EQ(line.translation, QStringLiteral("%n {language}"));
    EXPECT_EQ(line.group, QStringLiteral("{group}"));
}

TEST_F(Merge, KeepsTheNewestFortyLinesOfEachGroup)
{
    // Each round adds one line to Work and one without a group: 80 lines in all, 40 of each, which
    // is as many as each may keep. The Family line makes 81.
    for (int i = 0; i < 40; ++i) {
        merge({ said("", "English", distinct("work", i), "", "Work"),
            said("", "English", distinct("loose", i)) });
        later(1);
    }
    merge({ said("", "English", "one more in the family", "", "Family") });
    ASSERT_EQ(record.lines.size(), 81);

    merge({ said("", "English", "the forty-first work message", "", "Work") });

    // Work's oldest line made room for its newest, so the total stays the same. The other groups
    // lose nothing, though "loose 0" is as old as the line that went.
    EXPECT_EQ(record.lines.size(), 81);
    const auto holds = [this](const QByteArray& text) {
        return std::any_of(record.lines.begin(), record.lines.end(),
            [&text](const Line& line) { return line.original == QString::fromUtf8(text); });
    };
    EXPECT_FALSE(holds(distinct("work", 0)));
    EXPECT_TRUE(holds(distinct("work", 1)));
    EXPECT_TRUE(holds(distinct("loose", 0)));
    EXPECT_TRUE(holds("one more in the family"));
    // The count remembers every message counted in.
    EXPECT_EQ(record.groups.first().name, QStringLiteral("Work"));
    // 41 messages were counted but 40 lines are kept; trimming doesn't lower the count.
    EXPECT_EQ(record.groups.first().count, 41);
    EXPECT_EQ(record.groups.last().count, 1);

    // Lines without a group are one group of their own.
    merge({ said("", "English", "a forty-first loose message") });
    EXPECT_FALSE(holds(distinct("loose", 0)));
    EXPECT_TRUE(holds(distinct("work", 1)));
}

TEST_F(Merge, AnEmptyAnswerStillTrims)
{
    // The lines go straight into the record, past the limit that a merge would have held to. They
    // have no group, so they share one limit of 40.
    for (int i = 0; i < 45; ++i) {
        Line line;
        line.id = QUuid::createUuid();
        line.original = QString::number(i);
        record.lines.append(line);
    }
    merge({});
    ASSERT_EQ(record.lines.size(), 40);
    // Trimming takes from the front, where the oldest lines are: 0 to 4 go.
    EXPECT_EQ(record.lines.first().original, QStringLiteral("5"));
}

// A tall chat window shows more messages of a group than the group keeps: the oldest of them are
// not merged, so the next reading of the same window finds every merged one again.
TEST_F(Merge, AnAnswerLongerThanAGroupKeepsIsMergedOnceAndForAll)
{
    // 45 messages for Work, five more than a group keeps, with one for Home after the numbers 0,
    // 15 and 30.
    QList<ReadLine> answer;
    for (int i = 0; i < 45; ++i) {
        answer.append(said("Anna", "Spanish", distinct("work", i), "", "Work"));
        if (i % 15 == 0)
            answer.append(said("Bob", "English", distinct("home", i), "", "Home"));
    }

    const QList<Line> added = merge(answer);
    // 40 of Work and all 3 of Home. The five oldest Work messages are left out from the start. If
    // they were merged and then trimmed, the next reading would not find them and would add them
    // again, pushing out others each time.
    EXPECT_EQ(added.size(), 43);
    QList<QString> work;
    for (const Line& line : record.lines) {
        if (line.group == QStringLiteral("Work"))
            work.append(line.original);
    }
    ASSERT_EQ(work.size(), 40);
    // The kept ones are 5 to 44, still in the order in which they were read.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(work.at(i), QString::fromUtf8(distinct("work", i + 5)));
    EXPECT_EQ(record.lines.size(), 43);
    // The messages not merged are not counted either.
    EXPECT_EQ(record.groups,
        (QList<GroupRecord> { { QStringLiteral("Home"), {}, 3 },
            { QStringLiteral("Work"), { QStringLiteral("Spanish") }, 40 } }));

    const TranslationRecord once = record;
    later();
    EXPECT_TRUE(merge(answer).isEmpty());
    EXPECT_EQ(record, once);
}

TEST_F(Merge, GivesOnlyTheAddedLinesThatAreKept)
{
    QList<ReadLine> many;
    for (int i = 0; i < 42; ++i)
        many.append(said("", "English", distinct("long", i)));
    // Two more than can be kept. The result must not name lines that aren't in the record, so it
    // equals the record's lines exactly.
    const QList<Line> added = merge(many);
    EXPECT_EQ(added.size(), 40);
    EXPECT_EQ(added, record.lines);
}

// Kept forms make merging cheaper, never different: the same answers merged with them and without
// them give the same record, also when a kept line's text changed or went between merges.
QList<Line> withoutIds(QList<Line> lines)
{
    // Each merge gives its new lines ids of their own, so twins would differ in them alone. The
    // list is taken by value, which leaves the ids in the record untouched.
    for (Line& line : lines)
        line.id = QUuid();
    return lines;
}

// Merges one answer into a record without kept forms and into its twin with them, and checks that
// both come out the same.
void mergeBoth(const QList<ReadLine>& answer, TranslationRecord& plain, TranslationRecord& kept,
    Lines::KeptForms& forms, const QDateTime& now)
{
    // Both merges get the same answer and time, so the kept forms are the one difference between
    // them.
    const QList<Line> addedPlain = Lines::merge(answer, plain, english, now);
    const QList<Line> addedKept = Lines::merge(answer, kept, english, now, &forms);
    // A failed ASSERT leaves this function but not the test that called it, so the callers ask
    // HasFatalFailure() before they go on with records that no longer match.
    ASSERT_EQ(withoutIds(addedKept), withoutIds(addedPlain));
    ASSERT_EQ(withoutIds(kept.lines), withoutIds(plain.lines));
    ASSERT_EQ(kept.participants, plain.participants);
    ASSERT_EQ(kept.groups, plain.groups);
    ASSERT_EQ(kept.languages, plain.languages);
    // Forms of lines that went are not kept.
    EXPECT_EQ(forms.size(), kept.lines.size());
}

TEST(MergeWithKeptForms, GivesWhatAMergeWithoutThemGives)
{
    // The pool has 24 messages in 12 pairs, a text and a near repeat of it. Lengths run from one
    // to four copies of the text, and a third of the pairs have a group. Half of the first
    // readings lack a writer, so a near repeat can fill one in.
    QRandomGenerator rng(17);
    QList<ReadLine> pool;
    for (int i = 0; i < 12; ++i) {
        QByteArray text = distinct("message", i).repeated(1 + i % 4);
        pool.append(said(i % 2 ? "Anna" : "", "English", text, "", i % 3 ? "" : "Friends"));
        // A near repeat, as a model reads the same message a little differently.
        text[text.size() / 2] = 'Z';
        pool.append(said("Anna", "German", text, "Translated", i % 3 ? "" : "Friends"));
    }
    TranslationRecord plain;
    TranslationRecord kept;
    // Lives through all 200 steps, as forms left over from earlier merges are what could go wrong.
    Lines::KeptForms forms;
    QDateTime now(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    for (int step = 0; step < 200; ++step) {
        SCOPED_TRACE(step);
        QList<ReadLine> answer;
        // Between 0 and 7 messages, drawn with repeats, so empty answers and the same message
        // twice in one answer both occur.
        const int size = int(rng.bounded(8));
        for (int i = 0; i < size; ++i)
            answer.append(pool.at(qsizetype(rng.bounded(int(pool.size())))));
        // One step in five changes a text, one in five removes the oldest line, and the rest leave
        // the record alone. Both twins get the same edit, chosen by plain's size, which
        // mergeBoth() has shown to be kept's size too.
        const int edit = int(rng.bounded(5));
        if (edit == 0 && !plain.lines.isEmpty()) {
            // A kept line's text changes between readings, as regrouping may leave it.
            const qsizetype at = qsizetype(rng.bounded(int(plain.lines.size())));
            const QString changed = pool.at(qsizetype(rng.bounded(int(pool.size())))).original;
            plain.lines[at].original = changed;
            kept.lines[at].original = changed;
        } else if (edit == 1 && !plain.lines.isEmpty()) {
            plain.lines.removeFirst();
            kept.lines.removeFirst();
        }
        now = now.addSecs(5);
        mergeBoth(answer, plain, kept, forms, now);
        if (HasFatalFailure())
            return;
    }
}

// A chat read again and again, each reading merged twice, as the same picture is often read twice:
// the kept answers of pairs of lines must give what comparing them afresh gives, whatever the
// record holds between readings.
QByteArray longText(int i)
{
    // Long enough that a pair of such lines is worth keeping an answer for.
    return distinct("chat", i).repeated(3);
}

// The same message read a little differently: alike enough to be taken for it.
QByteArray nearly(int i)
{
    // Two bytes of 135 are changed, which leaves the two texts far above the bar of 0.75. The
    // changes are apart from each other, so the texts share neither a long start nor a whole
    // second half.
    QByteArray text = longText(i);
    text[10] = '#';
    text[text.size() / 2] = '#';
    return text;
}

ReadLine longSaid(const QByteArray& text, const char* name = "Anna", const char* group = "")
{
    return said(name, "German", text, "Translated", group);
}

// One step of a case: an edit of the record, then an answer to merge. An empty `edit` means that
// the record is left as the last merge made it.
struct Reading {
    QList<ReadLine> answer;
    // What happens to the record (and to its twin) before the answer is merged.
    std::function<void(TranslationRecord&)> edit;
};

struct ReadingsCase {
    const char* name;
    // A function and not a list, so that a case is built when its test runs, as some of them need
    // several steps to put together.
    std::function<QList<Reading>()> readings;
};

// GoogleTest finds this by its name and prints the case's name in its messages, instead of the
// bytes of the struct.
void PrintTo(const ReadingsCase& c, std::ostream* os)
{
    *os << c.name;
}

class KeptFormsReadings : public ::testing::TestWithParam<ReadingsCase> { };

TEST_P(KeptFormsReadings, GiveWhatMergesWithoutThemGive)
{
    TranslationRecord plain;
    TranslationRecord kept;
    Lines::KeptForms forms;
    QDateTime now(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    const QList<Reading> readings = GetParam().readings();
    for (qsizetype step = 0; step < readings.size(); ++step) {
        const Reading& reading = readings.at(step);
        // The edit is made once, before both merges of the reading, and to both twins; otherwise
        // they would differ for a reason that has nothing to do with the kept forms.
        if (reading.edit) {
            reading.edit(plain);
            reading.edit(kept);
        }
        // The second merge of the same answer meets every pair of lines again and so can use the
        // answers kept from the first. The time moves on in between, as in a real second reading.
        for (int again = 0; again < 2; ++again) {
            SCOPED_TRACE(testing::Message() << "reading " << step << ", merge " << again);
            now = now.addSecs(5);
            mergeBoth(reading.answer, plain, kept, forms, now);
            if (HasFatalFailure())
                return;
        }
    }
    // Lines were read again with kept lines after them: the answers for those pairs were kept.
    EXPECT_GT(forms.pairsKept(), 0);
}

// A line to put straight into a record. It has no writer, so a reading of the same message by Anna
// still has something to fill in.
Line bare(const QByteArray& text)
{
    Line line;
    line.id = QUuid::createUuid();
    line.language = QStringLiteral("German");
    line.original = QString::fromUtf8(text);
    line.translation = QStringLiteral("Translated");
    return line;
}

// Each number stands for one long message, and the same number gives the same text again, so a
// case can be read as a list of numbers.
QList<ReadLine> chat(std::initializer_list<int> messages)
{
    QList<ReadLine> answer;
    for (const int i : messages)
        answer.append(longSaid(longText(i)));
    return answer;
}

INSTANTIATE_TEST_SUITE_P(Cases, KeptFormsReadings,
    ::testing::Values(ReadingsCase { "RepeatedLines",
                          [] {
                              return QList<Reading> { { chat({ 1, 2, 1, 3, 1 }), {} },
                                  { chat({ 1, 1, 2, 2, 3 }), {} }, { chat({ 3, 2, 1, 3, 2, 1 }), {} } };
                          } },
        ReadingsCase { "AChangedLineAmongKeptOnes",
            [] {
                // Message 2 is first read slightly differently, then replaced by message 9, then
                // read as at the start. Its neighbours stay the same throughout, so their kept
                // answers may be used while those for the changed place may not.
                QList<ReadLine> nearer = chat({ 1, 2, 3, 4 });
                nearer[1] = longSaid(nearly(2));
                return QList<Reading> { { chat({ 1, 2, 3, 4 }), {} }, { nearer, {} },
                    { chat({ 1, 9, 3, 4 }), {} }, { chat({ 1, 2, 3, 4 }), {} } };
            } },
        ReadingsCase { "ReorderedLines",
            [] {
                return QList<Reading> { { chat({ 1, 2, 3, 4 }), {} }, { chat({ 4, 3, 2, 1 }), {} },
                    { chat({ 2, 4, 1, 3, 5 }), {} } };
            } },
        ReadingsCase { "LinesPastTheCaps",
            [] {
                // A chat taller than a group keeps, scrolled by three messages, beside lines of
                // no group.
                const auto window = [](int first) {
                    QList<ReadLine> answer;
                    for (int i = first; i < first + Lines::keptPerGroup + 5; ++i)
                        answer.append(longSaid(longText(i), "Anna", "Friends"));
                    answer.append(longSaid(longText(1000 + first), "Bob"));
                    return answer;
                };
                return QList<Reading> { { window(0), {} }, { window(3), {} }, { window(3), {} },
                    { window(0), {} } };
            } },
        ReadingsCase { "AKeptLineAlikeToANewerOne",
            [] {
                // Lines as regrouping or an older version may leave them: a line and, after it, one
                // alike to it. Reading the first fills in the newer one.
                const auto both = [](TranslationRecord& record) {
                    // These go in directly, because a merge would take the third line for a repeat
                    // of the first and not add it.
                    record.lines.append(bare(longText(1)));
                    record.lines.append(bare(longText(2)));
                    record.lines.append(bare(nearly(1)));
                };
                return QList<Reading> { { chat({ 2 }), both }, { chat({ 1, 2 }), {} },
                    { chat({ 1, 2, 3 }), {} } };
            } },
        ReadingsCase { "AKeptLineChangesItsText",
            [] {
                // The middle line takes a text alike to the first one's: what was known of the pair
                // before no longer holds.
                const auto change = [](TranslationRecord& record) {
                    // The name goes as well, so that the line can be filled in again by a repeat;
                    // with a writer a repeat would change nothing and a wrong match could stay
                    // hidden.
                    record.lines[1].original = QString::fromUtf8(nearly(1));
                    record.lines[1].name.clear();
                };
                const auto back = [](TranslationRecord& record) {
                    record.lines[1].original = QString::fromUtf8(longText(2));
                };
                // Two texts for one line, there and back: the answers kept for message 2 must not
                // be used while the line reads like message 1, nor those for the changed text
                // afterwards.
                return QList<Reading> { { chat({ 1, 2, 3 }), {} }, { chat({ 1, 2, 3 }), change },
                    { chat({ 1, 2, 3 }), back } };
            } },
        ReadingsCase { "KeptLinesGo",
            [] {
                // The line goes just before an answer that, in the second reading, still holds its
                // message. That message has to come in as a new line, without help from the form
                // of the one that went.
                const auto dropSecond = [](TranslationRecord& record) { record.lines.removeAt(1); };
                return QList<Reading> { { chat({ 1, 2, 3, 4 }), {} }, { chat({ 1, 2, 3, 4 }), dropSecond },
                    { chat({ 1, 3, 4 }), dropSecond }, { chat({ 1, 2, 3, 4 }), {} } };
            } }),
    [](const ::testing::TestParamInfo<ReadingsCase>& info) { return std::string(info.param.name); });

TEST(MergeWithKeptForms, ForgetsThePairsOfLinesThatWent)
{
    TranslationRecord record;
    Lines::KeptForms forms;
    const QDateTime now(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    // The first merge adds the lines and the second reads them again. Three lines make three
    // pairs: 1 with 2, 1 with 3 and 2 with 3.
    Lines::merge(chat({ 1, 2, 3 }), record, english, now, &forms);
    Lines::merge(chat({ 1, 2, 3 }), record, english, now, &forms);
    EXPECT_EQ(forms.pairsKept(), 3);

    record.lines.removeFirst();
    // An empty answer compares nothing, but the merge still lets go of pairs whose line is no
    // longer there. Of three lines two are left, and they make one pair.
    Lines::merge({}, record, english, now, &forms);
    EXPECT_EQ(forms.pairsKept(), 1);
    record.lines.clear();
    Lines::merge({}, record, english, now, &forms);
    EXPECT_EQ(forms.pairsKept(), 0);
}

// ---- Writers and groups ------------------------------------------------------------------------

TEST(LinesSee, AWriterIsNotedOnceWithEachLanguageOnce)
{
    TranslationRecord record;
    const QDateTime first(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC);
    const QDateTime second = first.addSecs(60);
    // English is given twice in one call and "spanish" comes again in the next; neither is added a
    // second time. Writers' names, by contrast, are compared with their case, so "anna" is another
    // writer.
    Lines::see(QStringLiteral("Anna"), { QStringLiteral("Spanish"), english, english }, record, first);
    Lines::see(
        QStringLiteral("Anna"), { QStringLiteral("German"), QStringLiteral("spanish") }, record, second);
    Lines::see(QStringLiteral("anna"), { english }, record, second);

    ASSERT_EQ(record.participants.size(), 2);
    // The second call moves the last time and leaves the first. New languages go to the end, and
    // "Spanish" keeps the spelling it had.
    EXPECT_EQ(record.participants.at(0),
        (Participant { QStringLiteral("Anna"), first, second,
            { QStringLiteral("Spanish"), english, QStringLiteral("German") } }));
    EXPECT_EQ(record.participants.at(1).name, QStringLiteral("anna"));
}

TEST(LinesCount, CountsIntoAGroupAndLeavesTheMainLanguageOut)
{
    TranslationRecord record;
    // A message in the main language raises the count but adds no language. The third call raises
    // it to 3, and "german" is already there as "German". Groups stand in the order in which they
    // were first counted.
    Lines::count(QStringLiteral("Work"), english, record, english);
    Lines::count(QStringLiteral("Work"), QStringLiteral("German"), record, english);
    Lines::count(QStringLiteral("Work"), QStringLiteral("german"), record, english);
    Lines::count(QStringLiteral("Home"), QStringLiteral("French"), record, english);
    EXPECT_EQ(record.groups,
        (QList<GroupRecord> { { QStringLiteral("Work"), { QStringLiteral("German") }, 3 },
            { QStringLiteral("Home"), { QStringLiteral("French") }, 1 } }));
}

} // namespace
} // namespace tovanel
