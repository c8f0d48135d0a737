/*
 * Exercises the JSON layer with small record types declared here: defaults, refusals with the path
 * of the fault, lenient parts, members kept although no reader asked for them, lists read on the
 * thread pool, and the text forms of dates, geometry and ids. Each record pairs a readJson, which
 * pulls fields out of a JsonIn, with a toJson where it is also written, and the decode and encode
 * helpers find these overloads by type. A JsonContext collects the first failure and the entries
 * set aside during one read, so every separate read here gets its own.
 */
#include "base/json.h"
#include "base/json_side_by_side.h"
#include "base/uuid_text.h"

#include "values_fixtures.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

using testing::decoded;
using testing::refusal;

enum class Colour { red, darkBlue };

} // namespace

// The specialization has to stand in the namespace of its primary template, which is why the
// unnamed namespace is closed before it and opened again after. The words are matched exactly:
// "DarkBlue" is refused although "darkBlue" is a case.
template <> struct JsonEnum<Colour> {
    static constexpr std::array cases {
        std::pair { Colour::red, std::string_view { "red" } },
        std::pair { Colour::darkBlue, std::string_view { "darkBlue" } },
    };
};

namespace {

// A small record with one field of each kind the layer reads.
struct Sample {
    QString name;
    // The default is not zero, so a reader that left the field zeroed would be noticed. The same 7
    // is repeated in readJson and the two must agree.
    int count = 7;
    std::optional<double> weight;
    Colour colour = Colour::red;
    QList<QString> tags;
    std::optional<QDateTime> when;

