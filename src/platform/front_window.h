#pragma once

#include "platform/windows.h"

#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QtGlobal>

#include <optional>

namespace tovanel {

// What was in front before acting, so that it can be put back afterwards.
struct FrontSaved {
    // The active window; nothing when no window was active.
    std::optional<quint32> window;

    bool operator==(const FrontSaved&) const = default;
};

// What is uppermost at a point, seen from the window that is about to be clicked.
enum class FrontOver {
    // The target window itself.
    clear,
    // A window of this program.
    ours,
    // Another window, no window at all, or nothing could be read.
    covered,
};

// One window of the stacking order as the test of whether a window can be seen takes it.
struct Stacked {
    quint32 id = 0;
    // The whole window with its decorations, global coordinates.
    QRectF bounds;
    // Owned by this program.
    bool ours = false;
    // Hides nothing of what lies beneath it from the user's eyes: the desktop, docks and panels,
    // notifications, menus and tooltips, fully transparent windows. (Each of them still takes a
    // click: the covering test of a click asks the server instead.)
    bool lookThrough = false;
    // Rolled up to its title bar: it takes up less of the screen than its bounds say.
    bool shaded = false;
};

// The window the user has in front, and the window system's side of bringing one forward.
class FrontWindow {
public:
    virtual ~FrontWindow() = default;

    // The window in use: none when no window is active or the active one is this program's;
    // otherwise the front-most on-screen window of the active window's program, none when that
    // program has no such window.
    virtual std::optional<WindowInfo> window() const = 0;

    // Whether the keyboard focus is in the window or in one of its children: where keys typed now
    // go. A program's window kept above its others is its window in use while another of its
    // windows holds the focus, so the window in use alone does not say where keys go. The very
    // window, by its life as well as its number: one made since under the number is another.
    virtual bool hasFocus(const WindowInfo& window) const = 0;

    // Whether the window is the window in use and, for keys, holds the keyboard focus as well.
    bool inUse(const WindowInfo& window, bool forKeys) const;

    // What is in front now; nothing is changed.
    virtual FrontSaved save() const;

    // Asks the window manager to make the window active, un-minimising and raising it. Returns at
    // once: whether it worked shows only in window() afterwards (see bringForward).
    virtual void activate(quint32 id) = 0;

    // What a click at the point (global coordinates) would reach: the target window, a window of
    // this program, or anything else at all that takes the click there, whatever kind of window.
    virtual FrontOver over(const QPointF& at, const WindowInfo& target) const = 0;

    // The same choice over what the window system reported: the active window's number (0 for
    // none) and process (0 when unknown), this process, and the on-screen list front-most first.
    // A program that does not name its process is known only by its active window itself.
    static std::optional<WindowInfo> choose(
        quint32 activeId, qint32 activePid, qint32 ownPid, const QList<WindowInfo>& onScreen);

    // Whether the rectangle (global coordinates) of the target window lies wholly under the windows
    // above it, in a stacking order read front-most first. Windows looked through and this
    // program's own hide nothing. Anything unsure is not hidden: an empty rectangle, a target that
    // is not in the order, a shaded window.
    static bool hiddenIn(const QList<Stacked>& frontToBack, const QRect& rect, quint32 targetId);

protected:
    // The active window's number, 0 for none. save() is made from it.
    virtual quint32 activeId() const = 0;
};

} // namespace tovanel
