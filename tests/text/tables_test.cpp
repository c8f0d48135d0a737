// The language tables that ship with the program, checked against every key the program can ask
// for (as the key collector lists them from the sources), and the collector itself.
#include "text/l10n.h"

#include "lang_folder.h"

#include "build_config.h"
#include "rules/compiled.h"
#include "text/said.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tovanel {

namespace L10n {
// Names a language in the test's messages by its code.
void PrintTo(const Language& language, std::ostream* out)
{
    *out << language.code.toStdString();
}
} // namespace L10n

namespace {

const QString langFolder = QStringLiteral(TOVANEL_SOURCE_RESOURCES "/lang");

struct Collected {
    // Stays -1 unless the process ends normally, so a collector that could not start, crashed or
    // ran out of time is not mistaken for one that succeeded.
    int exitCode = -1;
    QByteArray out;
    QString errors;
};

// Runs the key collector and blocks until it ends. The arguments go after the script's path, so
// they reach the script and not the interpreter.
Collected collectKeys(const QStringList& arguments = {})
{
    QProcess process;
    process.start(
        QStringLiteral("python3"), QStringList { QStringLiteral(TOVANEL_KEY_COLLECTOR) } + arguments);
    Collected run;
    // Waits up to 120000 ms, two minutes. The wait also fails when the process did not start, so
    // that case returns the default result as well.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    // Output and error text are kept apart because the output is parsed as JSON, while the errors
    // are matched and shown in messages.
    run.out = process.readAllStandardOutput();
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The placeholder names of a template, read as L10n::fill reads them.
QSet<QString> placeholders(const QString& templ)
{
    QSet<QString> names;
    qsizetype at = 0;
    while (true) {
        const qsizetype open = templ.indexOf(u'{', at);
        if (open < 0)
            return names;
        // The nearest closing brace decides the name, which counts only if it is not empty and
        // holds no opening brace or white space. In "{a {b}}" the first opening gives "a {b",
        // which is refused; the search goes on at 1, finds the opening at 3 and takes "b".
        const qsizetype close = templ.indexOf(u'}', open + 1);
        if (close >= 0) {
            const QString name = templ.mid(open + 1, close - open - 1);
            bool blank = false;
            for (const QChar c : name)
                blank = blank || c.isSpace();
            if (!name.isEmpty() && !name.contains(u'{') && !blank) {
                names.insert(name);
                at = close + 1;
                continue;
            }
        }
        // Moves a single character past the refused opening, not past the closing brace, so that
        // an opening inside the refused stretch still gets its turn.
        at = open + 1;
    }
}

QString shown(const QSet<QString>& names)
{
    // A QSet has no fixed order, so the names are sorted: equal sets then give equal strings, and
    // a failed comparison prints both sides readably.
    QStringList sorted(names.cbegin(), names.cend());
    sorted.sort();
    return QLatin1Char('{') + sorted.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// The categories a plural rule can give, from the catalogue's own rule.
QSet<QString> categoriesOf(const QString& rule)
{
    QSet<QString> categories;
    // Finds the categories by trying the counts 0 to 1000 instead of keeping a second list beside
    // the rules. The tables are held to exactly the categories met in that range.
    for (qint64 n = 0; n <= 1000; ++n)
        categories.insert(L10n::category(rule, n));
    return categories;
}

// What the collector reports for one key. text and counted are independent: a key that has both
// kinds of English is checked for its text and for its forms.
struct Wanted {
    bool text = false;
    bool counted = false;
    QSet<QString> placeholders;
    QString english;
    QMap<QString, QString> englishForms;
};

// Every key the program asks for, as the collector lists it over the source tree.
const QHash<QString, Wanted>& programKeys()
{
    // The lambda runs once, at the first call, so the collector is started a single time for all
    // the tests that read the keys. The tests share the result and must not rely on being the
    // first to ask.
    static const QHash<QString, Wanted> keys = [] {
        QHash<QString, Wanted> listed;
        const Collected run = collectKeys();
        // A failed run leaves the hash empty without a message here. Tests that loop over the keys
        // therefore assert first that there are some; otherwise they would pass by checking
        // nothing.
        if (run.exitCode != 0)
            return listed;
        for (const QJsonValue& item : QJsonDocument::fromJson(run.out).array()) {
            const QJsonObject entry = item.toObject();
            Wanted wanted;
            // The presence of the field decides, not its content, so an empty English text would
            // still count as a text.
            wanted.text = entry.contains(QStringLiteral("english"));
            wanted.counted = entry.contains(QStringLiteral("english_forms"));
            wanted.english = entry.value(QStringLiteral("english")).toString();
            const QJsonObject forms = entry.value(QStringLiteral("english_forms")).toObject();
            for (auto form = forms.begin(); form != forms.end(); ++form)
                wanted.englishForms.insert(form.key(), form.value().toString());
            for (const QJsonValue& name : entry.value(QStringLiteral("placeholders")).toArray())
                wanted.placeholders.insert(name.toString());
            listed.insert(entry.value(QStringLiteral("key")).toString(), wanted);
        }
        return listed;
    }();
    return keys;
}

TEST(KeyCollector, ListsTheProgramsKeysWithTheirPlaceholders)
{
    // Runs the collector itself as well, because programKeys() keeps neither the exit code nor the
    // error text that explains a failure.
    const Collected run = collectKeys();
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QHash<QString, Wanted>& keys = programKeys();
    // A plain text, a filled text, a counted text, a key handed to a Said-making helper, a
    // catalogue piece only looked up by a made key, and a suffixed key.
    ASSERT_TRUE(keys.contains(QStringLiteral("Settings")));
    ASSERT_TRUE(keys.contains(QStringLiteral("Could not take a snapshot: {reason}")));
    EXPECT_EQ(keys.value(QStringLiteral("Could not take a snapshot: {reason}")).placeholders,
        QSet<QString> { QStringLiteral("reason") });
    const Wanted records = keys.value(QStringLiteral("{record} · {count} lines added"));
    EXPECT_TRUE(records.counted);
    EXPECT_EQ(records.placeholders, (QSet<QString> { QStringLiteral("record"), QStringLiteral("count") }));
    EXPECT_TRUE(keys.contains(QStringLiteral("your keyboard and mouse were not still.")));
    EXPECT_TRUE(keys.contains(QStringLiteral("language:German")));
    EXPECT_TRUE(keys.value(QStringLiteral("All|2")).text);
}

// A source folder of one file for the collector, with a catalogue beside it.
class CollectorFixture : public ::testing::Test {
protected:
    // Writes one source file and a small catalogue into the test's temporary folder and points the
    // collector at both, so its result does not depend on the program's own sources.
    Collected collect(const QString& file, const QByteArray& code)
    {
        QDir(dir_.path()).mkpath(QStringLiteral("src"));
        QFile out(dir_.path() + QStringLiteral("/src/") + file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(code);
        // Closing flushes the file; the collector is another process and would otherwise find it
        // empty or cut short. The catalogue is closed before the run for the same reason.
        out.close();
        QFile catalogue(dir_.path() + QStringLiteral("/strings.json"));
        EXPECT_TRUE(catalogue.open(QIODevice::WriteOnly));
        // The first entry has a key apart from its text. The second has none and is known by its
        // text, which is why "{count} lines" is the key looked up in the listing.
        catalogue.write(R"({"strings": [{"key": "Kept|1", "text": "Kept"},
            {"text": "{count} lines", "plural": {"one": "{count} line", "other": "{count} lines"}}]})");
        catalogue.close();
        return collectKeys({ QStringLiteral("--src"), dir_.path() + QStringLiteral("/src"),
            QStringLiteral("--catalogue"), dir_.path() + QStringLiteral("/strings.json") });
    }

private:
    // Each test has its own fixture object, and with it a new folder that is removed when the
    // object goes.
    QTemporaryDir dir_;
};

TEST_F(CollectorFixture, SeesLiteralsAtCallsAndAtKeyHelpers)
{
    const Collected run = collect(QStringLiteral("seen.cpp"), R"cpp(
Said said(const L10n::Key& key, const L10n::Values& values = {})
{
    return Said::make([key, values] { return L10n::text(key, values); });
}
void f(int n, bool b)
{
    // L10n::text(made) in a comment is no call.
    L10n::text(QStringLiteral("Plain"));
    L10n::text(
        QStringLiteral("Filled {name} and "
                       "joined\u2026"), { { QStringLiteral("name"), n } });
    L10n::counted(QStringLiteral("{count} lines"), n);
    said(QStringLiteral("Said {why}"), {});
    said("Narrow");
    const auto note = [](const L10n::Key& key) { return said(key); };
    note(u"Wide");
    b ? L10n::text(QStringLiteral("Yes")) : L10n::text(QStringLiteral("No"));
}
)cpp");
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    QHash<QString, QJsonObject> listed;
    for (const QJsonValue& item : QJsonDocument::fromJson(run.out).array())
        listed.insert(item[QStringLiteral("key")].toString(), item.toObject());
    // Compares the whole set, so a key too many fails as well as one that is missed. "Wide" is
    // found through a lambda that takes a key. "Kept|1" comes from the catalogue alone; no call in
    // the source uses it.
    EXPECT_EQ(QSet<QString>(listed.keyBegin(), listed.keyEnd()),
        (QSet<QString> { QStringLiteral("Plain"), QString::fromUtf8("Filled {name} and joined…"),
            QStringLiteral("{count} lines"), QStringLiteral("Said {why}"), QStringLiteral("Narrow"),
            QStringLiteral("Wide"), QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Kept|1") }));
    EXPECT_EQ(listed.value(QStringLiteral("Said {why}"))[QStringLiteral("placeholders")].toArray(),
        QJsonArray { QStringLiteral("why") });
    EXPECT_EQ(listed.value(QStringLiteral("{count} lines"))[QStringLiteral("english_forms")]
                  .toObject()[QStringLiteral("one")]
                  .toString(),
        QStringLiteral("{count} line"));
    EXPECT_EQ(
        listed.value(QStringLiteral("Kept|1"))[QStringLiteral("english")].toString(), QStringLiteral("Kept"));
}

struct Unseeable {
    const char* name;
    const char* file;
    const char* code;
    // The source file and the line in it that the error text has to name.
    const char* where;
};

// CollectorFixture already brings the testing::Test base, so the parameter interface is added on
// its own.
class CollectorFails : public CollectorFixture, public ::testing::WithParamInterface<Unseeable> { };

TEST_P(CollectorFails, NamingFileAndLine)
{
    const Collected run = collect(QString::fromUtf8(GetParam().file), GetParam().code);
    // A run that never started also has a nonzero code and no output. The place in the error text
    // is what shows that the collector read the file and refused it.
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.errors.contains(QString::fromUtf8(GetParam().where))) << run.errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Keys, CollectorFails,
    ::testing::Values(
        Unseeable { "MadeAtRunTime", "made.cpp",
            "void f(const QString& name)\n{\n    L10n::text(QStringLiteral(\"language:\") + name);\n}\n",
            "src/made.cpp:3" },
        Unseeable { "Ternary", "ternary.cpp",
            "QString f(bool b)\n{\n    return L10n::counted(b ? QStringLiteral(\"a {count}\") : "
            "QStringLiteral(\"b {count}\"), 2);\n}\n",
            "src/ternary.cpp:3" },
        Unseeable { "VariableGivenToAHelper", "helper.cpp",
            "Said said(const L10n::Key& key) { return Said::make([key] { return L10n::text(key); }); }\n"
            "void f(const QString& made)\n{\n    said(QStringLiteral(\"fine\"));\n    said(made);\n}\n",
            "src/helper.cpp:5" },
        Unseeable {
            "HelperInAHeader", "helper.h", "QString label(const L10n::Key& key);\n", "src/helper.h:1" }),
    [](const ::testing::TestParamInfo<Unseeable>& info) { return std::string(info.param.name); });

// Each language of the list but the source, by code.
std::vector<L10n::Language> translatedLanguages()
{
    std::vector<L10n::Language> languages;
    for (const L10n::Language& language : L10n::loadPack(langFolder).languages) {
        // Also keeps languages that leave source unset, since an empty optional is not equal to
        // true.
        if (language.source != true)
            languages.push_back(language);
    }
    return languages;
}

class LanguageTable : public ::testing::TestWithParam<L10n::Language> {
protected:
    QString path() const { return langFolder + u'/' + GetParam().code + QStringLiteral(".json"); }
};

// Reports a missing table by itself; the two key checks skip in that case instead of failing for
// the same reason.
TEST_P(LanguageTable, Exists)
{
    EXPECT_TRUE(QFileInfo::exists(path())) << path().toStdString();
}

TEST_P(LanguageTable, ParsesAndHoldsEveryKeyWithItsPlaceholdersAndForms)
{
    if (!QFileInfo::exists(path()))
        GTEST_SKIP() << "no table yet";
    const std::optional<L10n::Table> table = L10n::loadTable(langFolder, GetParam().code);
    ASSERT_TRUE(table) << path().toStdString() << " does not parse";
    const QHash<QString, Wanted>& keys = programKeys();
    // With no keys, after a failed collector run, the loop below would check nothing and the test
    // would pass.
    ASSERT_FALSE(keys.isEmpty());
    const QSet<QString> categories = categoriesOf(GetParam().plural);
    const QSet<QString> count { QStringLiteral("count") };
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        const std::string key = it.key().toStdString();
        const auto entry = table->constFind(it.key());
        if (entry == table->cend()) {
            // Records the failure and goes on with the next key, so one run lists every gap in the
            // table and not just the first.
            ADD_FAILURE() << "no entry for " << key;
            continue;
        }
        if (it->text) {
            if (!entry->text) {
                ADD_FAILURE() << "no text for " << key;
            } else {
                // The placeholders must be the same set, no more and no fewer, though a
                // translation may put them in another order or repeat them.
                EXPECT_EQ(shown(placeholders(*entry->text)), shown(it->placeholders))
                    << key << " -> " << entry->text->toStdString();
            }
        }
        if (!it->counted)
            continue;
        if (!entry->forms) {
            ADD_FAILURE() << "no forms for " << key;
            continue;
        }
        const QSet<QString> given(entry->forms->keyBegin(), entry->forms->keyEnd());
        // The forms must be exactly the categories of the language's rule: one left out fails, and
        // so does one that the rule does not give.
        EXPECT_EQ(shown(given), shown(categories)) << key;
        for (auto form = entry->forms->cbegin(); form != entry->forms->cend(); ++form) {
            // A form may write the number as a word instead of {count}, and nothing else.
            const QSet<QString> names = placeholders(*form);
            // The first half refuses placeholders that the key does not have, the second demands
            // all of them but {count}. For "{record} · {count} lines added" a form with {record}
            // alone passes, and one with {count} alone fails.
            EXPECT_TRUE(it->placeholders.contains(names) && names.contains(it->placeholders - count))
                << key << " [" << form.key().toStdString() << "] -> " << form->toStdString();
        }
    }
}

TEST_P(LanguageTable, HoldsNoKeyTheProgramNoLongerAsksFor)
{
    if (!QFileInfo::exists(path()))
        GTEST_SKIP() << "no table yet";
    const std::optional<L10n::Table> table = L10n::loadTable(langFolder, GetParam().code);
    ASSERT_TRUE(table);
    ASSERT_FALSE(programKeys().isEmpty());
    // Checks the other direction: a key that was renamed or removed in the program must leave the
    // tables too.
    for (auto it = table->cbegin(); it != table->cend(); ++it)
        EXPECT_TRUE(programKeys().contains(it.key())) << it.key().toStdString();
}

// ---- Typography ---------------------------------------------------------------------------------

// The rules a table's glossary states in its "Checked by test_text" lines.
struct Typography {
    // The table's quote marks, opening and closing (the same character for both where the
    // language uses one).
    QList<std::pair<QChar, QChar>> quotes;
    // Words of the other form of address than the table's.
    QStringList neverWritten;
    // French: a no-break space before these marks and inside the guillemets.
    QString noBreakBefore;
    // Two characters, the opening mark and then the closing one. With any other length the check
    // inside the marks does not run.
    QString noBreakInside;
    // Chinese: a space between Han and Latin letters or digits.
    bool spaceBetweenHanAndLatin = false;
    // Set once at least one quote pair was read, which lets the table test tell a glossary with
    // rules from one that is absent or states none.
    bool read = false;
};

Typography typographyOf(const QString& code)
{
    Typography rules;
    QFile file(langFolder + QStringLiteral("/glossary/") + code + QStringLiteral(".md"));
    // A glossary that cannot be opened gives the default rules with read still false, and the
    // table test fails on that.
    if (!file.open(QIODevice::ReadOnly))
        return rules;
    const auto after = [](const QString& line, QStringView head) { return line.mid(head.size()).trimmed(); };
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (const QStringView head = u"- Quote marks: "; line.startsWith(head)) {
            for (const QString& pair : after(line, head).split(QStringLiteral(", "))) {
                // A pair is three characters long, the two marks with one between them: "« »"
                // gives « and ». An entry of another length is passed over.
                if (pair.size() == 3)
                    rules.quotes.append({ pair.front(), pair.back() });
            }
            rules.read = !rules.quotes.isEmpty();
        } else if (const QStringView head = u"- Never written (address): "; line.startsWith(head)) {
            // Empty parts are dropped because the word's first character is looked at later, which
            // an empty word does not have.
            rules.neverWritten = after(line, head).split(QStringLiteral(", "), Qt::SkipEmptyParts);
        } else if (const QStringView head = u"- No-break space before: "; line.startsWith(head)) {
            // Removes the spaces that separate the marks in the line, so ": ; ? !" becomes ":;?!"
            // and can be searched one character at a time.
            rules.noBreakBefore = after(line, head).remove(u' ');
        } else if (const QStringView head = u"- No-break space inside: "; line.startsWith(head)) {
            rules.noBreakInside = after(line, head).remove(u' ');
        } else if (line.trimmed() == u"- A space between Han and Latin letters or digits") {
            rules.spaceBetweenHanAndLatin = true;
        }
    }
    return rules;
}

// Every text of a table entry: its text and each of its plural forms.
QStringList textsOf(const L10n::Entry& entry)
{
    QStringList texts;
    if (entry.text)
        texts.append(*entry.text);
    if (entry.forms)
        texts.append(entry.forms->values());
    return texts;
}

bool noBreak(QChar c)
{
    // The no-break space and its narrow form are both accepted.
    return c == QChar(0x00A0) || c == QChar(0x202F);
}

// Scripts that write words without spaces between them, so that a word of address can only be
// looked for anywhere in the text.
bool joinedScript(QChar c)
{
    switch (c.script()) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Thai:
        return true;
    default:
        return false;
    }
}

// What in one text breaks the table's typography, or nothing.
QStringList typographyFaults(const Typography& rules, const QString& text)
{
    // The characters that count as quote marks at all. The closing single mark ’ is not among
    // them, so an apostrophe written with it raises no fault.
    static const QString quoteMarks = QString::fromUtf8("\"“”„«»‹›「」『』״‘‚");
    QStringList faults;
    for (const QChar c : text) {
        if (!quoteMarks.contains(c))
            continue;
        bool ours = false;
        for (const auto& [open, close] : rules.quotes)
            ours = ours || c == open || c == close;
        if (!ours)
            faults.append(QStringLiteral("quote mark ") + c);
    }
    for (const auto& [open, close] : rules.quotes) {
        // Where one mark both opens and closes, its number must be even; otherwise there must be
        // as many openings as closings. Their order is not looked at.
        if (open == close ? text.count(open) % 2 != 0 : text.count(open) != text.count(close))
            faults.append(QStringLiteral("unpaired ") + open + close);
    }
    for (const QString& word : rules.neverWritten) {
        // In scripts with spaces the word must not touch a letter or combining mark on either
        // side, so "tu" is found in "Tu vois" but not in "Statut". In joined scripts there is no
        // such border, and the word counts wherever it occurs. Escaping keeps characters with a
        // meaning in patterns literal.
        const QString pattern = joinedScript(word.front()) ? QRegularExpression::escape(word)
                                                           : QStringLiteral("(?<![\\p{L}\\p{M}])")
                + QRegularExpression::escape(word) + QStringLiteral("(?![\\p{L}\\p{M}])");
        const QRegularExpression address(pattern,
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
        if (address.match(text).hasMatch())
            faults.append(QStringLiteral("the other address: ") + word);
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A mark that ends a word ("zone :", not "terminate:ctrl" or "https://").
        const bool ending
            = i + 1 == text.size() || text[i + 1].isSpace() || QStringLiteral(")»\"").contains(text[i + 1]);
        // Applies only where the mark ends a word, so the colon in "terminate:ctrl" is left alone.
        // A mark at the very start has nothing before it and is a fault; the i == 0 test also
        // keeps text[i - 1] inside the text.
        if (rules.noBreakBefore.contains(c) && ending && (i == 0 || !noBreak(text[i - 1])))
            faults.append(QStringLiteral("no no-break space before ") + c);
        // Both places are indexed below, so the string has to hold exactly two characters.
        if (rules.noBreakInside.size() == 2) {
            if (c == rules.noBreakInside[0] && (i + 1 == text.size() || !noBreak(text[i + 1])))
                faults.append(QStringLiteral("no no-break space after ") + c);
            if (c == rules.noBreakInside[1] && (i == 0 || !noBreak(text[i - 1])))
                faults.append(QStringLiteral("no no-break space before ") + c);
        }
    }
    if (rules.spaceBetweenHanAndLatin) {
        // The ideographs alone: Chinese punctuation counts as Han too, and takes no space.
        static const QString ideographs = QStringLiteral("[\\x{3400}-\\x{9FFF}\\x{F900}-\\x{FAFF}]");
        // Both orders are covered, Han before Latin and Latin before Han. The pattern is the same
        // for every table, so it is built once, unlike the address patterns, which depend on the
        // rules.
        static const QRegularExpression touching(
            QStringLiteral("%1[A-Za-z0-9]|[A-Za-z0-9]%1").arg(ideographs),
            QRegularExpression::UseUnicodePropertiesOption);
        if (touching.match(text).hasMatch())
            faults.append(QStringLiteral("Han and Latin without a space"));
    }
    return faults;
}

TEST(Typography, EachRuleCatchesItsFault)
{
    Typography french;
    french.quotes = { { QChar(u'«'), QChar(u'»') } };
    french.neverWritten = { QStringLiteral("tu") };
    french.noBreakBefore = QStringLiteral(":;?!");
    french.noBreakInside = QStringLiteral("«»");
    const QString nb(QChar(0x00A0));
    const QString spaced = QStringLiteral("Zone") + nb + QStringLiteral(": « a » ? terminate:ctrl");
    // The three faults are the plain spaces after «, before » and before the question mark. The
    // first colon has its no-break space, and the one in "terminate:ctrl" ends no word.
    EXPECT_EQ(typographyFaults(french, spaced).size(), 3) << spaced.toStdString();
    EXPECT_EQ(
        typographyFaults(french,
            QStringLiteral("Zone") + nb + QStringLiteral(":") + nb + QStringLiteral("«") + nb
                + QStringLiteral("a") + nb + QStringLiteral("»") + nb + QStringLiteral("? terminate:ctrl")),
        QStringList());
    // One fault for each foreign mark. The table's own pair occurs zero times on both sides, so it
    // adds none.
    EXPECT_EQ(typographyFaults(french, QString::fromUtf8("Vous “voyez”")).size(), 2);
    EXPECT_EQ(typographyFaults(french, QString::fromUtf8("Tu vois")),
        QStringList { QStringLiteral("the other address: tu") });
    EXPECT_EQ(typographyFaults(french, QString::fromUtf8("Statut")), QStringList());

    Typography hebrew;
    hebrew.quotes = { { QChar(u'"'), QChar(u'"') } };
    hebrew.neverWritten = { QString::fromUtf8("אתה"), QString::fromUtf8("שאתה") };
    // One fault, not two: inside the longer word the shorter one follows a letter and does not
    // match. A form with a prefix therefore needs its own place in the list.
    EXPECT_EQ(typographyFaults(hebrew, QString::fromUtf8("בפקודה שאתה נותן")).size(), 1);
    // The same letters inside another word ("was seen") are no address.
    EXPECT_EQ(typographyFaults(hebrew, QString::fromUtf8("לא נראתה עדיין")), QStringList());
    EXPECT_EQ(typographyFaults(hebrew, QString::fromUtf8("״{step}״")).size(), 2);

    Typography chinese;
    chinese.quotes = { { QChar(u'「'), QChar(u'」') } };
    chinese.spaceBetweenHanAndLatin = true;
    // Han touching Latin is one fault. On the next line the corner brackets also touch Latin
    // letters, but they lie outside the ideograph ranges.
    EXPECT_EQ(typographyFaults(chinese, QString::fromUtf8("打開Tovanel")).size(), 1);
    EXPECT_EQ(typographyFaults(chinese, QString::fromUtf8("打開 Tovanel「a」")), QStringList());
}

TEST_P(LanguageTable, FollowsTheTypographyItsGlossaryStates)
{
    const Typography rules = typographyOf(GetParam().code);
    // An absent glossary or table fails this test; nothing is skipped here.
    ASSERT_TRUE(rules.read) << "the glossary states no quote marks for " << GetParam().code.toStdString();
    const std::optional<L10n::Table> table = L10n::loadTable(langFolder, GetParam().code);
    ASSERT_TRUE(table);
    for (auto it = table->cbegin(); it != table->cend(); ++it) {
        for (const QString& text : textsOf(*it)) {
            const QStringList faults = typographyFaults(rules, text);
            EXPECT_TRUE(faults.isEmpty()) << it.key().toStdString() << " -> " << text.toStdString() << "\n  "
                                          << faults.join(QStringLiteral("; ")).toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, LanguageTable, ::testing::ValuesIn(translatedLanguages()),
    [](const ::testing::TestParamInfo<L10n::Language>& info) {
        // Test names may hold only letters, digits and underscores, so "pt-BR" becomes "pt_BR".
        // replace() changes the string in place, hence the copy.
        QString name = info.param.code;
        return name.replace(u'-', u'_').toStdString();
    });

// ---- Texts for models stay English --------------------------------------------------------------

// The shipped catalogue with a German table that marks every key the program asks for, so a text
// made from the table anywhere shows the mark.
class MarkedGerman : public ::testing::Test {
protected:
    static inline const QString mark = QStringLiteral("[de] ");

    // The order matters: the catalogue files and the marked table must be in the folder before it
    // is activated, and German is chosen last. The fatal assertion on a failed copy keeps the test
    // body from running on half a folder.
    void SetUp() override
    {
        for (const QString& file : { QStringLiteral("strings.json"), QStringLiteral("languages.json") })
            ASSERT_TRUE(QFile::copy(langFolder + u'/' + file, folder_.path() + u'/' + file));
        QJsonObject strings;
        for (auto it = programKeys().cbegin(); it != programKeys().cend(); ++it) {
            QJsonObject entry;
            if (it->text)
                entry.insert(QStringLiteral("text"), mark + it->english);
            if (it->counted) {
                QJsonObject forms;
                // Reuses the English categories and puts the mark before each form, so a counted
                // text made from this table can be told from an English one.
                for (auto form = it->englishForms.cbegin(); form != it->englishForms.cend(); ++form)
                    forms.insert(form.key(), mark + form.value());
                entry.insert(QStringLiteral("forms"), forms);
            }
            strings.insert(it.key(), entry);
        }
        folder_.write(QStringLiteral("de.json"),
            QJsonDocument(QJsonObject { { QStringLiteral("strings"), strings } }).toJson());
        folder_.activate();
        L10n::use(QStringLiteral("German"));
    }

    testing::LangFolder folder_;
};

TEST_F(MarkedGerman, EnglishModeMakesEveryKeyInEnglishWhileTheInterfaceShowsTheTable)
{
    ASSERT_FALSE(programKeys().isEmpty());
    // Shows that the table is in use before English mode begins; without it, the checks below
    // would also pass if German had not been chosen at all.
    EXPECT_EQ(L10n::text(QStringLiteral("Settings")), mark + QStringLiteral("Settings"));
    // Holds from this line to the end of the test, where the object is destroyed.
    const L10n::EnglishScope english;
    for (auto it = programKeys().cbegin(); it != programKeys().cend(); ++it) {
        if (it->text) {
            EXPECT_EQ(L10n::text(it.key()), it->english) << it.key().toStdString();
        }
        if (it->counted) {
            // The result has its count filled in and differs from the template, so only the
            // absence of the mark is checked.
            EXPECT_FALSE(L10n::counted(it.key(), 2).startsWith(mark)) << it.key().toStdString();
        }
    }
}

TEST_F(MarkedGerman, ASaidKeepsItsEnglishHalfAndEmbedsTheMatchingHalfOfAnother)
{
    const Said reason = Said::make([] { return L10n::text(QStringLiteral("Stopped.")); });
    const Said said = Said::make([reason] {
        return L10n::text(QStringLiteral("Not done: {reason}"), { { QStringLiteral("reason"), reason } });
    });
    // Each half embeds the matching half of the reason: the English one has no mark at all, and
    // the shown one carries two, one from its own entry and one from the reason's.
    EXPECT_EQ(said.english, QStringLiteral("Not done: Stopped."));
    EXPECT_EQ(said.shown, mark + QStringLiteral("Not done: ") + mark + QStringLiteral("Stopped."));
    {
        // The inner block limits English mode to this one check, in which a Said used as a value
        // gives its English half.
        const L10n::EnglishScope english;
        EXPECT_EQ(L10n::text(QStringLiteral("{reason}"), { { QStringLiteral("reason"), said } }),
            QStringLiteral("Not done: Stopped."));
    }
}

TEST_F(MarkedGerman, RulesAreSaidToModelsInEnglish)
{
    Rule clicks;
    clicks.when = QStringLiteral("the Save dialog shows");
    clicks.onlyIf = QStringLiteral("it is not empty");
    clicks.steps
        = { Step::click(Step::Click::left, QStringLiteral("OK")), Step::press(QStringLiteral("Return")),
              Step::type(QStringLiteral("hi")), Step::scroll(false, true), Step::wait(2) };
    clicks.waitsForHands = true;
    Rule timed;
    timed.every = Every { 60, 120 };
    timed.steps = { Step::click(Step::Click::double_) };
    Compiled compiled;
    compiled.sentences = QStringLiteral("Watches the Save dialog.");
    compiled.rules = { clicks, timed };
    // The description is for the interface and has to carry the mark. That proves the table is
    // active, so the missing mark in the texts below means something.
    EXPECT_TRUE(clicks.description().contains(mark)) << clicks.description().toStdString();
    for (const QString& said :
        { clicks.sentence(), timed.sentence(), compiled.forReading(), compiled.forTimed(1) })
        EXPECT_FALSE(said.contains(QStringLiteral("[de]"))) << said.toStdString();
}

} // namespace
} // namespace tovanel
