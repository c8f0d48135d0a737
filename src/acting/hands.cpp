#include "acting/hands.h"

#include "acting/follow.h"
#include "base/clock.h"
#include "base/sleep.h"
#include "capture/capture.h"
#include "model/app_model.h"
#include "model/behavior.h"
#include "platform/bring_forward.h"
#include "platform/front_window.h"
#include "platform/input.h"
#include "rules/keys.h"
#include "text/l10n.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <coroutine>
#include <utility>

namespace tovanel {

namespace {

Said said(const L10n::Key& key)
{
    return Said::make([key] { return L10n::text(key); });
}

Said said(const L10n::Key& key, const QString& name, const QString& value)
{
    return Said::make([key, name, value] { return L10n::text(key, { { name, value } }); });
}

// Why input may not be posted now, for the user.
Said heldBackBy(InputHeld held)
{
    switch (held) {
    case InputHeld::modifiers:
        return said("Ctrl, Alt, Shift or Super was held down.");
    case InputHeld::button:
        return said("A mouse button was held down.");
    case InputHeld::keyboard:
        return said("Another program holds the keyboard, as a locked screen or an open menu does.");
    case InputHeld::pointer:
        return said("Another program holds the mouse, as a locked screen or an open menu does.");
    case InputHeld::screenSaver:
    case InputHeld::free:
        break;
    }
    return said("The screen saver is on.");
}

bool isKeys(const Step& step)
{
    return std::holds_alternative<PressStep>(step.action) || std::holds_alternative<TypeStep>(step.action);
}

// What the window system gives back when a behavior's window cannot be found, by its area.
Said notOpen(const Area& area)
{
    return area.basis == Area::Basis::screen ? said("No window is under its area.")
                                             : said("Its window is not open.");
}

// The search for an object in a fresh picture of the area, started off the main thread: scaling
// two pictures and searching takes longer than a frame. None when no fresh picture can be had.
std::optional<QFuture<Follow::Sighting>> lookFor(
    const Capture& capture, const Area& area, const QImage& picture, const Found& object)
{
    const Result<Capture::Snapshot, CaptureFailure> snapshot = capture.snapshot(area, OtherWindow::refused);
    if (!snapshot)
        return std::nullopt;
    return QtConcurrent::run(
        [seenImage = picture, nowImage = snapshot.value().image, box = object.box, aim = object.aim()] {
            const std::optional<Follow::Grey> seen = Follow::Grey::make(seenImage, Hands::matchWidth);
            if (!seen)
                return Follow::Sighting::cannotTell();
            const std::optional<Follow::Grey> now = Follow::Grey::make(nowImage, seen->width);
            if (!now)
                return Follow::Sighting::cannotTell();
            return Follow::find(*seen, *now, box, aim);
        });
}

// How a job handed to the queue by act() ended: none at once when the queue refused it, else
// whatever its done callback reports, once.
struct OutcomeWait {
    bool ready = false;
    std::optional<Hands::Outcome> outcome;
    std::coroutine_handle<> waiter;

