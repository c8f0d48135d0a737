#pragma once

#include "flags/flag_model.h"
#include "flags/flag_value.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace tovanel {

// What a look answer held: its main list and, when it carried them, its flags.
struct FlagAnswer {
    QJsonArray items;
    std::optional<QJsonObject> flags;

    bool operator==(const FlagAnswer&) const = default;
};

// The flag pieces of every look prompt and the readers of every look answer. The texts are
// English: they go to models, never to the user.
namespace FlagPrompts {

// The prompt lines that ask for the recorded flags; empty without flags.
QString publishing(const QList<FlagSpec>& specs);
// The "flags" member of the answer shape, for a caller to place inside its JSON object.
QString shape(const QList<FlagSpec>& specs);

// Models answer with prose around their JSON, inside code fences or not. The list is the
// member named `key` of an object answer (else another array member, else empty), or the
// answer itself when it is an array. None when no JSON of either shape can be cut out.
std::optional<FlagAnswer> answer(const QString& text, const QString& key);
// The flags of a flags-only answer, with or without a "flags" wrapper.
std::optional<QJsonObject> flagsAnswer(const QString& text);

// The readable values of the recorded flags, under their declared names; an answer's member
// names match the flags' names however their case and spacing differ.
QMap<QString, FlagValue> values(const std::optional<QJsonObject>& flags, const QList<FlagSpec>& specs);

// The answer without a code fence around it: when it begins with three backticks, its first
// line and everything from the last three backticks on are dropped. Trimmed of line breaks
// at both ends either way.
QString unfenced(const QString& text);

// A JSON value as text where a text is needed: a string as it is, a number in its shortest
// decimal form, "true"/"false", "" for null, arrays and objects as compact JSON with sorted
// keys.
QString jsonText(const QJsonValue& value);

} // namespace FlagPrompts

} // namespace tovanel
