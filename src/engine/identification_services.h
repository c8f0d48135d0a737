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

// What the engine's readings and timed rules ask of identification, flags and rule texts, which
// are made apart from the engine. The engine works without one: a behavior then reads and
// publishes no flags, every flag condition is unknown, and identification snapshots and timed
// looks go unread.
class IdentificationServices {
public:
    virtual ~IdentificationServices() = default;

    // The identification pass of one snapshot; it records its own outcome on the engine.
    virtual QCoro::Task<void> identify(QUuid behavior, std::shared_ptr<Watch> watch, QImage image,
        Signature signature, qint64 sinceMs, QSet<QUuid> late)
        = 0;
    // The watching behaviors that publish the flags the behavior's rules read (only those the
    // rule reads, when one is given), each once.
    virtual QList<Behavior> publishers(const Behavior& behavior, const Rule* rule) const = 0;
    // The prompt lines with the current value of each flag the behavior reads; a late
    // publisher's value is marked as not current.
    virtual QStringList flagLines(const Behavior& behavior, const QSet<QUuid>& late) const = 0;
    // Stores the flag values read from a snapshot taken at `taken` and wakes their readers.
    virtual void publish(const QUuid& behavior, const QList<FlagSpec>& specs,
        const std::optional<QJsonObject>& values, const QDateTime& taken)
        = 0;
    // Whether all of the rule's flag conditions hold for the reader; none when one cannot be
    // judged yet.
    virtual std::optional<bool> requirementsMet(const Rule& rule, const QUuid& reader) const = 0;
    // After a rule that reads flags acted: its flags wait for a fresh reading.
    virtual void actedOnFlags(const Rule& rule, const QUuid& reader) = 0;
    // One flag condition as the user reads it, in the language being made.
    virtual QString description(const Requirement& requirement) const = 0;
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
