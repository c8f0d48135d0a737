/*
 * Gives a level its text key and its hash; the hash mixes the same kind and id that equality
 * compares, so equal levels hash alike.
 */
#include "exploring/explore_level.h"

#include "base/uuid_text.h"

namespace tovanel {

QString ExploreLevel::key() const
{
    switch (kind_) {
    case Kind::project:
        return QStringLiteral("project:") + uuidText(id_);
    case Kind::behavior:
        return QStringLiteral("behavior:") + uuidText(id_);
    case Kind::system:
        break;
    }
    return QStringLiteral("system");
}

size_t qHash(const ExploreLevel& level, size_t seed) noexcept
{
    return qHashMulti(seed, int(level.kind()), level.id());
}

} // namespace tovanel
