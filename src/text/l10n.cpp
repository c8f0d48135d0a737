/*
 * Turns text keys into the words shown to the user, in the language chosen with use() or in
 * English. The English catalogue is loaded once, on first need, and is read without a lock
 * afterwards; the chosen language and its table form a second, replaceable state behind stateLock.
 * A lookup tries the table, then the catalogue, then the key itself, and the template it finds
 * goes through fill() and, for right-to-left languages, directedIf(). A thread inside an
 * EnglishScope skips the language state altogether.
 */
#include "text/l10n.h"

#include "base/json.h"
#include "base/result.h"

#include "build_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tovanel::L10n {

namespace {

// One flag per thread, so an EnglishScope on one thread leaves the texts made on the others alone.
thread_local bool englishMode = false;

// The catalogue together with the folder it came from, so language tables are read from the
// same place.
struct Loaded {
    QString folder;
    Pack pack;
};

// Language and table are replaced together under stateLock, so a reader that takes both under one
// lock gets a matching pair. No language means English from the catalogue.
struct State {
    std::optional<Language> language;
    Table table;
};

// Builds and swaps of the catalogue; never taken on the path that makes a text.
std::mutex loadLock;
// Null until the first use. What it points to is const and complete before the release store, so a
// reader whose acquire load sees the pointer also sees the whole catalogue.
std::atomic<const Loaded*> loaded { nullptr };
// Catalogues replaced by tests stay alive: another thread may still hold a reference.
std::vector<std::unique_ptr<const Loaded>> everLoaded;
// Guarded by loadLock; empty means the default folder.
QString folderOverride;

std::mutex stateLock;
State state;

} // namespace

// Readers of the pack's records, found by the JSON layer through the records' namespace.
static void readJson(const JsonIn& in, Piece& out)
{
    out.text = in.required<QString>(u"text");
    out.key = in.maybe<QString>(u"key");
    out.plural = in.maybe<QMap<QString, QString>>(u"plural");
    out.builds = in.maybe<QStringList>(u"builds");
}

static void readJson(const JsonIn& in, Language& out)
{
    out.name = in.required<QString>(u"name");
    out.code = in.required<QString>(u"code");
    out.own = in.required<QString>(u"own");
    out.plural = in.required<QString>(u"plural");
    out.rtl = in.maybe<bool>(u"rtl");
    out.source = in.maybe<bool>(u"source");
}

// Plain texts use text and counted texts use forms; either may be absent, and the lookup then
// falls back to the catalogue.
static void readJson(const JsonIn& in, Entry& out)
{
    out.text = in.maybe<QString>(u"text");
    out.forms = in.maybe<QMap<QString, QString>>(u"forms");
}

