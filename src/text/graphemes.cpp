#include "text/graphemes.h"

#include <QTextBoundaryFinder>

namespace tovanel {

namespace {

// Calls take(start, length) for each user-perceived character in order.
template <typename Take> void forEachGrapheme(QStringView text, Take take)
{
    if (text.isEmpty())
        return;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype start = 0;
    while (true) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        if (next > start)
            take(start, next - start);
        start = next;
    }
    if (start < text.size())
        take(start, text.size() - start);
}

} // namespace

QList<QStringView> splitGraphemes(QStringView text)
{
    QList<QStringView> out;
    forEachGrapheme(text, [&](qsizetype start, qsizetype length) { out.append(text.mid(start, length)); });
    return out;
}

qsizetype countGraphemes(QStringView text)
{
    // Counted without keeping the pieces: records and prompts count texts of many thousands.
    qsizetype count = 0;
    forEachGrapheme(text, [&](qsizetype, qsizetype) { ++count; });
    return count;
}

} // namespace tovanel
