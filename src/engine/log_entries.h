#pragma once

#include "text/said.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

namespace tovanel {

// One note in a translation behavior's log, already in the user's language.
struct LogNote {
    QUuid id;
    QDateTime time;
    QString text;

    bool operator==(const LogNote&) const = default;
};

// One line of a behavior's act log. Carries its message in the user's language for the log and
// in English for the prompts that quote the log to a model.
struct ActEntry {
    enum class Kind { plain, acting, trouble };

    QUuid id;
    QDateTime time;
    Said said;
    Kind kind = Kind::plain;

    bool operator==(const ActEntry&) const = default;
};

} // namespace tovanel
