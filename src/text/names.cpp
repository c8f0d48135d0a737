#include "text/names.h"

#include "text/graphemes.h"

#include <QChar>
#include <QSet>

namespace tovanel::Names {

namespace {

char32_t firstCodePoint(QStringView grapheme)
{
    const QChar first = grapheme.at(0);
    if (first.isHighSurrogate() && grapheme.size() > 1 && grapheme.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(first, grapheme.at(1));
    return first.unicode();
}

// Qt exposes general categories, not the Alphabetic property. Alphabetic is the letters, the
// letter numbers and Other_Alphabetic; of the latter only these enclosed letters can begin a
// user-perceived character (the rest are combining marks).
bool enclosedLetter(char32_t c)
{
    return (c >= 0x24B6 && c <= 0x24E9) || (c >= 0x1F130 && c <= 0x1F149) || (c >= 0x1F150 && c <= 0x1F169)
        || (c >= 0x1F170 && c <= 0x1F189);
}

bool kept(char32_t c)
{
    return QChar::isLetter(c) || QChar::isNumber(c) || enclosedLetter(c);
}

bool separates(char32_t c)
{
    return c == U' ' || c == U'-' || c == U'_' || QChar::isSpace(c);
}

} // namespace

QString normal(const QString& name)
{
    QString out;
    bool pendingSeparator = false;
    for (const QStringView grapheme : splitGraphemes(name)) {
        const char32_t first = firstCodePoint(grapheme);
        if (kept(first)) {
            if (pendingSeparator && !out.isEmpty())
                out += u' ';
            out += grapheme;
            pendingSeparator = false;
        } else if (separates(first)) {
            pendingSeparator = true;
        }
    }
    return out;
}

QString folded(const QString& name)
{
    return normal(name).toLower();
}

bool same(const QString& a, const QString& b)
{
    return folded(a) == folded(b);
}

QString unique(const QString& name, const QStringList& among, const QString& fallback)
{
    Taken taken;
    for (const QString& other : among)
        taken.take(other);
    return taken.give(name, fallback);
}

QString Taken::give(const QString& name, const QString& fallback)
{
    QString base = normal(name);
    if (base.isEmpty())
        base = normal(fallback);
    const QString key = base.toLower();
    if (!folded_.contains(key)) {
        folded_.insert(key);
        return base;
    }
    // Numbers below the hint were all taken when it was set, and names are only ever added.
    qint64& number = next_[key];
    for (number = qMax<qint64>(number, 2);; ++number) {
        const QString candidate = base + u' ' + QString::number(number);
        const QString folded = candidate.toLower();
        if (!folded_.contains(folded)) {
            folded_.insert(folded);
            ++number;
            return candidate;
        }
    }
}

} // namespace tovanel::Names
