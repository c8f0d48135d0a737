#pragma once

#include "model/area.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace tovanel {

// One window of another program, as the window system reports it at the moment of asking.
struct WindowInfo {
    // The window system's number of the window.
    quint32 id = 0;
    // The owning process; 0 when the window does not say (X clients need not name their process).
    qint32 pid = 0;
    std::optional<QString> bundleID;
    // The owning program's name; empty when none is known.
    QString appName;
    // Empty when the window has none.
    QString title;
    // The window's content in global coordinates (origin at the top-left of the screen, y down).
    QRectF frame;
    bool isOnScreen = false;

    // "App — Title", or the program's name alone when the window has no title.
    QString listLabel() const;

    // Every field, the frame compared exactly.
    bool operator==(const WindowInfo& other) const;
};

// Whether a point lies in a rectangle whose left and top edges are inside it and whose right and
// bottom edges are not, so two rectangles side by side never both hold a point.
bool holds(const QRectF& rect, const QPointF& point);

enum class WindowListing {
    // Windows that are on screen now.
    onScreen,
    // Also the minimised and hidden ones and those on other desktops.
    all,
};

// The only view of other programs' windows. Every answer is the window system's state at the call,
// because windows come, go and move at any time.
class Windows {
public:
    virtual ~Windows() = default;

    // Other programs' normal windows of at least 40 by 40, front-most first. This program's own
    // windows never appear. A list that cannot be read is empty.
    virtual QList<WindowInfo> list(WindowListing which) const = 0;

    // The window a stored reference means now, searched among all windows, or none. A window system
    // may answer a reference that carries a window number faster, with the same result.
    virtual std::optional<WindowInfo> resolve(const WindowRef& ref) const;
    // The front-most on-screen window containing a point in global coordinates, or none.
    std::optional<WindowInfo> top(const QPointF& at) const;

    // The two searches over a list already read, front-most first.
    static std::optional<WindowInfo> resolveIn(const QList<WindowInfo>& all, const WindowRef& ref);
    static std::optional<WindowInfo> topIn(const QList<WindowInfo>& onScreen, const QPointF& at);
};

} // namespace tovanel
