#pragma once

#include "compute/chat_turn.h"
#include "compute/provider_api.h"
#include "compute/thinking.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace tovanel {

// One model request as the traffic log keeps it: what was asked of which model, and once it has
// ended, how long it took and what came back.
struct TrafficEntry {
    // Made new for each request; how the entry is found again when it ends.
    QUuid id;
    // When the request got its turn.
    QDateTime when;
    // Who asked, as the traffic log shows it.
    QString asker;
    QString providerName;
    // The provider's address as the user typed it.
    QString address;
    ProviderAPI api = ProviderAPI::openai;
    QString model;
    Thinking thinking = Thinking::none;
    // The conversation as the caller gave it, pictures at their own size.
    QList<ChatTurn> turns;
    // None while the request is under way.
    std::optional<double> seconds;
    // A short word for how it went: waiting, answered, or the failure's summary.
    QString outcome;
    bool failed = false;
    // The answer, or the failure's detail; empty while under way.
    QString back;

    bool operator==(const TrafficEntry&) const = default;
};

} // namespace tovanel
