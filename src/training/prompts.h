#pragma once

#include "model/behavior.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tovanel {

// The English system texts of the training conversation and its side requests. No state.
namespace Prompts {

// What the training's system prompt is made of, read from the training when a request is built.
struct TrainingSystem {
    BehaviorKind kind = BehaviorKind::translation;
    // An identification behavior refined in the training window: told of commands and timers.
    bool commandable = false;
    QString instructions;
    QString main;
    std::optional<QString> status;
    QStringList flagLines;
    std::optional<QString> records;
    QStringList asked;
    std::optional<QString> loopAsked;
};

// The system turn that opens every request of the conversation.
QString trainingSystem(const TrainingSystem& in);
// Regenerate of a translation behavior: the whole instructions rewritten as plain text.
QString regenerateSystem(const QString& instructions, const QString& main);
// The next sentence the user might tell, in their voice.
QString suggestionSystem(const QString& instructions, const QStringList& said, const QString& main);

} // namespace Prompts

} // namespace tovanel
