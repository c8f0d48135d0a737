#include "platform/x11/x11_damage.h"

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_reply.h"

#include <xcb/damage.h>
#include <xcb/xfixes.h>

#include <QList>
#include <QSize>

#include <algorithm>
#include <vector>

namespace tovanel::x11 {

namespace {

class Record;

} // namespace

struct DamageReports::Shared {
    // None once the reports are closed; the connection goes with them.
    const Connection* connection = nullptr;
    bool available = false;
    // The event number of DamageNotify on this connection.
    uint8_t notifyEvent = 0;
    int listener = 0;
    std::vector<Record*> screens;
    std::vector<Record*> windows;
};

namespace {

class Record final : public Damage {
public:
    Record(
        std::shared_ptr<DamageReports::Shared> shared, xcb_drawable_t drawable, std::optional<QRect> screen)
        : shared_(std::move(shared))
        , drawable_(drawable)
        , screen_(screen)
    {
        xcb_connection_t* c = shared_->connection->raw();
        // Told before the damage object exists, so that a window closed after it is known to be.
        if (!screen_)
            shared_->connection->select(drawable, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        std::optional<xcb_get_geometry_cookie_t> geometry;
        if (!screen_)
            geometry = xcb_get_geometry(c, drawable);
        damage_ = xcb_generate_id(c);
        region_ = xcb_generate_id(c);
        xcb_xfixes_create_region(c, region_, 0, nullptr);
        created_ = !owned(xcb_request_check(
            c, xcb_damage_create_checked(c, damage_, drawable, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY)));
        if (geometry) {
            auto reply = owned(xcb_get_geometry_reply(c, *geometry, nullptr));
            if (reply)
                size_ = QSize(reply->width, reply->height);
        }
        // A new damage object of a window starts with the whole window reported, for a client that
        // is yet to copy it; the picture this record vouches for is taken after, so empty it.
        if (created_)
            xcb_damage_subtract(c, damage_, XCB_NONE, XCB_NONE);
        if (screen_)
            shared_->screens.push_back(this);
        else
            shared_->windows.push_back(this);
    }

    ~Record() override
    {
        std::erase(shared_->screens, this);
        std::erase(shared_->windows, this);
        if (shared_->connection == nullptr)
            return;
        xcb_connection_t* c = shared_->connection->raw();
        // The server has already freed the damage object of a window that was destroyed; the error
        // that destroying it again earns is thrown away with the other unasked-for ones.
        if (created_)
            xcb_damage_destroy(c, damage_);
        xcb_xfixes_destroy_region(c, region_);
        xcb_flush(c);
    }

    bool created() const { return created_; }
    xcb_damage_damage_t damage() const { return damage_; }
    xcb_drawable_t drawable() const { return drawable_; }
    void told() { told_ = true; }
    void closed() { gone_ = true; }
    // The window's pixels may have been replaced without a report of drawing: the server gives a
    // window new storage when it is shown again, given another parent or another size.
    void replaced() { replaced_ = true; }
    void resized(const QSize& size)
    {
        if (size != size_)
            replaced_ = true;
        size_ = size;
    }
    const std::optional<QRect>& screen() const { return screen_; }
    void setOursOver(bool ours) { oursOver_ = ours; }

    std::optional<QRegion> drawn() override
    {
        if (shared_->connection == nullptr || !created_)
            return std::nullopt;
        const Connection& connection = *shared_->connection;
        xcb_connection_t* c = connection.raw();
        connection.drain();
        if (gone_ || replaced_)
            return std::nullopt;
        // The server tells the first drawing after each read with one event, sent as soon as it
        // draws: without such an event since the last read, nothing was drawn, and no request is
        // needed. The screen's records still ask, for the copies to the screen that are still due.
        if (!screen_ && !told_)
            return QRegion();
        // Cleared before the request goes out: an event read after it tells of drawing after it.
        told_ = false;

        // The screen shows a redirected window's drawing only once the server has copied it there,
        // which it does before it next waits, or at once for a picture of the screen. Asking for one
        // pixel of it first makes every copy still due land in the damage read next.
        std::optional<xcb_get_image_cookie_t> settle;
        if (screen_) {
            settle = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection.root(), int16_t(screen_->x()),
                int16_t(screen_->y()), 1, 1, ~0u);
        }
        const xcb_void_cookie_t subtract = xcb_damage_subtract_checked(c, damage_, XCB_NONE, region_);
        auto region = owned(xcb_xfixes_fetch_region_reply(c, xcb_xfixes_fetch_region(c, region_), nullptr));
        if (settle)
            owned(xcb_get_image_reply(c, *settle, nullptr));
        connection.drain();
        // The damage object of a window that was destroyed is gone with it.
        if (owned(xcb_request_check(c, subtract)) || !region)
            return std::nullopt;
        if (oursOver_)
            return std::nullopt;

        const xcb_rectangle_t* rects = xcb_xfixes_fetch_region_rectangles(region.get());
        const int count = xcb_xfixes_fetch_region_rectangles_length(region.get());
        QList<QRect> parts;
        parts.reserve(count);
        for (int i = 0; i < count; ++i)
            parts.append(QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height));
        QRegion drawn;
        // The server's regions are already split into bands of disjoint rectangles.
        drawn.setRects(parts.constData(), int(parts.size()));
        return drawn;
    }

private:
    std::shared_ptr<DamageReports::Shared> shared_;
    xcb_drawable_t drawable_ = 0;
    std::optional<QRect> screen_;
    xcb_damage_damage_t damage_ = 0;
    xcb_xfixes_region_t region_ = 0;
    bool created_ = false;
    bool oursOver_ = false;
    // A DamageNotify may have come since the last read; at first the record has not been read.
    bool told_ = true;
    bool gone_ = false;
    bool replaced_ = false;
    // The window's size as last known, to tell a new size from a move.
    QSize size_;
};

} // namespace

