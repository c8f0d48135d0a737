/*
 * Records what code under test asks of the input, the front window and the stop key, and answers
 * from fields the test sets beforehand. Each post adds a line to `posted`, and one that goes
 * through stamps `last`. activate() only notes the window wanted; later calls of window() count
 * looks until it comes in front. The stop-key listener keeps one callback, which press() runs.
 */
#include "fake_acting.h"

#include "base/clock.h"
#include "base/sleep.h"
#include "rules/step.h"

#include <limits>

namespace tovanel {

namespace {

QString point(const QPointF& at)
{
    return QStringLiteral("%1,%2").arg(at.x()).arg(at.y());
}

} // namespace

InputHeld FakeInput::held() const
{
    // With heldAfterPosts at 2 the input is free until two lines are in `posted`. Lines count, not
    // calls, so text typed in three runs counts as three.
    return posted.size() >= heldAfterPosts ? holding : InputHeld::free;
}

void FakeInput::guarded(const std::function<void()>& step)
{
    // Only the outermost call clears the flag, so a post that follows a nested guarded() inside
    // the same step still counts as guarded.
    const bool outer = !guarding_;
    guarding_ = true;
    step();
    if (outer)
        guarding_ = false;
}

QCoro::Task<bool> FakeInput::settled(CancelToken cancel)
{
    ++settles;
    // Only the token can end this wait. Half the largest value leaves room to add the present time
    // without overflow.
    if (settlesUntilCancelled)
        co_await SleepAwaiter(Clock::system(), std::numeric_limits<qint64>::max() / 2, cancel);
    co_return !cancel.isCancelled();
}

bool FakeInput::click(ClickKind kind, const QPointF& at)
{
    // Counted before the refusal below, so a refused click shows in the counters although it
    // leaves no line.
    unguarded += guarding_ ? 0 : 1;
    unfollowed += following > 0 ? 0 : 1;
    if (byHands(holding))
        return false;
    const char* name = kind == ClickKind::left ? "left" : kind == ClickKind::right ? "right" : "double";
    posted.append(QStringLiteral("click %1 %2").arg(QLatin1String(name), point(at)));
    pointerAt = at;
    last = std::chrono::steady_clock::now();
    return true;
}

bool FakeInput::scroll(bool up, const QPointF& at)
{
    unguarded += guarding_ ? 0 : 1;
    unfollowed += following > 0 ? 0 : 1;
    // Looks at `holding` itself, so heldAfterPosts does not put off the refusal.
    if (byHands(holding))
        return false;
    posted.append(
        QStringLiteral("scroll %1 %2").arg(up ? QStringLiteral("up") : QStringLiteral("down"), point(at)));
    pointerAt = at;
    last = std::chrono::steady_clock::now();
    return true;
}

void FakeInput::movePointer(const QPointF& to)
{
    posted.append(QStringLiteral("move ") + point(to));
    pointerAt = to;
    last = std::chrono::steady_clock::now();
}

bool FakeInput::press(const KeyStroke& stroke)
{
    unguarded += guarding_ ? 0 : 1;
    unfollowed += following > 0 ? 0 : 1;
    QString keys;
    // The modifiers are written in this fixed order, whatever was pressed first: control and shift
    // with keysym 0x74 give "press ctrl+shift+0x74".
    const KeyModifiers& m = stroke.modifiers;
    for (const auto& [held, name] : { std::pair { m.control, "ctrl" }, std::pair { m.alt, "alt" },
             std::pair { m.shift, "shift" }, std::pair { m.super, "super" } }) {
        if (held)
            keys += QLatin1String(name) + QLatin1Char('+');
    }
    posted.append(
        QStringLiteral("press ") + keys + QStringLiteral("0x") + QString::number(stroke.keysym, 16));
    // A press that fails is still written down, but does not count as the last post.
    if (postable)
        last = std::chrono::steady_clock::now();
    return postable;
}

QCoro::Task<Typed> FakeInput::type(QString text, std::function<bool()> goOn, CancelToken cancel)
{
    // runLength must be above zero, or the loop never moves on. At 1000, a text of 2500 characters
    // gives runs of 1000, 1000 and 500; an empty text posts nothing and answers `all`.
    for (qsizetype at = 0; at < text.size(); at += runLength) {
        if (at > 0 && betweenRuns)
            betweenRuns();
        // Asked after betweenRuns, so a hook that cancels stops the very next run. Runs already
        // written stay in `posted`.
        if (cancel.isCancelled() || (goOn && !goOn()))
            co_return Typed::stopped;
        unfollowed += following > 0 ? 0 : 1;
        posted.append(QStringLiteral("type ") + text.mid(at, runLength));
        if (!postable)
            co_return Typed::failed;
        last = std::chrono::steady_clock::now();
    }
    co_return Typed::all;
}

std::optional<WindowInfo> FakeFrontWindow::window() const
{
    ++looks;
    // With activeAfterLooks at 3, two looks after activate() still show the old window and the
    // third shows the new one.
    if (coming_ && activeAfterLooks >= 0 && ++looksSinceActivation_ >= activeAfterLooks) {
        auto* self = const_cast<FakeFrontWindow*>(this);
        WindowInfo brought;
        brought.id = *coming_;
        for (const WindowInfo& w : known) {
            if (w.id == *coming_)
                brought = w;
        }
        self->inUse = brought;
        // The window manager gives the window it brings forward the focus too.
        self->focus.reset();
        self->coming_.reset();
    }
    return inUse;
}

bool FakeFrontWindow::hasFocus(const WindowInfo& window) const
{
    // A set focus is compared by id alone; without one the window in use must also pass
    // sameLife().
    if (focus)
        return *focus == window.id;
    return inUse && sameLife(*inUse, window);
}

void FakeFrontWindow::activate(quint32 id)
{
    activations.append(id);
    // A second activation replaces one still on its way and starts the count of looks again.
    coming_ = id;
    looksSinceActivation_ = 0;
}

FrontOver FakeFrontWindow::over(const QPointF& at, const WindowInfo& target) const
{
    return covering ? covering(at, target.id) : FrontOver::clear;
}

void FakeStopKeyListener::listen(std::function<void()> heard)
{
    heard_ = std::move(heard);
    ++listens;
}

std::optional<QString> FakeStopKeyListener::whyNotEverywhere() const
{
    return everywhere ? std::nullopt : std::optional<QString>(QStringLiteral("not heard everywhere"));
}

void FakeStopKeyListener::press() const
{
    if (heard_)
        heard_();
}

} // namespace tovanel
