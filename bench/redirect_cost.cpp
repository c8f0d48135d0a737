// What taking pictures costs other programs: the X server's CPU while another program's 1920×1080
// window repaints all of itself 60 times a second, and the X server's memory for each 1920×1080 window
// mapped, in one run (under scripts/with-desktop):
//   - without Tovanel: no connection of the capture layer at all;
//   - Tovanel idle: the desktop layer open (as the program holds it from its start), nothing watched;
//   - one other window watched: a 340×900 window of a third program looked at once a second as a watch
//     looks at it;
//   - every window redirected: the root's children redirected for good, as the capture layer once did
//     from its start, for comparison.
// The memory is what the X server's pixmaps take (X-Resource), windows' own pixmaps included.
// Rounds alternate the cases, so that each meets the machine's load of the same minutes; the medians
// and their ratios against the case without Tovanel are printed last.
//   scripts/with-desktop build/bench/bench_redirect_cost [seconds per case=8] [rounds=3]
#include "capture/capture.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_reply.h"

#include "median.h"
#include "process_cpu.h"
#include "test_window_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <xcb/composite.h>
#include <xcb/res.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace tovanel;

enum class Case { without, idle, watching, everything };
constexpr const char* caseNames[] = { "without Tovanel", "Tovanel idle, nothing watched",
    "one other window watched", "every window redirected (as before)" };

