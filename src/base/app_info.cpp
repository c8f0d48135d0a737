/*
 * Reads dotted version texts as lists of numbers and compares them. isNewer splits both texts with
 * parts, which takes each piece through wholeNumber; one unreadable piece makes the whole answer
 * none. The functions share no state.
 */
#include "base/app_info.h"

#include "build_config.h"

#include <algorithm>

namespace tovanel {

namespace AppInfo {

namespace {

// An optional "+" or "-" and one or more ASCII digits, nothing else. QString's own number reading
// would also take surrounding blanks and other scripts' digits, which a version never holds.
std::optional<qint64> wholeNumber(QStringView piece)
{
    qsizetype start = 0;
    if (!piece.isEmpty() && (piece.front() == u'+' || piece.front() == u'-'))
        start = 1;
    // No digits follow: an empty piece leaves start at 0 and a lone "+" leaves it at 1, each equal
    // to the size.
    if (piece.size() == start)
        return std::nullopt;
    for (qsizetype i = start; i < piece.size(); ++i) {
        const char16_t c = piece[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = piece.toLongLong(&ok, 10);
    // Digits alone can still overflow 64 bits, as twenty nines do.
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

QString version()
{
    return versionOf(QStringView(u"" TOVANEL_VERSION));
}

QString versionOf(QStringView built)
{
    if (built.isEmpty())
        return QStringLiteral("0");
    return built.toString();
}

std::optional<QList<qint64>> parts(QStringView text)
{
    // Empty pieces are kept so that "1..2" is refused by wholeNumber and not read as 1.2.
    const QList<QStringView> pieces = text.split(u'.', Qt::KeepEmptyParts);
    if (pieces.size() < 2)
        return std::nullopt;
    QList<qint64> numbers;
    numbers.reserve(pieces.size());
    for (QStringView piece : pieces) {
        const std::optional<qint64> number = wholeNumber(piece);
        if (!number)
            return std::nullopt;
        numbers.append(*number);
    }
    return numbers;
}

std::optional<bool> isNewer(QStringView a, QStringView b)
{
    const std::optional<QList<qint64>> pa = parts(a);
    const std::optional<QList<qint64>> pb = parts(b);
    if (!pa || !pb)
        return std::nullopt;
    const qsizetype length = std::max(pa->size(), pb->size());
    for (qsizetype i = 0; i < length; ++i) {
        // For 1.2 against 1.2.1 the third round compares 0 with 1, so a is not newer.
        const qint64 x = i < pa->size() ? pa->at(i) : 0;
        const qint64 y = i < pb->size() ? pb->at(i) : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

} // namespace AppInfo

} // namespace tovanel
