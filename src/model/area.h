#pragma once

#include "base/json.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace tovanel {

// Rectangles and sizes compare exactly, coordinate by coordinate: Qt's own operators compare
// fuzzily, and a change smaller than their tolerance must still count as a change.
bool sameRect(const QRectF& a, const QRectF& b);
bool sameSize(const QSizeF& a, const QSizeF& b);

// The window corner to which an area keeps its distance when the window changes size.
enum class Corner { topLeft, topRight, bottomLeft, bottomRight };

// The window of another program that an area belongs to.
struct WindowRef {
    std::optional<QString> bundleID;
    QString appName;
    // As last seen; the engine keeps it up to date.
    QString title;
    // The window system's number of the window, valid for this run only; never stored.
    std::optional<quint32> windowID;
    // Which window had that number when it was kept, for this run only and never stored: its
    // process (0 when it names none) and the window list's mark of that window's life (0 when the
    // list gave none). The window system hands a closed window's number to the next window made,
    // often a new dialog of the same program, so the number alone never names the window.
    qint32 windowPid = 0;
    quint64 windowLife = 0;

    // What a newer version stored here that this one does not read; written back as read.
    JsonKept kept {};

    bool operator==(const WindowRef&) const = default;

    // Lets go of the window the number named: from now on the program and title find it.
    void forgetWindow();
};

// A watched rectangle, of one window or of the screen. Coordinates are in points in global
// display coordinates: origin at the top-left of the main display, y growing downwards.
struct Area {
    enum class Basis { window, screen };

    Basis basis = Basis::screen;
    // Basis window: relative to the window's top-left corner; basis screen: global.
    QRectF rect;
    // Basis window: the window's size when `rect` was measured against it; basis screen: zero.
    QSizeF windowSize;
    Corner anchor = Corner::topLeft;
    // Basis window: the window; basis screen: the window remembered with the area, if any.
    std::optional<WindowRef> window;

    // Full equality, the run-time window number included.
    // What a newer version stored here that this one does not read; written back as read.
    JsonKept kept {};

    bool operator==(const Area& other) const;

    // Whether both areas measure the same part of the same program's window. Titles and window
    // numbers are left out, so a retitled window or one found again under a new number leaves
    // the area the same.
    bool measuresSame(const Area& other) const;

    // `rect` with a positive width and height: a rectangle stored with a negative extent reaches
    // the other way from its origin, and every use measures it so.
    QRectF bounds() const { return rect.normalized(); }

    // `bounds()` moved against the anchor corner to a window now of `currentSize`: it keeps its own
    // size and its distance to the anchor corner.
    QRectF anchoredRect(const QSizeF& currentSize) const;

    // A window area from a rectangle drawn in global coordinates over a window whose frame is
    // `frame` (also global).
    static Area inWindow(const WindowRef& window, const QRectF& frame, const QRectF& global);

    // "300 × 200 at 12, 40": the rectangle's size and position, each truncated to a whole number.
    QString numbers() const;

    // One line for the user: "Screen", or the window's title (its program's name when the title is
    // empty, "Window" without a window), then " · " and numbers().
    QString summary() const;
};

template <> struct JsonEnum<Corner> {
    static constexpr std::array cases {
        std::pair { Corner::topLeft, std::string_view { "topLeft" } },
        std::pair { Corner::topRight, std::string_view { "topRight" } },
        std::pair { Corner::bottomLeft, std::string_view { "bottomLeft" } },
        std::pair { Corner::bottomRight, std::string_view { "bottomRight" } },
    };
};

template <> struct JsonEnum<Area::Basis> {
    static constexpr std::array cases {
        std::pair { Area::Basis::window, std::string_view { "window" } },
        std::pair { Area::Basis::screen, std::string_view { "screen" } },
    };
};

void readJson(const JsonIn& in, WindowRef& out);
QJsonValue toJson(const WindowRef& value);
void readJson(const JsonIn& in, Area& out);
QJsonValue toJson(const Area& value);

} // namespace tovanel
