#include "platform/x11/x11_capturer.h"

#include "platform/session.h"
#include "platform/x11/x11_reply.h"

#include <xcb/composite.h>
#include <xcb/randr.h>

#include <cstring>
#include <vector>

namespace tovanel::x11 {

namespace {

// Copies `from` into `into` with its top-left corner at `at`, replacing what was there. Pixels go
// across as they are, as automatic redirection copies a window onto its parent: a translucent
// window's premultiplied colour, made opaque.
void place(QImage& into, const QImage& from, const QPoint& at)
{
    const QRect target = QRect(at, from.size()).intersected(into.rect());
    if (target.isEmpty())
        return;
    const uint32_t opaque = into.format() == QImage::Format_RGB32 ? 0xff000000u : 0;
    for (int y = target.top(); y <= target.bottom(); ++y) {
        const auto* row
            = reinterpret_cast<const uint32_t*>(from.constScanLine(y - at.y())) + (target.left() - at.x());
        auto* out = reinterpret_cast<uint32_t*>(into.scanLine(y)) + target.left();
        for (int x = 0; x < target.width(); ++x)
            out[x] = row[x] | opaque;
    }
}

} // namespace

X11Capturer::X11Capturer(const Connection& connection)
    : connection_(connection)
    , reader_(connection)
    , damage_(connection)
{
    xcb_connection_t* c = connection_.raw();
    const xcb_query_extension_reply_t* composite = xcb_get_extension_data(c, &xcb_composite_id);
    if (composite != nullptr && composite->present != 0) {
        // Naming a window's pixmap came with version 0.2.
        auto version
            = owned(xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
        if (version && (version->major_version > 0 || version->minor_version >= 2)) {
            Error error = owned(xcb_request_check(c,
                xcb_composite_redirect_subwindows_checked(
                    c, connection_.root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
            composite_ = !error;
        }
    }
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    if (randr != nullptr && randr->present != 0) {
        // Monitors came with version 1.5.
        auto version = owned(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
        monitors_ = version && (version->major_version > 1 || version->minor_version >= 5);
    }
}

std::optional<QString> X11Capturer::withheld() const
{
    return sessionWithholdsWindows();
}

QList<Display> X11Capturer::displays() const
{
    xcb_connection_t* c = connection_.raw();
    QList<Display> displays;
    if (monitors_) {
        auto reply = owned(
            xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, connection_.root(), 1), nullptr));
        if (reply) {
            xcb_randr_monitor_info_iterator_t it = xcb_randr_get_monitors_monitors_iterator(reply.get());
            for (; it.rem > 0; xcb_randr_monitor_info_next(&it)) {
                const Display display { QRect(it.data->x, it.data->y, it.data->width, it.data->height) };
                if (display.frame.isEmpty())
                    continue;
                if (it.data->primary != 0)
                    displays.prepend(display);
                else
                    displays.append(display);
            }
        }
    }
    if (displays.isEmpty()) {
        const xcb_screen_t* screen = connection_.screen();
        displays.append(Display { QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels) });
    }
    return displays;
}

Result<QImage, CaptureFailure> X11Capturer::shootWindow(quint32 id, const QRect& rect)
{
    if (!composite_)
        return CaptureFailure::failed(QStringLiteral("the X server has no Composite extension"));
    xcb_connection_t* c = connection_.raw();
    connection_.drain();

    // Redirecting twice is refused with BadAccess, which only says the window keeps its pixmap
    // already; so the request goes out every time and nothing needs remembering between shots.
    const xcb_void_cookie_t redirect
        = xcb_composite_redirect_window_checked(c, id, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    const xcb_void_cookie_t name = xcb_composite_name_window_pixmap_checked(c, id, pixmap);
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(c, id);

    Error redirectError = owned(xcb_request_check(c, redirect));
    Error nameError = owned(xcb_request_check(c, name));
    auto geometry = owned(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    auto freePixmap = [&] {
        if (!nameError)
            xcb_free_pixmap(c, pixmap);
    };
    if (!geometry || (redirectError && redirectError->error_code == badWindow)
        || (nameError && nameError->error_code == badWindow)) {
        freePixmap();
        return CaptureFailure::windowClosed();
    }
    if (nameError) {
        // Only a window that is viewable has content to name: this one was unmapped meanwhile.
        return nameError->error_code == badMatch ? CaptureFailure::windowHidden()
                                                 : failedWith(nameError->error_code);
    }

    // The window may have shrunk since its size was read; never ask for pixels outside it.
    const QRect inside = rect.intersected(QRect(0, 0, geometry->width, geometry->height));
    if (inside.isEmpty()) {
        freePixmap();
        return CaptureFailure::windowHidden();
    }
    const int border = geometry->border_width;
    Result<QImage, int> image = reader_.read(pixmap, inside.translated(border, border), geometry->depth);
    freePixmap();
    xcb_flush(c);
    if (!image)
        return failedWith(image.failure());
    return std::move(image).value();
}

Result<QImage, CaptureFailure> X11Capturer::shootScreen(const QRect& rect)
{
    xcb_connection_t* c = connection_.raw();
    connection_.drain();
    Result<QImage, int> shown = reader_.read(connection_.root(), rect, connection_.screen()->root_depth);
    if (!shown)
        return failedWith(shown.failure());

    std::vector<TopLevel> tops = topLevels();
    findOursInside(tops, rect);
    QRect ours;
    for (const TopLevel& top : tops) {
        if (top.ours && top.drawn)
            ours |= top.outer.intersected(rect);
    }
    damage_.screenShot(rect, ours);
    if (ours.isEmpty())
        return std::move(shown).value();

    // Part of the area lies under a window of ours: put that part together again from what the
    // other windows hold in their pixmaps.
    if (!composite_)
        return CaptureFailure::failed(QStringLiteral("the X server has no Composite extension"));
    Result<QImage, CaptureFailure> beneath = without(ours, tops);
    xcb_flush(c);
    if (!beneath)
        return beneath.failure();
    QImage picture = std::move(shown).value();
    place(picture, beneath.value(), ours.topLeft() - rect.topLeft());
    return picture;
}

std::unique_ptr<Damage> X11Capturer::followWindow(quint32 id)
{
    // Giving a window a pixmap of its own copies its picture there, which the record would report
    // as drawn: redirect it first (a window redirected already refuses, harmlessly).
    if (composite_)
        xcb_composite_redirect_window(connection_.raw(), id, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    return damage_.followWindow(id);
}

std::unique_ptr<Damage> X11Capturer::followScreen(const QRect& rect)
{
    return damage_.followScreen(rect);
}

std::vector<X11Capturer::TopLevel> X11Capturer::topLevels() const
{
    xcb_connection_t* c = connection_.raw();
    auto tree = owned(xcb_query_tree_reply(c, xcb_query_tree(c, connection_.root()), nullptr));
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());

    struct Cookies {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_get_property_cookie_t pid;
    };
    std::vector<Cookies> cookies;
    cookies.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        cookies.push_back({ xcb_get_window_attributes(c, children[i]), xcb_get_geometry(c, children[i]),
            xcb_get_property(c, 0, children[i], connection_.ewmh()->_NET_WM_PID, XCB_ATOM_CARDINAL, 0, 1) });
    }
    std::vector<TopLevel> tops;
    tops.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        auto attributes = owned(xcb_get_window_attributes_reply(c, cookies[size_t(i)].attributes, nullptr));
        auto geometry = owned(xcb_get_geometry_reply(c, cookies[size_t(i)].geometry, nullptr));
        auto pid = owned(xcb_get_property_reply(c, cookies[size_t(i)].pid, nullptr));
        if (!attributes || !geometry)
            continue;
        TopLevel top;
        top.id = children[i];
        const int border = geometry->border_width;
        top.outer
            = QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
        top.depth = geometry->depth;
        top.drawn = attributes->map_state == XCB_MAP_STATE_VIEWABLE
            && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
        top.ours = cardinal(pid.get()) == uint32_t(connection_.ownPid());
        tops.push_back(top);
    }
    return tops;
}

void X11Capturer::findOursInside(std::vector<TopLevel>& tops, const QRect& rect) const
{
    // A window manager puts our managed windows inside frames of its own, a level or two down.
    // Looking down from the frames, rather than up from the window manager's client list, also
    // finds a window that is already drawn but not yet listed.
    xcb_connection_t* c = connection_.raw();
    struct Searched {
        xcb_window_t window;
        size_t top;
    };
    std::vector<Searched> level;
    for (size_t i = 0; i < tops.size(); ++i) {
        if (!tops[i].ours && tops[i].drawn && tops[i].outer.intersects(rect))
            level.push_back({ tops[i].id, i });
    }
    for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> trees;
        trees.reserve(level.size());
        for (const Searched& searched : level)
            trees.push_back(xcb_query_tree(c, searched.window));
        std::vector<Searched> children;
        for (size_t i = 0; i < level.size(); ++i) {
            auto tree = owned(xcb_query_tree_reply(c, trees[i], nullptr));
            if (!tree)
                continue;
            const xcb_window_t* ids = xcb_query_tree_children(tree.get());
            for (int k = 0; k < xcb_query_tree_children_length(tree.get()); ++k)
                children.push_back({ ids[k], level[i].top });
        }
        std::vector<xcb_get_property_cookie_t> pids;
        pids.reserve(children.size());
        for (const Searched& child : children)
            pids.push_back(xcb_get_property(
                c, 0, child.window, connection_.ewmh()->_NET_WM_PID, XCB_ATOM_CARDINAL, 0, 1));
        for (size_t i = 0; i < children.size(); ++i) {
            auto pid = owned(xcb_get_property_reply(c, pids[i], nullptr));
            if (cardinal(pid.get()) == uint32_t(connection_.ownPid()))
                tops[children[i].top].ours = true;
        }
        std::erase_if(children, [&](const Searched& child) { return tops[child.top].ours; });
        level = std::move(children);
    }
}

Result<QImage, CaptureFailure> X11Capturer::without(const QRect& box, const std::vector<TopLevel>& tops)
{
    // Nothing below an opaque window that covers the whole box can show: start from the highest
    // such window, and from the root's background only when there is none.
    size_t start = 0;
    bool covered = false;
    for (size_t i = tops.size(); i-- > 0;) {
        const TopLevel& top = tops[i];
        if (!top.ours && top.drawn && top.depth != 32 && top.outer.contains(box)) {
            start = i;
            covered = true;
            break;
        }
    }

    QImage canvas;
    if (covered) {
        canvas = QImage(box.size(), QImage::Format_RGB32);
        // Shown only should that window close before it is read.
        canvas.fill(Qt::black);
    } else {
        Result<QImage, CaptureFailure> background = rootBackground(box);
        if (!background)
            return background.failure();
        canvas = std::move(background).value();
    }

    for (size_t i = start; i < tops.size(); ++i) {
        const TopLevel& top = tops[i];
        const QRect part = top.outer.intersected(box);
        if (top.ours || !top.drawn || part.isEmpty())
            continue;
        Result<QImage, int> piece = readPixmapOf(top.id, part.translated(-top.outer.topLeft()), top.depth);
        if (!piece) {
            // A window that closed or was unmapped since the tree was read no longer shows.
            if (piece.failure() == badWindow || piece.failure() == badMatch)
                continue;
            return failedWith(piece.failure());
        }
        place(canvas, piece.value(), part.topLeft() - box.topLeft());
    }
    return canvas;
}

Result<QImage, CaptureFailure> X11Capturer::rootBackground(const QRect& box)
{
    // The root's own pixels under other windows are not kept anywhere, but its background is.
    // A window at the very bottom of the stack whose background is its parent's repaints exactly
    // that background; being redirected like every child of the root, it does so into a pixmap
    // we can read. Under every other window it shows only where the root showed, and the same
    // pixels, so the user sees nothing of it.
    xcb_connection_t* c = connection_.raw();
    const xcb_window_t probe = xcb_generate_id(c);
    const uint32_t values[] = { XCB_BACK_PIXMAP_PARENT_RELATIVE, 1 };
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, connection_.root(), int16_t(box.x()), int16_t(box.y()),
        uint16_t(box.width()), uint16_t(box.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
        XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
    const uint32_t below[] = { XCB_STACK_MODE_BELOW };
    xcb_configure_window(c, probe, XCB_CONFIG_WINDOW_STACK_MODE, below);
    xcb_map_window(c, probe);
    Result<QImage, int> background
        = readPixmapOf(probe, QRect(QPoint(0, 0), box.size()), connection_.screen()->root_depth);
    xcb_destroy_window(c, probe);
    xcb_flush(c);
    if (!background)
        return failedWith(background.failure());
    return std::move(background).value();
}

Result<QImage, int> X11Capturer::readPixmapOf(xcb_window_t window, const QRect& rect, uint8_t depth)
{
    xcb_connection_t* c = connection_.raw();
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    Error error = owned(xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, window, pixmap)));
    if (error)
        return int(error->error_code);
    Result<QImage, int> image = reader_.read(pixmap, rect, depth);
    xcb_free_pixmap(c, pixmap);
    return image;
}

CaptureFailure X11Capturer::failedWith(int errorCode) const
{
    if (errorCode == 0)
        return CaptureFailure::failed(
            QStringLiteral("the X server gives pictures in a pixel format Tovanel cannot read"));
    return CaptureFailure::failed(QStringLiteral("X error %1").arg(errorCode));
}

} // namespace tovanel::x11
