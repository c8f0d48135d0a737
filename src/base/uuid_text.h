#pragma once

#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

namespace tovanel {

// The one text form of a UUID in this program: 36 characters, upper-case hexadecimal, hyphenated
// 8-4-4-4-12. It is what stored documents hold and what keys maps, file names and folder names.
// QUuid::toString() writes lower case with braces, so every such text must come from here.
QString uuidText(const QUuid& id);

// Reads exactly the 36-character hyphenated form, in either letter case. Braces, missing
// hyphens or any other length are refused, so a stored id can never name a path outside the
// folder it is meant for.
std::optional<QUuid> parseUuid(QStringView text);

} // namespace tovanel
