#pragma once

#include <QString>
#include <QStringView>

namespace tovanel {

// Line breaks are part of a message's text, so most trimming here leaves them alone: white space
// means Unicode white space other than the line-break characters (LF, VT, FF, CR, NEL, LS, PS).
bool isLineBreak(char32_t c);
bool isWhiteSpace(char32_t c);

// Trimmed of white space other than line breaks.
QString trimmedSpaces(QStringView text);
// Trimmed of line breaks only.
QString trimmedLineBreaks(QStringView text);
// Trimmed of spaces and tabs only: what a person types around a word, or a model pads one with.
QString trimmedSpacesTabs(QStringView text);

} // namespace tovanel
