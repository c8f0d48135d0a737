#pragma once

#include "base/json.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace tovanel::testing {

// Reads a document or fails the test with the reader's reason.
template <typename T> T decoded(const QByteArray& json)
{
    auto result = decodeJsonBytes<T>(json);
    if (!result) {
        ADD_FAILURE() << "unreadable: " << result.failure().text().toStdString() << "\n"
                      << json.toStdString();
        return T {};
    }
    return std::move(result).value();
}

// The reason a document is refused, or an empty text when it was read.
template <typename T> QString refusal(const QByteArray& json)
{
    auto result = decodeJsonBytes<T>(json);
    if (result)
        return QString();
    return result.failure().text();
}

// Writes and reads back.
template <typename T> T roundTrip(const T& value)
{
    return decoded<T>(encodeJson(value));
}

// Whether any value anywhere in the tree is null.
inline bool holdsNull(const QJsonValue& value)
{
    if (value.isNull())
        return true;
    if (value.isArray()) {
        for (const QJsonValue& item : value.toArray()) {
            if (holdsNull(item))
                return true;
        }
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (holdsNull(it.value()))
                return true;
        }
    }
    return false;
}

} // namespace tovanel::testing
