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
    // The window list's mark of this very window: kept while the window lives, never given to
    // another window, even one that later gets the same number. 0 when the list gives none.
    quint64 life = 0;

    // "App — Title", or the program's name alone when the window has no title.
    QString listLabel() const;

    // Every field the window system reports, the frame compared exactly; `life` is the list's own
    // mark and is not compared (sameLife and anotherWindow tell windows apart).
    bool operator==(const WindowInfo& other) const;
};

// Whether the window is the very window whose number the reference keeps: the same number, the same
// program, and, where both sides know them, the same process and the same life. The number alone is
// not enough: the window system hands a closed window's number to the next window made, whatever
// program makes it.
bool refersTo(const WindowRef& ref, const WindowInfo& window);
// Whether two listings are surely of the very same window: the same number and the same life, both
// known. A window whose life was not recorded is the same as no other, for acting in it on an
// unknown life could reach a window made since under the number.
bool sameLife(const WindowInfo& a, const WindowInfo& b);
// Whether two listings are surely of different windows: other numbers, or other lives where both are
// known. What is unknown is not taken for a change.
bool anotherWindow(const WindowInfo& a, const WindowInfo& b);

// Makes the reference keep this window's number, with what tells it from a later window given the
// same number.
void keepWindow(WindowRef& ref, const WindowInfo& window);

// Whether a point lies in a rectangle whose left and top edges are inside it and whose right and
// bottom edges are not, so two rectangles side by side never both hold a point.
bool holds(const QRectF& rect, const QPointF& point);

// A window a stored reference found, and how it was found.
struct WindowMatch {
    enum class How {
        // By its number: the very window the reference was taken from, whatever its title now
        // (see refersTo).
        number,
        // By its program and its title.
        title,
        // As the only window of its program on screen, under another title: possibly another
        // window altogether, such as a second dialog of the same program.
        onlyOne,
    };

    WindowInfo window;
    How how = How::number;

    // Whether it is the reference's own window: found by its number, or by its title.
    bool own() const { return how != How::onlyOne; }

    bool operator==(const WindowMatch&) const = default;
};

// Whether a stored reference may be taken to mean a window that is not its own (found only as the
// one window of its program on screen). Reading another window of a chat program does no harm;
// acting in one clicks in a window the user never showed.
enum class OtherWindow { taken, refused };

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

    // The window a stored reference means now, searched among all windows, and how it was found;
    // none when no window fits. A window system may answer a reference that carries a window
    // number faster, with the same result.
    virtual std::optional<WindowMatch> match(const WindowRef& ref) const;
    // The window of match(), whether its own or not.
    std::optional<WindowInfo> resolve(const WindowRef& ref) const;
    // The front-most on-screen window containing a point in global coordinates, or none.
    std::optional<WindowInfo> top(const QPointF& at) const;

    // The two searches over a list already read, front-most first.
    static std::optional<WindowMatch> matchIn(const QList<WindowInfo>& all, const WindowRef& ref);
    static std::optional<WindowInfo> resolveIn(const QList<WindowInfo>& all, const WindowRef& ref);
    static std::optional<WindowInfo> topIn(const QList<WindowInfo>& onScreen, const QPointF& at);
};

} // namespace tovanel