namespace {

// The three files' top-level objects.
struct CatalogFile {
    QList<Piece> strings;
};
struct ListFile {
    QList<Language> languages;
};
struct TableFile {
    QMap<QString, Entry> strings;
};

void readJson(const JsonIn& in, CatalogFile& out)
{
    out.strings = in.required<QList<Piece>>(u"strings");
}

void readJson(const JsonIn& in, ListFile& out)
{
    out.languages = in.required<QList<Language>>(u"languages");
}

void readJson(const JsonIn& in, TableFile& out)
{
    out.strings = in.required<QMap<QString, Entry>>(u"strings");
}

std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// A pack file that is missing or fails the shared JSON rules reads as nothing at all.
template <typename T> std::optional<T> readPackFile(const QString& path)
{
    const std::optional<QByteArray> bytes = readFile(path);
    if (!bytes)
        return std::nullopt;
    Result<T, JsonFailure> read = decodeJsonBytes<T>(*bytes);
    if (!read)
        return std::nullopt;
    return std::move(read).value();
}

std::optional<Table> readTable(const QString& path)
{
    std::optional<TableFile> file = readPackFile<TableFile>(path);
    if (!file)
        return std::nullopt;
    Table table;
    table.reserve(file->strings.size());
    for (auto it = file->strings.cbegin(); it != file->strings.cend(); ++it)
        table.insert(it.key(), it.value());
    return table;
}

// A language's code names a file in the language folder. The languages list is data, so a code
// is only used as a file name when it cannot reach outside that folder.
bool safeCode(const QString& code)
{
    if (code.isEmpty())
        return false;
    for (const QChar c : code) {
        const char16_t u = c.unicode();
        // ASCII letters, digits, "-" and "_" only: "pt-BR" passes, while "../x" fails at its first
        // dot.
        const bool allowed = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
            || u == u'-' || u == u'_';
        if (!allowed)
            return false;
    }
    return true;
}

// Finds the language folder relative to the running program, so the installation can sit under any
// prefix: a program in /usr/bin gives /usr/share/tovanel/lang. Empty when the link cannot be read
// or the folder does not exist.
QString installedFolder()
{
    const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    if (executable.isEmpty())
        return {};
    const QString folder = QFileInfo(executable).absolutePath() + QStringLiteral("/../share/tovanel/lang");
    if (!QFileInfo(folder).isDir())
        return {};
    return QDir::cleanPath(folder);
}

QString defaultFolder()
{
    const QString installed = installedFolder();
    if (!installed.isEmpty())
        return installed;
    // No installed folder was found next to the program, so the path fixed at build time is used.
    return QStringLiteral(TOVANEL_SOURCE_RESOURCES "/lang");
}

const Loaded& current()
{
    if (const Loaded* got = loaded.load(std::memory_order_acquire))
        return *got;
    std::lock_guard guard(loadLock);
    // Another thread may have loaded the catalogue while this one waited for the lock. Relaxed
    // order is enough here, as the lock already orders this read after that thread's store.
    if (const Loaded* got = loaded.load(std::memory_order_relaxed))
        return *got;
    const QString folder = folderOverride.isEmpty() ? defaultFolder() : folderOverride;
    auto made = std::make_unique<const Loaded>(Loaded { folder, loadPack(folder) });
    // Taken before the move below empties made; the catalogue itself stays at the same address
    // when its owner moves into the vector.
    const Loaded* published = made.get();
    everLoaded.push_back(std::move(made));
    loaded.store(published, std::memory_order_release);
    return *published;
}

// A key that only differs from its English text by a "|number" suffix shows without it.
QString withoutSuffix(const QString& key)
{
    qsizetype i = key.size();
    while (i > 0 && key.at(i - 1).unicode() >= u'0' && key.at(i - 1).unicode() <= u'9')
        --i;
    // "Open|2" becomes "Open". A key without final digits, one made of digits alone, or one whose
    // digits do not follow a "|" comes back whole, so "Page 2" keeps its number.
    if (i == key.size() || i == 0 || key.at(i - 1) != u'|')
        return key;
    return key.left(i - 1);
}

bool holdsWhitespace(QStringView name)
{
    for (const QChar c : name) {
        if (c.isSpace())
            return true;
    }
    return false;
}

} // namespace

QString Value::printed() const
{
    struct Printer {
        QString operator()(const QString& text) const { return text; }
        QString operator()(qint64 number) const { return QString::number(number); }
        QString operator()(quint64 number) const { return QString::number(number); }
        QString operator()(double number) const
        {
            // The fewest digits that read back as the same number, with a point whatever the
            // language: 0.5 gives "0.5".
            return QString::number(number, 'g', QLocale::FloatingPointShortest);
        }
        QString operator()(const Said& said) const { return said.description(); }
    };
    return std::visit(Printer {}, held_);
}

