#pragma once

#include <QDateTime>
#include <QString>

namespace tovanel {

class Clock;

// The one short date-and-time text of the interface: "14:05" today, "3 Feb 09:30" on another day
// of this year, "28 Dec 2025 23:59" in any other year, past or future. Month names follow the
// system locale; days are compared in local time. `clock` gives the present moment.
namespace Times {

QString shortText(const QDateTime& date, const Clock& clock);
QString shortText(const QDateTime& date);

} // namespace Times

} // namespace tovanel
