#include "platform/x11/x11_capturer.h"

#include "platform/session.h"
#include "platform/x11/x11_reply.h"

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/xfixes.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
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

// What the holds share with their capturer, which may go first.
struct X11Capturer::Shared {
    std::function<void(xcb_window_t)> release;
    std::function<void()> releaseScreen;
};

namespace {

class WindowHold final : public CaptureHold {
public:
    WindowHold(std::shared_ptr<X11Capturer::Shared> shared, xcb_window_t window)
        : shared_(std::move(shared))
        , window_(window)
    {
    }
    ~WindowHold() override
    {
        if (shared_->release)
            shared_->release(window_);
    }

private:
    std::shared_ptr<X11Capturer::Shared> shared_;
    xcb_window_t window_;
};

class ScreenHold final : public CaptureHold {
public:
    explicit ScreenHold(std::shared_ptr<X11Capturer::Shared> shared)
        : shared_(std::move(shared))
    {
    }
    ~ScreenHold() override
    {
        if (shared_->releaseScreen)
            shared_->releaseScreen();
    }

private:
    std::shared_ptr<X11Capturer::Shared> shared_;
};

} // namespace

X11Capturer::X11Capturer(const Connection& connection)
    : connection_(connection)
    , reader_(connection)
    , damage_(connection)
    , shared_(std::make_shared<Shared>())
{
    shared_->release = [this](xcb_window_t window) { release(window); };
    shared_->releaseScreen = [this] { releaseScreen(); };
    listener_ = connection_.listen([this](const xcb_generic_event_t& event) {
        if ((event.response_type & 0x7f) != XCB_DESTROY_NOTIFY)
            return;
        // The server ended the window's redirect, and freed its damage, with the window.
        const xcb_window_t window = reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window;
        held_.erase(window);
        undrawn_.erase(window);
    });

    xcb_connection_t* c = connection_.raw();
    const xcb_query_extension_reply_t* composite = xcb_get_extension_data(c, &xcb_composite_id);
    if (composite != nullptr && composite->present != 0) {
        // Naming a window's pixmap came with version 0.2.
        auto version
            = owned(xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
        composite_ = version && (version->major_version > 0 || version->minor_version >= 2);
    }
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    if (randr != nullptr && randr->present != 0) {
        // Monitors came with version 1.5.
        auto version = owned(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
        monitors_ = version && (version->major_version > 1 || version->minor_version >= 5);
    }
}

X11Capturer::~X11Capturer()
{
    shared_->release = nullptr;
    shared_->releaseScreen = nullptr;
    connection_.unlisten(listener_);
    xcb_connection_t* c = connection_.raw();
    std::vector<xcb_window_t> held;
    for (const auto& [window, holds] : held_)
        held.push_back(window);
    for (xcb_window_t window : held)
        unredirect(window);
    if (children_)
        unredirectChildren();
    for (const auto& [window, undrawn] : undrawn_)
        xcb_damage_destroy(c, undrawn.damage);
    if (scratch_ != 0)
        xcb_xfixes_destroy_region(c, scratch_);
    xcb_flush(c);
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

    // A held window is redirected already, once for all its pictures. Another is redirected for this
    // picture alone, and given back as it was after it.
    const bool held = held_.contains(id);
    if (!held && !redirect(id))
        return CaptureFailure::windowClosed();
    const auto giveBack = [&] {
        if (!held) {
            unredirect(id);
            xcb_flush(c);
        }
    };
    // A window that is not on screen draws nothing, and has no pixels to name.
    auto attributes = owned(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
        giveBack();
        return attributes ? CaptureFailure::windowHidden() : CaptureFailure::windowClosed();
    }
    const bool ready = held ? drawn(id, rect) : waitUntil([&] { return drawn(id, rect); });
    if (!ready) {
        giveBack();
        return CaptureFailure::notDrawn();
    }

    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    const xcb_void_cookie_t name = xcb_composite_name_window_pixmap_checked(c, id, pixmap);
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(c, id);

    Error nameError = owned(xcb_request_check(c, name));
    auto geometry = owned(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    auto freePixmap = [&] {
        if (!nameError)
            xcb_free_pixmap(c, pixmap);
        giveBack();
    };
    if (!geometry || (nameError && nameError->error_code == badWindow)) {
        freePixmap();
        return CaptureFailure::windowClosed();
    }
    if (nameError) {
        freePixmap();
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
    // other windows hold in their pixmaps, which only the redirect of every child of the root gives.
    if (!composite_)
        return CaptureFailure::failed(QStringLiteral("the X server has no Composite extension"));
    const bool held = screenHolds_ > 0;
    if (!children_) {
        redirectChildren(tops);
        if (!children_)
            return CaptureFailure::failed(QStringLiteral("the X server keeps no window's own pixels"));
    }
    const auto giveBack = [&] {
        if (!held) {
            unredirectChildren();
            xcb_flush(c);
        }
    };
    const bool ready
        = held ? childrenDrawn(ours, tops) : waitUntil([&] { return childrenDrawn(ours, tops); });
    if (!ready) {
        giveBack();
        return CaptureFailure::notDrawn();
    }
    Result<QImage, CaptureFailure> beneath = without(ours, tops);
    giveBack();
    xcb_flush(c);
    if (!beneath)
        return beneath.failure();
    QImage picture = std::move(shown).value();
    place(picture, beneath.value(), ours.topLeft() - rect.topLeft());
    return picture;
}

std::unique_ptr<CaptureHold> X11Capturer::holdWindow(quint32 id)
{
    if (!composite_)
        return nullptr;
    connection_.drain();
    int& holds = held_[id];
    if (holds == 0 && !redirect(id)) {
        held_.erase(id);
        return nullptr;
    }
    ++holds;
    xcb_flush(connection_.raw());
    return std::make_unique<WindowHold>(shared_, id);
}

std::unique_ptr<CaptureHold> X11Capturer::holdScreen()
{
    if (!composite_)
        return nullptr;
    ++screenHolds_;
    return std::make_unique<ScreenHold>(shared_);
}

void X11Capturer::release(xcb_window_t window)
{
    const auto it = held_.find(window);
    if (it == held_.end() || --it->second > 0)
        return;
    held_.erase(it);
    unredirect(window);
    xcb_flush(connection_.raw());
}

void X11Capturer::releaseScreen()
{
    if (--screenHolds_ > 0 || !children_)
        return;
    unredirectChildren();
    xcb_flush(connection_.raw());
}

bool X11Capturer::redirect(xcb_window_t window)
{
    xcb_connection_t* c = connection_.raw();
    // Told when it is destroyed, which ends its redirect.
    connection_.select(window, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    // A window with a pixmap of its own already (redirected by a compositing manager, or by this
    // program for the root's children) has been drawing into it all along.
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    const xcb_void_cookie_t named = xcb_composite_name_window_pixmap_checked(c, window, pixmap);
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(c, window);
    // Made before the redirect, so that no drawing into the new pixmap goes unreported.
    uint32_t damage = 0;
    if (damage_.available()) {
        damage = xcb_generate_id(c);
        xcb_damage_create(c, damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    }
    const xcb_void_cookie_t redirected
        = xcb_composite_redirect_window_checked(c, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    Error nameError = owned(xcb_request_check(c, named));
    auto geometry = owned(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    Error redirectError = owned(xcb_request_check(c, redirected));
    if (!nameError)
        xcb_free_pixmap(c, pixmap);
    if (!geometry || redirectError) {
        if (damage != 0)
            xcb_damage_destroy(c, damage);
        return false;
    }
    if (nameError && damage != 0)
        undrawn_[window] = Undrawn { damage, QRegion(0, 0, geometry->width, geometry->height) };
    else if (damage != 0)
        xcb_damage_destroy(c, damage);
    return true;
}

void X11Capturer::unredirect(xcb_window_t window)
{
    // A window that is gone meanwhile earns an error, thrown away with the other unasked-for ones.
    xcb_composite_unredirect_window(connection_.raw(), window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    forget(window);
}

void X11Capturer::redirectChildren(const std::vector<TopLevel>& tops)
{
    xcb_connection_t* c = connection_.raw();
    struct Asked {
        xcb_window_t window;
        xcb_pixmap_t pixmap;
        xcb_void_cookie_t named;
        uint32_t damage;
        QSize size;
    };
    std::vector<Asked> asked;
    for (const TopLevel& top : tops) {
        if (!top.drawn || top.ours || undrawn_.contains(top.id))
            continue;
        connection_.select(top.id, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        Asked one { top.id, xcb_generate_id(c), {}, 0,
            QSize(top.outer.width() - 2 * top.border, top.outer.height() - 2 * top.border) };
        one.named = xcb_composite_name_window_pixmap_checked(c, top.id, one.pixmap);
        if (damage_.available()) {
            one.damage = xcb_generate_id(c);
            xcb_damage_create(c, one.damage, top.id, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        }
        asked.push_back(one);
    }
    Error error = owned(xcb_request_check(c,
        xcb_composite_redirect_subwindows_checked(c, connection_.root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
    children_ = !error;
    for (const Asked& one : asked) {
        Error nameError = owned(xcb_request_check(c, one.named));
        if (!nameError)
            xcb_free_pixmap(c, one.pixmap);
        if (children_ && nameError && one.damage != 0)
            undrawn_[one.window] = Undrawn { one.damage, QRegion(QRect(QPoint(0, 0), one.size)) };
        else if (one.damage != 0)
            xcb_damage_destroy(c, one.damage);
    }
}

void X11Capturer::unredirectChildren()
{
    xcb_connection_t* c = connection_.raw();
    xcb_composite_unredirect_subwindows(c, connection_.root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    children_ = false;
    // Held windows keep their own redirect, and what is known of their drawing with it.
    std::vector<xcb_window_t> children;
    for (const auto& [window, undrawn] : undrawn_) {
        if (!held_.contains(window))
            children.push_back(window);
    }
    for (xcb_window_t window : children)
        forget(window);
}

void X11Capturer::forget(xcb_window_t window)
{
    const auto it = undrawn_.find(window);
    if (it == undrawn_.end())
        return;
    xcb_damage_destroy(connection_.raw(), it->second.damage);
    undrawn_.erase(it);
}

bool X11Capturer::drawn(xcb_window_t window, const QRect& rect)
{
    const auto it = undrawn_.find(window);
    if (it == undrawn_.end() || !it->second.left.intersects(rect))
        return true;
    xcb_connection_t* c = connection_.raw();
    if (scratch_ == 0) {
        scratch_ = xcb_generate_id(c);
        xcb_xfixes_create_region(c, scratch_, 0, nullptr);
    }
    const xcb_void_cookie_t subtract = xcb_damage_subtract_checked(c, it->second.damage, XCB_NONE, scratch_);
    auto region = owned(xcb_xfixes_fetch_region_reply(c, xcb_xfixes_fetch_region(c, scratch_), nullptr));
    if (owned(xcb_request_check(c, subtract)) || !region) {
        // The window is gone, and its damage with it: the picture finds it closed.
        undrawn_.erase(it);
        return true;
    }
    const xcb_rectangle_t* rects = xcb_xfixes_fetch_region_rectangles(region.get());
    const int count = xcb_xfixes_fetch_region_rectangles_length(region.get());
    QRegion& left = it->second.left;
    for (int i = 0; i < count; ++i)
        left -= QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    if (left.isEmpty()) {
        forget(window);
        return true;
    }
    return !left.intersects(rect);
}

bool X11Capturer::childrenDrawn(const QRect& box, const std::vector<TopLevel>& tops)
{
    for (const TopLevel& top : tops) {
        const QRect part = top.outer.intersected(box);
        if (top.ours || !top.drawn || part.isEmpty())
            continue;
        if (!drawn(top.id, part.translated(-top.outer.topLeft() - QPoint(top.border, top.border))))
            return false;
    }
    return true;
}

bool X11Capturer::waitUntil(const std::function<bool()>& ready)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(firstDrawingWaitMs);
    pollfd socket { xcb_get_file_descriptor(connection_.raw()), POLLIN, 0 };
    while (!ready()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0)
            return false;
        // Woken by the server's news of drawing, or after a moment in case it came in already.
        ::poll(&socket, 1, int(std::min<long long>(left, 10)));
        connection_.drain();
    }
    return true;
}

std::unique_ptr<Damage> X11Capturer::followWindow(quint32 id)
{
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
        top.border = border;
        top.depth = geometry->depth;
        top.drawn = attributes->map_state == XCB_MAP_STATE_VIEWABLE
            && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
        top.ours = connection_.ours(cardinal(pid.get()).value_or(0));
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
            if (connection_.ours(cardinal(pid.get()).value_or(0)))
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
    // that background; redirected before it is shown, it does so into a pixmap we can read, as
    // soon as it is mapped. Under every other window it shows only where the root showed, and the same
    // pixels, so the user sees nothing of it.
    xcb_connection_t* c = connection_.raw();
    const xcb_window_t probe = xcb_generate_id(c);
    const uint32_t values[] = { XCB_BACK_PIXMAP_PARENT_RELATIVE, 1 };
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, connection_.root(), int16_t(box.x()), int16_t(box.y()),
        uint16_t(box.width()), uint16_t(box.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
        XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
    const uint32_t below[] = { XCB_STACK_MODE_BELOW };
    xcb_configure_window(c, probe, XCB_CONFIG_WINDOW_STACK_MODE, below);
    // Already redirected with the root's other children when they are; the second request is
    // refused then, harmlessly.
    xcb_composite_redirect_window(c, probe, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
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