// A file that cannot be read leaves its part of the pack empty instead of failing: without
// strings.json texts fall back to their keys, and without languages.json use() finds no language
// to choose.
Pack loadPack(const QString& folder)
{
    Pack pack;
    if (const std::optional<CatalogFile> catalog
        = readPackFile<CatalogFile>(folder + QStringLiteral("/strings.json"))) {
        for (const Piece& piece : catalog->strings) {
            // A piece without a key of its own is looked up by its English text. When two pieces
            // share a key, the first in the file stays.
            const QString key = piece.key.value_or(piece.text);
            if (!pack.pieces.contains(key))
                pack.pieces.insert(key, piece);
        }
    }
    if (std::optional<ListFile> list = readPackFile<ListFile>(folder + QStringLiteral("/languages.json")))
        pack.languages = std::move(list->languages);
    return pack;
}

// Nothing for an unsuitable code as well as for a missing or unreadable table; use() treats these
// alike.
std::optional<Table> loadTable(const QString& folder, const QString& code)
{
    if (!safeCode(code))
        return std::nullopt;
    return readTable(folder + QLatin1Char('/') + code + QStringLiteral(".json"));
}

const Pack& pack()
{
    return current().pack;
}

// Loads the catalogue anew even when one is in use, and drops the chosen language, whose table
// came from the former folder. A test that needs a language calls use() afterwards. An empty
// folder brings the default back.
void setFolderForTests(const QString& folder)
{
    {
        std::lock_guard guard(loadLock);
        folderOverride = folder;
        const QString used = folder.isEmpty() ? defaultFolder() : folder;
        auto made = std::make_unique<const Loaded>(Loaded { used, loadPack(used) });
        loaded.store(made.get(), std::memory_order_release);
        everLoaded.push_back(std::move(made));
    }
    // Declared before the guard, so it is destroyed after the guard: the old table, swapped into
    // it, is freed once the lock is released.
    State fresh;
    std::lock_guard guard(stateLock);
    std::swap(state, fresh);
}

// The new state is built completely before stateLock is taken, so other threads go on making texts
// while the table file is read. A name that is not listed, or that of the source language, leaves
// fresh empty and so switches to English.
void use(const QString& name)
{
    const Loaded& catalogue = current();
    State fresh;
    for (const Language& language : catalogue.pack.languages) {
        // source may be absent, and absent counts as not being the source language.
        if (language.name == name && language.source != true) {
            fresh.language = language;
            break;
        }
    }
    // When the table cannot be loaded the language still stands: its texts come from the English
    // catalogue, but its direction and locale apply.
    if (fresh.language) {
        if (std::optional<Table> table = loadTable(catalogue.folder, fresh.language->code))
            fresh.table = std::move(*table);
    }
    {
        std::lock_guard guard(stateLock);
        std::swap(state, fresh);
    }
    // The replaced table is freed here, outside the lock.
}

namespace {

// The text with a right-to-left mark before each of its lines that does not begin with a
// right-to-left letter, when `rtl`.
QString directedIf(bool rtl, const QString& text)
{
    if (!rtl || text.isEmpty())
        return text;
    // Each line of a text shown in a document (a notice, a wrapped label) is a paragraph of its own
    // and takes its direction from its own first letter, so each carries the mark it needs.
    const QList<QStringView> lines = QStringView(text).split(u'\n');
    QString out;
    // Room for at most one mark per line.
    out.reserve(text.size() + lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += u'\n';
        // An empty line has nothing to direct. Of the lines "OK", "" and one in Hebrew, only "OK"
        // gets the mark, U+200F.
        if (!lines[i].isEmpty() && !lines[i].isRightToLeft())
            out += QChar(0x200F);
        out += lines[i];
    }
    return out;
}

} // namespace