    bool operator==(const Sample&) const = default;
};

// Only name has to be there. For the others a missing or null key gives the fallback or nullopt,
// but a value of the wrong type is a fault and does not fall back to the default.
void readJson(const JsonIn& in, Sample& out)
{
    out.name = in.required<QString>(u"name");
    out.count = in.get(u"count", 7);
    out.weight = in.maybe<double>(u"weight");
    out.colour = in.get(u"colour", Colour::red);
    out.tags = in.get(u"tags", QList<QString> {});
    out.when = in.maybe<QDateTime>(u"when");
}

// put writes the key even when the value equals its default, so count 7 appears in the text; putIf
// writes nothing for an empty optional.
QJsonValue toJson(const Sample& value)
{
    JsonObjectOut o;
    o.put(u"name", value.name);
    o.put(u"count", value.count);
    o.putIf(u"weight", value.weight);
    o.put(u"colour", value.colour);
    o.put(u"tags", value.tags);
    o.putIf(u"when", value.when);
    return o;
}

// A record holding a forgivingly read part.
struct Holder {
    QList<Sample> samples;
    std::optional<Sample> loose;
    bool operator==(const Holder&) const = default;
};

// The same Sample is read under two rules: a fault inside samples refuses the whole document,
// while one inside loose only leaves loose empty.
void readJson(const JsonIn& in, Holder& out)
{
    out.samples = in.get(u"samples", QList<Sample> {});
    out.loose = in.lenient<Sample>(u"loose");
}

TEST(JsonReading, MissingAndNullTakeTheDefaults)
{
    for (const QByteArray& json : { QByteArray(R"({"name":"a"})"),
             QByteArray(
                 R"({"name":"a","count":null,"weight":null,"colour":null,"tags":null,"when":null})") }) {
        const Sample s = decoded<Sample>(json);
        EXPECT_EQ(s.name, "a");
        EXPECT_EQ(s.count, 7);
        EXPECT_FALSE(s.weight);
        EXPECT_EQ(s.colour, Colour::red);
        EXPECT_TRUE(s.tags.isEmpty());
        EXPECT_FALSE(s.when);
    }
}

struct RefusalCase {
    const char* name;
    const char* json;
    // Path of the fault from the top of the document; empty when the top value itself has the
    // wrong type.
    const char* path;
};

class JsonRefusal : public ::testing::TestWithParam<RefusalCase> { };

TEST_P(JsonRefusal, RefusesTheWholeDocumentWithThePathOfTheFault)
{
    const auto result = decodeJsonBytes<Holder>(GetParam().json);
    ASSERT_FALSE(result) << GetParam().name;
    EXPECT_EQ(result.failure().path, QString::fromUtf8(GetParam().path))
        << result.failure().text().toStdString();
    EXPECT_FALSE(result.failure().reason.isEmpty());
}

// Each case has one fault, except the one with two bad names, where the earlier must be reported.
// 3000000000 is a whole number but exceeds the 2147483647 a 32-bit int can hold, so it must be
// refused, not wrapped.
INSTANTIATE_TEST_SUITE_P(Faults, JsonRefusal,
    ::testing::Values(
        RefusalCase { "required key missing", R"({"samples":[{"count":1}]})", "samples[0].name" },
        RefusalCase { "required key null", R"({"samples":[{"name":null}]})", "samples[0].name" },
        RefusalCase {
            "text where a number belongs", R"({"samples":[{"name":"a","count":"3"}]})", "samples[0].count" },
        RefusalCase { "fraction where a whole number belongs", R"({"samples":[{"name":"a","count":2.5}]})",
            "samples[0].count" },
        RefusalCase {
            "number beyond an int", R"({"samples":[{"name":"a","count":3000000000}]})", "samples[0].count" },
        RefusalCase { "unknown enumeration word", R"({"samples":[{"name":"a","colour":"green"}]})",
            "samples[0].colour" },
        RefusalCase { "enumeration word in another case", R"({"samples":[{"name":"a","colour":"DarkBlue"}]})",
            "samples[0].colour" },
        RefusalCase { "number where a text belongs", R"({"samples":[{"name":1}]})", "samples[0].name" },
        RefusalCase { "object where an array belongs", R"({"samples":{}})", "samples" },
        RefusalCase { "null inside a list", R"({"samples":[null]})", "samples[0]" },
        RefusalCase { "date without a zone", R"({"samples":[{"name":"a","when":"2024-05-01T10:00:00"}]})",
            "samples[0].when" },
        RefusalCase {
            "second fault after the first", R"({"samples":[{"name":1},{"name":2}]})", "samples[0].name" },
        RefusalCase { "array at the top", R"([1,2])", "" }),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "date without
        // a zone" becomes "date_without_a_zone". Names must stay different after the replacement.
        // The cast is needed because isalnum is undefined for negative char values.
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(JsonReading, NotJsonAtAllFailsWithTheParserReason)
{
    EXPECT_TRUE(refusal<Holder>("{\"samples\": [").startsWith("not JSON"));
    EXPECT_FALSE(refusal<Holder>("").isEmpty());
}

TEST(JsonReading, ALenientPartThatCannotBeReadIsNoneAndTheRestIsKept)
{
    // The same kind of fault, a number as name, would refuse the document if it sat in samples.
    const Holder h = decoded<Holder>(R"({"samples":[{"name":"kept"}],"loose":{"name":5}})");
    ASSERT_EQ(h.samples.size(), 1);
    EXPECT_EQ(h.samples[0].name, "kept");
    EXPECT_FALSE(h.loose);

    EXPECT_FALSE(decoded<Holder>(R"({"loose":42})").loose);
    EXPECT_FALSE(decoded<Holder>(R"({"loose":null})").loose);
    EXPECT_EQ(decoded<Holder>(R"({"loose":{"name":"x"}})").loose->name, "x");
}

// Records nested in maps and lists, one of them keeping what its reader does not ask for.
struct Note {
    QString text;
    std::optional<int> size;
    QMap<QString, QList<Sample>> shelves;
    // toJson for Note does not mention this member, yet encodeJson is expected to write the kept
    // members back. The defaulted equality includes it, so two notes that differ only in what was
    // kept are unequal.
    JsonKept kept {};
    bool operator==(const Note&) const = default;
};

// Looking with has counts as asking, so flag is not kept; as no field stores it either, it is gone
// when the note is written. Size is asked for before text, which decides which fault is reported
// first when both are bad.
void readJson(const JsonIn& in, Note& out)
{
    // Asked for out of the members' order, one of them only looked at.
    out.size = in.maybe<int>(u"size");
    out.shelves = in.get(u"shelves", QMap<QString, QList<Sample>> {});
    out.text = in.required<QString>(u"text");
    (void)in.has(u"flag");
}

QJsonValue toJson(const Note& value)
{
    JsonObjectOut o;
    o.put(u"text", value.text);
    o.putIf(u"size", value.size);
    o.put(u"shelves", value.shelves);
    return o;
}

// Where a refused document's fault is; "-" when the document was read.
template <typename T> QString refusalPath(const QByteArray& json)
{
    const auto result = decodeJsonBytes<T>(json);
    // An empty path is a real answer, a fault at the top, so success needs a mark of its own.
    return result ? QStringLiteral("-") : result.failure().path;
}

TEST(JsonReading, AFaultDeepInMapsAndListsIsNamedByItsWholePath)
{
    // Map keys join the path with a dot and list positions with brackets. The fault is the 3 in
    // the second entry of shelf "right" in the second note, giving [1].shelves.right[1].name; the
    // sound entries before it leave no trace.
    const auto result = decodeJsonBytes<QList<Note>>(
        R"([{"text":"a"},{"text":"b","shelves":{"left":[{"name":"x"}],"right":[{"name":"y"},{"name":3}]}}])");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.failure().path, QStringLiteral("[1].shelves.right[1].name"));
    EXPECT_EQ(refusalPath<QList<Note>>(R"([{"text":"a","size":"big"}])"), QStringLiteral("[0].size"));
    EXPECT_EQ(refusalPath<QList<Note>>(R"([{"size":1}])"), QStringLiteral("[0].text"));
}

TEST(JsonReading, AKeepingRecordKeepsExactlyTheMembersItsReaderNeverAskedFor)
{
    // The reader asks for size, shelves and text and looks at flag, so only a and zz are kept. On
    // writing they are merged into the sorted keys, not appended at the end.
    const Note note
        = decoded<Note>(R"({"a":1,"flag":true,"shelves":{},"size":2,"text":"t","zz":{"q":[1,2]}})");
    EXPECT_EQ(note.text, "t");
    EXPECT_EQ(note.size, 2);
    EXPECT_EQ(encodeJson(note), QByteArray(R"({"a":1,"shelves":{},"size":2,"text":"t","zz":{"q":[1,2]}})"));

    const Note plain = decoded<Note>(R"({"size":2,"text":"t"})");
    EXPECT_TRUE(plain.kept.isEmpty());
    // Keys read as a map are all taken by its reader, none kept beside it.
    EXPECT_TRUE(decoded<Note>(R"({"shelves":{"s":[]},"text":"t"})").kept.isEmpty());
    EXPECT_EQ(decoded<Note>(R"({"shelves":{"s":[]},"text":"t"})").shelves.keys(), QStringList { "s" });
}

// A list read side by side on the thread pool gives what the same list read one entry after
// another gives: the entries, the first failure in the list's order, the entries set aside in order.
struct SideBySideCase {
    const char* name;
    QByteArray json;
    // What reading one by one gives, so the case is known to test what it names.
    qsizetype entries;
    // Number of entries the context reports as set aside, summed over the whole list.
    qsizetype setAside;
    // Uses the same mark as refusalPath: "-" for no failure, an empty text for a failure at the
    // top.
    const char* failurePath;
};

class JsonSideBySide : public ::testing::TestWithParam<SideBySideCase> { };

TEST_P(JsonSideBySide, GivesWhatReadingOneByOneGives)
{
    const SideBySideCase& c = GetParam();
    // Parsed once, so both readings start from the same value and can differ only in how they read
    // it.
    const auto parsed = parseJsonBytes(c.json);
    ASSERT_TRUE(parsed) << c.name;

    JsonContext alone;
    QList<Note> oneByOne;
    readJson<Note>(JsonIn(parsed.value(), alone), oneByOne);
    EXPECT_EQ(oneByOne.size(), c.entries);
    EXPECT_EQ(alone.setAside().size(), c.setAside);
    EXPECT_EQ(
        alone.failure() ? alone.failure()->path : QStringLiteral("-"), QString::fromUtf8(c.failurePath));

    JsonContext pooled;
    // The target starts with an entry in it to show that reading replaces the list. The empty list
    // and the non-list would otherwise pass even if old entries were left in place.
    QList<Note> sideBySide { Note { QStringLiteral("left over"), {}, {} } };
    readJsonSideBySide(JsonIn(parsed.value(), pooled), sideBySide);

    EXPECT_EQ(sideBySide, oneByOne);
    EXPECT_EQ(pooled.failure(), alone.failure());
    EXPECT_EQ(pooled.setAside(), alone.setAside());
    // Compares the written text as well, kept members included. Both sizes bound the loop because
    // a failed EXPECT_EQ above does not stop the test.
    for (qsizetype i = 0; i < oneByOne.size() && i < sideBySide.size(); ++i)
        EXPECT_EQ(encodeJson(sideBySide.at(i)), encodeJson(oneByOne.at(i)));
}

// Builds 60 notes. The positions divisible by 7, from 0 to 56, carry the unknown colour, which
// makes the 9 set-aside entries the case expects; note 1 is {"text":"n1","extra":1}, whose extra
// is kept.
QByteArray manyNotes()
{
    QByteArray json = "[";
    for (int i = 0; i < 60; ++i) {
        if (i > 0)
            json += ',';
        // Every seventh holds a colour this version lacks, set aside into its note; others keep a
        // member of their own.
        json += i % 7 == 0 ? QByteArray(R"({"text":"n)") + QByteArray::number(i)
                + R"(","shelves":{"s":[{"name":"x","colour":"green"}],"t":[{"name":"y"}]}})"
                           : QByteArray(R"({"text":"n)") + QByteArray::number(i) + R"(","extra":)"
                + QByteArray::number(i) + "}";
    }
    return json + "]";
}

