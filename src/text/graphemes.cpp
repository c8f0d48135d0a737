#include "text/graphemes.h"

#include <QTextBoundaryFinder>

namespace tovanel {

QList<QStringView> splitGraphemes(QStringView text)
{
    QList<QStringView> out;
    if (text.isEmpty())
        return out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype start = 0;
    while (true) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        if (next > start)
            out.append(text.mid(start, next - start));
        start = next;
    }
    if (start < text.size())
        out.append(text.mid(start));
    return out;
}

qsizetype countGraphemes(QStringView text)
{
    return splitGraphemes(text).size();
}

} // namespace tovanel
