#include "rules/decimal.h"

#include <QString>

namespace tovanel {

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

std::optional<LeadingDecimal> leadingDecimal(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    qsizetype digits = 0;
    while (i < n && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return std::nullopt;
    // An exponent counts only when digits follow it: "2e" is the number 2 and the letter e.
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < n && (text[j] == u'+' || text[j] == u'-'))
            ++j;
        if (j < n && isDigit(text[j])) {
            while (j < n && isDigit(text[j]))
                ++j;
            i = j;
        }
    }
    bool ok = false;
    // Overflow gives an infinity with ok false; the callers bound the value themselves.
    double value = text.first(i).toString().toDouble(&ok);
    if (!ok && !qIsInf(value))
        return std::nullopt;
    return LeadingDecimal { value, i };
}

std::optional<double> wholeDecimal(QStringView text)
{
    const auto scanned = leadingDecimal(text);
    if (!scanned || scanned->length != text.size())
        return std::nullopt;
    return scanned->value;
}

} // namespace tovanel
