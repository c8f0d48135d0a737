#pragma once

#include "flags/flag_model.h"

#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

class QCborValue;

namespace tovanel {

// A live value of a flag, as a look read it. Kept in memory only.
class FlagValue {
public:
    // The value of one field of an object.
    struct Detail {
        std::variant<double, QString> held;

        static Detail number(double value) { return { value }; }
        static Detail text(const QString& value) { return { value }; }

        bool operator==(const Detail&) const = default;
    };

    using Object = QMap<QString, Detail>;

    enum class Case { number, text, list, object, yes, no, none };

    static FlagValue number(double value);
    static FlagValue text(const QString& value);
    static FlagValue list(const QStringList& items);
    static FlagValue object(const Object& fields);
    static FlagValue yes();
    static FlagValue no();
    // The flag was read and holds no value.
    static FlagValue none();

    Case which() const;
    // The payload of the matching case; null for every other case.
    const double* asNumber() const { return std::get_if<double>(&held_); }
    const QString* asText() const { return std::get_if<QString>(&held_); }
    const QStringList* asList() const { return std::get_if<QStringList>(&held_); }
    const Object* asObject() const { return std::get_if<Object>(&held_); }

    // The one text form of a value, shown to the user and sent to models alike: numbers as
    // Step::number writes them, "[a, b]", "h: 20, w: 10.5" (fields by name), "yes", "no", "none".
    QString text() const;
    // For the data window, as the JSON types that it writes: whole numbers below 10^15 as
    // integers and every other number as floating point (a CBOR value keeps that apart where a
    // QJsonValue would not), lists as arrays, objects as maps, yes/no as true/false, none as null.
    // A number that is not finite has no JSON form and is null.
    QCborValue json() const;

    // The value of an answer's flag member (absent when the answer lacks it), understood by the
    // flag's kind; none when it cannot be understood.
    static std::optional<FlagValue> from(const std::optional<QJsonValue>& json, const FlagSpec& spec);
    // The "as if" value a person typed for a flag; none when it cannot be read. Stricter than
    // from(): a number must be a number as typed, nothing is dropped from it.
    static std::optional<FlagValue> typed(const QString& text, const FlagSpec& spec);
    // The hint shown in an empty "as if" field.
    static QString asIfPrompt(const FlagSpec& spec);

    bool operator==(const FlagValue&) const = default;

private:
    struct Yes {
        bool operator==(const Yes&) const = default;
    };
    struct No {
        bool operator==(const No&) const = default;
    };
    struct None {
        bool operator==(const None&) const = default;
    };

    std::variant<None, double, QString, QStringList, Object, Yes, No> held_;
};

} // namespace tovanel
