#pragma once

#include "compute/chat_turn.h"
#include "flags/flag_model.h"
#include "translation/translation_record.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovanel {

// What a reading answer held: the messages in the answer's order and, when it carried them, the
// flag values under "flags".
struct ReaderAnswer {
    QList<ReadLine> lines;
    std::optional<QJsonObject> flags;

    bool operator==(const ReaderAnswer&) const = default;
};

// How a translation behavior's snapshot is put to a model and how its answer is read.
namespace Reader {

// How many of a behavior's newest kept messages go with a reading as recent lines.
inline constexpr qsizetype recentLines = 40;

// A system turn without pictures and a user turn carrying `png`.
QList<ChatTurn> turns(const QString& instructions, const QList<Line>& recent, const QString& main,
    const QByteArray& png, const QStringList& flags, const QList<FlagSpec>& publishes);

// None when the answer is not in the shape asked.
std::optional<ReaderAnswer> parseWithFlags(const QString& answer);

} // namespace Reader

} // namespace tovanel