    void settle(std::optional<Hands::Outcome> value)
    {
        if (ready)
            return;
        ready = true;
        outcome = std::move(value);
        if (auto resumed = std::exchange(waiter, {}))
            resumed.resume();
    }
};

class OutcomeAwaiter {
public:
    explicit OutcomeAwaiter(std::shared_ptr<OutcomeWait> wait)
        : wait_(std::move(wait))
    {
    }
    bool await_ready() const noexcept { return wait_->ready; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { wait_->waiter = waiter; }
    std::optional<Hands::Outcome> await_resume() { return wait_->outcome; }

private:
    std::shared_ptr<OutcomeWait> wait_;
};

// Has the input follow the pointer for as long as it lives: a job's whole length. A job outlived
// by its hands (the program ending while it waits) touches the input no more, as the job itself
// does not.
class PointerFollowed {
public:
    PointerFollowed(Input& input, std::shared_ptr<bool> alive)
        : input_(input)
        , alive_(std::move(alive))
    {
        input_.followPointer(true);
    }
    ~PointerFollowed()
    {
        if (*alive_)
            input_.followPointer(false);
    }
    PointerFollowed(const PointerFollowed&) = delete;
    PointerFollowed& operator=(const PointerFollowed&) = delete;

private:
    Input& input_;
    std::shared_ptr<bool> alive_;
};

} // namespace

// The working state of one job, for as long as it is acted.
struct Hands::Performance {
    quint64 startGeneration = 0;
    // Cancelled by a stop, so that a wait of the job's ends at once.
    CancelToken cancel;
    // As it was when the job began: its area and its choice for a window not in use hold throughout.
    Behavior behavior;
    Target target;
    // What was in front before the job brought its window forward; none when it was in use.
    std::optional<FrontSaved> saved;
    QPointF pointerStart;
    // Objects looked for again in this job, by name; the job's own under the empty name.
    QHash<QString, Found> refound;
    bool gone = false;
    bool pointerMoved = false;
    QList<Said> performed;
};

Hands::Outcome Hands::Outcome::done(QList<Said> performed, std::optional<Said> stopped)
{
    return { Kind::done, std::move(performed), std::move(stopped), std::nullopt };
}

Hands::Outcome Hands::Outcome::notDone(Said reason)
{
    return { Kind::notDone, {}, std::nullopt, std::move(reason) };
}

Hands::Outcome Hands::Outcome::waitForWindow(std::optional<Said> reason)
{
    return { Kind::waitForWindow, {}, std::nullopt, std::move(reason) };
}

Hands::Outcome Hands::Outcome::gone(QList<Said> performed)
{
    return { Kind::gone, std::move(performed), std::nullopt, std::nullopt };
}

Hands::Outcome Hands::Outcome::waitForHands()
{
    return { Kind::waitForHands, {}, std::nullopt, std::nullopt };
}

Hands::Hands(AppModel* model, Clock& clock)
    : model_(model)
    , clock_(clock)
{
}

Hands::~Hands()
{
    *alive_ = false;
    going_.cancel();
}

void Hands::setActing(Acting acting)
{
    acting_ = std::move(acting);
    startIfIdle();
}

bool Hands::enqueue(Job job)
{
    if (waiting(job.behavior) >= waitingKept)
        return false;
    queue_.append(std::move(job));
    startIfIdle();
    return true;
}

QCoro::Task<std::optional<Hands::Outcome>> Hands::act(Job job)
{
    auto wait = std::make_shared<OutcomeWait>();
    job.done = [wait](const Outcome& outcome) { wait->settle(outcome); };
    if (!enqueue(std::move(job)))
        wait->settle(std::nullopt);
    co_return co_await OutcomeAwaiter(wait);
}

void Hands::stop(const std::optional<QUuid>& behavior)
{
    QList<Job> stopped;
    for (qsizetype i = 0; i < queue_.size();) {
        if (!behavior || queue_[i].behavior == *behavior)
            stopped.append(queue_.takeAt(i));
        else
            ++i;
    }
    if (!behavior || (actingFor_ && *actingFor_ == *behavior)) {
        ++generation_;
        actingCancel_.cancel();
    }
    // Told after the queue is put right, so that a job handed in from a report finds it so.
    for (const Job& job : std::as_const(stopped)) {
        if (job.done)
            job.done(Outcome::notDone(
                Said::make([] { return L10n::text(QStringLiteral("Stopped before it began.")); })));
    }
}

int Hands::waiting(const QUuid& behavior) const
{
    int count = 0;
    for (const Job& job : queue_) {
        if (job.behavior == behavior)
            ++count;
    }
    return count;
}

void Hands::startIfIdle()
{
    if (running_ || queue_.isEmpty())
        return;
    running_ = true;
    work(this, alive_);
}

Detached Hands::work(Hands* hands, std::shared_ptr<bool> alive)
{
    while (*alive && !hands->queue_.isEmpty()) {
        Job job = hands->queue_.takeFirst();
        hands->actingFor_ = job.behavior;
        std::optional<Outcome> outcome;
        if (hands->acting_)
            outcome = co_await hands->acting_(job, hands->generation_);
        else
            outcome = co_await hands->perform(job);
        if (!*alive)
            co_return;
        hands->actingFor_.reset();
        if (job.done)
            job.done(*outcome);
    }
    if (*alive)
        hands->running_ = false;
}

std::optional<Hands::Target> Hands::target(const Behavior& behavior, const Windows& windows)
{
    const Area& area = behavior.area;
    if (area.basis == Area::Basis::screen) {
        const std::optional<WindowInfo> under = windows.top(area.bounds().center());
        if (!under)
            return std::nullopt;
        return Target { *under, area.bounds() };
    }
    if (!area.window)
        return std::nullopt;
    // Only its own window: another window of the same program, even its only one on screen, may be
    // another dialog altogether, and what was taught on one must never click in the other.
    const std::optional<WindowMatch> found = windows.match(*area.window);
    if (!found || !found->own() || !found->window.isOnScreen)
        return std::nullopt;
    const WindowInfo& window = found->window;
    const QRectF placed = area.anchoredRect(window.frame.size());
    return Target { window, placed.translated(window.frame.topLeft()) };
}

QCoro::Task<Hands::Outcome> Hands::perform(Job job)
{
    const std::shared_ptr<bool> alive = alive_;
    Performance p;
    p.startGeneration = generation_;
    p.cancel = going_.child();
    actingCancel_ = p.cancel;

    // Before acting: whether it may act at all, and in which window.
    const std::optional<Behavior> behavior = model_ ? model_->behavior(job.behavior) : std::nullopt;
    if (!behavior)
        co_return Outcome::notDone(said("The behavior was removed."));
    p.behavior = *behavior;
    Input* input = desktop_.input;
    FrontWindow* front = desktop_.front;
    if (!input || !front || !desktop_.windows)
        co_return Outcome::notDone(said("Tovanel cannot act here: no X11 desktop session was found."));
    if (input->withheld())
        co_return Outcome::notDone(Said::make([input] { return input->withheld().value_or(QString()); }));
    const std::optional<Target> target = Hands::target(p.behavior, *desktop_.windows);
    if (!target)
        co_return Outcome::notDone(notOpen(p.behavior.area));
    p.target = *target;
    // A locked screen or an open menu of another program takes every key and click: nothing is
    // begun then, not even bringing a window forward behind it.
    const bool posts = std::any_of(job.steps.cbegin(), job.steps.cend(),
        [](const Step& step) { return !std::holds_alternative<WaitStep>(step.action); });
    std::optional<PointerFollowed> followed;
    if (posts) {
        // A grab another program takes inside the window the pointer is in is heard from the
        // first check on, until the job ends.
        followed.emplace(*input, alive);
        // What this program posted last settles first: the buttons of its last click are up.
        co_await input->settled(p.cancel);
        if (!*alive)
            co_return Outcome::notDone(said("Stopped."));
        if (generation_ != p.startGeneration)
            co_return Outcome::notDone(said("Stopped."));
        // The user's own hands on the keys or a button are let go in a moment: a job that waits
        // for the hands waits for that too.
        if (const InputHeld held = input->heldForSure(); held != InputHeld::free) {
            if (byHands(held) && job.waitsForHands)
                co_return Outcome::waitForHands();
            co_return Outcome::notDone(heldBackBy(held));
        }
    }

    // Keys go where the keyboard focus is, and a program's window kept above the others is in use
    // while another of its windows has the focus: a job with keys needs the focus in its window.
    const bool keys = std::any_of(job.steps.cbegin(), job.steps.cend(), isKeys);
    if (!front->inUse(p.target.window, keys)) {
        // A window that is in use is acted in at once, hands or not: the user is looking at it.
        if (!job.command && p.behavior.notInUse == NotInUse::waitForIt)
            co_return Outcome::waitForWindow();
        if (job.waitsForHands && input->handsStill() < stillEnoughSeconds)
            co_return Outcome::waitForHands();
        p.saved = front->save();
        const bool came = co_await bringForward(*front, p.target.window, clock_, going_, keys);
        if (!*alive)
            co_return Outcome::waitForWindow();
        if (!came) {
            if (p.saved->window)
                front->activate(*p.saved->window);
            co_return Outcome::waitForWindow(said("Its window would not come forward."));
        }
    }

    p.pointerStart = input->pointer().value_or(QPointF(0, 0));
    for (qsizetype i = 0; i < job.steps.size(); ++i) {
        if (i > 0) {
            co_await SleepAwaiter(clock_, clock_.monotonicMs() + pauseMs, going_);
            if (!*alive)
                co_return Outcome::notDone(said("Stopped."));
        }
        if (std::optional<Outcome> stop = check(job, p))
            co_return end(p, std::move(stop));
        const Step& step = job.steps[i];
        std::optional<Outcome> ending;

        if (const auto* click = std::get_if<ClickStep>(&step.action)) {
            const std::optional<Found> object = co_await lookUp(job, p, click->target.value_or(QString()));
            if (!*alive)
                co_return Outcome::notDone(said("Stopped."));
            if (!object) {
                if (p.gone)
                    ending = Outcome::gone({});
                else if (!click->target)
                    ending = Outcome::done({}, said("What it acts on was not found."));
                else
                    ending = Outcome::done({},
                        said("Nothing named {object} was found.", QStringLiteral("object"), *click->target));
            } else {
                co_await input->settled(p.cancel);
                if (!*alive)
                    co_return Outcome::notDone(said("Stopped."));
                ending = post(job, p, object,
                    [input, kind = click->kind](const QPointF& at) { return input->click(kind, at); });
            }
        } else if (const auto* scroll = std::get_if<ScrollStep>(&step.action)) {
            std::optional<Found> object;
            if (!scroll->overArea && job.found) {
                object = co_await lookUp(job, p, QString());
                if (!*alive)
                    co_return Outcome::notDone(said("Stopped."));
            }
            if (p.gone) {
                ending = Outcome::gone({});
            } else {
                co_await input->settled(p.cancel);
                if (!*alive)
                    co_return Outcome::notDone(said("Stopped."));
                ending = post(job, p, object,
                    [input, up = scroll->up](const QPointF& at) { return input->scroll(up, at); });
            }
        } else if (const auto* press = std::get_if<PressStep>(&step.action)) {
            const std::optional<KeyStroke> stroke = Keys::parse(press->keys);
            // A rule stored by hand may name a key of the desktop: it is refused as such.
            if (const std::optional<Said> notUsed = Keys::notUsed(press->keys))
                ending = Outcome::done({}, *notUsed);
            else if (!stroke)
                ending = Outcome::done(
                    {}, said("{keys} is not a key it knows.", QStringLiteral("keys"), press->keys));
            else {
                // Every wait first (keys bound for typing read by the programs), then the checks
                // and the key as one step, with nothing in between.
                co_await input->settled(p.cancel);
                if (!*alive)
                    co_return Outcome::notDone(said("Stopped."));
                input->guarded([&] {
                    ending = check(job, p);
                    if (!ending)
                        ending = heldBack(job, p, true);
                    if (!ending && !input->press(*stroke))
                        // The keyboard has no such key.
                        ending = Outcome::done(
                            {}, said("{keys} could not be pressed.", QStringLiteral("keys"), press->keys));
                });
            }
        } else if (const auto* type = std::get_if<TypeStep>(&step.action)) {
            // A long text goes out in runs of keys, with the event loop's turn between them: right
            // before each run, as one step with it, everything is asked again, the stop key first
            // of all, and a stop leaves what was typed and types no more.
            std::optional<Outcome> halted;
            // Made before the wait: a temporary made inside it would not outlive it cleanly.
            std::function<bool()> goOn = [this, alive, &job, &p, &halted] {
                if (!*alive)
                    return false;
                halted = check(job, p);
                if (!halted)
                    halted = heldBack(job, p, true);
                return !halted;
            };
            const Typed typed = co_await input->type(type->text, std::move(goOn), p.cancel);
            if (!*alive)
                co_return Outcome::notDone(said("Stopped."));
            if (!halted && typed == Typed::stopped)
                halted = check(job, p);
            if (!halted && typed != Typed::all)
                halted = Outcome::done({}, said("Not all of its text could be typed."));
            ending = std::move(halted);
        } else if (const auto* wait = std::get_if<WaitStep>(&step.action)) {
            // Stored rules are read as they stand: a wait beyond a day is a broken one, and must not
            // overflow the deadline.
            const double ms = std::clamp(wait->seconds * 1000, 0.0, 86'400'000.0);
            const qint64 deadline = clock_.monotonicMs() + (std::isnan(ms) ? 0 : qint64(ms));
            while (!ending && clock_.monotonicMs() < deadline) {
                const qint64 slice = std::clamp<qint64>(deadline - clock_.monotonicMs(), 1, waitSliceMs);
                co_await SleepAwaiter(clock_, clock_.monotonicMs() + slice, going_);
                if (!*alive)
                    co_return Outcome::notDone(said("Stopped."));
                ending = check(job, p);
            }
        }
        if (ending)
            co_return end(p, std::move(ending));
        p.performed.append(Said::make([&step] { return step.description(); }));
    }
    co_return end(p, std::nullopt);
}

std::optional<Hands::Outcome> Hands::post(const Job& job, Performance& p, const std::optional<Found>& object,
    const std::function<bool(const QPointF&)>& act)
{
    // The checks and the click are one step: no window is mapped over the point, no focus moves
    // and no grab is taken between them.
    std::optional<Outcome> ending;
    desktop_.input->guarded([&] { ending = checkAndPost(job, p, object, act); });
    return ending;
}

std::optional<Hands::Outcome> Hands::checkAndPost(const Job& job, Performance& p,
    const std::optional<Found>& object, const std::function<bool(const QPointF&)>& act)
{
    // The object was looked for while other work ran: whatever happened meanwhile is heard now,
    // before anything is posted, the stop key first of all.
    if (std::optional<Outcome> stop = check(job, p))
        return stop;
    if (std::optional<Outcome> held = heldBack(job, p, false))
        return held;
    // The window may have moved during a long wait: its place is measured again, so that the
    // click lands on the object and not where the window used to be.
    if (const std::optional<Target> now = Hands::target(p.behavior, *desktop_.windows)) {
        if (sameLife(now->window, p.target.window))
            p.target = *now;
    } else {
        return Outcome::done({}, notOpen(p.behavior.area));
    }
    const QPointF at = object ? object->center(p.target.rect) : p.target.rect.center();
    // Whatever an answer or a stored job holds, nothing is posted outside the behavior's own area:
    // a point beyond it, or one that is no number, ends the job rather than land elsewhere.
    if (!std::isfinite(at.x()) || !std::isfinite(at.y()) || !p.target.rect.contains(at))
        return Outcome::done({}, said("The point to act on lies outside its area."));
    switch (desktop_.front->over(at, p.target.window)) {
    case FrontOver::clear:
        // Refused only when a modifier went down since it was asked about a moment ago.
        if (!act(at))
            return Outcome::done({}, heldBackBy(InputHeld::modifiers));
        p.pointerMoved = true;
        return std::nullopt;
    case FrontOver::ours:
        return Outcome::done({}, said("A Tovanel window is over its area."));
    case FrontOver::covered:
        break;
    }
    return Outcome::done({}, said("Another window is over its area."));
}

std::optional<Hands::Outcome> Hands::check(const Job& job, Performance& p) const
{
    if (generation_ != p.startGeneration)
        return Outcome::done({}, said("Stopped."));
    const std::optional<Behavior> now = model_ ? model_->behavior(job.behavior) : std::nullopt;
    if (!now)
        return Outcome::done({}, said("The behavior was removed."));
    if (!job.command && (!now->act || !now->watching))
        return Outcome::done({}, said("Act was switched off."));
    const std::optional<WindowInfo> inUse = desktop_.front->window();
    // By its life as well as its number: a window that closed meanwhile may have handed its number
    // to the next window made, which is not the one this job acts in.
    if (!inUse || !sameLife(*inUse, p.target.window))
        return Outcome::done({}, said("Its window is no longer the one in use."));
    if (job.waitsForHands && p.saved && desktop_.input->handsStill() < touchedSeconds)
        return Outcome::waitForHands();
    return std::nullopt;
}

std::optional<Hands::Outcome> Hands::heldBack(const Job& job, const Performance& p, bool keys) const
{
    if (const InputHeld held = desktop_.input->held(); held != InputHeld::free) {
        if (byHands(held) && job.waitsForHands)
            return Outcome::waitForHands();
        return Outcome::done({}, heldBackBy(held));
    }
    if (keys && !desktop_.front->hasFocus(p.target.window))
        return Outcome::done({}, said("Its window is no longer the one in use."));
    return std::nullopt;
}

QCoro::Task<std::optional<Found>> Hands::lookUp(const Job& job, Performance& p, QString name)
{
    if (const auto kept = p.refound.constFind(name); kept != p.refound.cend())
        co_return *kept;
    std::optional<Found> base = job.found;
    if (!name.isEmpty() && job.targets.contains(name))
        base = job.targets.value(name);
    if (!base)
        co_return std::nullopt;
    // Without the picture it was found in, or without a fresh one, it is acted on where it was.
    if (!job.picture || !desktop_.capture) {
        p.refound.insert(name, *base);
        co_return base;
    }
    const QPointF aim = base->aim();
    const std::optional<QFuture<Follow::Sighting>> search
        = lookFor(*desktop_.capture, p.behavior.area, *job.picture, *base);
    if (!search) {
        p.refound.insert(name, *base);
        co_return base;
    }
    const std::shared_ptr<bool> alive = alive_;
    const Follow::Sighting sighting = co_await *search;
    if (!*alive)
        co_return std::nullopt;
    if (sighting.kind == Follow::Sighting::Kind::gone) {
        p.gone = true;
        co_return std::nullopt;
    }
    if (sighting.kind == Follow::Sighting::Kind::moved) {
        base->box.translate(sighting.aim - aim);
        base->point = sighting.aim;
    }
    p.refound.insert(name, *base);
    co_return base;
}

Hands::Outcome Hands::end(const Performance& p, std::optional<Outcome> ending)
{
    if (p.pointerMoved)
        desktop_.input->movePointer(p.pointerStart);
    if (p.saved && p.saved->window)
        desktop_.front->activate(*p.saved->window);
    if (!ending)
        return Outcome::done(p.performed);
    switch (ending->kind) {
    case Outcome::Kind::gone:
        return Outcome::gone(p.performed);
    case Outcome::Kind::waitForHands:
        return Outcome::waitForHands();
    default:
        return Outcome::done(p.performed, ending->stopped);
    }
}

} // namespace tovanel
