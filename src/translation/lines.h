#pragma once

#include "translation/translation_record.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace tovanel {

// Pure operations on a translation record.
namespace Lines {

    // Merges one answer's messages into `record`; gives the lines it added.
    QList<Line> merge(
        const QList<ReadLine>& read, TranslationRecord& record, const QString& main, const QDateTime& now);

} // namespace Lines

} // namespace tovanel
