// Idle as a person meets it: the built program, started with a private store, left alone beside ten
// unchanged 640×400 chat windows, each in its own place on the screen and watched whole by its own
// behavior, as a person who follows ten chats has them. Stretches of the same length in one run,
// each after a warm-up:
//   - the windows alone, nothing else running: what the X server and window manager cost anyway,
//     sampled again beside every case below, so that a case is weighed against the machine's load
//     of its own minutes;
//   - Tovanel with ten translation behaviors watching the whole of those windows once a second, and
//     with the same behaviors, none watching; each with the mark's animation on (its default) and
//     off, which tells the watches' share from the mark's; and none watching, the animation on, with
//     the main window minimised (no mark seen), and with the main window wholly covered by another
//     program's window the size of the screen. A minimised or covered case is sampled only once
//     the window manager says the window is minimised (_NET_WM_STATE_HIDDEN), or stacks the other
//     window over it, and is refused when that no longer holds at the end of its stretch.
// For each, the CPU of Tovanel, the X server and the window manager from /proc, as a share of one
// core, Tovanel's resident memory (and what the ten watches add to it: a watching case's against
// the resting case of the same mark, in the same run), how often Tovanel's main thread was woken a
// second and the CPU it spent per wake-up, and the machine's load average; the results are what
// Tovanel adds to the windows alone sampled beside it. The fake model server on 127.0.0.1 reads each
// window once; nothing changes after that. Given the path of another build of the program (the one before a
// change), every case runs with both, one after the other, each beside its own sample of the windows
// alone, so that both meet the same machine. TOVANEL_IDLE_CASES="1,5" runs only those cases (counted
// from 1 in the order above: watching animated, resting animated, watching still, resting still,
// minimised, covered). Run on the private desktop:
//   scripts/with-desktop build-rel/bench/bench_idle_process [seconds=60] [runs=1] [path of another tovanel]
#include "e2e_support.h"
#include "fake_model_server.h"
#include "median.h"
#include "process_cpu.h"
#include "test_window_process.h"
#include "window_manager_message.h"

#include "base/json.h"
#include "model/project.h"
#include "model/settings.h"
#include "platform/x11/x11_windows.h"
#include "store/sealed_file.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tovanel {
namespace {

using namespace tovanel::bench;

constexpr int chats = 10;
constexpr QSize chatSize { 640, 400 };
constexpr int warmUpMs = 15000;

struct Share {
    double tovanel = 0;
    double server = 0;
    double manager = 0;
    double residentMb = 0;
    qsizetype requests = 0;
    // Tovanel's main thread: how often it was woken a second, and its CPU per wake-up in ms.
    double wakeUps = 0;
    double msPerWakeUp = 0;
    // The machine's load average over the last minute, at the end of the stretch.
    double load = 0;

    double all() const { return tovanel + server + manager; }
};

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().split(' ').value(0).toDouble();
}

// Turns the event loop for `ms`, so that the fake model server keeps answering meanwhile.
void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The share of one core each process used over `seconds`, after the warm-up, which waits first for
// `readings` more requests to the model: the first reading of each watched window. Nothing when
// `holds` no longer held after the warm-up.
std::optional<Share> sample(
    qint64 tovanel, qint64 server, qint64 manager, int seconds, const FakeModelServer& model,
    int readings = 0, const std::function<bool()>& holds = [] { return true; })
{
    const qsizetype before = model.requestsTo(FakeModelServer::chatPath).size();
    for (int waited = 0;
         waited < 120 && model.requestsTo(FakeModelServer::chatPath).size() < before + readings; ++waited)
        wait(500);
    wait(warmUpMs);
    if (!holds())
        return std::nullopt;
    const CpuReading t0 = cpuReadingOf(tovanel);
    const CpuReading x0 = cpuReadingOf(server);
    const CpuReading w0 = cpuReadingOf(manager);
    const qsizetype r0 = model.requestsTo(FakeModelServer::chatPath).size();
    const ThreadActivity m0 = mainThreadOf(tovanel);
    wait(seconds * 1000);
    const ThreadActivity m1 = mainThreadOf(tovanel);
    Share share;
    share.tovanel = tovanel > 0 ? 100.0 * cpuSecondsBetween(t0, cpuReadingOf(tovanel)) / seconds : 0;
    share.server = 100.0 * cpuSecondsBetween(x0, cpuReadingOf(server)) / seconds;
    share.manager = 100.0 * cpuSecondsBetween(w0, cpuReadingOf(manager)) / seconds;
    share.residentMb = tovanel > 0 ? residentMbOf(QString::number(tovanel)) : 0;
    share.requests = model.requestsTo(FakeModelServer::chatPath).size() - r0;
    share.wakeUps = double(m1.wakeUps - m0.wakeUps) / seconds;
    share.msPerWakeUp = m1.wakeUps > m0.wakeUps
        ? 1000.0 * (m1.cpuSeconds - m0.cpuSeconds) / double(m1.wakeUps - m0.wakeUps)
        : 0;
    share.load = loadAverage();
    return share;
}

