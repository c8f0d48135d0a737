// The catalogue as the fuzz targets see it: every text is its own key, as in English without
// language packs. Keeps the targets free of the packs and the rest of the program.
#include "text/l10n.h"

namespace tovanel::L10n {

QString text(const QString& key, const Values&)
{
    return key;
}

} // namespace tovanel::L10n