// Falls through from the language's table to the catalogue's English and last to the key without
// its number suffix, so a key found nowhere still gives something to show. The English fallbacks
// keep the language's direction, as they appear in its interface.
QString text(const QString& key, const Values& values)
{
    // The direction is read with the table, so a text never mixes one language's words with
    // another's direction while the language changes.
    bool rtl = false;
    if (!english()) {
        // Copied out so that fill() runs after the lock is released. Filling prints the values,
        // and a value whose description asks for a text of its own would otherwise lock stateLock
        // twice on one thread.
        std::optional<QString> translated;
        {
            std::lock_guard guard(stateLock);
            rtl = state.language && state.language->rtl == true;
            const auto found = state.table.constFind(key);
            // An entry that has only plural forms leaves this empty, and the catalogue is asked
            // next.
            if (found != state.table.cend())
                translated = found->text;
        }
        if (translated)
            return directedIf(rtl, fill(*translated, values));
    }
    const Pack& catalogue = pack();
    const auto piece = catalogue.pieces.constFind(key);
    if (piece != catalogue.pieces.cend())
        return directedIf(rtl, fill(piece->text, values));
    return directedIf(rtl, fill(withoutSuffix(key), values));
}

// Chooses the template by the count: the language's own form, its "other" form, the catalogue's
// form under the English rule, the catalogue's "other", and last the key itself. With the "polish"
// rule and a count of 3 the form wanted is "few"; a table that lacks it gives "other".
QString counted(const QString& key, qint64 count, const Values& values)
{
    std::optional<QMap<QString, QString>> forms;
    QString rule = QStringLiteral("one");
    bool rtl = false;
    if (!english()) {
        std::lock_guard guard(stateLock);
        if (state.language) {
            rule = state.language->plural;
            rtl = state.language->rtl == true;
        }
        const auto found = state.table.constFind(key);
        if (found != state.table.cend())
            forms = found->forms;
    }

    const QString other = QStringLiteral("other");
    std::optional<QString> templ;
    if (forms) {
        const QString wanted = category(rule, count);
        if (forms->contains(wanted))
            templ = forms->value(wanted);
        else if (forms->contains(other))
            templ = forms->value(other);
    }
    if (!templ) {
        const Pack& catalogue = pack();
        const auto piece = catalogue.pieces.constFind(key);
        if (piece != catalogue.pieces.cend() && piece->plural) {
            // The catalogue's forms are English, so they are chosen by the English rule whatever
            // the language's own rule is.
            const QString wanted = category(QStringLiteral("one"), count);
            if (piece->plural->contains(wanted))
                templ = piece->plural->value(wanted);
            else if (piece->plural->contains(other))
                templ = piece->plural->value(other);
        }
    }
    Values filled = values;
    // Callers need not pass the count themselves; a "count" among their values is replaced.
    filled.insert(QStringLiteral("count"), count);
    return directedIf(rtl, fill(templ.value_or(key), filled));
}

// Replaces each {name} that has a value, in one pass from left to right. Printed values are not
// scanned again, so a value that itself holds "{count}" appears as written. A name without a value
// stays in the text with its braces.
QString fill(const QString& templ, const Values& values)
{
    if (values.isEmpty() || !templ.contains(u'{'))
        return templ;
    QString out;
    out.reserve(templ.size());
    qsizetype at = 0;
    while (true) {
        const qsizetype open = templ.indexOf(u'{', at);
        if (open < 0) {
            out += QStringView(templ).mid(at);
            break;
        }
        out += QStringView(templ).mid(at, open - at);
        const qsizetype close = templ.indexOf(u'}', open + 1);
        if (close >= 0) {
            const QStringView name = QStringView(templ).mid(open + 1, close - open - 1);
            // Braces around nothing, whitespace or another opening brace are ordinary text. In "{
            // {count}" the first brace is rejected because the span up to "}" holds a second one;
            // it is written out, and the search goes on right behind it to find {count}.
            if (!name.isEmpty() && !name.contains(u'{') && !holdsWhitespace(name)) {
                const auto value = values.constFind(name.toString());
                if (value != values.cend()) {
                    out += value->printed();
                    at = close + 1;
                    continue;
                }
            }
        }
        // Only the brace is written and passed over, not the whole span, so a placeholder that
        // starts inside it is still found.
        out += u'{';
        at = open + 1;
    }
    return out;
}

