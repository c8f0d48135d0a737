/*
 * Gives tests a temporary language folder and a standard set of packs to put in it. A test creates
 * a LangFolder, writes JSON files into it and calls activate, after which L10n reads from there
 * until the object is destroyed. writeStandardPacks fills such a folder but does not activate it.
 */
#pragma once

#include "text/l10n.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace tovanel::testing {

// A language folder of fixture packs in a temporary directory, made the catalogue's folder for
// the life of the object.
class LangFolder {
public:
    // A subdirectory is used so that there is still room beside it for files that must not be
    // read. It has to be made here, as opening a QFile creates no directories.
    LangFolder() { QDir(dir_.path()).mkpath(QStringLiteral("lang")); }
    // Runs before dir_ is destroyed, so L10n is turned away from the folder before it is deleted.
    ~LangFolder() { L10n::setFolderForTests(QString()); }
    // A copy's destructor would reset the folder while the first object still relied on it.
    LangFolder(const LangFolder&) = delete;
    LangFolder& operator=(const LangFolder&) = delete;

    QString root() const { return dir_.path(); }
    QString path() const { return dir_.path() + QStringLiteral("/lang"); }

    void write(const QString& file, const QByteArray& json) const { writeAt(path() + u'/' + file, json); }
    // Takes a full path, so it can also place a file outside the language folder.
    static void writeAt(const QString& filePath, const QByteArray& json)
    {
        // Closed when it goes out of scope, so the contents are on disk for the next reader once
        // this returns.
        QFile out(filePath);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(json);
    }

    // Until this is called the files have no effect on L10n.
    void activate() const { L10n::setFolderForTests(path()); }

private:
    QTemporaryDir dir_;
};

// Fixture packs shared by the catalogue tests: English as the source, German with a table,
// Polish and Arabic with plural forms, a language without a table, two languages named "Twin"
// of which the first is marked as the source, and one whose code tries to leave the folder.
inline void writeStandardPacks(const LangFolder& folder)
{
    // The order matters: the first of two pieces with the same key is the one used.
    folder.write(QStringLiteral("strings.json"), R"({
  "strings": [
    {"key": "Done|2", "text": "Done"},
    {"text": "Could not take a snapshot: {reason}"},
    {"text": "{count} messages", "plural": {"one": "{count} message", "other": "{count} messages"}},
    {"text": "{count} files", "plural": {"one": "{count} file", "other": "{count} files"}},
    {"text": "{count} partial", "plural": {"one": "one partial", "other": "{count} partials"}},
    {"text": "{count} only other", "plural": {"other": "{count} things"}},
    {"text": "Twice"},
    {"key": "Twice", "text": "second piece"},
    {"key": "Also|1", "text": "first also"},
    {"key": "Also|1", "text": "second also"},
    {"text": "Open", "key": null, "builds": ["main menu"], "unknown": 5},
    {"text": "Message: {inner}"},
    {"text": "Fixed"},
    {"key": "language:German", "text": "German"},
    {"key": "language:Klingon", "text": "Klingon"}
  ]
})");
    // Tests index into this list and count it, so a new language belongs at the end and changes
    // the expected size.
    folder.write(QStringLiteral("languages.json"), R"({
  "languages": [
    {"name": "English", "code": "en", "own": "English", "plural": "one", "source": true},
    {"name": "German", "code": "de", "own": "Deutsch", "plural": "one"},
    {"name": "Polish", "code": "pl", "own": "Polski", "plural": "polish"},
    {"name": "Arabic", "code": "ar", "own": "العربية", "plural": "arabic", "rtl": true},
    {"name": "Klingon", "code": "tlh", "own": "Klingon", "plural": "one"},
    {"name": "Twin", "code": "tw1", "own": "Twin one", "plural": "one", "source": true},
    {"name": "Twin", "code": "tw2", "own": "Twin two", "plural": "none"},
    {"name": "Escape", "code": "../outside", "own": "Escape", "plural": "one"},
    {"name": "Slashed", "code": "de/../de", "own": "Slashed", "plural": "one"}
  ]
})");
    // Tables are named after the language's code. "Fixed" is empty and "language:Polish" has no
    // piece in strings.json, both on purpose for the lookup tests.
    folder.write(QStringLiteral("de.json"), R"({
  "strings": {
    "Could not take a snapshot: {reason}": {"text": "Keine Aufnahme möglich: {reason}"},
    "Done|2": {"text": "Fertig"},
    "{count} messages": {"forms": {"one": "{count} Nachricht", "other": "{count} Nachrichten"}},
    "Fixed": {},
    "Message: {inner}": {"text": "Nachricht: {inner}"},
    "language:German": {"text": "Deutsch"},
    "language:Polish": {"text": "Polnisch"}
  }
})");
    // "{count} partial" lacks "other", so that most counts have to go to the English forms.
    folder.write(QStringLiteral("pl.json"), R"({
  "strings": {
    "{count} files": {"forms": {"one": "{count} plik", "few": "{count} pliki", "many": "{count} plików"}},
    "{count} partial": {"forms": {"one": "jeden"}},
    "{count} only other": {"forms": {"other": "{count} rzeczy"}}
  }
})");
    folder.write(QStringLiteral("ar.json"), R"({
  "strings": {
    "{count} files": {"forms": {"zero": "zero", "one": "one", "two": "two", "few": "few {count}",
                                "many": "many {count}", "other": "other {count}"}}
  }
})");
    // The two texts differ to show which "Twin" was chosen.
    folder.write(QStringLiteral("tw1.json"), R"({"strings": {"Fixed": {"text": "from tw1"}}})");
    folder.write(QStringLiteral("tw2.json"), R"({"strings": {"Fixed": {"text": "from tw2"}}})");
    // Beside the language folder, where a code with ".." would reach.
    LangFolder::writeAt(folder.root() + QStringLiteral("/outside.json"),
        R"({"strings": {"Fixed": {"text": "read from outside"}}})");
}

} // namespace tovanel::testing
