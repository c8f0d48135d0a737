#include "ui/main/mood.h"

#include "platform/covering.h"
#include "ui/main/mark.h"

#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace tovanel {

namespace {
// A dancing dot at 1 falls to the floor in this long.
constexpr double danceFallSeconds = 0.9;
// Flashes per second while dancing.
constexpr double flashesPerSecond = 6;
// While keeping awake, a new dot starts to dim this often and dims for this long.
constexpr double shadeEverySeconds = 1.2;
constexpr double shadeSeconds = 1.8;
constexpr double breathCycle = 6.75;
} // namespace

// A repeating timer on the program's clock: fires every interval until it is destroyed. Due times
// are counted from the start (1/30 s is no whole number of milliseconds, and summing it would drift),
// and firings missed while the loop was busy are skipped rather than caught up in a burst.
class Mood::Repeating {
public:
    Repeating(Clock& clock, double seconds, std::function<void()> action)
        : clock_(clock)
        , intervalMs_(seconds * 1000)
        , action_(std::move(action))
        , startMs_(clock.monotonicMs())
    {
        arm();
    }
    ~Repeating() { clock_.cancelTimer(timer_); }
    Repeating(const Repeating&) = delete;
    Repeating& operator=(const Repeating&) = delete;

    // The number of the firing now awaited, counted from 1 at the start.
    qint64 next() const { return firings_; }
    qint64 dueOf(qint64 firing) const { return startMs_ + std::llround(double(firing) * intervalMs_); }

    // Lets the firing now awaited and the count - 1 after it pass without the action: the next one
    // fires count intervals later.
    void passOver(qint64 count)
    {
        clock_.cancelTimer(timer_);
        firings_ += count;
        schedule();
    }

private:
    qint64 due() const { return dueOf(firings_); }

    void arm()
    {
        ++firings_;
        while (due() < clock_.monotonicMs())
            ++firings_;
        schedule();
    }

    void schedule()
    {
        timer_ = clock_.callAt(due(), [this] {
            arm();
            // Last: the action may end this timer.
            action_();
        });
    }

    Clock& clock_;
    double intervalMs_;
    std::function<void()> action_;
    qint64 startMs_;
    qint64 firings_ = 0;
    Clock::TimerId timer_ = 0;
};

Mood::Mood(QObject* parent)
    : Mood(
        Clock::system(), [] { return QRandomGenerator::global()->generateDouble(); }, parent)
{
}

Mood::Mood(Clock& clock, Random random, QObject* parent)
    : QObject(parent)
    , time_(clock)
    , random_(std::move(random))
    , levels_(Mark::full())
{
}

Mood::~Mood() = default;

bool Mood::running() const
{
    return configured_ && animate_;
}

double Mood::clock() const
{
    // The frames passed over that are due by now have moved the time on, one step each, as if
    // they had been drawn.
    double clock = clock_;
    if (frame_) {
        const qint64 now = time_.monotonicMs();
        for (qint64 i = 0; i < passedOver_ && frame_->dueOf(passedFrom_ + i) <= now; ++i)
            clock += frameSeconds;
    }
    return clock;
}

void Mood::setOnShellFrame(ShellFrame action)
{
    onShellFrame_ = std::move(action);
    lookAtViews();
}

int Mood::addView(Seen seen)
{
    const int id = ++nextView_;
    views_.insert(id, std::move(seen));
    return id;
}

void Mood::removeView(int id)
{
    views_.remove(id);
    // Not at once: a view goes while its window is taken apart, and the others may be in it.
    lookAtViewsSoon();
}

void Mood::followCovering(Covering& covering)
{
    setHidden(
        [&covering](quint32 window, const QRect& inWindow) { return covering.hidden(window, inWindow); });
    covering.setChanged([self = QPointer<Mood>(this)] {
        if (self)
            self->lookAtViews();
    });
}

void Mood::lookAtViews()
{
    if (running())
        followViews();
}

void Mood::lookAtViewsSoon()
{
    if (lookSoon_)
        return;
    lookSoon_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            lookSoon_ = false;
            lookAtViews();
        },
        Qt::QueuedConnection);
}

bool Mood::seen() const
{
    // Every view is asked, not only up to the first seen one: each keeps its answer until it is
    // asked again and passes over its own repaints by it.
    bool any = false;
    for (const Seen& seen : views_)
        any = seen() || any;
    return any;
}