FakeModelServer::Reply reading()
{
    const QJsonArray messages { QJsonObject { { QStringLiteral("name"), QStringLiteral("Ana") },
        { QStringLiteral("language"), QStringLiteral("Spanish") },
        { QStringLiteral("original"), QStringLiteral("hola") },
        { QStringLiteral("translation"), QStringLiteral("hello") },
        { QStringLiteral("rule"), QStringLiteral("one chat") },
        { QStringLiteral("group"), QStringLiteral("chat") } } };
    return FakeModelServer::openAIStream(
        { QString::fromUtf8(QJsonDocument(messages).toJson(QJsonDocument::Compact)) });
}

// One user's store: ten behaviors on the ten windows, watching or not.
bool prepare(const Tovanel& user, const SymmetricKey& key, const FakeModelServer& server,
    const std::vector<std::unique_ptr<TestWindowProcess>>& windows, bool watching, bool animated)
{
    Project project;
    project.id = QUuid::createUuid();
    project.name = QStringLiteral("Chats");
    for (size_t chat = 0; chat < windows.size(); ++chat) {
        Behavior behavior;
        behavior.id = QUuid::createUuid();
        behavior.name = QStringLiteral("Chat %1").arg(chat + 1);
        behavior.kind = BehaviorKind::translation;
        behavior.watching = watching;
        behavior.minSeconds = 1;
        behavior.maxSeconds = 1;
        behavior.instructions = QStringLiteral("Every message belongs to the group \"chat\".");
        // Rules made from these words, as a store that has run for a while holds them: without, each
        // start asks the refining model for ten behaviors' rules, and asks again after every failure.
        behavior.compiled = Compiled {};
        behavior.compiled->source = behavior.instructions;
        behavior.area.basis = Area::Basis::window;
        behavior.area.window = WindowRef { QStringLiteral("ChatProgram"), QStringLiteral("ChatProgram"),
            behavior.name, windows[chat]->id() };
        behavior.area.rect = QRectF(QPointF(0, 0), QSizeF(chatSize));
        behavior.area.windowSize = QSizeF(chatSize);
        project.behaviors.append(behavior);
    }
    Settings settings;
    settings.animateIcon = animated;
    Provider fake = server.provider(QStringLiteral("reader"));
    settings.providers.append(fake);
    settings.behaviorsDefault = ModelRef { fake.id, QStringLiteral("reader") };
    return user.sealSettings(settings, key)
        && !SealedFile { user.dataFolder() + QStringLiteral("/projects.sealed") }
                .write(encodeJson(QList<Project> { project }), key)
                .has_value();
}

// Whether the condition came to hold within two minutes, the event loop turning meanwhile.
bool confirmed(const std::function<bool()>& holds)
{
    for (int waited = 0; waited < 1200; ++waited) {
        if (holds())
            return true;
        wait(100);
    }
    return holds();
}

// Until the program's event loop first has nothing left to do, as its start-up timeline says: its
// start is over, and a window minimised or covered after it stays so. False when that did not come.
bool started(QProcess* tovanel)
{
    QByteArray timeline;
    return confirmed([&] {
        timeline += tovanel->readAll();
        return timeline.contains("event loop idle");
    });
}

