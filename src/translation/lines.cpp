#include "translation/lines.h"

namespace tovanel::Lines {

QList<Line> merge(const QList<ReadLine>&, TranslationRecord&, const QString&, const QDateTime&) { return {}; }

} // namespace tovanel::Lines