// Gives the name of the plural form that rule picks for the whole number n. The branches test
// their conditions in order, so a later one may rely on an earlier one having returned.
QString category(const QString& rule, qint64 n)
{
    // C++ remainders keep the sign of n, so negative counts never meet a remainder condition.
    const qint64 mod10 = n % 10;
    const qint64 mod100 = n % 100;
    // Numbers ending in 12 to 14 do not follow their last digit: with "polish", 22 is "few" but 12
    // and 112 are "many".
    const auto teen = [&] { return mod100 == 12 || mod100 == 13 || mod100 == 14; };
    const auto twoToFour = [&] { return mod10 == 2 || mod10 == 3 || mod10 == 4; };

    if (rule == u"none")
        return QStringLiteral("other");
    if (rule == u"zero-one")
        return (n == 0 || n == 1) ? QStringLiteral("one") : QStringLiteral("other");
    if (rule == u"czech") {
        if (n == 1)
            return QStringLiteral("one");
        // The number itself counts here, not its last digit: 3 is "few" and 23 is "other".
        if (n == 2 || n == 3 || n == 4)
            return QStringLiteral("few");
        return QStringLiteral("other");
    }
    if (rule == u"polish") {
        // Only 1 itself is "one": 21 is "many" here, but "one" under "east-slavic".
        if (n == 1)
            return QStringLiteral("one");
        if (twoToFour() && !teen())
            return QStringLiteral("few");
        return QStringLiteral("many");
    }
    if (rule == u"east-slavic") {
        // 1, 21 and 101 are "one"; 11 and 111 are not, and end up as "many".
        if (mod10 == 1 && mod100 != 11)
            return QStringLiteral("one");
        if (twoToFour() && !teen())
            return QStringLiteral("few");
        return QStringLiteral("many");
    }
    if (rule == u"croatian") {
        // The east-Slavic split, whose third form CLDR calls "other".
        if (mod10 == 1 && mod100 != 11)
            return QStringLiteral("one");
        if (twoToFour() && !teen())
            return QStringLiteral("few");
        return QStringLiteral("other");
    }
    if (rule == u"slovenian") {
        // The dual: 2, 102, 202 … take their own form.
        if (mod100 == 1)
            return QStringLiteral("one");
        if (mod100 == 2)
            return QStringLiteral("two");
        if (mod100 == 3 || mod100 == 4)
            return QStringLiteral("few");
        return QStringLiteral("other");
    }
    if (rule == u"lithuanian") {
        // 21 is "one" and 22 "few", while 11 to 19 go to "other" together with 10, 20 and 30.
        const bool elevenToNineteen = mod100 >= 11 && mod100 <= 19;
        if (mod10 == 1 && !elevenToNineteen)
            return QStringLiteral("one");
        if (mod10 >= 2 && mod10 <= 9 && !elevenToNineteen)
            return QStringLiteral("few");
        return QStringLiteral("other");
    }
    if (rule == u"latvian") {
        // "zero" covers more than 0: 10, 11 to 19, 20 and 30 take it too, while 21 is "one".
        if (mod10 == 0 || (mod100 >= 11 && mod100 <= 19))
            return QStringLiteral("zero");
        if (mod10 == 1 && mod100 != 11)
            return QStringLiteral("one");
        return QStringLiteral("other");
    }
    if (rule == u"maltese") {
        if (n == 1)
            return QStringLiteral("one");
        if (n == 2)
            return QStringLiteral("two");
        // 0, 3 and 103 are "few", 11 and 111 "many"; 20 and 101 are left for "other".
        if (n == 0 || (mod100 >= 3 && mod100 <= 10))
            return QStringLiteral("few");
        if (mod100 >= 11 && mod100 <= 19)
            return QStringLiteral("many");
        return QStringLiteral("other");
    }
    if (rule == u"irish") {
        if (n == 1)
            return QStringLiteral("one");
        if (n == 2)
            return QStringLiteral("two");
        // Ranges of the number itself, so 13 is "other" although it ends in 3.
        if (n >= 3 && n <= 6)
            return QStringLiteral("few");
        if (n >= 7 && n <= 10)
            return QStringLiteral("many");
        return QStringLiteral("other");
    }
    if (rule == u"romanian") {
        if (n == 1)
            return QStringLiteral("one");
        // 1 has returned already, so a remainder of 1 means 101, 201 and so on: those are "few",
        // like 0 and 19, and 20 is "other".
        if (n == 0 || (mod100 >= 1 && mod100 <= 19))
            return QStringLiteral("few");
        return QStringLiteral("other");
    }
    if (rule == u"hebrew") {
        if (n == 1)
            return QStringLiteral("one");
        if (n == 2)
            return QStringLiteral("two");
        return QStringLiteral("other");
    }
    if (rule == u"arabic") {
        if (n == 0)
            return QStringLiteral("zero");
        if (n == 1)
            return QStringLiteral("one");
        if (n == 2)
            return QStringLiteral("two");
        // 3 and 103 are "few", 11 and 111 "many"; 100, 101 and 102 fit neither range and are
        // "other".
        if (mod100 >= 3 && mod100 <= 10)
            return QStringLiteral("few");
        if (mod100 >= 11 && mod100 <= 99)
            return QStringLiteral("many");
        return QStringLiteral("other");
    }
    // The English rule, asked for as "one", and also the answer to a rule name not known here.
    return n == 1 ? QStringLiteral("one") : QStringLiteral("other");
}

