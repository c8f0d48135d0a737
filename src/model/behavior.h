#pragma once

#include "base/json.h"
#include "compute/provider.h"
#include "compute/thinking.h"
#include "model/area.h"
#include "rules/compiled.h"
#include "rules/not_in_use.h"
#include "translation/translation_record.h"

#include <QDateTime>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <optional>

namespace tovanel {

enum class BehaviorKind { translation, identification };

template <> struct JsonEnum<BehaviorKind> {
    static constexpr std::array cases {
        std::pair { BehaviorKind::translation, std::string_view { "translation" } },
        std::pair { BehaviorKind::identification, std::string_view { "identification" } },
    };
};

// Where a behavior's floating translation window stands.
struct FloatingPlace {
    // Open floating windows are opened again at launch.
    bool open = false;
    // In the window system's screen coordinates.
    QRectF frame;
    bool onTop = false;

    // What a newer version stored here that this one does not read; written back as read.
    JsonKept kept {};

    bool operator==(const FloatingPlace& other) const;
};

// A making of rules that failed, kept with its behavior so that a start with nothing changed does
// not ask the same server the same thing again before its wait is over.
struct FailedMaking {
    // A digest of what was asked: the instructions, the refining model and its thinking level.
    QString asked;
    // Not asked again by a pass nobody waits on before this time.
    QDateTime againAt;
    // The wait that led to againAt; the next failure of the same asking doubles it.
    qint64 waitMs = 0;

    // What a newer version stored here that this one does not read; written back as read.
    JsonKept kept {};

    bool operator==(const FailedMaking&) const = default;
};

// One watched area with what the system does with it.
struct Behavior {
    // Never changes; also names its kept snapshots' folder and its exploring records.
    QUuid id;
    // Unique within its project.
    QString name;
    BehaviorKind kind = BehaviorKind::translation;
    Area area;
    // The shortest time between two looks.
    double minSeconds = 3.0;
    // The longest expected time between two looks; sets the deadlines and time limits of readings.
    double maxSeconds = 3.0;
    bool watching = false;
    // The user's instructions, with {{…}} references.
    QString instructions;
    // The messages kept by a translation behavior.
    TranslationRecord record;
    // The model that refines this behavior instead of the refining default.
    std::optional<ModelRef> refineModel;
    std::optional<Thinking> refineThinking;
    // None until the behavior has been floated once.
    std::optional<FloatingPlace> floating;
    // The Act switch.
    bool act = false;
    NotInUse notInUse = NotInUse::bringForward;
    std::optional<Compiled> compiled;
    // Whether an outline is drawn around the area on screen.
    bool showArea = false;
    // Looks only when a look is asked of it.
    bool onDemand = false;
    // The last making of its rules, when it failed.
    std::optional<FailedMaking> failedMaking;

    // The schedule for the user: "on demand", "every 2–5 s" or "every 3 s".
    QString schedule() const;

    // All eighteen fields; the area's run-time window number takes part.
    // What a newer version stored here that this one does not read; written back as read.
    JsonKept kept {};

    bool operator==(const Behavior&) const = default;
};

void readJson(const JsonIn& in, FailedMaking& out);
QJsonValue toJson(const FailedMaking& value);

void readJson(const JsonIn& in, FloatingPlace& out);
QJsonValue toJson(const FloatingPlace& value);

// Missing or null keys take their defaults; the compiled rules are read forgivingly and dropped
// without a word when they cannot be read; any other fault refuses the document.
void readJson(const JsonIn& in, Behavior& out);
QJsonValue toJson(const Behavior& value);

} // namespace tovanel
