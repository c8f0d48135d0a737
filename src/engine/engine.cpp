#include "engine/engine.h"

#include "base/clock.h"
#include "base/detached.h"
#include "base/id_hash.h"
#include "base/shared_wakeups.h"
#include "capture/capture.h"
#include "model/app_model.h"
#include "model/behavior.h"
#include "platform/front_window.h"
#include "platform/idle_clock.h"
#include "platform/input.h"
#include "platform/windows.h"
#include "store/debug_log.h"
#include "text/l10n.h"

#include <QCryptographicHash>
#include <QPointer>

namespace tovanel {

namespace {

// Far enough back to be overdue for any queue, and still a valid date to compare.
QDateTime distantPast()
{
    return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
}

QString rectText(const QRectF& rect)
{
    return QStringLiteral("%1,%2,%3,%4")
        .arg(QString::number(rect.x(), 'g', 17), QString::number(rect.y(), 'g', 17),
            QString::number(rect.width(), 'g', 17), QString::number(rect.height(), 'g', 17));
}

// The reading runs as the watch's request until it ends, for whatever reason; then the next look
// may start another. Parameters, not captures: a coroutine lambda's captures die with the lambda.
Detached runReading(
    Engine::Take take, QUuid id, std::shared_ptr<Watch> watch, Waiting snapshot, CancelToken cancel)
{
    if (take && !cancel.isCancelled())
        co_await take(id, watch, std::move(snapshot), cancel);
    if (watch->request && *watch->request == cancel)
        watch->request.reset();
}

} // namespace

Engine::Engine(AppModel* model, Compute* compute, QObject* parent)
    : Engine(model, compute, Clock::system(), parent)
{
}

Engine::Engine(AppModel* model, Compute* compute, Clock& clock, QObject* parent)
    : QObject(parent)
    , model_(model)
    , compute_(compute)
    , clock_(clock)
    , looks_(std::make_unique<SharedWakeups>(clock))
    , hands_(model, clock)
{
    // A timed-rule loop without timed rules sleeps until its behavior may have gained some.
    if (model_) {
        connect(model_, &AppModel::projectsChanged, this, [this](const ProjectsChange& change) {
            const auto wake = [](const std::shared_ptr<Watch>& watch) {
                if (watch && watch->timersWaker->wake)
                    watch->timersWaker->wake();
            };
            if (!change.whole) {
                for (const QUuid& id : change.behaviors)
                    wake(watches_.value(id));
                return;
            }
            for (const std::shared_ptr<Watch>& watch : std::as_const(watches_))
                wake(watch);
        });
    }
}

Engine::~Engine()
{
    ending_.cancel();
    for (const HeldMaking& making : std::as_const(failedMakings_))
        clock_.cancelTimer(making.timer);
    for (const std::shared_ptr<Watch>& watch : std::as_const(watches_)) {
        for (const std::optional<CancelToken>& task : { watch->loop, watch->timerLoop, watch->request }) {
            if (task)
                task->cancel();
        }
    }
}

// ---- Watches ------------------------------------------------------------------------------------

void Engine::sync()
{
    const QList<Behavior> behaviors = model_ ? model_->allBehaviors() : QList<Behavior>();
    IdSet watching;
    IdSet existing;
    for (const Behavior& behavior : behaviors) {
        existing.insert(behavior.id);
        if (behavior.watching)
            watching.insert(behavior.id);
    }

    const QList<IdKey> watched = watches_.keys();
    for (const QUuid& id : watched) {
        if (watching.contains(id))
            continue;
        const std::shared_ptr<Watch> watch = watches_.take(id);
        for (const std::optional<CancelToken>& task : { watch->loop, watch->timerLoop, watch->request }) {
            if (task)
                task->cancel();
        }
        setProblem(id, std::nullopt);
        hands_.stop(id);
        if (stopActing_)
            stopActing_(id);
    }
    // A behavior that only stopped watching keeps its last picture; a removed one loses it.
    for (const QUuid& id : sights_.get().keys()) {
        if (!existing.contains(id))
            setSight(std::nullopt, id);
    }

    // Blank instructions need no model: their empty forms go in as one change, since a change per
    // behavior had every view work over all of them as many times at start-up.
    IdSet blank;
    for (const Behavior& behavior : behaviors) {
        if (needsEmptyRules(behavior))
            blank.insert(behavior.id);
        else
            ensureRulesUnasked(behavior);
    }
    if (!blank.isEmpty())
        model_->updateBehaviors(
            blank, [](Behavior& changed) { changed.compiled = Compiled::empty(changed.instructions); });

    for (const QUuid& id : states_.get().keys()) {
        if (watching.contains(id))
            continue;
        if (!existing.contains(id))
            states_.change([&](auto& states) { states.remove(id); });
        else
            setState(id, BehaviorState::paused());
    }

    const QDateTime now = clock_.wallNow();
    for (const Behavior& behavior : behaviors) {
        if (!behavior.watching && !stoppedSince_.get().contains(behavior.id))
            stoppedSince_.change([&](auto& since) { since.insert(behavior.id, now); });
    }

    for (const Behavior& behavior : behaviors) {
        if (!behavior.watching || watches_.contains(behavior.id))
            continue;
        auto watch = std::make_shared<Watch>();
        watches_.insert(behavior.id, watch);
        setState(behavior.id, BehaviorState::watching());
        start(behavior.id, watch);
    }
}

void Engine::namesChanged(const IdSet& behaviors)
{
    IdSet blank;
    for (const QUuid& id : behaviors) {
        const std::optional<Behavior> behavior = model_ ? model_->behavior(id) : std::nullopt;
        if (!behavior)
            continue;
        if (needsEmptyRules(*behavior))
            blank.insert(id);
        else
            ensureRulesUnasked(*behavior);
    }
    if (!blank.isEmpty())
        model_->updateBehaviors(
            blank, [](Behavior& changed) { changed.compiled = Compiled::empty(changed.instructions); });
}

void Engine::start(const QUuid& behavior, const std::shared_ptr<Watch>& watch)
{
    // The look loop and the timed-rule loop of the watch start here, each stored in the watch
    // (`loop`, `timerLoop`) so that sync() can cancel them.
    if (!looping_)
        return;
    const CancelToken loop;
    watch->loop = loop;
    run(behavior, watch, loop);
    const CancelToken timers;
    watch->timerLoop = timers;
    runTimers(behavior, watch, timers);
}

// ---- Logs and reading results -----------------------------------------------------------------

void Engine::addNote(const QString& text, const QUuid& behavior)
{
    traceFor(behavior, QStringLiteral(" log: ") + text);
    const LogNote note { QUuid::createUuid(), clock_.wallNow(), text };
    notes_.change([&](auto& notes) {
        QList<LogNote>& list = notes[behavior];
        list.append(note);
        if (list.size() > notesKept)
            list.remove(0, list.size() - notesKept);
    });
}

void Engine::log(const std::function<QString()>& message, ActEntry::Kind kind, const QUuid& behavior)
{
    const ActEntry entry { QUuid::createUuid(), clock_.wallNow(), Said::make(message), kind };
    // The trace is read by whoever debugs, in any language: it keeps the English line.
    traceFor(behavior, QStringLiteral(" log: ") + entry.said.english);
    actLog_.change([&](auto& log) {
        QList<ActEntry>& list = log[behavior];
        list.prepend(entry);
        if (list.size() > actLogKept)
            list.resize(actLogKept);
    });
}

void Engine::answered(const QUuid& behavior, Watch& watch)
{
    watch.failures = 0;
    watch.nextTryMs = distantPastMs;
    setProblem(behavior, std::nullopt);
    const QDateTime now = clock_.wallNow();
    lastSent_.change([&](auto& sent) { sent.insert(behavior, now); });
}

void Engine::read(Watch& watch, const Signature& signature, qint64 takenMs)
{
    watch.readSignature = signature;
    watch.readAtMs = std::max(watch.readAtMs, takenMs);
}

void Engine::setSight(std::optional<Sight> sight, const QUuid& behavior)
{
    if (!sight && !sights_.get().contains(behavior))
        return;
    sights_.change([&](auto& sights) {
        if (sight)
            sights.insert(behavior, std::move(*sight));
        else
            sights.remove(behavior);
    });
}

void Engine::setFlags(QHash<QString, FlagReading> flags, const QUuid& behavior)
{
    flagValues_.change([&](auto& values) { values.insert(behavior, std::move(flags)); });
    const QDateTime now = clock_.wallNow();
    flagsAsOf_.change([&](auto& asOf) { asOf.insert(behavior, now); });
}

void Engine::setCompiling(const QUuid& behavior, bool on)
{
    if (compiling_.get().contains(behavior) == on)
        return;
    compiling_.change([&](auto& ids) {
        if (on)
            ids.insert(behavior);
        else
            ids.remove(behavior);
    });
}

void Engine::setProblem(const QUuid& behavior, const std::optional<QString>& problem)
{
    const auto& problems = problems_.get();
    if (problem ? problems.value(behavior) == *problem && problems.contains(behavior)
                : !problems.contains(behavior))
        return;
    problems_.change([&](auto& texts) {
        if (problem)
            texts.insert(behavior, *problem);
        else
            texts.remove(behavior);
    });
}

Turn Engine::readingTurn(const std::shared_ptr<Watch>& watch, qint64 sinceMs, const Behavior& behavior) const
{
    // The queue ranks by wall-clock deadlines; the due time itself is reckoned on the monotonic
    // clock and turned into a wall time once, when the turn is made.
    const qint64 dueInMs = sinceMs == distantPastMs
        ? 0
        : sinceMs + qint64(behavior.maxSeconds * 1000.0) - clock_.monotonicMs();
    const QDateTime deadline = clock_.wallNow().addMSecs(dueInMs);
    std::weak_ptr<Watch> weak = watch;
    return Turn::behavior([weak, deadline]() -> Turn::Standing {
        const std::shared_ptr<Watch> held = weak.lock();
        if (!held)
            return { deadline, 0.0 };
        return { held->wanted >= 1 ? distantPast() : deadline, held->share };
    });
}

// ---- Looking ---------------------------------------------------------------------------------------

bool Engine::followArea(Watch& watch, const Behavior& behavior)
{
    if (watch.area && watch.area->measuresSame(behavior.area))
        return false;
    if (watch.area && watch.request)
        watch.request->cancel();
    watch.area = behavior.area;
    watch.gate = ChangeGate::fresh(behavior.kind == BehaviorKind::identification);
    watch.previous.reset();
    watch.waiting.reset();
    watch.readSignature.reset();
    // What was followed on the old area is nowhere on the new one.
    watch.tracked.clear();
    watch.lookedWindow.reset();
    return true;
}

void Engine::look(
    const QUuid& id, const std::shared_ptr<Watch>& watch, const Behavior& behavior, bool peeking)
{
    if (!capture_)
        return;
    const Result<Capture::Snapshot, CaptureFailure> shot
        = capture_->look(behavior.area, watch->lastPicture, otherWindow(behavior));

    // The behavior may have been switched off or removed while the picture was taken.
    if (watch->loop && watch->loop->isCancelled())
        return;
    const std::optional<Behavior> now = model_ ? model_->behavior(id) : std::nullopt;
    if (!now || !now->watching)
        return;

    if (!shot && shot.failure().kind == CaptureFailure::Kind::notDrawn) {
        // Nothing to say about the area yet: its window is about to draw itself.
        watch->undrawn = true;
        traceFor(id, QStringLiteral(": look — its window has not drawn itself yet"));
        return;
    }
    if (!shot) {
        setState(id, BehaviorState::cannot(shot.failure()));
        if (!stoppedSince_.get().contains(id)) {
            const QDateTime when = clock_.wallNow();
            stoppedSince_.change([&](auto& since) { since.insert(id, when); });
        }
        traceFor(id, QStringLiteral(": look — cannot: ") + shot.failure().reason());
        return;
    }

    const QDateTime taken = clock_.wallNow();
    setState(id, BehaviorState::watching(taken));
    if (const std::optional<WindowInfo>& seen = shot.value().window;
        seen && behavior.area.basis == Area::Basis::window) {
        // Another window in the area, such as a dialog closed and opened anew, holds new objects:
        // one where an acted-on object stood is not that object still there, and is read at once.
        // A dialog opened anew often gets the closed one's number: told apart by its life.
        if (behavior.kind == BehaviorKind::identification && watch->lookedWindow
            && anotherWindow(*watch->lookedWindow, *seen)) {
            watch->lookAsNew = true;
            watch->forceLook = true;
        }
        watch->lookedWindow = *seen;
    }
    if (stoppedSince_.get().contains(id))
        stoppedSince_.change([&](auto& since) { since.remove(id); });
    note(shot.value().window, id);

    std::optional<Signature> signature = shot.value().signature;
    if (signature) {
        const bool hadPrevious = watch->previous.has_value();
        const bool likePrevious = hadPrevious && watch->previous->looksLike(*signature);
        if ((hadPrevious && !likePrevious) || (!hadPrevious && !lastChange_.get().contains(id)))
            lastChange_.change([&](auto& changes) { changes.insert(id, taken); });
        watch->previous = signature;

        const bool sameAsRead = !watch->request && !watch->waiting && watch->readSignature
            && watch->readSignature->looksLike(*signature);
        // A picture the gate keeps as sent, and does not send now, has been read already: the
        // quiet line must not say it waits for the model.
        const bool known = watch->gate.knows(*signature);
        // Which of the reasons to send the picture holds, if any; the gate records what it lets
        // through as it answers.
        enum class Send { asked, changed, forReader, none };
        Send send = Send::none;
        if (dueLook(behavior, *watch))
            send = Send::asked;
        else if (watch->gate.admit(*signature))
            send = Send::changed;
        else if (!sameAsRead && watch->wanted > 0 && likePrevious && !watch->request && !watch->waiting)
            send = Send::forReader;

        std::optional<Capture::Snapshot> sent;
        if (send != Send::none) {
            sent = picture(behavior, *watch, shot.value());
            if (!sent) {
                // The window went between the look and taking its picture again: the next look
                // tells why, and what was to be sent is sent then.
                if (send == Send::asked)
                    watch->forceLook = true;
                if (send == Send::changed)
                    watch->gate.forget(*signature);
                traceFor(id, QStringLiteral(": look — its picture could not be taken again"));
                sendIfDue(id, watch);
                return;
            }
        }
        bool sending = true;
        switch (send) {
        case Send::asked:
            watch->gate.noteSent(*sent->signature);
            watch->waiting.reset();
            ready(*watch, sent->image, *sent->signature);
            traceFor(id, QStringLiteral(": look — sent, asked for"));
            break;
        case Send::changed:
            ready(*watch, sent->image, *sent->signature);
            traceFor(id, QStringLiteral(": look — changed, sent"));
            break;
        case Send::forReader:
            watch->gate.noteSent(*sent->signature);
            ready(*watch, sent->image, *sent->signature);
            traceFor(id, QStringLiteral(": look — settled, sent for a reader"));
            break;
        case Send::none:
            sending = false;
            if (sameAsRead) {
                watch->currentAtMs = clock_.monotonicMs();
                if (peeking)
                    traceFor(id, QStringLiteral(": look — the same as its last reading"));
            } else {
                traceFor(id, QStringLiteral(": look — settling"));
            }
            askOnDemandPublishers(behavior, *watch);
            break;
        }
        // A picture sent is held by the reading until it is read, and one like the last reading
        // need not be read again: a settling one is kept for the look that lets it through.
        if (sending || sameAsRead)
            Capture::release(watch->lastPicture);
        const bool read = known && !sending;
        if (alreadyRead_.get().contains(id) != read)
            alreadyRead_.change([&](auto& ids) { read ? void(ids.insert(id)) : void(ids.remove(id)); });
    }
    sendIfDue(id, watch);
}

std::optional<Capture::Snapshot> Engine::picture(
    const Behavior& behavior, Watch& watch, const Capture::Snapshot& shot) const
{
    if (!shot.image.isNull())
        return shot;
    Result<Capture::Snapshot, CaptureFailure> again
        = capture_->retake(behavior.area, watch.lastPicture, otherWindow(behavior));
    if (!again || !again.value().signature)
        return std::nullopt;
    return std::move(again).value();
}

OtherWindow Engine::otherWindow(const Behavior& behavior)
{
    return behavior.kind == BehaviorKind::identification ? OtherWindow::refused : OtherWindow::taken;
}

void Engine::note(const std::optional<WindowInfo>& window, const QUuid& behavior)
{
    if (!window || !model_)
        return;
    const std::optional<Behavior> stored = model_->behavior(behavior);
    if (!stored || stored->area.basis != Area::Basis::window || !stored->area.window)
        return;
    const WindowRef& known = *stored->area.window;
    WindowRef seen = known;
    keepWindow(seen, *window);
    seen.title = window->title;
    if (seen == known)
        return;
    const WindowInfo now = *window;
    model_->updateBehavior(behavior, [now](Behavior& changed) {
        if (!changed.area.window)
            return;
        keepWindow(*changed.area.window, now);
        changed.area.window->title = now.title;
    });
}

void Engine::ready(Watch& watch, QImage image, Signature signature)
{
    const qint64 now = clock_.monotonicMs();
    const qint64 since = watch.waiting ? watch.waiting->sinceMs : now;
    watch.waiting = Waiting { std::move(image), std::move(signature), since };
    watch.waitingTakenMs = now;
}

void Engine::sendIfDue(const QUuid& id, const std::shared_ptr<Watch>& watch)
{
    if (watch->request || !watch->waiting)
        return;
    const std::optional<Behavior> behavior = model_ ? model_->behavior(id) : std::nullopt;
    if (!behavior)
        return;
    if (watch->heldFor) {
        if (fingerprint(*behavior) == *watch->heldFor)
            return;
        watch->heldFor.reset();
        watch->failures = 0;
        watch->nextTryMs = distantPastMs;
    }
    if (clock_.monotonicMs() < watch->nextTryMs)
        return;
    if (behavior->kind == BehaviorKind::identification && compiling_.get().contains(id)
        && watch->wanted == 0) {
        watch->waiting.reset();
        traceFor(id, QStringLiteral(": nothing sent while its rules are made"));
        return;
    }

    Waiting snapshot = std::move(*watch->waiting);
    watch->waiting.reset();
    watch->sentTakenMs = watch->waitingTakenMs;
    watch->shareBase = watch->sentSignature;
    watch->share = snapshot.signature.share(watch->sentSignature);
    watch->sentSignature = snapshot.signature;
    const CancelToken cancel;
    watch->request = cancel;
    // The engine's own reading refers to the engine: it cancels every request when it goes, and the
    // reading looks at its token after every wait.
    Take reading = take_
        ? take_
        : Take([this](QUuid behavior, std::shared_ptr<Watch> held, Waiting queued, CancelToken token) {
              return take(behavior, std::move(held), std::move(queued), std::move(token));
          });
    runReading(std::move(reading), id, watch, std::move(snapshot), cancel);
}

void Engine::askOnDemandPublishers(const Behavior& behavior, const Watch& watch)
{
    // Held objects wait for these publishers' flags, and an on-demand publisher reads only when
    // asked: while nothing of this behavior is queued, ask them.
    if (watch.held.isEmpty())
        return;
    for (const Behavior& publisher : publishers(behavior, nullptr)) {
        if (!publisher.onDemand)
            continue;
        const std::shared_ptr<Watch> theirs = watches_.value(publisher.id);
        if (theirs && !theirs->request)
            theirs->peek = true;
    }
}

bool Engine::dueLook(const Behavior& behavior, Watch& watch)
{
    if (watch.forceLook) {
        watch.forceLook = false;
        return true;
    }
    if (behavior.kind != BehaviorKind::identification)
        return false;
    const qint64 now = clock_.monotonicMs();
    if (watch.retryAtMs && now >= *watch.retryAtMs) {
        // Objects seen again are known as such by the pass: no look as new.
        watch.retryAtMs.reset();
        return true;
    }
    if (watch.waitingForWindow) {
        const Hands::Desktop& desktop = hands_.desktop();
        const std::optional<Hands::Target> target
            = desktop.windows ? Hands::target(behavior, *desktop.windows) : std::nullopt;
        // In use with the keyboard focus, as a job with keys needs it: looking again while the focus
        // is in another window of the same program would only have the job wait once more.
        if (target && desktop.front && desktop.front->inUse(target->window, true)) {
            watch.waitingForWindow = false;
            watch.lookAsNew = true;
            return true;
        }
    }
    if (watch.waitingForHands && handsStill() >= handsStillSeconds) {
        if (watch.lastHandsLookMs != distantPastMs && now - watch.lastHandsLookMs < handsLooksApartMs)
            return false;
        watch.waitingForHands = false;
        watch.lastHandsLookMs = now;
        watch.lookAsNew = true;
        return true;
    }
    return false;
}

double Engine::handsStill() const
{
    // The acting layer's own reading leaves out what it posted itself.
    if (const Input* input = hands_.desktop().input)
        return input->handsStill();
    return idle_ ? idle_->handsStill() : 0.0;
}

QString Engine::fingerprint(const Behavior& behavior) const
{
    const Area& area = behavior.area;
    QString text = area.basis == Area::Basis::window ? QStringLiteral("window") : QStringLiteral("screen");
    text += rectText(area.rect);
    if (area.window && area.window->bundleID)
        text += *area.window->bundleID;
    text += u'|' + behavior.instructions + u'|';

    const Settings settings = model_ ? model_->settings() : Settings();
    const Provider* provider = nullptr;
    if (settings.behaviorsDefault) {
        text += settings.behaviorsDefault->key();
        for (const Provider& candidate : settings.providers) {
            if (candidate.id == settings.behaviorsDefault->provider) {
                provider = &candidate;
                break;
            }
        }
    }
    text += u'|';
    if (provider) {
        // A digest stands in for the key: equal keys still give equal fingerprints, and the key
        // itself never sits in a text that may be traced or dumped.
        const QByteArray key = provider->key.value_or(QString()).toUtf8();
        const QString keyDigest = key.isEmpty()
            ? QString()
            : QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex());
        text += provider->address + u'|' + keyDigest + u'|'
            + (provider->api == ProviderAPI::anthropic ? QStringLiteral("anthropic")
                                                       : QStringLiteral("openai"));
    } else {
        text += QStringLiteral("||");
    }
    return text;
}

QString Engine::name(const QUuid& behavior) const
{
    const std::optional<Behavior> found = model_ ? model_->behavior(behavior) : std::nullopt;
    return found ? found->name : QStringLiteral("?");
}

void Engine::trace(const QString& line)
{
    if (DebugLog* log = DebugLog::shared())
        log->line(line);
}

void Engine::setState(const QUuid& behavior, const BehaviorState& state)
{
    // A watching behavior's time of its last snapshot moves at every look, and no view shows it: a new
    // time alone is kept without telling the views, which would otherwise all be asked again at
    // every look of every watch.
    states_.changeTelling([&](auto& all) {
        const auto at = all.find(behavior);
        if (at == all.end()) {
            all.insert(behavior, state);
            return true;
        }
        if (*at == state)
            return false;
        const bool news = at->kind != state.kind || at->kind != BehaviorState::Kind::watching
            || at->lastSnapshot.has_value() != state.lastSnapshot.has_value();
        *at = state;
        return news;
    });
}

void Engine::traceFor(const QUuid& behavior, const QString& text) const
{
    if (!DebugLog::shared())
        return;
    trace(name(behavior) + text);
}

} // namespace tovanel