void Mood::followViews()
{
    const bool shown = seen();
    if (shown && !frame_)
        frame_ = std::make_unique<Repeating>(time_, frameSeconds, [this] { frame(); });
    else if (!shown && frame_)
        stopFrames();
    const bool icon = bool(onShellFrame_);
    if (icon && !shell_)
        shell_ = std::make_unique<Repeating>(time_, shellSeconds, [this] { shellFrame(); });
    else if (!icon && shell_)
        shell_.reset();
}

void Mood::configure(bool animate, bool keepingAwake)
{
    if (running() && animate == animate_ && keepingAwake == keepingAwake_)
        return;
    configured_ = true;
    animate_ = animate;
    keepingAwake_ = keepingAwake;
    shades_.clear();
    restart();
}

void Mood::setDancing(bool on)
{
    if (on == dancing_)
        return;
    dancing_ = on;
    if (on)
        setLevels(Levels(levels_.size(), floor));
    restart();
}

void Mood::frame()
{
    // The frames passed over since the last one left the levels as they were; their time passed.
    for (; passedOver_ > 0; --passedOver_)
        clock_ += frameSeconds;
    step(frameSeconds);
    // A breath's hold and rest keep the levels for a while: nothing would be drawn in their frames,
    // so the program is not woken for them. The time is counted as if they were drawn.
    if (const qint64 steady = steadyFrames(); steady > 0 && frame_) {
        passedFrom_ = frame_->next();
        passedOver_ = steady;
        frame_->passOver(steady);
    }
}

qint64 Mood::steadyFrames() const
{
    if (dancing_ || keepingAwake_)
        return 0;
    // Stepped as the frames would step it, so the time of each is the one it would have had.
    const double level = breath(clock_);
    double t = clock_;
    qint64 count = 0;
    // A breath stands still for 23 frames at most; the bound only keeps the loop finite.
    while (count < 300 && breath(t + frameSeconds) == level) {
        t += frameSeconds;
        ++count;
    }
    return count;
}

void Mood::stopFrames()
{
    if (frame_) {
        // The frames passed over that were due are part of the animation's time.
        const double now = clock();
        clock_ = now;
    }
    passedOver_ = 0;
    frame_.reset();
}

void Mood::restart()
{
    stopFrames();
    shell_.reset();
    if (!configured_)
        return;
    if (!animate_) {
        setLevels(Mark::full());
        shellFrame();
        return;
    }
    followViews();
}

void Mood::shellFrame()
{
    if (shell_ && !frame_)
        step(shellSeconds);
    if (onShellFrame_)
        onShellFrame_(levels_);
}

void Mood::step(double dt)
{
    clock_ += dt;
    if (dancing_) {
        Levels next = levels_;
        for (double& level : next)
            level = std::max(level - (1 - floor) * dt / danceFallSeconds, floor);
        if (random_() < flashesPerSecond * dt && !next.isEmpty())
            next[draw(int(next.size()))] = 1;
        setLevels(std::move(next));
    } else if (keepingAwake_) {
        setLevels(shade());
    } else {
        setLevels(Levels(9, breath(clock_)));
    }
}

Mood::Levels Mood::shade()
{
    if (clock_ >= nextShade_) {
        QList<int> free;
        for (int dot = 0; dot < 9; ++dot) {
            if (std::none_of(shades_.begin(), shades_.end(), [dot](const Shade& s) { return s.dot == dot; }))
                free.append(dot);
        }
        if (!free.isEmpty())
            shades_.append({ free.at(draw(int(free.size()))), clock_ });
        nextShade_ = clock_ + shadeEverySeconds;
    }
    shades_.removeIf([this](const Shade& s) { return clock_ - s.began >= shadeSeconds; });
    Levels result = Mark::full();
    for (const Shade& s : shades_)
        result[s.dot] = 1 - (1 - floor) * std::clamp((clock_ - s.began) / shadeSeconds, 0.0, 1.0);
    return result;
}

double Mood::breath(double t)
{
    const double x = std::fmod(t, breathCycle);
    if (x < 3.5)
        return floor + (1 - floor) * x / 3.5;
    if (x < 4.25)
        return 1;
    if (x < 6.25) {
        const double rest = 1 - (x - 4.25) / 2;
        return 1 - (1 - floor) * (1 - rest * rest);
    }
    return floor;
}

int Mood::draw(int count)
{
    // A source that returns exactly 1 (or more) must not pick past the end.
    return std::clamp(int(random_() * count), 0, count - 1);
}

void Mood::setLevels(Levels levels)
{
    if (levels == levels_)
        return;
    levels_ = std::move(levels);
    emit levelsChanged();
}

} // namespace tovanel
