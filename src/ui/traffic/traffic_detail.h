#pragma once

#include "compute/traffic_entry.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace tovanel {

// The texts the traffic window shows for its requests. Pure: they read the entry and nothing else.
namespace TrafficDetail {

// The pictures of every turn, turn by turn and in order within a turn; numbered from 1 in this
// order wherever the window names them.
QList<QByteArray> images(const TrafficEntry& entry);

// The time of a request as its row and detail show it: "HH:mm:ss", local time.
QString time(const TrafficEntry& entry);
// "…" while under way, else the seconds with one decimal and " s".
QString seconds(const TrafficEntry& entry);
// The model, the address and the thinking level's title, joined by " · ".
QString modelCell(const TrafficEntry& entry);

// Everything sent and received for one request: a header line, "SENT" with each turn under a
// "-- role" heading that lists its pictures' sizes, then "BACK" and the answer. Without an entry,
// the invitation to choose one.
QString text(const std::optional<TrafficEntry>& entry);

} // namespace TrafficDetail

} // namespace tovanel
