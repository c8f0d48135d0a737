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

bool holds(const QRectF& rect, const QPointF& point)
{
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
    if (ref.windowID) {
        for (const WindowInfo& window : all) {
            if (window.id == *ref.windowID)
                return WindowMatch { window, How::number };
        }
    }

    // The same program: by identifier when both sides have one, else by name. Plain equality, no
    // folding, so a near miss never picks another program's window.
    QList<WindowInfo> candidates;
    for (const WindowInfo& window : all) {
        const bool same = ref.bundleID && window.bundleID ? *ref.bundleID == *window.bundleID
                                                          : ref.appName == window.appName;
        if (same)
            candidates.append(window);
    }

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
