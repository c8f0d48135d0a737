#pragma once

#include <QStringView>

#include <optional>

namespace tovanel {

// A plain decimal number at the start of a text: an optional sign, digits with an optional "."
// fraction (at least one digit in all) and an optional exponent. No "inf", "nan" or hexadecimal
// forms: models write steps and timers in words, and only plain numbers are meant.
struct LeadingDecimal {
    double value = 0;
    // How many characters the number took.
    qsizetype length = 0;
};

std::optional<LeadingDecimal> leadingDecimal(QStringView text);

// The whole text, and nothing else, is such a number.
std::optional<double> wholeDecimal(QStringView text);

} // namespace tovanel
