#pragma once

#include "base/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace tovanel {

// One kept message.
struct Line {
    QUuid id;
    // The writer exactly as the model gave it; empty when the picture named none.
    QString name;
    // The English name of the message's language.
    QString language;
    QString original;
    // In the main language; equal to `original` when the message is in it.
    QString translation;
    // Absent when the message is in no group; never empty.
    std::optional<QString> group;
    // When the line was merged into the record.
    QDateTime time;

    // What a newer version stored here that this one does not read; written back as read.
    JsonKept kept {};

    bool operator==(const Line&) const = default;
};

// One writer of messages; identified by its name within a record.
struct Participant {
    QString name;
    std::optional<QDateTime> first;
    std::optional<QDateTime> last;
    // Every language of the writer's messages, the main language included, without repeats.
    QStringList languages;

    // What a newer version stored here that this one does not read; written back as read.
    JsonKept kept {};

    bool operator==(const Participant&) const = default;
};

// One group of messages; identified by its name within a record.
struct GroupRecord {
    QString name;
    // The languages other than the main language met in the group, without repeats.
    QStringList languages;
    // Messages counted into the group; trimming old lines does not lower it.
    int count = 0;

    // What a newer version stored here that this one does not read; written back as read.
    JsonKept kept {};

    bool operator==(const GroupRecord&) const = default;
};

// What a translation behavior has kept of the messages it read.
struct TranslationRecord {
    // Oldest first.
    QList<Line> lines;
    // Languages other than the main language, in order of first appearance.
    QStringList languages;
    QList<Participant> participants;
    QList<GroupRecord> groups;

    // What a newer version stored here that this one does not read; written back as read.
    JsonKept kept {};

    bool operator==(const TranslationRecord&) const = default;
};

// One message as the reading model gave it; never stored. "" where the answer gave nothing.
struct ReadLine {
    QString name;
    QString language;
    QString original;
    QString translation;
    // The instruction that decides the message's group; read, not kept.
    QString rule;
    QString group;

    bool operator==(const ReadLine&) const = default;
};

// The short code shown for a language name in menus and message rows.
namespace LanguageCode {

// "DE" for German (whatever its case and surrounding spaces), "PT" for Portuguese (Brazil);
// an unknown name gives its first two characters upper-cased.
QString of(const QString& name);

} // namespace LanguageCode

void readJson(const JsonIn& in, Line& out);
QJsonValue toJson(const Line& value);
void readJson(const JsonIn& in, Participant& out);
QJsonValue toJson(const Participant& value);
void readJson(const JsonIn& in, GroupRecord& out);
QJsonValue toJson(const GroupRecord& value);
void readJson(const JsonIn& in, TranslationRecord& out);
QJsonValue toJson(const TranslationRecord& value);

} // namespace tovanel
