#pragma once

#include "base/json.h"
#include "flags/flag_model.h"
#include "flags/flag_read.h"
#include "rules/rule.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovanel {

// The rules compiled from an identification behavior's instructions, kept inside the behavior.
struct Compiled {
    // The instructions exactly as they were when compiled; the form is the behavior's current
    // rules only while this equals its instructions.
    QString source;
    // One per line: the descriptions, one sentence per recorded flag, one per rule.
    QString sentences;
    // In the compiling model's order; rule numbers count from 1.
    QList<Rule> rules;
    // Instruction lines that became no rule and no description, in the user's language.
    QStringList notUsed;
    // The same lines in English; none in forms kept before it existed.
    std::optional<QStringList> notUsedEnglish;
    // Instruction lines the compiling model could not place.
    QStringList unplaced;
    // The flags the behavior records and publishes.
    QList<FlagSpec> publishes;
    // The flags of other behaviors that the instructions reference.
    QList<FlagRead> reads;
    // Compiled from instructions whose references are in braces; false only in old forms.
    bool braces = false;
    // The JSON object text of the compiling model's answer; none in old forms.
    std::optional<QString> parts;
    // The signature of what the rules read when the form was last linked.
    QString linked;
    // References of the instructions that no sentence holds any more, as written.
    QStringList lost;

    // The form of blank instructions, made without a model: no rules, nothing recorded or read.
    static Compiled empty(const QString& instructions);

    // Every flag it reads, in `reads` or in a rule's conditions, once each, as first written.
    QList<FlagRead> needs() const;

    // Every field in full; reads compare by their key.
    bool operator==(const Compiled& other) const;

    // The instructions of the find-objects look: the descriptions, then "Rule N: " and the
    // sentence of each rule without a timer, N its place among all rules from 1, so that an
    // answer's rule numbers are the rules' own. In English, whatever language is being made.
    QString forReading() const;
    // The instructions of one timed rule's own look (`index` a valid place in `rules`): the
    // descriptions, then that rule alone as "Rule 1: ". In English.
    QString forTimed(qsizetype index) const;

private:
    // The sentences without the current sentence of any rule: the descriptions and the
    // recorded-flag sentences, trimmed.
    QString described() const;
};

// Read strictly; the behavior that holds a form reads it forgivingly (JsonIn::lenient), so an
// unreadable form costs only the rules, which are made again.
void readJson(const JsonIn& in, Compiled& out);
QJsonValue toJson(const Compiled& value);

} // namespace tovanel
