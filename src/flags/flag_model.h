#pragma once

#include "base/json.h"
#include "flags/flag_read.h"

#include <QList>
#include <QString>

#include <optional>

namespace tovanel {

class FlagValue;

// The kinds of flag a behavior can record and publish. Stored as its word.
enum class FlagKind { yesNo, number, text, list, object };

namespace FlagKinds {

// The kind a rule compiler's word means: "Yes/No" and "boolean" are yes/no, "integer" and
// "percent" numbers, "array" a list, anything else (the empty word too) text; never object.
FlagKind given(const QString& word);
// The kind's name as the user reads it.
QString title(FlagKind kind);

} // namespace FlagKinds

template <> struct JsonEnum<FlagKind> {
    static constexpr std::array cases {
        std::pair { FlagKind::yesNo, std::string_view { "yesNo" } },
        std::pair { FlagKind::number, std::string_view { "number" } },
        std::pair { FlagKind::text, std::string_view { "text" } },
        std::pair { FlagKind::list, std::string_view { "list" } },
        std::pair { FlagKind::object, std::string_view { "object" } },
    };
};

// A flag that a behavior records and publishes.
struct FlagSpec {
    // One field of an object flag.
    struct Detail {
        QString name;
        // A number field; otherwise a text field.
        bool number = false;

        bool operator==(const Detail&) const = default;
    };

    QString name;
    FlagKind kind = FlagKind::yesNo;
    // The fields of an object flag, in order; none for other kinds.
    std::optional<QList<Detail>> details;
    // What the flag holds, in the instructions' words; may be empty.
    QString gives;

    // The flag's member of the answer shape shown to a model, in English: "open": true or false.
    QString shape() const;
    // The kind as the user reads it: "object: w, h" for an object flag with fields.
    QString kindText() const;
    // The flag as one English sentence of the compiled sentences: "It records {{open}}, yes or
    // no: whether the door is open."
    QString sentence() const;

    bool operator==(const FlagSpec&) const = default;
};

// A rule's condition on a flag that another behavior publishes.
struct Requirement {
    enum class Test { yes, no, there, notThere, above, below };

    FlagRead read;
    Test test = Test::yes;
    // The object field that `above` and `below` measure.
    std::optional<QString> detail;
    // The threshold of `above` and `below`.
    std::optional<double> value;

    // The test a rule compiler's word means, however it is cased or spaced ("Not There",
    // "greater_than"); none for a word of no test.
    static std::optional<Test> testGiven(const QString& word);
    // Whether the test can judge a flag of that kind at all: yes/no only a yes/no flag, above and
    // below only what has a measure.
    bool takes(FlagKind kind) const;
    // Whether the value meets the condition; none without a value, which is not read yet. A value
    // without a measure never meets `above` or `below`, nor does a condition without a threshold.
    std::optional<bool> isMet(const std::optional<FlagValue>& value, std::optional<FlagKind> kind) const;
    // The condition as the user reads it, in the language being made.
    QString description() const;
    // The condition in English, for the rule sentences sent to models.
    QString sentence() const;

    // Reads compare by their key: names that differ only in case, spacing or punctuation are the
    // same flag.
    bool operator==(const Requirement& other) const;
};

template <> struct JsonEnum<Requirement::Test> {
    static constexpr std::array cases {
        std::pair { Requirement::Test::yes, std::string_view { "yes" } },
        std::pair { Requirement::Test::no, std::string_view { "no" } },
        std::pair { Requirement::Test::there, std::string_view { "there" } },
        std::pair { Requirement::Test::notThere, std::string_view { "notThere" } },
        std::pair { Requirement::Test::above, std::string_view { "above" } },
        std::pair { Requirement::Test::below, std::string_view { "below" } },
    };
};

} // namespace tovanel
