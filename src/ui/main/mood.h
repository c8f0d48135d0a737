#pragma once

#include "base/clock.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class QRect;

namespace tovanel {

class Covering;

// The animation of the mark's nine levels, one for the process. While a model request is in flight
// the dots dance (all dim, single dots flash up and fade); while the machine is kept awake one dot
// after another dims slowly and comes back; otherwise all nine breathe together in a 6.75 s cycle.
// With the animation switched off the mark stands still at full brightness and no timer runs.
//
// Two kinds of listeners at two rates: views of the mark follow levelsChanged on every frame (30 per
// second), the tray's icon follows the shell frames (8 per second, and once when the animation is
// switched off). Each timer runs only while someone can see what it makes: the frames while a view
// of the mark is seen, the shell frames while there is a tray's icon. With neither, nothing wakes
// the program; the views say when they may have come into sight. Animation time advances by a
// fixed step per frame, never by the time measured between frames, so a stalled loop slows the
// animation rather than making it jump. The frames of a breath's hold and rest, which keep the
// levels as they are, do not wake the program: their time is counted as if they were drawn, and
// the levels and the time read at any moment are those of drawing every frame.
class Mood : public QObject {
    Q_OBJECT

public:
    using Levels = QList<double>;
    using ShellFrame = std::function<void(const Levels&)>;
    // A number drawn uniformly from [0, 1).
    using Random = std::function<double()>;

    struct Shade {
        int dot = 0;
        double began = 0;
        bool operator==(const Shade&) const = default;
    };

    static constexpr double frameSeconds = 1.0 / 30;
    static constexpr double shellSeconds = 0.125;
    // The dimmest any dot gets while animating.
    static constexpr double floor = 0.28;

    explicit Mood(QObject* parent = nullptr);
    Mood(Clock& clock, Random random, QObject* parent = nullptr);
    ~Mood() override;

    const Levels& levels() const { return levels_; }
    bool dancing() const { return dancing_; }
    bool animate() const { return animate_; }
    bool keepingAwake() const { return keepingAwake_; }
    // Animation time in seconds; it only ever grows, so breathing keeps its place across restarts.
    double clock() const;
    const QList<Shade>& shades() const { return shades_; }
    // Whether the animation is on (its timers only while what they make can be seen).
    bool running() const;
    bool drawingFrames() const { return frame_ != nullptr; }
    bool drawingShellFrames() const { return shell_ != nullptr; }

    // With the settings' mark animation and keep-awake switches. No timer runs before the first call.
    void configure(bool animate, bool keepingAwake);
    // True when the number of model requests in flight rises from 0, false when it falls back.
    void setDancing(bool on);
    // The shell's listener: the tray's icon. Without one (a desktop without a tray) no shell frame
    // is made.
    void setOnShellFrame(ShellFrame action);

    // A view of the mark tells whether it is on screen now. Frames are made for views, so the
    // animation takes its 30 steps a second only while one is seen; otherwise it moves on in the
    // shell frames' steps, which is all the icons show, or, without icons, stands still until a view
    // is seen again.
    using Seen = std::function<bool()>;
    int addView(Seen seen);
    void removeView(int id);
    // Asks every view again: one may have come into sight or gone out of it (its window shown,
    // hidden, minimised or given back, or other programs' windows moved over it or away).
    void lookAtViews();
    // The same on the next turn of the event loop, once for however many calls come before it: for
    // the events of a window, which tell of a change before it is complete.
    void lookAtViewsSoon();

    // Whether a rectangle of a window (its native number; the rectangle in the window's own device
    // pixels) lies wholly under other programs' windows, as the window system tells; set once at
    // start-up where there is one.
    using Hidden = std::function<bool(quint32 window, const QRect& inWindow)>;
    void setHidden(Hidden hidden) { hidden_ = std::move(hidden); }
    // Without a window system to ask, nothing is hidden.
    bool hidden(quint32 window, const QRect& inWindow) const { return hidden_ && hidden_(window, inWindow); }
    // Asks the window system's covering, which tells when its answers change; it must outlive the
    // mood's views.
    void followCovering(Covering& covering);

    // The breathing level at animation time t: a rise over 3.5 s, a hold of 0.75 s, an eased fall
    // over 2 s and a rest of 0.5 s at the floor.
    static double breath(double t);

signals:
    // Only when the levels differ from the last ones in some element.
    void levelsChanged();

private:
    class Repeating;

    void restart();
    // One frame: the frames passed over before it, then its step; and how many that follow it
    // keep its levels, to be passed over in turn.
    void frame();
    void step(double dt);
    qint64 steadyFrames() const;
    // Ends the frames, their time counted up to now.
    void stopFrames();
    Levels shade();
    void setLevels(Levels levels);
    int draw(int count);
    void shellFrame();
    bool seen() const;
    // Starts or stops the frames as the views are seen or not, and the shell frames as there is a
    // listener for them.
    void followViews();

    Clock& time_;
    Random random_;
    Levels levels_;
    std::unique_ptr<Repeating> frame_;
    std::unique_ptr<Repeating> shell_;
    bool dancing_ = false;
    bool animate_ = true;
    // The first configure came.
    bool configured_ = false;
    bool lookSoon_ = false;
    bool keepingAwake_ = false;
    double clock_ = 0;
    // Frames passed over because they would keep the levels: how many, and the first one's number.
    qint64 passedOver_ = 0;
    qint64 passedFrom_ = 0;
    QList<Shade> shades_;
    double nextShade_ = 0;
    ShellFrame onShellFrame_;
    QHash<int, Seen> views_;
    Hidden hidden_;
    int nextView_ = 0;
};

} // namespace tovanel
