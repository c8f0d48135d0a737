#pragma once

#include "base/id_hash.h"
#include "flags/flag_reading.h"
#include "model/project.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <QUuid>

class QCborValue;

namespace tovanel {

class AppModel;
class Engine;

// A behavior's public data as the JSON document of its data window: its reference, project,
// name, id and kind, whether it watches, when it last published and every flag it publishes.
// Written by hand rather than by a JSON writer: the top level keeps a fixed order, nested objects
// put "name", "id" and "kind" first, and integers and floating-point numbers stay apart.
namespace DataJSON {

// What the engine holds of the behaviors' publications in this run.
struct Published {
    IdHash<QHash<QString, FlagReading>> values;
    IdHash<QDateTime> asOf;
};

// The document of the behavior with that id among the projects, or "{}" when no project holds it.
// "asOf" is written in `zone`.
QString make(const QList<Project>& projects, const Published& published, const QUuid& id,
    const QTimeZone& zone = QTimeZone::systemTimeZone());
// The same over the model's projects and what the engine holds now, in the system's time zone.
QString make(const AppModel& model, const Engine& engine, const QUuid& id);

// A value's JSON text: maps, null, Booleans, integers, doubles, texts and arrays of texts. A map
// spreads over several lines, its members indented two spaces below `indent`.
QString encode(const QCborValue& value, const QString& indent);

// The text as a JSON string with its quotation marks; "/" and non-ASCII characters stand as they
// are.
QString quote(const QString& text);

// The internet date-time form in `zone`, seconds without fractions, a zero offset written "Z".
QString internetTime(const QDateTime& time, const QTimeZone& zone);

} // namespace DataJSON

} // namespace tovanel
