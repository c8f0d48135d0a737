#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>

namespace tovanel::testing {

// A JSON value written as text in a table: "absent" for a missing member, anything else parsed as
// JSON (scalars included).
inline std::optional<QJsonValue> jsonOf(const char* text)
{
    const QByteArray bytes(text);
    if (bytes == "absent")
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson("[" + bytes + "]");
    return document.array().at(0);
}

} // namespace tovanel::testing
