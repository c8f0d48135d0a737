#include "text/said.h"

#include "text/l10n.h"

#include <QHashFunctions>

namespace tovanel {

Said Said::make(const std::function<QString()>& make)
{
    Said said;
    {
        L10n::EnglishScope shownMode(false);
        said.shown = make();
    }
    {
        L10n::EnglishScope englishMode(true);
        said.english = make();
    }
    return said;
}

QString Said::description() const
{
    return L10n::english() ? english : shown;
}

size_t qHash(const Said& said, size_t seed) noexcept
{
    return qHashMulti(seed, said.shown, said.english);
}

} // namespace tovanel
