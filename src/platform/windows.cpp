/*
 * Finds which listed window a stored reference means, trying the surest evidence first: the window
 * number, then the title within the same program, then the program's sole on-screen window. Member
 * functions fetch a list and hand it to the static searches, which take the first fit, so list
 * order decides between equals. Process and life marks guard against a number that has passed to a
 * new window.
 */
#include "platform/windows.h"

namespace tovanel {

QString WindowInfo::listLabel() const
{
    if (title.isEmpty())
        return appName;
    return appName + QStringLiteral(" \u2014 ") + title;
}

bool WindowInfo::operator==(const WindowInfo& other) const
{
    return id == other.id && pid == other.pid && bundleID == other.bundleID && appName == other.appName
        && title == other.title && sameRect(frame, other.frame) && isOnScreen == other.isOnScreen;
}

namespace {

// The same program: by identifier when both sides have one, else by name. Plain equality, no
// folding, so a near miss never picks another program's window.
bool sameProgram(const WindowRef& ref, const WindowInfo& window)
{
    return ref.bundleID && window.bundleID ? *ref.bundleID == *window.bundleID
                                           : ref.appName == window.appName;
}

} // namespace

bool refersTo(const WindowRef& ref, const WindowInfo& window)
{
    if (!ref.windowID || *ref.windowID != window.id || !sameProgram(ref, window))
        return false;
    // An unknown process (0) on either side rules nothing out; only two known, differing ones do.
    // The life below is treated the same way.
    if (ref.windowPid != 0 && window.pid != 0 && ref.windowPid != window.pid)
        return false;
    return ref.windowLife == 0 || window.life == 0 || ref.windowLife == window.life;
}

bool sameLife(const WindowInfo& a, const WindowInfo& b)
{
    // Number 7 with life 0 against number 7 with life 3 is not the same life here, yet not another
    // window in anotherWindow either.
    return a.id == b.id && a.life != 0 && a.life == b.life;
}

bool anotherWindow(const WindowInfo& a, const WindowInfo& b)
{
    return a.id != b.id || (a.life != 0 && b.life != 0 && a.life != b.life);
}

void keepWindow(WindowRef& ref, const WindowInfo& window)
{
    // The program and title that matchIn falls back on stay as stored.
    ref.windowID = window.id;
    ref.windowPid = window.pid;
    ref.windowLife = window.life;
}

bool holds(const QRectF& rect, const QPointF& point)
{
    // With left 0 and width 100, x = 100 is outside and falls to a neighbour starting at 100.
    // QRectF::contains would count that edge as inside.
    return point.x() >= rect.left() && point.x() < rect.left() + rect.width() && point.y() >= rect.top()
        && point.y() < rect.top() + rect.height();
}

std::optional<WindowMatch> Windows::match(const WindowRef& ref) const
{
    // All windows: a minimised or hidden window must still be found by its title.
    return matchIn(list(WindowListing::all), ref);
}

std::optional<WindowInfo> Windows::resolve(const WindowRef& ref) const
{
    // Goes through the virtual match(), so an override serves this too.
    std::optional<WindowMatch> found = match(ref);
    if (!found)
        return std::nullopt;
    return std::move(found->window);
}

std::optional<WindowInfo> Windows::top(const QPointF& at) const
{
    return topIn(list(WindowListing::onScreen), at);
}

std::optional<WindowInfo> Windows::resolveIn(const QList<WindowInfo>& all, const WindowRef& ref)
{
    std::optional<WindowMatch> found = matchIn(all, ref);
    if (!found)
        return std::nullopt;
    return std::move(found->window);
}

std::optional<WindowMatch> Windows::matchIn(const QList<WindowInfo>& all, const WindowRef& ref)
{
    using How = WindowMatch::How;
    // A number now given to another window leaves the choice to the program and the title, as
    // after a restart.
    for (const WindowInfo& window : all) {
        if (refersTo(ref, window))
            return WindowMatch { window, How::number };
    }

    QList<WindowInfo> candidates;
    for (const WindowInfo& window : all) {
        if (sameProgram(ref, window))
            candidates.append(window);
    }

    // Windows may share a title, so one on screen wins over a minimised one even if that is listed
    // earlier.
    for (const WindowInfo& window : candidates) {
        if (window.title == ref.title && window.isOnScreen)
            return WindowMatch { window, How::title };
    }
    for (const WindowInfo& window : candidates) {
        if (window.title == ref.title)
            return WindowMatch { window, How::title };
    }
    std::optional<WindowInfo> onlyOnScreen;
    for (const WindowInfo& window : candidates) {
        if (!window.isOnScreen)
            continue;
        // A second on-screen window would make the choice a guess, so none is returned.
        if (onlyOnScreen)
            return std::nullopt;
        onlyOnScreen = window;
    }
    if (!onlyOnScreen)
        return std::nullopt;
    return WindowMatch { *onlyOnScreen, How::onlyOne };
}

std::optional<WindowInfo> Windows::topIn(const QList<WindowInfo>& onScreen, const QPointF& at)
{
    for (const WindowInfo& window : onScreen) {
        if (!window.isOnScreen)
            continue;
        if (holds(window.frame, at))
            return window;
    }
    return std::nullopt;
}

} // namespace tovanel