// On a failure the entries before it stay, hence 1 entry for a fault at [1]. In the fault case
// that entry lacks text too, but size is asked for first, so the path is [1].size. The later bad
// entries must not win, even if a pool thread reaches them sooner.
INSTANTIATE_TEST_SUITE_P(Lists, JsonSideBySide,
    ::testing::Values(SideBySideCase { "empty", "[]", 0, 0, "-" },
        SideBySideCase { "entries set aside in order", manyNotes(), 60, 9, "-" },
        SideBySideCase { "first fault in order wins",
            R"([{"text":"a"},{"size":"big"},{"text":1},{"size":"worse"}])", 1, 0, "[1].size" },
        SideBySideCase { "null entry", R"([{"text":"a"},null,{"text":2}])", 1, 0, "[1]" },
        SideBySideCase { "not a list", R"({"text":"a"})", 0, 0, "" }),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(JsonReading, AFaultOutsideTheLenientPartStillRefuses)
{
    // The lenient fault comes first in the text and is forgiven; it must not hide the one in
    // samples.
    EXPECT_FALSE(refusal<Holder>(R"({"loose":{"name":5},"samples":[{"name":false}]})").isEmpty());
}

TEST(JsonWriting, LeavesOutWhatHoldsNothingAndSortsKeysCompactly)
{
    // Weight and when are unset and leave no key. Object keys are sorted, but the tags keep their
    // order, "b" before "a".
    Sample s;
    s.name = "n";
    s.tags = { "b", "a" };
    const QByteArray bytes = encodeJson(s);
    EXPECT_EQ(bytes, R"({"colour":"red","count":7,"name":"n","tags":["b","a"]})");
}

TEST(JsonWriting, MapKeysComeOutInCodeUnitOrder)
{
    // Sorting by code unit puts capitals before the underscore and the underscore before small
    // letters: A is 65, Z 90, _ 95, a 97. A locale-aware order would give another text.
    const QMap<QString, int> map { { "b", 1 }, { "_", 2 }, { "a", 3 }, { "Z", 4 }, { "A/x", 5 } };
    EXPECT_EQ(encodeJson(map), R"({"A/x":5,"Z":4,"_":2,"a":3,"b":1})");
}

TEST(JsonWriting, RoundTripKeepsEveryField)
{
    Sample s;
    // The values are picked to be easy to lose: a non-ASCII letter and quotes that need escaping,
    // a negative count, and 0.1, which has no exact binary form. The date has whole seconds, since
    // fractions are not written.
    s.name = "ö \"quoted\"";
    s.count = -3;
    s.weight = 0.1;
    s.colour = Colour::darkBlue;
    s.tags = { "x" };
    s.when = QDateTime(QDate(2024, 5, 1), QTime(10, 0, 5), Qt::UTC);
    EXPECT_EQ(testing::roundTrip(s), s);
}

TEST(JsonDates, WrittenInUtcToTheWholeSecond)
{
    // 12:30 at two hours ahead of UTC is 10:30 in UTC. The 678 milliseconds are cut off, not
    // rounded, so the seconds stay 15.
    const QDateTime t(QDate(2024, 5, 1), QTime(12, 30, 15, 678), Qt::OffsetFromUTC, 2 * 3600);
    EXPECT_EQ(jsonDateText(t), "2024-05-01T10:30:15Z");
}

TEST(JsonDates, ReadWithZoneOnly)
{
    const QDateTime expected(QDate(2024, 5, 1), QTime(10, 30, 15), Qt::UTC);
    EXPECT_EQ(parseJsonDate(u"2024-05-01T10:30:15Z"), expected);
    EXPECT_EQ(parseJsonDate(u"2024-05-01T12:30:15+02:00"), expected);
    // The parser itself keeps the fraction; cutting to the whole second happens when a record's
    // date field is read, as the stored-date test shows.
    EXPECT_EQ(parseJsonDate(u"2024-05-01T10:30:15.250Z"), expected.addMSecs(250));
    // Without a zone the text names no single instant, so it is refused rather than taken as local
    // or UTC time.
    EXPECT_FALSE(parseJsonDate(u"2024-05-01T10:30:15"));
    EXPECT_FALSE(parseJsonDate(u"2024-05-01"));
    EXPECT_FALSE(parseJsonDate(u"yesterday"));
}

TEST(JsonDates, AStoredDateIsReadToTheWholeSecondAsItIsWritten)
{
    // The .750 is dropped on reading, giving second 15. If it were kept, the value would change on
    // its first write and the round trip would not be equal.
    const Holder h = decoded<Holder>(R"({"samples":[{"name":"a","when":"2024-05-01T10:30:15.750Z"}]})");
    ASSERT_EQ(h.samples.size(), 1);
    EXPECT_EQ(h.samples[0].when, QDateTime(QDate(2024, 5, 1), QTime(10, 30, 15), Qt::UTC));
    EXPECT_EQ(testing::roundTrip(h.samples[0]), h.samples[0]);
}

TEST(JsonGeometry, RectanglesAndSizesUseNestedArrays)
{
    // The outer array holds the origin and then the size, so x 1.5, y 2, width 30 and height 40
    // give [[1.5,2],[30,40]].
    EXPECT_EQ(encodeJsonBytes(tovanel::toJson(QRectF(1.5, 2, 30, 40))), "[[1.5,2],[30,40]]");
    EXPECT_EQ(encodeJsonBytes(tovanel::toJson(QSizeF(400, 300))), "[400,300]");

    JsonContext context;
    QRectF rect;
    tovanel::readJson(JsonIn(QJsonArray { QJsonArray { 1, 2 }, QJsonArray { 3, 4 } }, context), rect);
    EXPECT_FALSE(context.failed());
    EXPECT_EQ(rect, QRectF(1, 2, 3, 4));

    // Refused are four numbers in a flat array, an origin without a size, a text in place of a
    // number, and a plain string. Each gets a fresh context, so an earlier failure cannot make a
    // later one pass.
    for (const QJsonValue& bad :
        { QJsonValue(QJsonArray { 1, 2, 3, 4 }), QJsonValue(QJsonArray { QJsonArray { 1, 2 } }),
            QJsonValue(QJsonArray { QJsonArray { 1, "2" }, QJsonArray { 3, 4 } }), QJsonValue("1,2,3,4") }) {
        JsonContext c;
        tovanel::readJson(JsonIn(bad, c), rect);
        EXPECT_TRUE(c.failed());
    }
}

TEST(UuidText, UpperCaseWithHyphensAndNoBraces)
{
    // QUuid's own default text is lower case in braces, so uuidText has to change both.
    const QUuid id = QUuid::fromString(u"{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}");
    EXPECT_EQ(uuidText(id), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(encodeJsonBytes(tovanel::toJson(id)), "\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\"");
}

TEST(UuidText, ParsesOnlyTheHyphenatedForm)
{
    const QUuid id = QUuid::fromString(u"e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    EXPECT_EQ(parseUuid(u"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), id);
    EXPECT_EQ(parseUuid(u"e621e1f8-c36c-495a-93fc-0c247a3e6e5f"), id);
    // The null id is a valid text and parses successfully, which keeps it distinct from a failed
    // parse.
    EXPECT_EQ(parseUuid(u"00000000-0000-0000-0000-000000000000"), QUuid());
    // Covers braces, missing hyphens, one digit too few, a letter beyond F and the empty text. The
    // path-like text is exactly 36 characters long, the length of a proper id, so checking the
    // length alone would let it through.
    for (const char16_t* bad : { u"{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}",
             u"E621E1F8C36C495A93FC0C247A3E6E5F", u"E621E1F8-C36C-495A-93FC-0C247A3E6E5",
             u"../../etc/passwd-0000-0000-000000000", u"E621E1F8-C36C-495A-93FC-0C247A3E6E5G", u"" }) {
        EXPECT_FALSE(parseUuid(bad)) << QString::fromUtf16(bad).toStdString();
    }
}

} // namespace
} // namespace tovanel
