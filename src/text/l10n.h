#pragma once

#include "text/said.h"

#include <QHash>
#include <QList>
#include <QLocale>
#include <QMap>
#include <QString>
#include <QStringList>

#include <concepts>
#include <optional>
#include <variant>

namespace tovanel {

// The message catalogue: every user-visible text is an English template with {name}
// placeholders, looked up in the chosen interface language's table, then in the source
// catalogue, then taken as its own key. Any thread may make texts.
namespace L10n {

// A value printed into a placeholder: a text as it is, an integer in decimal, a number in its
// shortest exact form, a Said by its description at the time of filling.
class Value {
public:
    Value(const QString& text)
        : held_(text)
    {
    }
    Value(const char* text)
        : held_(QString::fromUtf8(text))
    {
    }
    Value(const Said& said)
        : held_(said)
    {
    }
    template <typename T>
    requires(std::integral<T> && !std::same_as<T, bool>) Value(T number)
    {
        if constexpr (std::is_signed_v<T>)
            held_ = static_cast<qint64>(number);
        else
            held_ = static_cast<quint64>(number);
    }
    template <std::floating_point T>
    Value(T number)
        : held_(static_cast<double>(number))
    {
    }

    QString printed() const;

    bool operator==(const Value&) const = default;

private:
    std::variant<QString, qint64, quint64, double, Said> held_;
};

using Values = QHash<QString, Value>;

// A catalogue key handed to a helper that looks it up itself (a Said made twice, a label drawn
// anew in the current language). The key collector (scripts/collect-keys) reads the literal that
// each call of such a helper passes for it, so the key is still written where it is chosen.
class Key {
public:
    Key(const QString& key)
        : key_(key)
    {
    }
    Key(const char* key)
        : key_(QString::fromUtf8(key))
    {
    }
    Key(const char16_t* key)
        : key_(QString::fromUtf16(key))
    {
    }
    operator const QString&() const { return key_; }

private:
    QString key_;
};

// One piece of the source catalogue (strings.json).
struct Piece {
    QString text;
    std::optional<QString> key;
    std::optional<QMap<QString, QString>> plural;
    std::optional<QStringList> builds;

    bool operator==(const Piece&) const = default;
};

// One entry of a language's table (<code>.json).
struct Entry {
    std::optional<QString> text;
    std::optional<QMap<QString, QString>> forms;

    bool operator==(const Entry&) const = default;
};

// One language of the languages list (languages.json).
struct Language {
    QString name;
    QString code;
    QString own;
    QString plural;
    std::optional<bool> rtl;
    std::optional<bool> source;

    bool operator==(const Language&) const = default;
};

using Table = QHash<QString, Entry>;

// The loaded catalogue: pieces by lookup key, and the languages in the order the pickers offer.
struct Pack {
    QHash<QString, Piece> pieces;
    QList<Language> languages;

    bool operator==(const Pack&) const = default;
};

// Reads strings.json and languages.json from a folder; anything missing or malformed reads as
// empty, so the program still works in English.
Pack loadPack(const QString& folder);

// Reads one language's table (<code>.json) from a folder; nothing when the code could name a file
// outside the folder, or the table is missing or malformed.
std::optional<Table> loadTable(const QString& folder, const QString& code);

// The process-wide catalogue, read on first use from the installed language folder
// (<executable>/../share/tovanel/lang), else from the source tree's.
const Pack& pack();

// Points the catalogue at another folder (an empty one: back to the usual folders), reloads it
// and goes back to the source language. Tests only: it must not race with threads making texts.
void setFolderForTests(const QString& folder);

// Chooses the interface language by its English name; an unknown name or the source language
// leaves the source language in use.
void use(const QString& name);

QString text(const QString& key, const Values& values = {});
QString counted(const QString& key, qint64 count, const Values& values = {});
QString fill(const QString& templ, const Values& values);

// The plural category ("zero", "one", "two", "few", "many", "other") of a count under a rule.
QString category(const QString& rule, qint64 count);

QString languageName(const QString& name);
// Whether the interface language is written right to left (marked "rtl" in the languages list).
bool rightToLeft();
// A line of the interface laid out in the interface's direction rather than by its first letter: in
// a right-to-left language a line that begins with a left-to-right word (a key name, the product's
// name, a placeholder's value, a window title) gets a right-to-left mark in front, so a label reads
// and aligns it as a line of that language. text() and counted() give their texts this way.
QString directed(const QString& text);
// A left-to-right piece inside a line of a right-to-left interface (numbers joined by fixed
// words, such as an area's size and place), kept whole and in its own order; unchanged otherwise.
QString isolated(const QString& text);
QString listedName(const QString& name);
QLocale locale();

// English mode, for texts sent to models and the English side of a Said. It is per thread and
// set by scope rather than bound to an asynchronous task: texts are made synchronously, so a
// scope covers everything it calls. Never keep a scope open across a co_await, or other work
// resumed on this thread meanwhile would be made in English.
bool english();

class EnglishScope {
public:
    explicit EnglishScope(bool on = true);
    ~EnglishScope();
    EnglishScope(const EnglishScope&) = delete;
    EnglishScope& operator=(const EnglishScope&) = delete;

private:
    bool previous_;
};

} // namespace L10n

} // namespace tovanel
