#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

namespace tovanel {

// The running program's version and the comparison of version texts, as the settings page, the
// debug log and the updater use them.
namespace AppInfo {

// The version shown to the user: the one the build was made with.
QString version();
// The version shown for a build's version text: the text itself, or "0" when the build gave none.
QString versionOf(QStringView built);

// The numbers of a plain dotted version ("1.10.2" → 1, 10, 2); none for a text with fewer than
// two pieces or any piece that is not a whole decimal number (an optional sign and digits only).
std::optional<QList<qint64>> parts(QStringView text);

// Whether version a is newer than version b, comparing part by part as numbers with missing parts
// counting as 0 (so 1.2 and 1.2.0 are equal and neither is newer); none when either is not a
// plain dotted version.
std::optional<bool> isNewer(QStringView a, QStringView b);

} // namespace AppInfo

} // namespace tovanel
