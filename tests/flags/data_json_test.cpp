/*
 * Checks the JSON text that DataJSON builds for a behavior, largely by comparing exact strings, so
 * member order, indentation and number forms are all held fixed. The Door fixture supplies one
 * project with one behavior; tests change its compiled flags or fill a Published record with
 * readings, then pass both to make together with the behavior's id and a time zone. The smaller
 * steps, encode, quote and internetTime, are also tested alone, with values that mostly come from
 * FlagValue::json. A change of layout therefore fails here even when the JSON stays equivalent.
 */
#include "identification/data_json.h"

#include "flags/flag_value.h"
#include "text/l10n.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>

namespace tovanel {
namespace {

FlagSpec spec(const QString& name, FlagKind kind)
{
    FlagSpec made;
    made.name = name;
    made.kind = kind;
    return made;
}

// Built anew inside the tests that use it, so a test may edit projects[0].behaviors[0] in place
// without affecting another.
struct Door {
    QList<Project> projects;
    QUuid id = QUuid(QStringLiteral("1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b"));

    Door()
    {
        Behavior door;
        door.id = id;
        door.name = QStringLiteral("Door");
        door.kind = BehaviorKind::translation;
        door.watching = true;
        Compiled compiled;
        // Declared as open, then count, while the expected documents list count first: output
        // follows the order of names, not of declaration.
        compiled.publishes = { spec(QStringLiteral("open"), FlagKind::yesNo),
            spec(QStringLiteral("count"), FlagKind::number) };
        door.compiled = compiled;
        Project home;
        // Written in upper case on purpose or not, it comes out in lower case, because QUuid keeps
        // the value and not its spelling.
        home.id = QUuid(QStringLiteral("8F0C2B1E-5D3A-4C7E-9B21-6A4F0D9E3C57"));
        home.name = QStringLiteral("Home");
        home.behaviors = { door };
        projects = { home };
    }
};

// A fixed offset in seconds keeps the expected times independent of the machine's own zone and of
// daylight saving.
const QTimeZone oneHourEast(3600);

TEST(DataJsonTest, TheWorkedExampleByteForByte)
{
    // The expected text holds the kind as the English words "Language Translation", so the
    // language is chosen before the document is made.
    L10n::use(QStringLiteral("English"));
    Door door;
    DataJSON::Published published;
    // 13:03:22.640 UTC becomes 14:03:22+01:00 in the document: one hour is added and the
    // milliseconds are cut, not rounded up to 23.
    const QDateTime taken(QDate(2025, 3, 4), QTime(13, 3, 22, 640), QTimeZone::utc());
    // The flag open gets no reading, yet it must still appear, as null, because the compiled
    // behavior declares it.
    published.values[door.id].insert(QStringLiteral("count"), FlagReading { FlagValue::number(3), taken });
    published.asOf[door.id] = taken;

    const QString expected = QStringLiteral(R"({
  "ref": "{{Home}}.{{Door}}",
  "project": {
    "name": "Home",
    "id": "8f0c2b1e-5d3a-4c7e-9b21-6a4f0d9e3c57"
  },
  "behavior": {
    "name": "Door",
    "id": "1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b",
    "kind": "Language Translation"
  },
  "watching": true,
  "asOf": "2025-03-04T14:03:22+01:00",
  "flags": {
    "count": 3,
    "open": null
  }
})");
    EXPECT_EQ(DataJSON::make(door.projects, published, door.id, oneHourEast), expected);
}

TEST(DataJsonTest, NothingPublishedAndNothingDeclaredAndUnknownBehaviors)
{
    Door door;
    // Without a compiled part there are no declared flags, and with no readings either, the flags
    // member must be an empty object rather than be missing.
    door.projects[0].behaviors[0].compiled.reset();
    door.projects[0].behaviors[0].kind = BehaviorKind::identification;
    door.projects[0].behaviors[0].watching = false;
    const QString document = DataJSON::make(door.projects, {}, door.id, oneHourEast);
    EXPECT_TRUE(document.contains(QStringLiteral("\n  \"asOf\": null,\n  \"flags\": {}\n}")))
        << qPrintable(document);
    EXPECT_TRUE(document.contains(QStringLiteral("\"kind\": \"Object Identification\"")));
    EXPECT_TRUE(document.contains(QStringLiteral("\"watching\": false,")));
    EXPECT_FALSE(document.endsWith(u'\n'));

    // A removed behavior, or one no project holds.
    EXPECT_EQ(DataJSON::make(door.projects, {}, QUuid::createUuid(), oneHourEast), QStringLiteral("{}"));
    // The same id that is found in the other calls gives an empty object here, since no project
    // holds it.
    EXPECT_EQ(DataJSON::make({}, {}, door.id, oneHourEast), QStringLiteral("{}"));
}

TEST(DataJsonTest, ReadingsUnderNamesNoLongerDeclaredStayAndNoneIsNull)
{
    Door door;
    DataJSON::Published published;
    const QDateTime taken = QDateTime::currentDateTimeUtc();
    // A reading of none and a missing reading, as for count below, are both written as null.
    published.values[door.id].insert(QStringLiteral("open"), FlagReading { FlagValue::none(), taken });
    // Zoom is not declared by Door but keeps its place in the output. It sorts ahead of count
    // because code points are compared: Z is 90 and c is 99.
    published.values[door.id].insert(QStringLiteral("Zoom"), FlagReading { FlagValue::yes(), taken });
    const QString document = DataJSON::make(door.projects, published, door.id, oneHourEast);
    EXPECT_TRUE(document.endsWith(QStringLiteral(R"(  "flags": {
    "Zoom": true,
    "count": null,
    "open": null
  }
})"))) << qPrintable(document);
}

TEST(DataJsonTest, ObjectsPutNameIdKindFirstThenCodePointOrderOneIndentDeeper)
{
    // QCborMap keeps the order of insertion, so the members are given out of order to show that
    // encode sorts them. The last two tell code points from UTF-16 units: U+FF21 comes before
    // U+1F600, while a comparison of units would put the emoji first, as its leading surrogate is
    // 0xD83D.
    const QCborMap flags { { QStringLiteral("alpha"), false },
        { QStringLiteral("size"),
            FlagValue::object({ { QStringLiteral("w"), FlagValue::Detail::number(10.5) },
                                  { QStringLiteral("kind"), FlagValue::Detail::text(QStringLiteral("box")) },
                                  { QStringLiteral("h"), FlagValue::Detail::number(20) } })
                .json() },
        { QStringLiteral("kind"), true }, { QStringLiteral("Zed"), 1 }, { QStringLiteral("id"), 2 },
        { QStringLiteral("name"), 3 }, { QStringLiteral("\U0001F600"), 4 }, { QStringLiteral("\uFF21"), 5 } };
    // The second argument is the indent of the line the object stands on. With two spaces, members
    // get four, nested members six, and the closing brace returns to two; the opening brace gets
    // none.
    EXPECT_EQ(DataJSON::encode(flags, QStringLiteral("  ")), QStringLiteral(R"({
    "name": 3,
    "id": 2,
    "kind": true,
    "Zed": 1,
    "alpha": false,
    "size": {
      "kind": "box",
      "h": 20,
      "w": 10.5
    },
    "Ａ": 5,
    "😀": 4
  })"));
    EXPECT_EQ(DataJSON::encode(QCborMap(), QStringLiteral("    ")), QStringLiteral("{}"));
}

struct NumberCase {
    double value;
    const char* written;
};

class DataJsonNumbers : public ::testing::TestWithParam<NumberCase> { };

TEST_P(DataJsonNumbers, IntegersStayIntegersAndDoublesReadBack)
{
    const NumberCase& c = GetParam();
    const QString written = DataJSON::encode(FlagValue::number(c.value).json(), {});
    EXPECT_EQ(written, QString::fromUtf8(c.written));
    // Whatever the form, a JSON reader gets the same number back.
    const QJsonDocument back = QJsonDocument::fromJson("[" + written.toUtf8() + "]");
    // The brackets around the text make an array, since QJsonDocument holds an array or object at
    // the top, and the number is then its first item.
    EXPECT_EQ(back[0].toDouble(), c.value);
}

// 999999999999999 is the largest whole number here that is written with all its digits; 1e15
// already takes the exponent form.
INSTANTIATE_TEST_SUITE_P(Cases, DataJsonNumbers,
    ::testing::Values(NumberCase { 3, "3" }, NumberCase { -42, "-42" }, NumberCase { 0, "0" },
        NumberCase { 2.5, "2.5" }, NumberCase { 0.25, "0.25" }, NumberCase { 0.1, "0.1" },
        NumberCase { -1234567.125, "-1234567.125" }, NumberCase { 999999999999999, "999999999999999" },
        NumberCase { 1e15, "1e+15" }, NumberCase { 1.5e-7, "1.5e-07" }));

TEST(DataJsonTest, TextsAreEscapedWithTheSlashLeftAlone)
{
    EXPECT_EQ(DataJSON::quote(QStringLiteral("a\"b\\c\nd/e\tf")), QStringLiteral(R"("a\"b\\c\nd/e\tf")"));
    EXPECT_EQ(DataJSON::quote(QStringLiteral("Grüße 🚪")), QStringLiteral("\"Grüße 🚪\""));
    // A control character without a short escape is written as four hexadecimal digits.
    EXPECT_EQ(DataJSON::quote(QString(QChar(0x01))), QStringLiteral(R"("\u0001")"));
    EXPECT_EQ(DataJSON::quote({}), QStringLiteral("\"\""));

    const QCborValue list
        = FlagValue::list({ QStringLiteral("red"), QStringLiteral("blue \"dark\"") }).json();
    // Lists stay on one line with a comma and a space between items, unlike objects, which put
    // each member on its own line.
    EXPECT_EQ(DataJSON::encode(list, {}), QStringLiteral(R"(["red", "blue \"dark\""])"));
    EXPECT_EQ(DataJSON::encode(FlagValue::list({}).json(), {}), QStringLiteral("[]"));
    EXPECT_EQ(DataJSON::encode(FlagValue::text(QStringLiteral("a/b")).json(), {}), QStringLiteral("\"a/b\""));
    EXPECT_EQ(DataJSON::encode(FlagValue::no().json(), {}), QStringLiteral("false"));

    // Whatever is quoted reads back as the same text.
    const QString awkward = QStringLiteral("x\"\\\n\r\b\f\u001F/ü");
    const QJsonDocument back = QJsonDocument::fromJson("[" + DataJSON::quote(awkward).toUtf8() + "]");
    EXPECT_EQ(back[0].toString(), awkward);
}

TEST(DataJsonTest, TimesCarryTheirOffsetAndZeroIsZ)
{
    const QDateTime at(QDate(2025, 7, 1), QTime(23, 30, 5, 999), QTimeZone::utc());
    EXPECT_EQ(DataJSON::internetTime(at, QTimeZone::utc()), QStringLiteral("2025-07-01T23:30:05Z"));
    // A zone made from a zero offset must give Z too, not +00:00.
    EXPECT_EQ(DataJSON::internetTime(at, QTimeZone(0)), QStringLiteral("2025-07-01T23:30:05Z"));
    // 23:30:05 less 3:30 is 20:00:05. The sign belongs to hours and minutes together, so the half
    // hour is written as 30 without a sign of its own.
    EXPECT_EQ(DataJSON::internetTime(at, QTimeZone(-(3 * 3600 + 30 * 60))),
        QStringLiteral("2025-07-01T20:00:05-03:30"));
    // 23:30:05 plus 5:45 passes midnight, so the date must move to 2 July as well.
    EXPECT_EQ(DataJSON::internetTime(at, QTimeZone(5 * 3600 + 45 * 60)),
        QStringLiteral("2025-07-02T05:15:05+05:45"));
}

} // namespace
} // namespace tovanel
