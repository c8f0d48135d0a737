#include "exploring/exploration.h"

#include "model/app_model.h"
#include "text/l10n.h"

namespace tovanel {

QString Exploration::name(const ExploreLevel& level, const AppModel& model)
{
    switch (level.kind()) {
    case ExploreLevel::Kind::project:
        if (const auto project = model.project(level.id()))
            return project->name;
        break;
    case ExploreLevel::Kind::behavior:
        if (const auto behavior = model.behavior(level.id()))
            return behavior->name;
        break;
    case ExploreLevel::Kind::system:
        return QStringLiteral("Tovanel");
    }
    return L10n::text(QStringLiteral("Removed"));
}

} // namespace tovanel