// Turns the event loop for `ms`, calling `each` once a second.
void spend(int ms, const std::function<void()>& each)
{
    QElapsedTimer timer;
    timer.start();
    qint64 next = 0;
    while (timer.elapsed() < ms) {
        if (each && timer.elapsed() >= next) {
            each();
            next += 1000;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

std::optional<WindowInfo> listed(const x11::Desktop& desktop, quint32 id)
{
    for (int attempt = 0; attempt < 400; ++attempt) {
        for (const WindowInfo& window : desktop.windows().list(WindowListing::onScreen)) {
            if (window.id == id)
                return window;
        }
        QThread::msleep(25);
    }
    return std::nullopt;
}

// The bytes of every pixmap the X server holds, windows' own pixmaps included, summed over its
// clients (X-Resource): unlike the server's resident memory, which keeps what it once took, this
// falls again when pixmaps go.
double serverPixmapMb(xcb_connection_t* c)
{
    auto clients = x11::owned(xcb_res_query_clients_reply(c, xcb_res_query_clients(c), nullptr));
    if (!clients)
        return 0;
    std::vector<xcb_res_query_client_pixmap_bytes_cookie_t> cookies;
    xcb_res_client_iterator_t it = xcb_res_query_clients_clients_iterator(clients.get());
    for (; it.rem > 0; xcb_res_client_next(&it))
        cookies.push_back(xcb_res_query_client_pixmap_bytes(c, it.data->resource_base));
    double bytes = 0;
    for (const auto cookie : cookies) {
        auto reply = x11::owned(xcb_res_query_client_pixmap_bytes_reply(c, cookie, nullptr));
        if (reply)
            bytes += double(reply->bytes) + double(reply->bytes_overflow) * 4294967296.0;
    }
    return bytes / (1024.0 * 1024.0);
}

// One case set up: what the capture layer holds open while the X server is measured.
struct Setting {
    std::unique_ptr<x11::Desktop> desktop;
    std::unique_ptr<x11::Connection> everything;
    std::unique_ptr<Capture> capture;
    Area area;
    Capture::Memory memory;

    bool open(Case which, quint32 watched)
    {
        if (which == Case::without)
            return true;
        if (which == Case::everything) {
            everything = x11::Connection::open();
            xcb_composite_redirect_subwindows(
                everything->raw(), everything->root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
            std::free(xcb_get_input_focus_reply(
                everything->raw(), xcb_get_input_focus(everything->raw()), nullptr));
            return true;
        }
        desktop = x11::Desktop::open();
        if (!desktop)
            return false;
        if (which == Case::watching) {
            const std::optional<WindowInfo> info = listed(*desktop, watched);
            if (!info)
                return false;
            capture = std::make_unique<Capture>(desktop->windows(), desktop->capturer());
            area.basis = Area::Basis::window;
            area.rect = QRectF(0, 0, 340, 900);
            area.windowSize = info->frame.size();
            area.window = WindowRef { info->bundleID, info->appName, info->title, info->id };
        }
        return true;
    }

    void look()
    {
        if (capture)
            capture->look(area, memory);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int seconds = args.size() > 1 ? args.at(1).toInt() : 8;
    const int rounds = args.size() > 2 ? args.at(2).toInt() : 3;
    const qint64 server = bench::harnessProcess({ "Xvfb", "Xorg" });
    if (server <= 0) {
        std::fprintf(stderr, "no X server of the desktop harness: run this through scripts/with-desktop\n");
        return 1;
    }

    QProcess repainting;
    repainting.start(QStringLiteral(REPAINTING_WINDOW),
        { QStringLiteral("1920"), QStringLiteral("1080"), QStringLiteral("60"), QStringLiteral("0"),
            QStringLiteral("0") });
    if (!repainting.waitForReadyRead(30'000) || !repainting.readLine().startsWith("mapped ")) {
        std::fprintf(stderr, "the repainting window did not start\n");
        return 1;
    }
    TestWindowProcess watched(QStringLiteral(TEST_WINDOW));
    TestWindowProcess::Options options;
    options.title = QStringLiteral("Watched");
    options.windowClass = QStringLiteral("watched,WatchedApp");
    options.size = QSize(340, 900);
    options.at = QPoint(1500, 100);
    options.fill = QStringLiteral("coords 4");
    if (!watched.start(options)) {
        std::fprintf(stderr, "the watched window did not start\n");
        return 1;
    }

    const Case cases[] = { Case::without, Case::idle, Case::watching, Case::everything };
    QList<double> cpu[4];
    for (int round = 0; round < rounds; ++round) {
        for (const Case which : cases) {
            Setting setting;
            if (!setting.open(which, watched.id())) {
                std::fprintf(stderr, "%s: could not be set up\n", caseNames[int(which)]);
                return 1;
            }
            // A second to settle: the watch's first looks, the windows' repaints after a redirect.
            spend(1000, [&] { setting.look(); });
            const bench::CpuReading before = bench::cpuReadingOf(server);
            spend(seconds * 1000, [&] { setting.look(); });
            const double used = bench::cpuSecondsBetween(before, bench::cpuReadingOf(server));
            cpu[int(which)].append(used);
            std::printf("round %d, %-40s X server %.3f s CPU in %d s\n", round + 1, caseNames[int(which)],
                used, seconds);
            std::fflush(stdout);
        }
    }

    // Memory: ten more 1920×1080 windows mapped in each case, against the X server's pixmaps just
    // before them.
    std::unique_ptr<x11::Connection> asker = x11::Connection::open();
    double perWindow[4] = {};
    for (const Case which : cases) {
        Setting setting;
        if (!setting.open(which, watched.id()))
            return 1;
        spend(1000, [&] { setting.look(); });
        const double before = serverPixmapMb(asker->raw());
        std::vector<std::unique_ptr<TestWindowProcess>> big;
        for (int i = 0; i < 10; ++i) {
            auto window = std::make_unique<TestWindowProcess>(QStringLiteral(TEST_WINDOW));
            TestWindowProcess::Options o;
            o.title = QStringLiteral("Big %1").arg(i);
            o.windowClass = QStringLiteral("big,BigApp");
            o.size = QSize(1920, 1080);
            o.at = QPoint(0, 0);
            o.fill = QStringLiteral("solid 405060");
            if (!window->start(o))
                return 1;
            big.push_back(std::move(window));
        }
        spend(1000, [&] { setting.look(); });
        const double after = serverPixmapMb(asker->raw());
        perWindow[int(which)] = (after - before) / 10.0;
        std::printf(
            "%-40s X server pixmaps %.1f MB before ten 1920x1080 windows, %.1f MB with them: %.1f MB each\n",
            caseNames[int(which)], before, after, perWindow[int(which)]);
        std::fflush(stdout);
        big.clear();
        spend(1000, nullptr);
    }

    const double base = bench::median(cpu[0]);
    std::printf(
        "\nX server CPU while a 1920x1080 window repaints 60 times a second (median of %d rounds of %d s):\n",
        rounds, seconds);
    for (const Case which : cases) {
        const double m = bench::median(cpu[int(which)]);
        std::printf("  %-40s %.3f s  x%.2f\n", caseNames[int(which)], m, base > 0 ? m / base : 0.0);
    }
    std::printf("X server memory for each 1920x1080 window mapped:\n");
    for (const Case which : cases)
        std::printf("  %-40s %.1f MB\n", caseNames[int(which)], perWindow[int(which)]);

    repainting.closeWriteChannel();
    repainting.waitForFinished(5000);
    return 0;
}
