#include "text/white_space.h"

#include <QChar>

namespace tovanel {

bool isLineBreak(char32_t c)
{
    return c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWhiteSpace(char32_t c)
{
    return QChar::isSpace(c) && !isLineBreak(c);
}

QString trimmedSpaces(QStringView text)
{
    // White space is all in the Basic Multilingual Plane, so surrogates never need joining here.
    while (!text.isEmpty() && isWhiteSpace(text.front().unicode()))
        text = text.sliced(1);
    while (!text.isEmpty() && isWhiteSpace(text.back().unicode()))
        text.chop(1);
    return text.toString();
}

QString trimmedLineBreaks(QStringView text)
{
    while (!text.isEmpty() && isLineBreak(text.front().unicode()))
        text = text.sliced(1);
    while (!text.isEmpty() && isLineBreak(text.back().unicode()))
        text.chop(1);
    return text.toString();
}

QString trimmedSpacesTabs(QStringView text)
{
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t'))
        text.chop(1);
    return text.toString();
}

} // namespace tovanel
