// A stand-in for another program's window, driven by the tests through its standard input.
//
//   test_window [--title T] [--class instance,Class] [--size WxH] [--at X,Y] [--fill SPEC] [--no-pid]
//
// SPEC is "solid RRGGBB", "checker RRGGBB RRGGBB CELL", "coords TAG" or "picture PATH": "coords"
// paints every pixel with red = x mod 256, green = y mod 256 and blue = TAG, so a picture of any
// part of the window tells exactly which part it shows; "picture" shows a binary PPM file (P6, 8
// bits) from the top left corner, white beyond it, so a test can show text it drew itself.
//
// Once the window is on screen and painted it prints "mapped <id>" (the window number in decimal).
// Then it reads one command a line and prints "ok <command>" when the command has taken effect, so
// a test waits for that line instead of sleeping:
//   title TEXT        retitles the window
//   fill SPEC         repaints it
//   pixel X Y RRGGBB  draws one pixel over the fill (the next repaint of that place paints the fill)
//   resize W H        asks for a new size; answered once the window has that size and is repainted
//   move X Y          asks the window manager to move it; answered once the request is sent
//   minimise          asks the window manager to iconify it; answered once it is unmapped
//   restore           maps it again; answered once it is mapped
//   activate          asks the window manager to make it the active window
//   late MS           from now on answers the window system's requests to repaint (Expose) MS
//                     milliseconds late, as a busy program would; 0 at once again
//   after-mapping MS WHAT
//                     once the next news of a changed keyboard map arrives, waits MS milliseconds
//                     and then, as another program would, takes the keyboard focus for its window
//                     (WHAT is "focus"), or, as the user would, clicks in the middle of its window
//                     (WHAT is "click"); answered at once
//   remake TITLE      destroys the window and makes a new one under the same number, with the
//                     title given, as a program closing a dialog and opening another does;
//                     answered once the new window is mapped
//   type-self N       from a connection of its own, as a second client, types N times the key "a"
//                     at about 700 keys a second into whatever has the focus; answered at once
//   typed-self        answers "ok typed-self " and how many keys "type-self" has posted so far
//   focus-outs        answers "ok focus-outs " and how many times the window lost the focus, for
//                     whatever reason, grabs included
//   crossings         answers "ok crossings " and how many times the pointer was told to leave or
//                     enter the window because a grab began or ended
//   nest              makes windows inside the window, as a toolkit's panels and buttons: a panel
//                     at (100, 50), 100 x 50, holding a button at (10, 10), 50 x 30, with a badge
//                     of its own at (40, 0), 10 x 10, and the button's neighbour at (70, 10),
//                     20 x 30 (each inside its parent); answered once they are mapped
//   grab-pointer WHICH
//                     takes the pointer for one of those windows (panel, button, badge or
//                     neighbour), as a menu or a drag inside a program does; answered "ok
//                     grab-pointer" once the server has given it, "error" when it would not
//   ungrab-pointer    lets the pointer go; answered once the server has it back
//   events            answers "ok events " and what the window received since the last time, each
//                     "button-press B X Y", "button-release B X Y" (X, Y inside the window),
//                     "key-press KEYSYM STATE" or "key-release KEYSYM STATE" (hexadecimal, the
//                     keysym read from the key map as it is when the key arrives), joined by "; "
//   text              answers "ok text " and the text typed into the window since the last time,
//                     read as a plain text field would from the keys and the key map
//   quit              ends the program
// Unknown commands are answered with "error <line>".
#include "command_loop.h"
#include "xcb_grabs.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <unistd.h>

#include <atomic>
#include <thread>
#include <utility>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Fill {
    enum class Kind { solid, checker, coords, picture };
    Kind kind = Kind::solid;
    uint32_t first = 0xffffff;
    uint32_t second = 0x000000;
    int cell = 16;
    uint32_t tag = 0;
    int pictureWidth = 0;
    int pictureHeight = 0;
    std::shared_ptr<const std::vector<uint32_t>> picture;

    uint32_t at(int x, int y) const
    {
        switch (kind) {
        case Kind::solid:
            return first;
        case Kind::checker:
            return ((x / cell + y / cell) % 2 == 0) ? first : second;
        case Kind::coords:
            return (uint32_t(x & 0xff) << 16) | (uint32_t(y & 0xff) << 8) | (tag & 0xff);
        case Kind::picture:
            if (x >= pictureWidth || y >= pictureHeight)
                return 0xffffff;
            return (*picture)[size_t(y) * size_t(pictureWidth) + size_t(x)];
        }
        return first;
    }
};

