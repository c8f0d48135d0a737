#include "base/json_side_by_side.h"

#include <cstring>

namespace tovanel {
namespace {

// Well under the nesting the toolkit's parser refuses, so that no document it refuses whole is
// ever read in pieces, each of which nests less.
constexpr int deepest = 512;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

qsizetype skipSpace(QByteArrayView text, qsizetype at)
{
    while (at < text.size() && isSpace(text[at]))
        ++at;
    return at;
}

// Past the closing quote of the text whose opening quote is at `at`; -1 when it has none. The
// texts hold nearly every byte of a document, so their ends are looked for a quote at a time.
qsizetype skipText(QByteArrayView text, qsizetype at, bool* escaped = nullptr)
{
    const char* const data = text.data();
    for (qsizetype from = at + 1; from < text.size();) {
        const auto* quote
            = static_cast<const char*>(std::memchr(data + from, '"', size_t(text.size() - from)));
        if (!quote)
            return -1;
        const qsizetype q = quote - data;
        qsizetype slashes = 0;
        while (q - slashes > at + 1 && data[q - slashes - 1] == '\\')
            ++slashes;
        if (escaped && std::memchr(data + from, '\\', size_t(q - from)))
            *escaped = true;
        if (slashes % 2 == 0)
            return q + 1;
        from = q + 1;
    }
    return -1;
}

// Past the value that begins at `at`: past the bracket that closes an object or an array, past the
// closing quote of a text, else (a number or a word) at the first byte that ends it; -1 when the
// text ends first or nests too deep. `depth` is how deep the value lies, and the deepest level met
// is kept in `deepestMet`.
qsizetype skipValue(QByteArrayView text, qsizetype at, int depth, int& deepestMet)
{
    if (at >= text.size())
        return -1;
    const char first = text[at];
    if (first == '"')
        return skipText(text, at);
    if (first != '{' && first != '[') {
        while (at < text.size()) {
            const char c = text[at];
            if (c == ',' || c == '}' || c == ']' || c == ':' || c == '"' || isSpace(c))
                break;
            ++at;
        }
        return at;
    }
    int open = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '"') {
            at = skipText(text, at);
            if (at < 0)
                return -1;
            continue;
        }
        if (c == '{' || c == '[') {
            ++open;
            deepestMet = std::max(deepestMet, depth + open);
            if (deepestMet > deepest)
                return -1;
        } else if (c == '}' || c == ']') {
            if (--open == 0)
                return at + 1;
        }
        ++at;
    }
    return -1;
}

} // namespace

std::optional<QList<JsonSpan>> jsonObjectEntries(QByteArrayView text)
{
    qsizetype at = skipSpace(text, 0);
    if (at >= text.size() || text[at] != '[')
        return std::nullopt;
    int deepestMet = 1;
    QList<JsonSpan> entries;
    at = skipSpace(text, at + 1);
    if (at < text.size() && text[at] == ']') {
        at = skipSpace(text, at + 1);
        return at == text.size() ? std::optional(entries) : std::nullopt;
    }
    while (at < text.size()) {
        if (text[at] != '{')
            return std::nullopt;
        const qsizetype end = skipValue(text, at, 1, deepestMet);
        if (end < 0)
            return std::nullopt;
        entries.append({ at, end });
        at = skipSpace(text, end);
        if (at >= text.size())
            return std::nullopt;
        if (text[at] == ']') {
            at = skipSpace(text, at + 1);
            return at == text.size() ? std::optional(entries) : std::nullopt;
        }
        if (text[at] != ',')
            return std::nullopt;
        at = skipSpace(text, at + 1);
    }
    return std::nullopt;
}

std::optional<JsonSpan> jsonMemberValue(QByteArrayView text, JsonSpan object, QByteArrayView name)
{
    const QByteArrayView whole = object.in(text);
    if (whole.isEmpty() || whole.front() != '{')
        return std::nullopt;
    int deepestMet = 1;
    std::optional<JsonSpan> found;
    bool twice = false;
    qsizetype at = skipSpace(whole, 1);
    if (at < whole.size() && whole[at] == '}')
        return std::nullopt;
    while (at < whole.size()) {
        if (whole[at] != '"')
            return std::nullopt;
        bool escaped = false;
        const qsizetype nameEnd = skipText(whole, at, &escaped);
        if (nameEnd < 0 || escaped)
            return std::nullopt;
        const bool named = whole.sliced(at + 1, nameEnd - at - 2) == name;
        at = skipSpace(whole, nameEnd);
        if (at >= whole.size() || whole[at] != ':')
            return std::nullopt;
        at = skipSpace(whole, at + 1);
        const qsizetype valueEnd = skipValue(whole, at, 1, deepestMet);
        if (valueEnd <= at)
            return std::nullopt;
        if (named) {
            twice = found.has_value();
            found = JsonSpan { object.begin + at, object.begin + valueEnd };
        }
        at = skipSpace(whole, valueEnd);
        if (at >= whole.size())
            return std::nullopt;
        if (whole[at] == '}')
            return twice ? std::nullopt : found;
        if (whole[at] != ',')
            return std::nullopt;
        at = skipSpace(whole, at + 1);
    }
    return std::nullopt;
}

} // namespace tovanel