DamageReports::DamageReports(const Connection& connection)
    : shared_(std::make_shared<Shared>())
{
    shared_->connection = &connection;
    xcb_connection_t* c = connection.raw();
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (damage == nullptr || damage->present == 0 || fixes == nullptr || fixes->present == 0)
        return;
    // Both extensions want their version asked before anything else; regions came with XFixes 2.
    const auto damageCookie = xcb_damage_query_version(c, 1, 1);
    const auto fixesCookie = xcb_xfixes_query_version(c, 5, 0);
    auto damageVersion = owned(xcb_damage_query_version_reply(c, damageCookie, nullptr));
    auto fixesVersion = owned(xcb_xfixes_query_version_reply(c, fixesCookie, nullptr));
    shared_->available = damageVersion && damageVersion->major_version >= 1 && fixesVersion
        && fixesVersion->major_version >= 2;
    if (!shared_->available)
        return;
    shared_->notifyEvent = uint8_t(damage->first_event + XCB_DAMAGE_NOTIFY);
    Shared* held = shared_.get();
    shared_->listener = connection.listen([held](const xcb_generic_event_t& event) {
        const uint8_t type = event.response_type & 0x7f;
        if (type == held->notifyEvent) {
            const auto& notify = reinterpret_cast<const xcb_damage_notify_event_t&>(event);
            for (Record* record : held->windows) {
                if (record->damage() == notify.damage)
                    record->told();
            }
        } else if (type == XCB_DESTROY_NOTIFY) {
            const auto& destroyed = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
            for (Record* record : held->windows) {
                if (record->drawable() == destroyed.window)
                    record->closed();
            }
        } else if ((event.response_type & 0x80) == 0) {
            // Only the server's own events: a window manager sends made-up ones that change nothing.
            const auto forWindow = [held](xcb_window_t window, const auto& change) {
                for (Record* record : held->windows) {
                    if (record->drawable() == window)
                        change(*record);
                }
            };
            if (type == XCB_MAP_NOTIFY) {
                forWindow(reinterpret_cast<const xcb_map_notify_event_t&>(event).window,
                    [](Record& record) { record.replaced(); });
            } else if (type == XCB_UNMAP_NOTIFY) {
                forWindow(reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window,
                    [](Record& record) { record.replaced(); });
            } else if (type == XCB_REPARENT_NOTIFY) {
                forWindow(reinterpret_cast<const xcb_reparent_notify_event_t&>(event).window,
                    [](Record& record) { record.replaced(); });
            } else if (type == XCB_CONFIGURE_NOTIFY) {
                const auto& configured = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
                const QSize size(configured.width, configured.height);
                forWindow(configured.window, [size](Record& record) { record.resized(size); });
            }
        }
    });
}

DamageReports::~DamageReports()
{
    if (shared_->listener != 0)
        shared_->connection->unlisten(shared_->listener);
    shared_->connection = nullptr;
}

bool DamageReports::available() const
{
    return shared_->available;
}

std::unique_ptr<Damage> DamageReports::followWindow(xcb_window_t window)
{
    if (!shared_->available)
        return nullptr;
    auto record = std::make_unique<Record>(shared_, window, std::nullopt);
    if (!record->created())
        return nullptr;
    return record;
}

std::unique_ptr<Damage> DamageReports::followScreen(const QRect& rect)
{
    if (!shared_->available || rect.isEmpty())
        return nullptr;
    auto record = std::make_unique<Record>(shared_, shared_->connection->root(), rect);
    if (!record->created())
        return nullptr;
    return record;
}

void DamageReports::screenShot(const QRect& rect, const QRect& ours)
{
    for (Record* record : shared_->screens) {
        const QRect& watched = *record->screen();
        // A picture of exactly this rectangle tells both ways; another one only where it found ours.
        if (watched == rect)
            record->setOursOver(ours.intersects(watched));
        else if (ours.intersects(watched))
            record->setOursOver(true);
    }
}

} // namespace tovanel::x11
