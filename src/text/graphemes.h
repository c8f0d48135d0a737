#pragma once

#include <QList>
#include <QStringView>

namespace tovanel {

// User-perceived characters: a letter with its accents, an emoji with its modifiers, a CR LF pair.
QList<QStringView> splitGraphemes(QStringView text);
qsizetype countGraphemes(QStringView text);

} // namespace tovanel
