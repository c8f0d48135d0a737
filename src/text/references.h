#pragma once

#include "flags/flag_read.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstddef>
#include <functional>
#include <optional>

namespace tovanel {

// Where a reference stands in its text, in UTF-16 positions: [start, end).
struct TextRange {
    qsizetype start = 0;
    qsizetype end = 0;

    bool operator==(const TextRange&) const = default;
};

// One {{…}} reference in a text: {{flag}}, {{behavior}}.{{flag}} or {{project}}.{{behavior}}.{{flag}}.
struct FlagRef {
    // The names between the braces, in written order, trimmed of spaces and tabs.
    QStringList parts;
    // Exactly as written, from its first "{{" to its last "}}".
    QString written;
    TextRange range;

    // References with the same key name the same flag; equality and hashing go by it alone.
    QString key() const;
    // The last part as written.
    QString flag() const;
    // What a reference of two or three parts reads; nothing for other lengths.
    std::optional<FlagRead> read() const;

    static QString write(const QStringList& parts);

    bool operator==(const FlagRef& other) const { return key() == other.key(); }
};

size_t qHash(const FlagRef& ref, size_t seed = 0) noexcept;

// What completion needs to know of a behavior and a project: identity and names only.
struct NamedBehavior {
    QUuid id;
    QString name;

    bool operator==(const NamedBehavior&) const = default;
};

struct NamedProject {
    QUuid id;
    QString name;
    QList<NamedBehavior> behaviors;

    bool operator==(const NamedProject&) const = default;
};

// A rename from one name to another.
struct NameChange {
    QString from;
    QString to;

    bool operator==(const NameChange&) const = default;
};

// The reference being typed: the parts completed before it, and where its own part begins.
struct TypedReference {
    QStringList before;
    qsizetype start = 0;

    bool operator==(const TypedReference&) const = default;
};

namespace References {

// Every reference, in text order.
QList<FlagRef> all(const QString& text);
// The first reference of each key.
QList<FlagRef> distinct(const QString& text);
// The flags a behavior records itself: its one-part references, in normal form, once each.
QStringList own(const QString& text);
// Shown texts for references that cannot name a flag, written in the behavior `me` of `project`.
QStringList problems(const QString& text, const QString& me, const QString& project);

std::optional<TypedReference> typing(const QString& text, qsizetype caret);

// Completion candidates for the part being typed after `before`; `me` is the edited behavior
// (none while it is not made yet), `project` its project.
QStringList offered(const QStringList& before, const QStringList& ownFlags,
    const std::optional<NamedProject>& project, const QList<NamedProject>& projects,
    const std::optional<QUuid>& me, const std::function<QStringList(const NamedBehavior&)>& published);

// Rewrites references after one rename: of a behavior of `project` (`inProject`: the text belongs
// to a behavior of that project), or of a project.
QString renamed(const QString& text, const std::optional<NameChange>& behavior, const QString& project,
    const std::optional<NameChange>& projectRename, bool inProject);

} // namespace References

} // namespace tovanel
