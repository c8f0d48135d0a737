#pragma once

#include "store/symmetric_key.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

namespace tovanel::testing {

inline SymmetricKey keyOf(char fill)
{
    return *SymmetricKey::fromBytes(QByteArray(SymmetricKey::size, fill));
}

// What a file holds now; empty when it cannot be read.
inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Puts bytes at a path as an outside program would, making the folders on the way.
inline void putBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace tovanel::testing