QString languageName(const QString& name)
{
    const QString key = QStringLiteral("language:") + name;
    // Checked first because text() would answer an unknown key with the key itself, and the user
    // would see the "language:" prefix.
    if (pack().pieces.contains(key))
        return text(key);
    return name;
}

// Shows a language in the current language and in its own, as in "German (Deutsch)", or once when
// both are the same. A name that is not in the list gets no addition.
QString listedName(const QString& name)
{
    const QString shown = languageName(name);
    for (const Language& language : pack().languages) {
        if (language.name == name) {
            if (language.own == shown)
                return shown;
            return shown + QStringLiteral(" (") + language.own + QLatin1Char(')');
        }
    }
    return shown;
}

// Tells the chosen language's direction even inside an EnglishScope, so directed() and isolated()
// check english() themselves.
bool rightToLeft()
{
    std::lock_guard guard(stateLock);
    return state.language && state.language->rtl == true;
}

QString directed(const QString& text)
{
    return directedIf(!english() && rightToLeft(), text);
}

QString isolated(const QString& text)
{
    if (text.isEmpty() || english() || !rightToLeft())
        return text;
    // U+2066 and U+2069 open and close a left-to-right isolate: the text keeps its own order
    // inside a right-to-left sentence and does not disturb the words around it.
    return QChar(0x2066) + text + QChar(0x2069);
}

// English when the thread is in an EnglishScope or no language is chosen, so that numbers and
// dates match the words of the text.
QLocale locale()
{
    if (english())
        return QLocale(QStringLiteral("en"));
    QString code;
    {
        std::lock_guard guard(stateLock);
        if (state.language)
            code = state.language->code;
    }
    if (code.isEmpty())
        return QLocale(QStringLiteral("en"));
    return QLocale(code);
}

bool english()
{
    return englishMode;
}

// Remembers the flag it found instead of assuming false, so scopes can nest: a scope with on false
// inside one with on true gives the language back for a while, and its end returns to English.
EnglishScope::EnglishScope(bool on)
    : previous_(englishMode)
{
    englishMode = on;
}

EnglishScope::~EnglishScope()
{
    // The flag belongs to the thread, so a scope must end on the thread that began it, and nested
    // scopes in reverse order.
    englishMode = previous_;
}

} // namespace tovanel::L10n
