/*
 * Places a rectangle relative to a window, compares and describes such areas, and carries them to
 * and from JSON. Area::inWindow() turns global coordinates into window-relative ones and records
 * the window's size and the nearest corner; anchoredRect() later uses these two to find the
 * rectangle again in a window of another size. The JSON functions pair up key by key and leave out
 * a window's ID, pid and life.
 */
#include "model/area.h"

#include "text/l10n.h"

#include <cmath>

namespace tovanel {

// Compares exactly, since QRectF's own == tolerates small differences and would take a slight move
// for none.
bool sameRect(const QRectF& a, const QRectF& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

bool sameSize(const QSizeF& a, const QSizeF& b)
{
    return a.width() == b.width() && a.height() == b.height();
}

void WindowRef::forgetWindow()
{
    windowID.reset();
    windowPid = 0;
    windowLife = 0;
}

bool Area::operator==(const Area& other) const
{
    return basis == other.basis && sameRect(rect, other.rect) && sameSize(windowSize, other.windowSize)
        && anchor == other.anchor && window == other.window;
}

// As ==, except that the window counts only by bundle ID and app name, so a new title or another
// window ID still matches.
bool Area::measuresSame(const Area& other) const
{
    if (basis != other.basis || !sameRect(rect, other.rect) || !sameSize(windowSize, other.windowSize)
        || anchor != other.anchor)
        return false;
    if (window.has_value() != other.window.has_value())
        return false;
    if (!window)
        return true;
    return window->bundleID == other.window->bundleID && window->appName == other.window->appName;
}

QRectF Area::anchoredRect(const QSizeF& currentSize) const
{
    // Only a real change of size moves the rectangle: w - (w - x) need not give x back exactly.
    const QRectF r = bounds();
    if (sameSize(currentSize, windowSize))
        return r;
    double x = r.x();
    double y = r.y();
    // Keeps the distance to the anchored edge: x 700 in a width of 1000 is 300 from the right, so
    // a width of 1200 gives 900. The rectangle's size stays, and a width of 200 gives -100, as
    // nothing is clamped here.
    if (anchor == Corner::topRight || anchor == Corner::bottomRight)
        x = currentSize.width() - (windowSize.width() - r.x());
    if (anchor == Corner::bottomLeft || anchor == Corner::bottomRight)
        y = currentSize.height() - (windowSize.height() - r.y());
    return QRectF(x, y, r.width(), r.height());
}

Area Area::inWindow(const WindowRef& window, const QRectF& frame, const QRectF& global)
{
    const QRectF relative = global.translated(-frame.left(), -frame.top());
    // Rounds outward so that the whole rectangle stays covered: edges 10.4 and 20.2 become 10 and
    // 21, a width of 11.
    const double left = std::floor(relative.left());
    const double top = std::floor(relative.top());
    const double right = std::ceil(relative.right());
    const double bottom = std::ceil(relative.bottom());

    // The anchor follows the unrounded rectangle; a centre exactly on the half counts as left or top.
    const bool rightHand = relative.center().x() > frame.width() / 2;
    const bool bottomSide = relative.center().y() > frame.height() / 2;
    Corner anchor = Corner::topLeft;
    if (rightHand)
        anchor = bottomSide ? Corner::bottomRight : Corner::topRight;
    else if (bottomSide)
        anchor = Corner::bottomLeft;

    Area area;
    area.basis = Basis::window;
    area.rect = QRectF(left, top, right - left, bottom - top);
    area.windowSize = frame.size();
    area.anchor = anchor;
    area.window = window;
    return area;
}

namespace {

QString truncated(double value)
{
    // Cuts toward zero, so -3.7 reads "-3". Converting a double beyond the range of qint64 is
    // undefined, hence the bound just below its limit; larger values, infinities and NaN are
    // formatted as doubles instead.
    const double whole = std::trunc(value);
    if (std::isfinite(whole) && std::fabs(whole) < 9.0e18)
        return QString::number(qint64(whole));
    return QString::number(whole, 'f', 0);
}

} // namespace

QString Area::numbers() const
{
    const QRectF r = bounds();
    return truncated(r.width()) + QStringLiteral(" × ") + truncated(r.height()) + QStringLiteral(" at ")
        + truncated(r.x()) + QStringLiteral(", ") + truncated(r.y());
}

// Gives, for example, "Inbox · 300 × 200 at 10, 20"; the app's name stands in only for an empty
// title.
QString Area::summary() const
{
    QString head;
    if (basis == Basis::screen)
        head = L10n::text(QStringLiteral("Screen"));
    else if (!window)
        head = L10n::text(QStringLiteral("Window"));
    else if (!window->title.isEmpty())
        head = window->title;
    else
        head = window->appName;
    return L10n::directed(head + QStringLiteral(" · ") + L10n::isolated(numbers()));
}

void readJson(const JsonIn& in, WindowRef& out)
{
    out.bundleID = in.maybe<QString>(u"bundleID");
    out.appName = in.required<QString>(u"appName");
    out.title = in.required<QString>(u"title");
    // These fields are not stored, so an object being reused would otherwise keep the ID of the
    // window it described before.
    out.forgetWindow();
}

QJsonValue toJson(const WindowRef& value)
{
    JsonObjectOut o;
    o.putIf(u"bundleID", value.bundleID);
    o.put(u"appName", value.appName);
    o.put(u"title", value.title);
    return o;
}

void readJson(const JsonIn& in, Area& out)
{
    out.basis = in.required<Area::Basis>(u"basis");
    out.rect = in.required<QRectF>(u"rect");
    out.windowSize = in.required<QSizeF>(u"windowSize");
    out.anchor = in.required<Corner>(u"anchor");
    out.window = in.maybe<WindowRef>(u"window");
}

QJsonValue toJson(const Area& value)
{
    // readJson() requires the first four keys under these same names, so the two must change
    // together.
    JsonObjectOut o;
    o.put(u"basis", value.basis);
    o.put(u"rect", value.rect);
    o.put(u"windowSize", value.windowSize);
    o.put(u"anchor", value.anchor);
    o.putIf(u"window", value.window);
    return o;
}

} // namespace tovanel
