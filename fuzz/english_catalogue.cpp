// The catalogue as the fuzz targets see it: every text is its own key, as in English without
// language packs. Keeps the targets free of the packs and the rest of the program.
#include "text/l10n.h"

namespace tovanel::L10n {

QString text(const QString& key, const Values&)
{
    return key;
}

QString counted(const QString& key, qint64, const Values&)
{
    return key;
}

bool english()
{
    return true;
}

// English runs left to right: nothing to mark.
QString directed(const QString& text)
{
    return text;
}

QString isolated(const QString& text)
{
    return text;
}

// Every text is English here already.
EnglishScope::EnglishScope(bool on)
    : previous_(on)
{
}

EnglishScope::~EnglishScope() = default;

} // namespace tovanel::L10n
