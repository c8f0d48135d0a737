#pragma once

#include "base/json.h"
#include "text/said.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <variant>

namespace tovanel {

// The kind of a click; `double_` is the double click, two left clicks, stored as "double".
enum class ClickKind { left, right, double_ };

// The cases of a step. They stand outside Step so that they are complete, and so default
// constructible, where the variant of Step needs them.

// A click; without a target on the found object the job is about, with one on the object of
// that name found in the job's snapshot.
struct ClickStep {
    ClickKind kind = ClickKind::left;
    std::optional<QString> target;
    bool operator==(const ClickStep&) const = default;
};
// A key or key combination, kept as written.
struct PressStep {
    QString keys;
    bool operator==(const PressStep&) const = default;
};
struct TypeStep {
    QString text;
    bool operator==(const TypeStep&) const = default;
};
// Three lines up or down, over the watched area or over the object.
struct ScrollStep {
    bool up = false;
    bool overArea = false;
    bool operator==(const ScrollStep&) const = default;
};
struct WaitStep {
    double seconds = 0;
    bool operator==(const WaitStep&) const = default;
};

// One action of a rule.
struct Step {
    using Click = ClickKind;
    using ClickStep = tovanel::ClickStep;
    using PressStep = tovanel::PressStep;
    using TypeStep = tovanel::TypeStep;
    using ScrollStep = tovanel::ScrollStep;
    using WaitStep = tovanel::WaitStep;

    std::variant<ClickStep, PressStep, TypeStep, ScrollStep, WaitStep> action;

    static Step click(Click kind, std::optional<QString> target = std::nullopt);
    static Step press(const QString& keys);
    static Step type(const QString& text);
    static Step scroll(bool up, bool overArea);
    static Step wait(double seconds);

    // A step as a model writes it ("Click on the Send button.", "press cmd+s", "type \"hi\"",
    // "scroll down over the area", "wait 500 ms"), or none when the text fits no form exactly.
    static std::optional<Step> parse(QStringView text);
    // Why a step text that parse() refuses is not used, when the grammar knows more than that it
    // fits no form: a press of a key that belongs to the desktop, named as written. None otherwise.
    static std::optional<Said> notUsed(QStringView text);

    // The step for people, in the language being made: "click Send", "press cmd+s", "wait 2 s".
    QString description() const;

    // A number as every shown or sent text writes it: a whole number within the range of a
    // signed 64-bit integer in decimal digits without a point (5, -2), anything else in the "%g"
    // form (1.5, 0.25, 1e+30, inf, nan). Never fails.
    static QString number(double value);

    bool operator==(const Step&) const = default;
};

template <> struct JsonEnum<Step::Click> {
    static constexpr std::array cases {
        std::pair { Step::Click::left, std::string_view { "left" } },
        std::pair { Step::Click::right, std::string_view { "right" } },
        std::pair { Step::Click::double_, std::string_view { "double" } },
    };
};

// A step is an object with exactly one case key ("click", "press", "type", "scroll", "wait")
// holding the case's values; other keys are ignored.
void readJson(const JsonIn& in, Step& out);
QJsonValue toJson(const Step& value);

} // namespace tovanel
