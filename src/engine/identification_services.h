#pragma once

#include "capture/signature.h"
#include "compute/chat_turn.h"
#include "engine/sight.h"
#include "flags/flag_model.h"
#include "rules/compiled.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

namespace tovanel {

struct Behavior;
struct Watch;

// What the engine's timed rules ask of identification and rule texts, which are made apart from
// the engine. The engine works without one: timed looks then go unread.
class IdentificationServices {
public:
    virtual ~IdentificationServices() = default;

    // The instructions of a timed rule's own look: the compiled descriptions and that rule alone,
    // as rule 1.
    virtual QString forTimed(const Compiled& compiled, int index) const = 0;
    // The find-objects conversation for one picture.
    virtual QList<ChatTurn> identifierTurns(const QString& instructions, const QByteArray& png,
        const QStringList& flags, const QList<FlagSpec>& publishes) const = 0;
    // The objects a find-objects answer names; none when it is not in the shape asked.
    virtual std::optional<QList<Found>> identifierParse(const QString& answer) const = 0;
};

} // namespace tovanel