// Reads a binary PPM with 8-bit samples; comments in the header are not taken.
bool readPicture(const std::string& path, Fill& fill)
{
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int width = 0;
    int height = 0;
    int maximum = 0;
    if (!(file >> magic >> width >> height >> maximum) || magic != "P6" || width <= 0 || height <= 0
        || maximum != 255)
        return false;
    file.get();
    std::vector<unsigned char> bytes(size_t(width) * size_t(height) * 3);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size())))
        return false;
    auto pixels = std::make_shared<std::vector<uint32_t>>(size_t(width) * size_t(height));
    for (size_t i = 0; i < pixels->size(); ++i)
        (*pixels)[i] = (uint32_t(bytes[i * 3]) << 16) | (uint32_t(bytes[i * 3 + 1]) << 8) | bytes[i * 3 + 2];
    fill.pictureWidth = width;
    fill.pictureHeight = height;
    fill.picture = std::move(pixels);
    return true;
}

std::optional<Fill> parseFill(std::istringstream& words)
{
    std::string kind;
    words >> kind;
    Fill fill;
    auto colour = [&words](uint32_t& out) {
        std::string hex;
        words >> hex;
        if (hex.size() != 6)
            return false;
        out = uint32_t(std::strtoul(hex.c_str(), nullptr, 16));
        return true;
    };
    if (kind == "solid") {
        fill.kind = Fill::Kind::solid;
        if (!colour(fill.first))
            return std::nullopt;
    } else if (kind == "checker") {
        fill.kind = Fill::Kind::checker;
        if (!colour(fill.first) || !colour(fill.second) || !(words >> fill.cell) || fill.cell < 1)
            return std::nullopt;
    } else if (kind == "coords") {
        fill.kind = Fill::Kind::coords;
        if (!(words >> fill.tag))
            return std::nullopt;
    } else if (kind == "picture") {
        fill.kind = Fill::Kind::picture;
        std::string path;
        if (!(words >> path) || !readPicture(path, fill))
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    return fill;
}

class TestWindow {
public:
    TestWindow(xcb_connection_t* c, Fill fill)
        : c_(c)
        , screen_(xcb_setup_roots_iterator(xcb_get_setup(c)).data)
        , fill_(fill)
    {
    }

    ~TestWindow()
    {
        if (typist_.joinable())
            typist_.join();
    }

    bool create(const std::string& title, const std::string& instance, const std::string& klass, int x, int y,
        int width, int height, bool withPid)
    {
        instance_ = instance;
        klass_ = klass;
        x_ = x;
        y_ = y;
        withPid_ = withPid;
        width_ = width;
        height_ = height;
        if (window_ == 0) {
            window_ = xcb_generate_id(c_);
            gc_ = xcb_generate_id(c_);
        }
        // No background: the window shows only what this program paints, never a server fill.
        const uint32_t values[] = { XCB_BACK_PIXMAP_NONE,
            XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE
                | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_BUTTON_PRESS
                | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_ENTER_WINDOW
                | XCB_EVENT_MASK_LEAVE_WINDOW };
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen_->root, int16_t(x), int16_t(y),
            uint16_t(width), uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
            XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
        xcb_create_gc(c_, gc_, window_, 0, nullptr);

        setTitle(title);
        std::string wmClass = instance;
        wmClass.push_back('\0');
        wmClass += klass;
        wmClass.push_back('\0');
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
            uint32_t(wmClass.size()), wmClass.data());
        if (withPid) {
            const uint32_t pid = uint32_t(getpid());
            xcb_change_property(
                c_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        }
        // Ask the window manager to keep the position and size given: USPosition | USSize.
        uint32_t hints[18] = {};
        hints[0] = 1 | 2;
        hints[1] = uint32_t(x);
        hints[2] = uint32_t(y);
        hints[3] = uint32_t(width);
        hints[4] = uint32_t(height);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NORMAL_HINTS,
            XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
        // WM_HINTS with the input flag: the window takes the keyboard focus when it is activated.
        const uint32_t wmHints[9] = { 1, 1 };
        xcb_change_property(
            c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, wmHints);
        readKeymap();
        const xcb_atom_t protocols[] = { atom("WM_DELETE_WINDOW") };
        xcb_change_property(
            c_, XCB_PROP_MODE_REPLACE, window_, atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, 1, protocols);
        xcb_map_window(c_, window_);
        xcb_flush(c_);
        return xcb_connection_has_error(c_) == 0;
    }

    void setTitle(const std::string& title)
    {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
            uint32_t(title.size()), title.data());
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
            uint32_t(title.size()), title.data());
    }

    // Paints the given part of the window from the fill, in bands that fit one request.
    void paint(int x, int y, int width, int height)
    {
        x = std::max(0, x);
        y = std::max(0, y);
        width = std::min(width, width_ - x);
        height = std::min(height, height_ - y);
        if (width <= 0 || height <= 0)
            return;
        const uint32_t maxBytes = xcb_get_maximum_request_length(c_) * 4 - 64;
        const int rowsPerBand = std::max(1, int(maxBytes / (uint32_t(width) * 4)));
        std::vector<uint32_t> band;
        for (int top = y; top < y + height; top += rowsPerBand) {
            const int rows = std::min(rowsPerBand, y + height - top);
            band.resize(size_t(width) * size_t(rows));
            for (int row = 0; row < rows; ++row)
                for (int column = 0; column < width; ++column)
                    band[size_t(row) * size_t(width) + size_t(column)] = fill_.at(x + column, top + row);
            xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, uint16_t(width), uint16_t(rows),
                int16_t(x), int16_t(top), 0, screen_->root_depth, uint32_t(band.size() * 4),
                reinterpret_cast<const uint8_t*>(band.data()));
        }
    }

    void paintAll() { paint(0, 0, width_, height_); }

    // Waits until the server has handled everything sent so far.
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    void sendToRoot(xcb_atom_t type, uint32_t d0, uint32_t d1 = 0)
    {
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window_;
        event.type = type;
        event.data.data32[0] = d0;
        event.data.data32[1] = d1;
        xcb_send_event(c_, 0, screen_->root,
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&event));
    }

    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply
            = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    }

    // Handles one event; false when the program should end.
    bool handle(xcb_generic_event_t* event)
    {
        switch (event->response_type & 0x7f) {
        case XCB_EXPOSE: {
            auto* expose = reinterpret_cast<xcb_expose_event_t*>(event);
            if (lateMs_ > 0) {
                // One wait for a whole burst of requests: those that came during it are answered
                // at once after it.
                const auto now = std::chrono::steady_clock::now();
                if (now > lateUntil_ + std::chrono::milliseconds(100)) {
                    lateUntil_ = now + std::chrono::milliseconds(lateMs_);
                    std::this_thread::sleep_until(lateUntil_);
                }
            }
            paint(expose->x, expose->y, expose->width, expose->height);
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            if (configure->window != window_)
                break;
            const bool grew = configure->width > width_ || configure->height > height_;
            width_ = configure->width;
            height_ = configure->height;
            if (grew)
                paintAll();
            if (pendingResize_ && width_ == pendingWidth_ && height_ == pendingHeight_) {
                pendingResize_ = false;
                paintAll();
                sync();
                answer("resize");
            }
            break;
        }
        case XCB_MAP_NOTIFY:
            if (reinterpret_cast<xcb_map_notify_event_t*>(event)->window != window_)
                break;
            paintAll();
            sync();
            if (!announced_) {
                announced_ = true;
                std::printf("mapped %u\n", window_);
                std::fflush(stdout);
            }
            if (pendingMap_) {
                pendingMap_ = false;
                answer("restore");
            }
            if (pendingRemake_) {
                pendingRemake_ = false;
                answer("remake");
            }
            break;
        case XCB_FOCUS_OUT:
            if (reinterpret_cast<xcb_focus_out_event_t*>(event)->event == window_)
                ++focusOuts_;
            break;
        case XCB_ENTER_NOTIFY:
        case XCB_LEAVE_NOTIFY:
            // Normal is 0: the pointer moved; anything else a grab began or ended.
            if (reinterpret_cast<xcb_enter_notify_event_t*>(event)->mode != 0)
                ++grabCrossings_;
            break;
        case XCB_UNMAP_NOTIFY:
            if (reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window != window_)
                break;
            if (pendingUnmap_) {
                pendingUnmap_ = false;
                answer("minimise");
            }
            break;
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            auto* button = reinterpret_cast<xcb_button_press_event_t*>(event);
            const bool press = (event->response_type & 0x7f) == XCB_BUTTON_PRESS;
            log(std::string(press ? "button-press " : "button-release ") + std::to_string(button->detail)
                + " " + std::to_string(button->event_x) + " " + std::to_string(button->event_y));
            break;
        }
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE: {
            auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
            const bool press = (event->response_type & 0x7f) == XCB_KEY_PRESS;
            const uint32_t sym = keysymOf(key->detail, key->state);
            char line[64];
            std::snprintf(
                line, sizeof line, "%s %x %x", press ? "key-press" : "key-release", sym, key->state);
            log(line);
            // A plain text field: keys with Control, Alt or Super held are commands, not text.
            if (press && (key->state & (XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4)) == 0)
                appendText(sym);
            break;
        }
        case XCB_MAPPING_NOTIFY:
            // Read the new map at once, as toolkits do, so the keys after this news are read with it.
            readKeymap();
            if (!afterMapping_.empty()) {
                usleep(useconds_t(afterMappingMs_) * 1000);
                actNow(std::exchange(afterMapping_, std::string()));
            }
            break;
        case XCB_CLIENT_MESSAGE: {
            auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->data.data32[0] == atom("WM_DELETE_WINDOW"))
                return false;
            break;
        }
        default:
            break;
        }
        return true;
    }

    // Carries out one command line; false when the program should end.
    bool command(const std::string& line)
    {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        if (verb == "quit")
            return false;
        if (verb == "title") {
            std::string title = line.size() > 6 ? line.substr(6) : std::string();
            setTitle(title);
            sync();
            answer(verb);
        } else if (verb == "fill") {
            std::optional<Fill> fill = parseFill(words);
            if (!fill)
                return fail(line);
            fill_ = *fill;
            paintAll();
            sync();
            answer(verb);
        } else if (verb == "pixel") {
            int x = 0;
            int y = 0;
            std::string hex;
            if (!(words >> x >> y >> hex) || hex.size() != 6 || x < 0 || y < 0 || x >= width_ || y >= height_)
                return fail(line);
            const uint32_t colour = uint32_t(std::strtoul(hex.c_str(), nullptr, 16));
            xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, 1, 1, int16_t(x), int16_t(y), 0,
                screen_->root_depth, 4, reinterpret_cast<const uint8_t*>(&colour));
            sync();
            answer(verb);
        } else if (verb == "resize") {
            int width = 0;
            int height = 0;
            if (!(words >> width >> height) || width < 1 || height < 1)
                return fail(line);
            pendingResize_ = true;
            pendingWidth_ = width;
            pendingHeight_ = height;
            const uint32_t values[] = { uint32_t(width), uint32_t(height) };
            xcb_configure_window(c_, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
            xcb_flush(c_);
        } else if (verb == "move") {
            int x = 0;
            int y = 0;
            if (!(words >> x >> y))
                return fail(line);
            const uint32_t values[] = { uint32_t(x), uint32_t(y) };
            xcb_configure_window(c_, window_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
            sync();
            answer(verb);
        } else if (verb == "minimise") {
            pendingUnmap_ = true;
            // ICCCM: ask for IconicState (3) through WM_CHANGE_STATE.
            sendToRoot(atom("WM_CHANGE_STATE"), 3);
            xcb_flush(c_);
        } else if (verb == "restore") {
            pendingMap_ = true;
            xcb_map_window(c_, window_);
            xcb_flush(c_);
        } else if (verb == "events") {
            takeEvents();
            std::string joined;
            for (const std::string& entry : log_)
                joined += (joined.empty() ? "" : "; ") + entry;
            log_.clear();
            answer("events " + joined);
        } else if (verb == "text") {
            takeEvents();
            answer("text " + text_);
            text_.clear();
        } else if (verb == "late") {
            int ms = -1;
            if (!(words >> ms) || ms < 0)
                return fail(line);
            lateMs_ = ms;
            answer(verb);
        } else if (verb == "after-mapping") {
            int ms = 0;
            std::string what;
            if (!(words >> ms >> what) || ms < 0 || (what != "focus" && what != "click"))
                return fail(line);
            afterMappingMs_ = ms;
            afterMapping_ = what;
            sync();
            answer(verb);
        } else if (verb == "remake") {
            const std::string title = line.size() > 7 ? line.substr(7) : std::string();
            xcb_free_gc(c_, gc_);
            xcb_destroy_window(c_, window_);
            pendingRemake_ = true;
            // The same numbers, which this program may use again once they are freed.
            create(title, instance_, klass_, x_, y_, width_, height_, withPid_);
        } else if (verb == "type-self") {
            int count = 0;
            if (!(words >> count) || count < 1 || typist_.joinable())
                return fail(line);
            const uint8_t key = keycodeOf('a');
            if (key == 0)
                return fail(line);
            typist_ = std::thread([this, count, key] { typeSelf(count, key); });
            answer(verb);
        } else if (verb == "typed-self") {
            answer("typed-self " + std::to_string(typedSelf_.load()));
        } else if (verb == "focus-outs") {
            takeEvents();
            answer("focus-outs " + std::to_string(focusOuts_));
        } else if (verb == "crossings") {
            takeEvents();
            answer("crossings " + std::to_string(grabCrossings_));
        } else if (verb == "nest") {
            nest();
            sync();
            answer(verb);
        } else if (verb == "grab-pointer") {
            std::string which;
            words >> which;
            const auto inner = inner_.find(which);
            if (inner == inner_.end() || !grabPointer(inner->second))
                return fail(line);
            answer(verb);
        } else if (verb == "ungrab-pointer") {
            xcb_ungrab_pointer(c_, XCB_CURRENT_TIME);
            sync();
            answer(verb);
        } else if (verb == "activate") {
            // Source 2 says a pager asks, which window managers honour without focus-stealing checks.
            sendToRoot(atom("_NET_ACTIVE_WINDOW"), 2, XCB_CURRENT_TIME);
            sync();
            answer(verb);
        } else {
            return fail(line);
        }
        return true;
    }

private:
    // A window inside another that only takes input, mapped at once (its parent is shown already).
    xcb_window_t inside(xcb_window_t parent, int x, int y, int width, int height)
    {
        const xcb_window_t window = xcb_generate_id(c_);
        xcb_create_window(c_, 0, window, parent, int16_t(x), int16_t(y), uint16_t(width), uint16_t(height), 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(c_, window);
        return window;
    }

    void nest()
    {
        const xcb_window_t panel = inside(window_, 100, 50, 100, 50);
        const xcb_window_t button = inside(panel, 10, 10, 50, 30);
        inner_ = { { "panel", panel }, { "button", button }, { "badge", inside(button, 40, 0, 10, 10) },
            { "neighbour", inside(panel, 70, 10, 20, 30) } };
    }

    bool grabPointer(xcb_window_t window) { return tovanel::testing::grabPointer(c_, window); }

    void actNow(const std::string& what)
    {
        if (what == "focus") {
            xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
        } else {
            xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
                c_, xcb_translate_coordinates(c_, window_, screen_->root, 0, 0), nullptr);
            if (at == nullptr)
                return;
            const int16_t x = int16_t(at->dst_x + width_ / 2);
            const int16_t y = int16_t(at->dst_y + height_ / 2);
            std::free(at);
            xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen_->root, x, y, 0);
            xcb_test_fake_input(c_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(c_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        xcb_flush(c_);
    }

    uint8_t keycodeOf(uint32_t sym) const
    {
        if (perKeycode_ == 0)
            return 0;
        for (size_t at = 0; at < keysyms_.size(); at += size_t(perKeycode_)) {
            if (keysyms_[at] == sym)
                return uint8_t(minKeycode_ + at / size_t(perKeycode_));
        }
        return 0;
    }

    // A second client of its own, as another program typing fast.
    void typeSelf(int count, uint8_t key)
    {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c) != 0) {
            xcb_disconnect(c);
            return;
        }
        for (int n = 0; n < count; ++n) {
            xcb_test_fake_input(c, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(c, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_flush(c);
            typedSelf_ = n + 1;
            usleep(1430);
        }
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        xcb_disconnect(c);
    }

    // Everything the server sent before this point has arrived once a round trip is done.
    void takeEvents()
    {
        sync();
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            handle(event);
            std::free(event);
        }
    }

    void log(const std::string& entry) { log_.push_back(entry); }

    void readKeymap()
    {
        const xcb_setup_t* setup = xcb_get_setup(c_);
        minKeycode_ = setup->min_keycode;
        const uint8_t count = uint8_t(setup->max_keycode - setup->min_keycode + 1);
        xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
            c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, count), nullptr);
        keysyms_.clear();
        perKeycode_ = 0;
        if (reply == nullptr)
            return;
        perKeycode_ = reply->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        keysyms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
        std::free(reply);
    }

    // The keysym a key gives with the state's group and Shift, as the core protocol reads it.
    uint32_t keysymOf(uint8_t keycode, uint16_t state) const
    {
        if (perKeycode_ == 0 || keycode < minKeycode_)
            return 0;
        const size_t start = size_t(keycode - minKeycode_) * size_t(perKeycode_);
        if (start + size_t(perKeycode_) > keysyms_.size())
            return 0;
        const int group = ((state >> 13) & 3) == 1 ? 1 : 0;
        const int level = (state & XCB_MOD_MASK_SHIFT) != 0 ? 1 : 0;
        const int column = group * 2 + level;
        uint32_t sym = column < perKeycode_ ? keysyms_[start + size_t(column)] : 0;
        if (sym == 0)
            sym = keysyms_[start + size_t(group * 2)];
        return sym;
    }

    void appendText(uint32_t sym)
    {
        uint32_t code = 0;
        if ((sym >= 0x20 && sym <= 0x7e) || (sym >= 0xa0 && sym <= 0xff))
            code = sym;
        else if (sym >= 0x01000100 && sym <= 0x0110ffff)
            code = sym - 0x01000000;
        else if (sym == 0xff0d)
            code = '\n';
        else if (sym == 0xff09)
            code = '\t';
        else
            return;
        // UTF-8
        if (code < 0x80) {
            text_.push_back(char(code));
        } else if (code < 0x800) {
            text_.push_back(char(0xc0 | (code >> 6)));
            text_.push_back(char(0x80 | (code & 0x3f)));
        } else if (code < 0x10000) {
            text_.push_back(char(0xe0 | (code >> 12)));
            text_.push_back(char(0x80 | ((code >> 6) & 0x3f)));
            text_.push_back(char(0x80 | (code & 0x3f)));
        } else {
            text_.push_back(char(0xf0 | (code >> 18)));
            text_.push_back(char(0x80 | ((code >> 12) & 0x3f)));
            text_.push_back(char(0x80 | ((code >> 6) & 0x3f)));
            text_.push_back(char(0x80 | (code & 0x3f)));
        }
    }

    static void answer(const std::string& verb)
    {
        std::printf("ok %s\n", verb.c_str());
        std::fflush(stdout);
    }

    static bool fail(const std::string& line)
    {
        std::printf("error %s\n", line.c_str());
        std::fflush(stdout);
        return true;
    }

    xcb_connection_t* c_;
    xcb_screen_t* screen_;
    Fill fill_;
    xcb_window_t window_ = 0;
    xcb_gcontext_t gc_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool announced_ = false;
    bool pendingResize_ = false;
    int pendingWidth_ = 0;
    int pendingHeight_ = 0;
    bool pendingUnmap_ = false;
    bool pendingMap_ = false;
    int lateMs_ = 0;
    std::chrono::steady_clock::time_point lateUntil_;
    bool pendingRemake_ = false;
    std::string instance_;
    std::string klass_;
    int x_ = 0;
    int y_ = 0;
    bool withPid_ = true;
    std::string afterMapping_;
    int afterMappingMs_ = 0;
    int focusOuts_ = 0;
    int grabCrossings_ = 0;
    std::thread typist_;
    std::atomic<int> typedSelf_ { 0 };
    std::vector<std::string> log_;
    // The windows made by "nest", by name.
    std::map<std::string, xcb_window_t> inner_;
    std::string text_;
    std::vector<uint32_t> keysyms_;
    int perKeycode_ = 0;
    uint8_t minKeycode_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    std::string title = "test window";
    std::string instance = "test_window";
    std::string klass = "TestWindow";
    int width = 320;
    int height = 200;
    int x = 40;
    int y = 40;
    bool withPid = true;
    Fill fill;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--title" && hasValue) {
            title = argv[++i];
        } else if (arg == "--class" && hasValue) {
            const std::string value = argv[++i];
            const size_t comma = value.find(',');
            instance = value.substr(0, comma);
            klass = comma == std::string::npos ? value : value.substr(comma + 1);
        } else if (arg == "--size" && hasValue) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2)
                return 2;
        } else if (arg == "--at" && hasValue) {
            if (std::sscanf(argv[++i], "%d,%d", &x, &y) != 2)
                return 2;
        } else if (arg == "--fill" && hasValue) {
            std::istringstream words(argv[++i]);
            std::optional<Fill> parsed = parseFill(words);
            if (!parsed)
                return 2;
            fill = *parsed;
        } else if (arg == "--no-pid") {
            withPid = false;
        } else {
            std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
            return 2;
        }
    }

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0)
        return 1;
    TestWindow window(c, fill);
    if (!window.create(title, instance, klass, x, y, width, height, withPid))
        return 1;

    tovanel::testing::commandLoop(
        c, [&window](xcb_generic_event_t* event) { return window.handle(event); },
        [&window](const std::string& line) { return window.command(line); });
    xcb_disconnect(c);
    return 0;
}
