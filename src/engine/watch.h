#pragma once

#include "base/cancel.h"
#include "base/id_hash.h"
#include "capture/capture.h"
#include "capture/change_gate.h"
#include "capture/signature.h"
#include "engine/sight.h"
#include "engine/timed.h"
#include "identification/appearances.h"
#include "model/area.h"
#include "rules/compiled.h"
#include "translation/lines.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QtGlobal>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace tovanel {

// Every time a watch keeps is a monotonic reading (Clock::monotonicMs): back-offs, due times and
// the times compared between readers must not jump when the wall clock is set.
constexpr qint64 distantPastMs = std::numeric_limits<qint64>::min();

// A snapshot queued to be read.
struct Waiting {
    QImage image;
    Signature signature;
    // When the queue first held a snapshot since it was last emptied.
    qint64 sinceMs = distantPastMs;
};

// Ends the pause of a watch's look loop early; the loop sets `wake` while it pauses.
struct Waker {
    std::function<void()> wake;
};

// A flag of a watch that, once set, ends the pause of the watch's look loop: whoever sets it needs
// no other signal, and the loop sleeps once until its due time instead of looking again and again.
class WakeFlag {
public:
    WakeFlag() = default;
    explicit WakeFlag(std::shared_ptr<Waker> waker)
        : waker_(std::move(waker))
    {
    }
    WakeFlag& operator=(bool on)
    {
        on_ = on;
        if (on && waker_ && waker_->wake)
            waker_->wake();
        return *this;
    }
    operator bool() const noexcept { return on_; }

private:
    bool on_ = false;
    std::shared_ptr<Waker> waker_;
};

// The engine's record of one watching behavior, shared by its loops and its reading so that it
// stays valid for them while they wind down after the engine dropped it.
struct Watch {
    ChangeGate gate;
    // The running tasks, each cancelled through its token; none when not running.
    std::optional<CancelToken> loop;
    std::optional<CancelToken> request;
    std::optional<CancelToken> timerLoop;
    std::optional<Waiting> waiting;
    // The signature of the last successful snapshot.
    std::optional<Signature> previous;
    // Readings failed in a row.
    int failures = 0;
    // No reading starts before this.
    qint64 nextTryMs = distantPastMs;
    // The configuration a server refused outright; nothing is sent until it changes.
    std::optional<QString> heldFor;
    // The area the gate was made for.
    std::optional<Area> area;
    std::shared_ptr<Waker> waker = std::make_shared<Waker>();
    // A look without a change of picture is asked for.
    WakeFlag forceLook { waker };
    bool lookAsNew = false;
    std::optional<qint64> retryAtMs;
    bool waitingForWindow = false;
    bool waitingForHands = false;
    qint64 lastHandsLookMs = distantPastMs;
    // When the snapshot in `waiting` was taken.
    qint64 waitingTakenMs = distantPastMs;
    // When the snapshot handed to the last reading was taken.
    qint64 sentTakenMs = distantPastMs;
    // The objects followed across looks; emptied when the area changes.
    QList<Tracked> tracked;
    // The window the last successful look was of, when the area is in a window.
    std::optional<WindowInfo> lookedWindow;
    // Found objects whose rules wait on other behaviors' flags.
    QList<Found> held;
    // What merging compares of the kept lines, made once a line.
    Lines::KeptForms keptForms;
    // The compiled rules the timers in `timed` were made for.
    std::optional<Compiled> timedFor;
    // The timer of each timed rule, by the rule's index.
    QHash<int, std::shared_ptr<Timed>> timed;
    // Ends the sleep of the timed-rule loop while the behavior has no timed rules.
    std::shared_ptr<Waker> timersWaker = std::make_shared<Waker>();
    // One look asked for now, also of an on-demand behavior.
    WakeFlag peek { waker };
    // How many readers wait for this behavior's current reading.
    int wanted = 0;
    std::optional<Signature> readSignature;
    std::optional<Signature> sentSignature;
    // The part of the picture changed between `shareBase` and `sentSignature`.
    double share = 1.0;
    std::optional<Signature> shareBase;
    // When the snapshot of the last successful reading was taken.
    qint64 readAtMs = distantPastMs;
    // The last time a look found the picture the same as the last reading.
    qint64 currentAtMs = distantPastMs;
    IdSet heldLate;
    // The last picture of the area and what was drawn since, so that a look at an area where
    // nothing was drawn need not take the picture again; it also holds the area ready for pictures
    // while the watch lasts.
    Capture::Memory lastPicture;
    // The last look found the area's window not yet drawn into the pixels kept for it: the next look
    // comes after the shortest pause, whatever the schedule.
    bool undrawn = false;
};

} // namespace tovanel
