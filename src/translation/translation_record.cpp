/*
 * Turns language names into short display codes and moves the translation record and its parts to
 * and from JSON. A code lookup goes from the whole name to its first word and then to its first
 * two characters. The JSON functions come in pairs, a reader and a writer using the same keys, so
 * a key renamed on one side must be renamed on the other. The record's own pair hands over whole
 * lists of the types handled by the pairs above it.
 */
#include "translation/translation_record.h"

#include "text/graphemes.h"
#include "text/white_space.h"

#include <QHash>

namespace tovanel {

namespace LanguageCode {

namespace {

// The keys are lower case without outer spaces because of() brings a name to that form before it
// looks here; an entry with a capital letter would never be found.
const QHash<QString, QString>& codes()
{
    // Built on the first call and shared by later ones; C++ makes the initialisation of a local
    // static thread-safe, and const keeps the table read-only afterwards.
    static const QHash<QString, QString> table {
        { QStringLiteral("english"), QStringLiteral("EN") },
        { QStringLiteral("arabic"), QStringLiteral("AR") },
        { QStringLiteral("bengali"), QStringLiteral("BN") },
        { QStringLiteral("chinese"), QStringLiteral("ZH") },
        { QStringLiteral("czech"), QStringLiteral("CS") },
        { QStringLiteral("danish"), QStringLiteral("DA") },
        { QStringLiteral("dutch"), QStringLiteral("NL") },
        { QStringLiteral("finnish"), QStringLiteral("FI") },
        { QStringLiteral("french"), QStringLiteral("FR") },
        { QStringLiteral("german"), QStringLiteral("DE") },
        { QStringLiteral("greek"), QStringLiteral("EL") },
        { QStringLiteral("hebrew"), QStringLiteral("HE") },
        { QStringLiteral("hindi"), QStringLiteral("HI") },
        { QStringLiteral("hungarian"), QStringLiteral("HU") },
        { QStringLiteral("indonesian"), QStringLiteral("ID") },
        { QStringLiteral("italian"), QStringLiteral("IT") },
        { QStringLiteral("japanese"), QStringLiteral("JA") },
        { QStringLiteral("korean"), QStringLiteral("KO") },
        { QStringLiteral("malay"), QStringLiteral("MS") },
        { QStringLiteral("norwegian"), QStringLiteral("NO") },
        { QStringLiteral("persian"), QStringLiteral("FA") },
        { QStringLiteral("polish"), QStringLiteral("PL") },
        { QStringLiteral("portuguese"), QStringLiteral("PT") },
        { QStringLiteral("romanian"), QStringLiteral("RO") },
        { QStringLiteral("russian"), QStringLiteral("RU") },
        { QStringLiteral("spanish"), QStringLiteral("ES") },
        { QStringLiteral("swedish"), QStringLiteral("SV") },
        { QStringLiteral("thai"), QStringLiteral("TH") },
        { QStringLiteral("turkish"), QStringLiteral("TR") },
        { QStringLiteral("ukrainian"), QStringLiteral("UK") },
        { QStringLiteral("vietnamese"), QStringLiteral("VI") },
        { QStringLiteral("tagalog"), QStringLiteral("TL") },
        { QStringLiteral("filipino"), QStringLiteral("FIL") },
        { QStringLiteral("catalan"), QStringLiteral("CA") },
        { QStringLiteral("croatian"), QStringLiteral("HR") },
        { QStringLiteral("serbian"), QStringLiteral("SR") },
        { QStringLiteral("bulgarian"), QStringLiteral("BG") },
        { QStringLiteral("slovak"), QStringLiteral("SK") },
        { QStringLiteral("slovenian"), QStringLiteral("SL") },
        { QStringLiteral("lithuanian"), QStringLiteral("LT") },
        { QStringLiteral("latvian"), QStringLiteral("LV") },
        { QStringLiteral("estonian"), QStringLiteral("ET") },
        { QStringLiteral("urdu"), QStringLiteral("UR") },
        { QStringLiteral("swahili"), QStringLiteral("SW") },
        { QStringLiteral("latin"), QStringLiteral("LA") },
    };
    return table;
}

} // namespace

// The whole name is tried before its first word, so an entry of several words would win over a
// shorter one. Only the first word gets the second try: "Swiss German" misses on "swiss" and ends
// as "SW", which is also the code for Swahili, so a code is for display and does not identify a
// language.
QString of(const QString& name)
{
    const QString key = trimmedSpaces(name.toLower());
    if (const auto found = codes().constFind(key); found != codes().constEnd())
        return *found;
    // Only a space separates words: "Chinese (Traditional)" gives "chinese" and then "ZH", while
    // "Chinese(Traditional)" stays one word, misses and ends as "CH". An empty name leaves no
    // words, which is why first() is guarded.
    const QStringList words = key.split(u' ', Qt::SkipEmptyParts);
    if (!words.isEmpty()) {
        if (const auto found = codes().constFind(words.first()); found != codes().constEnd())
            return *found;
    }
    // Characters as a reader sees them, so an accented letter is never cut from its accent.
    QString start;
    const QList<QStringView> characters = splitGraphemes(name);
    // The size check covers short names: an empty name gives an empty code, and a name of one
    // character gives that character alone.
    for (qsizetype i = 0; i < characters.size() && i < 2; ++i)
        start += characters.at(i);
    return start.toUpper();
}

} // namespace LanguageCode

void readJson(const JsonIn& in, Line& out)
{
    out.id = in.required<QUuid>(u"id");
    out.name = in.required<QString>(u"name");
    out.language = in.required<QString>(u"language");
    out.original = in.required<QString>(u"original");
    out.translation = in.required<QString>(u"translation");
    // The one field fetched as optional, since a message outside any group has none.
    out.group = in.maybe<QString>(u"group");
    out.time = in.required<QDateTime>(u"time");
}

QJsonValue toJson(const Line& value)
{
    JsonObjectOut o;
    o.put(u"id", value.id);
    o.put(u"name", value.name);
    o.put(u"language", value.language);
    o.put(u"original", value.original);
    o.put(u"translation", value.translation);
    o.putIf(u"group", value.group);
    o.put(u"time", value.time);
    return o;
}

void readJson(const JsonIn& in, Participant& out)
{
    out.name = in.required<QString>(u"name");
    // The two times are read independently, so one may be set without the other and users of them
    // must check each.
    out.first = in.maybe<QDateTime>(u"first");
    out.last = in.maybe<QDateTime>(u"last");
    out.languages = in.required<QStringList>(u"languages");
}

QJsonValue toJson(const Participant& value)
{
    JsonObjectOut o;
    o.put(u"name", value.name);
    o.putIf(u"first", value.first);
    o.putIf(u"last", value.last);
    o.put(u"languages", value.languages);
    return o;
}

void readJson(const JsonIn& in, GroupRecord& out)
{
    out.name = in.required<QString>(u"name");
    out.languages = in.required<QStringList>(u"languages");
    // Stored rather than worked out from the record's lines, because it also covers messages whose
    // lines have since been trimmed.
    out.count = in.required<int>(u"count");
}

QJsonValue toJson(const GroupRecord& value)
{
    JsonObjectOut o;
    o.put(u"name", value.name);
    o.put(u"languages", value.languages);
    o.put(u"count", value.count);
    return o;
}

void readJson(const JsonIn& in, TranslationRecord& out)
{
    // Each list is fetched with an empty one as its default, whereas the items above demand most
    // of their fields.
    out.lines = in.get(u"lines", QList<Line> {});
    out.languages = in.get(u"languages", QStringList {});
    out.participants = in.get(u"participants", QList<Participant> {});
    out.groups = in.get(u"groups", QList<GroupRecord> {});
}

// The lists are written in the order they are held. Nothing here sorts them, so the order promised
// for lines and languages rests on the code that fills the record.
QJsonValue toJson(const TranslationRecord& value)
{
    JsonObjectOut o;
    o.put(u"lines", value.lines);
    o.put(u"languages", value.languages);
    o.put(u"participants", value.participants);
    o.put(u"groups", value.groups);
    return o;
}

} // namespace tovanel