xcb_atom_t atomNamed(const x11::Connection& connection, const char* name)
{
    xcb_connection_t* c = connection.raw();
    const auto reply = std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)>(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Whether the window manager says the window is minimised: _NET_WM_STATE_HIDDEN in its state.
bool statedHidden(const x11::Connection& connection, quint32 window)
{
    xcb_connection_t* c = connection.raw();
    const xcb_atom_t hidden = atomNamed(connection, "_NET_WM_STATE_HIDDEN");
    const auto reply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>(
        xcb_get_property_reply(c,
            xcb_get_property(c, 0, window, atomNamed(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64),
            nullptr),
        &std::free);
    if (!reply || hidden == XCB_ATOM_NONE)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
    return std::find(atoms, atoms + count, hidden) != atoms + count;
}

// Whether the other window is on screen above the main window and holds all of it, as the
// window manager stacks them.
bool coveredBy(const x11::Connection& connection, quint32 main, quint32 over)
{
    const x11::X11Windows windows(connection);
    std::optional<QRectF> above;
    for (const x11::Client& client : windows.clients()) {
        if (client.info.id == over && client.info.isOnScreen)
            above = client.info.frame;
        if (client.info.id == main)
            return above && above->contains(client.info.frame);
    }
    return false;
}

// The program's main window once it is there, as the window list shows it; nothing when no main
// window showed within ten seconds.
std::optional<quint32> mainWindow(const x11::Connection& connection, qint64 pid)
{
    const x11::X11Windows windows(connection);
    for (int waited = 0; waited < 100; ++waited) {
        for (const x11::Client& client : windows.clients()) {
            if (client.info.pid == pid && client.info.title == QStringLiteral("Tovanel")
                && client.info.frame.width() >= 820)
                return client.info.id;
        }
        wait(100);
    }
    return std::nullopt;
}

// Asks the window manager to minimise the program's main window once it is there, as a person who
// leaves the program in the task list does, until the window manager says it is; the window, or
// nothing when no main window showed or it was not minimised within a minute.
std::optional<quint32> minimise(const x11::Connection& connection, qint64 pid)
{
    const std::optional<quint32> window = mainWindow(connection, pid);
    const xcb_atom_t change = atomNamed(connection, "WM_CHANGE_STATE");
    if (!window || change == XCB_ATOM_NONE)
        return std::nullopt;
    // Asked again now and then: a program still starting may show its window once more.
    for (int ask = 0; ask < 12; ++ask) {
        askWindowManager(
            connection.raw(), connection.root(), *window, change, { 3 /* IconicState */, 0, 0, 0, 0 });
        for (int waited = 0; waited < 50; ++waited) {
            if (statedHidden(connection, *window))
                return window;
            wait(100);
        }
    }
    return std::nullopt;
}

// Once the program's main window is there, another program's window the size of the screen comes
// over it and everything else, as when a person works in a program in full screen; nothing when no
// main window showed or the covering window did not start.
std::unique_ptr<TestWindowProcess> cover(const x11::Connection& connection, qint64 pid)
{
    const std::optional<quint32> main = mainWindow(connection, pid);
    if (!main)
        return nullptr;
    auto window = std::make_unique<TestWindowProcess>(QStringLiteral(TEST_WINDOW));
    TestWindowProcess::Options options;
    options.title = QStringLiteral("Full screen");
    options.windowClass = QStringLiteral("full,FullScreenProgram");
    options.size = QSize(connection.screen()->width_in_pixels, connection.screen()->height_in_pixels);
    options.at = QPoint(0, 0);
    options.fill = QStringLiteral("solid 202020");
    if (!window->start(options) || !confirmed([&] { return coveredBy(connection, *main, window->id()); }))
        return nullptr;
    return window;
}

void print(const char* what, const char* which, const Share& s)
{
    std::printf("  %-44s %s Tovanel %.3f %%, X server %.3f %%, window manager %.3f %%, all %.3f %%; "
                "Tovanel %.1f MB, main thread woken %.2f/s, %.3f ms each; %lld model requests; load %.2f\n",
        what, which, s.tovanel, s.server, s.manager, s.all(), s.residentMb, s.wakeUps, s.msPerWakeUp,
        qlonglong(s.requests), s.load);
    std::fflush(stdout);
}

// The figures of one case and one program over the runs.
struct Figures {
    QList<double> adds;
    QList<double> own;
    QList<double> wakeUps;
    QList<double> msPerWakeUp;
    QList<double> loads;
    QList<double> residentMb;
};

int run(int seconds, int runs, const QString& other)
{
    std::unique_ptr<x11::Connection> connection = x11::Connection::open();
    const std::optional<SymmetricKey> key = storeKey();
    if (!connection || !key) {
        std::fprintf(stderr, "needs a desktop and its keyring: run this through scripts/with-desktop\n");
        return 1;
    }
    const qint64 server = harnessProcess({ "Xvfb", "Xorg" });
    const qint64 manager = harnessProcess({ "openbox" });
    if (server <= 0 || manager <= 0)
        std::fprintf(stderr, "the X server or window manager was not found: its share is left out\n");

    FakeModelServer model;
    model.setFallback(reading());
    std::vector<std::unique_ptr<TestWindowProcess>> windows;
    for (int chat = 0; chat < chats; ++chat) {
        auto window = std::make_unique<TestWindowProcess>(QStringLiteral(TEST_WINDOW));
        TestWindowProcess::Options options;
        options.title = QStringLiteral("Chat %1").arg(chat + 1);
        options.windowClass = QStringLiteral("chat,ChatProgram");
        options.size = chatSize;
        // Three across, rows overlapping a little: each window stands on its own.
        options.at = QPoint((chat % 3) * chatSize.width(), (chat / 3) * 170);
        options.fill = QStringLiteral("coords %1").arg(chat);
        if (!window->start(options)) {
            std::fprintf(stderr, "a chat window did not start: %s\n", qPrintable(window->errors()));
            return 1;
        }
        windows.push_back(std::move(window));
    }

    // Watching and animated, resting and animated, watching and still, resting and still; and resting
    // and animated with the main window minimised, where no mark is seen and only its icon changes.
    struct Case {
        const char* what;
        bool watching;
        bool animated;
        bool minimised = false;
        bool covered = false;
    };
    const Case cases[] = { { "ten behaviors watching at 1 s, mark animated:", true, true },
        { "nothing watching, mark animated:", false, true },
        { "ten behaviors watching at 1 s, mark still:", true, false },
        { "nothing watching, mark still:", false, false },
        { "nothing watching, mark animated, minimised:", false, true, true },
        { "nothing watching, mark animated, covered:", false, true, false, true } };
    // This build, and the other one when given.
    struct Program {
        const char* which;
        QString path;
    };
    QList<Program> programs { { "this build:", QStringLiteral(TOVANEL_EXE) } };
    if (!other.isEmpty())
        programs.append({ "the other:", other });
    QList<size_t> chosen;
    for (const QString& number : qEnvironmentVariable("TOVANEL_IDLE_CASES").split(u',', Qt::SkipEmptyParts)) {
        if (const int k = number.trimmed().toInt(); k >= 1 && k <= int(std::size(cases)))
            chosen.append(size_t(k - 1));
    }
    if (chosen.isEmpty()) {
        for (size_t k = 0; k < std::size(cases); ++k)
            chosen.append(k);
    }
    QList<Figures> figures(qsizetype(std::size(cases) * programs.size()));
    const auto of
        = [&](size_t k, qsizetype p) -> Figures& { return figures[qsizetype(k) * programs.size() + p]; };
    for (int i = 0; i < runs; ++i) {
        std::printf("run %d, %d s each after %d s of warm-up:\n", i + 1, seconds, warmUpMs / 1000);
        for (const size_t k : chosen) {
            for (qsizetype p = 0; p < programs.size(); ++p) {
                const Share alone = *sample(0, server, manager, seconds, model);
                print("  the windows alone:", "", alone);
                Tovanel user;
                if (!prepare(user, *key, model, windows, cases[k].watching, cases[k].animated)) {
                    std::fprintf(stderr, "the store could not be written\n");
                    return 1;
                }
                QProcess* tovanel = user.start(programs[p].path);
                if (!started(tovanel)) {
                    std::fprintf(stderr, "Tovanel did not finish starting\n");
                    Tovanel::terminate(tovanel);
                    return 1;
                }
                std::optional<quint32> minimised;
                if (cases[k].minimised && !(minimised = minimise(*connection, tovanel->processId()))) {
                    std::fprintf(stderr, "the main window did not show, or was not minimised\n");
                    Tovanel::terminate(tovanel);
                    return 1;
                }
                std::unique_ptr<TestWindowProcess> over;
                if (cases[k].covered && !(over = cover(*connection, tovanel->processId()))) {
                    std::fprintf(stderr, "the main window did not show, or no window came over it\n");
                    Tovanel::terminate(tovanel);
                    return 1;
                }
                // The case holds from the end of the warm-up to the end of the stretch, or its figure
                // is not the case's.
                const auto holds = [&] {
                    return (!minimised || statedHidden(*connection, *minimised))
                        && (!over
                            || coveredBy(*connection,
                                mainWindow(*connection, tovanel->processId()).value_or(0), over->id()));
                };
                const std::optional<Share> sampled = sample(tovanel->processId(), server, manager, seconds,
                    model, cases[k].watching ? chats : 0, holds);
                const bool ended = tovanel->state() == QProcess::NotRunning;
                const bool held = sampled && holds();
                Tovanel::terminate(tovanel);
                if (ended) {
                    std::fprintf(stderr, "Tovanel ended during the run\n");
                    return 1;
                }
                if (!held) {
                    std::fprintf(
                        stderr, "%s the main window came back into view during the stretch\n", cases[k].what);
                    return 1;
                }
                print(cases[k].what, programs[p].which, *sampled);
                Figures& f = of(k, p);
                f.adds.append(sampled->all() - alone.all());
                f.own.append(sampled->tovanel);
                f.wakeUps.append(sampled->wakeUps);
                f.msPerWakeUp.append(sampled->msPerWakeUp);
                f.loads.append(sampled->load);
                f.residentMb.append(sampled->residentMb);
            }
        }
    }
    std::printf(
        "medians of %d runs; adds: what Tovanel adds to the X server and window manager alone beside "
        "it, in %% of one core; own: Tovanel's own share; its main thread's wake-ups a second and CPU "
        "per wake-up; the load average at the ends of the stretches:\n",
        runs);
    for (const size_t k : chosen) {
        for (qsizetype p = 0; p < programs.size(); ++p) {
            const Figures& f = of(k, p);
            std::printf("  %-44s %-12s adds %.3f %%, own %.3f %%, woken %.2f/s, %.3f ms each; load %.2f\n",
                cases[k].what, programs[p].which, median(f.adds), median(f.own), median(f.wakeUps),
                median(f.msPerWakeUp), median(f.loads));
        }
    }
    // What the ten watches keep: a watching case's memory against the resting case of the same mark.
    for (const size_t k : chosen) {
        const auto resting = std::find_if(chosen.cbegin(), chosen.cend(), [&](size_t r) {
            return cases[k].watching && !cases[r].watching && cases[r].animated == cases[k].animated
                && !cases[r].minimised && !cases[r].covered;
        });
        if (resting == chosen.cend())
            continue;
        for (qsizetype p = 0; p < programs.size(); ++p) {
            const double watching = median(of(k, p).residentMb);
            const double none = median(of(*resting, p).residentMb);
            std::printf("  %-44s %-12s %.1f MB against %.1f MB with nothing watched: the ten watches add "
                        "%.1f MB\n",
                cases[k].what, programs[p].which, watching, none, watching - none);
        }
    }
    if (!other.isEmpty()) {
        for (const size_t k : chosen) {
            const double mine = median(of(k, 0).adds);
            const double theirs = median(of(k, 1).adds);
            std::printf("  %-44s this build adds %.3f %% where the other adds %.3f %% (%.2f x)\n",
                cases[k].what, mine, theirs, theirs > 0 ? mine / theirs : 0.0);
        }
    }
    return 0;
}

} // namespace
} // namespace tovanel

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int seconds = args.size() > 1 ? args.at(1).toInt() : 60;
    const int runs = args.size() > 2 ? args.at(2).toInt() : 1;
    const QString other = args.size() > 3 ? args.at(3) : QString();
    // The program's start-up timeline says when its start is over.
    qputenv("TOVANEL_STARTUP_TIMES", "1");
    return tovanel::run(qMax(1, seconds), qMax(1, runs), other);
}
