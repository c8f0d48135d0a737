#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace tovanel::crash {

inline QStringList documentNames()
{
    return { QStringLiteral("projects"), QStringLiteral("settings"), QStringLiteral("records") };
}

// The content of one document at one generation. Its size changes from one generation to the next
// (1 to 96 KiB), so a file cut short or patched from two writes cannot pass for a whole one.
inline QByteArray crashDocument(const QString& name, int generation)
{
    const int kib = 1 + (generation * 7919 + int(name.size()) * 104729) % 96;
    const QString unit = QStringLiteral("%1-%2;").arg(name).arg(generation);
    QString filler;
    filler.reserve(kib * 1024 + unit.size());
    while (filler.size() < kib * 1024)
        filler += unit;
    const QJsonObject object { { QStringLiteral("document"), name },
        { QStringLiteral("generation"), generation }, { QStringLiteral("filler"), filler } };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace tovanel::crash
