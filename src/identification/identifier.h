#pragma once

#include "compute/chat_turn.h"
#include "flags/flag_model.h"
#include "identification/found.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovanel {

// What a find-objects answer held: the objects in the model's order and, when it carried them,
// the flags, unread.
struct IdentifierAnswer {
    QList<Found> found;
    std::optional<QJsonObject> flags;
    // Items of the answer that were not read once `Identifier::mostObjects` objects were.
    qsizetype leftOut = 0;

    bool operator==(const IdentifierAnswer&) const = default;
};

// The prompts of a look that finds objects or reads flags, and the reader of its answer. Pure
// functions; the prompt texts are English and go to models as they stand.
namespace Identifier {

// The find-objects conversation for one picture: a system turn, then a user turn with the picture.
// `flags` are the lines of the flags the behavior reads, with their values now.
QList<ChatTurn> turns(const QString& instructions, const QByteArray& png, const QStringList& flags,
    const QList<FlagSpec>& publishes);
// The conversation that only reads the recorded flags.
QList<ChatTurn> flagsOnly(const QString& instructions, const QByteArray& png, const QStringList& flags,
    const QList<FlagSpec>& publishes);

// The objects read from one answer at most: following, reacting and drawing work on every object of
// every look on the main thread, so an answer of thousands would stall the program each time.
inline constexpr qsizetype mostObjects = 200;

// The objects of a find-objects answer, the first `mostObjects` of them. The answer is outside
// input: an item that breaks a rule is dropped without a trace, and no number reaches an integer
// before it was checked. None when the answer is not in the shape asked.
std::optional<IdentifierAnswer> parseWithFlags(const QString& answer);

// A box from four numbers in thousandths: edges left, top, right, bottom when they are ordered so,
// else x, y, width and height (a negative size reaches left or up); clipped to the picture. None
// when nothing of positive size is left, or the list does not hold four finite numbers.
std::optional<QRectF> box(const QList<double>& numbers);

} // namespace Identifier

} // namespace tovanel
