// Start-up as a person meets it: from starting the program to its main window mapped by the window
// manager, for the whole process (dynamic linking, the keyring, the single-instance check, fonts,
// loading the store, the first paint), against a bare Qt window started the same way in the same
// run; and to its main thread quiet after the window is mapped (its first paint done and nothing
// left of the start), when the window is painted and answers at last: a window mapped early can stay
// blank and deaf long after, and the event loop's first idle turn comes before the first paint. Also
// how long the terminate signal takes to end a start-up over a very large store, sent at moments
// spread over that start-up as this build makes it, and whether the store opens whole after each.
// Run on the private desktop:
//   scripts/with-desktop build-rel/bench/bench_startup_process [runs=5] [another tovanel]
// Given another build of the program (say, one of an earlier commit), each run measures it too,
// beside this build, so that before and after meet the same load. With TOVANEL_STARTUP_TIMES set,
// each start also prints the program's own timeline of its start-up.
#include "e2e_support.h"
#include "kept_projects.h"
#include "median.h"
#include "process_cpu.h"

#include "base/json.h"
#include "model/project.h"
#include "store/sealed_file.h"

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_windows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <iterator>

namespace tovanel {
namespace {

using namespace tovanel::bench;

// Milliseconds until the predicate holds, polled every 2 ms; -1 after 60 s.
double until(const QElapsedTimer& since, const std::function<bool()>& holds)
{
    while (since.elapsed() < 60000) {
        if (holds())
            return double(since.nsecsElapsed()) / 1e6;
        QThread::msleep(2);
    }
    return -1;
}

bool mapped(x11::X11Windows& windows, qint64 pid, int minWidth)
{
    for (const x11::Client& client : windows.clients()) {
        if (client.info.pid == pid && client.info.frame.width() >= minWidth)
            return true;
    }
    return false;
}

// One store of projects, sealed where a user's Tovanel reads it.
bool seal(const Tovanel& user, const SymmetricKey& key, const QList<Project>& projects)
{
    return !SealedFile { user.dataFolder() + QStringLiteral("/projects.sealed") }
                .write(encodeJson(projects), key)
                .has_value();
}

QList<Project> oneProject(int behaviors)
{
    Project project;
    project.id = QUuid::createUuid();
    project.name = QStringLiteral("Chats");
    for (int i = 0; i < behaviors; ++i) {
        Behavior behavior;
        behavior.id = QUuid::createUuid();
        behavior.name = QStringLiteral("Chat %1").arg(i + 1);
        project.behaviors.append(behavior);
    }
    return { project };
}

// Whoever runs the bench asked for the program's timelines to be printed.
bool timelinesAsked = false;

// The stretch over which the main thread must stay quiet, and the share of it that it may work: an
// idle Tovanel's timers and animated mark take well under a hundredth of it.
constexpr double quietWindowMs = 200;
constexpr double quietShare = 0.05;

// The ms from `since` at which the process's main thread fell quiet, from `afterMs` on: the start of
// the first stretch of `quietWindowMs` in which it worked less than `quietShare` of the time. -1 when
// the process ended first or after ten minutes.
double quietFrom(const QElapsedTimer& since, QProcess* running, double afterMs)
{
    struct Sample {
        double ms;
        double cpuMs;
    };
    const qint64 pid = running->processId();
    QList<Sample> samples;
    qsizetype first = 0;
    while (running->state() != QProcess::NotRunning && since.elapsed() < 600000) {
        const double ms = double(since.nsecsElapsed()) / 1e6;
        const double cpuMs = mainThreadOf(pid).cpuSeconds * 1e3;
        samples.append({ ms, cpuMs });
        while (first < samples.size() && samples[first].ms < afterMs)
            ++first;
        // The stretch from the latest sample a whole window back, or from `afterMs`.
        while (first + 1 < samples.size() && samples[first + 1].ms <= ms - quietWindowMs)
            ++first;
        if (first < samples.size()) {
            const Sample& from = samples[first];
            if (ms - from.ms >= quietWindowMs && cpuMs - from.cpuMs < quietShare * (ms - from.ms))
                return from.ms;
        }
        QThread::msleep(2);
    }
    return -1;
}

struct Start {
    // Both in ms from exec; -1 when never reached.
    double mapped = -1;
    double quiet = -1;
};

// From the start of the process to its main window mapped, and to its main thread quiet after that.
Start startTovanel(
    x11::X11Windows& windows, const SymmetricKey& key, const QList<Project>& projects, const QString& program)
{
    Tovanel user;
    if (!projects.isEmpty() && !seal(user, key, projects))
        return {};
    QElapsedTimer since;
    since.start();
    QProcess* running = user.start(program);
    const qint64 pid = running->processId();
    Start start;
    start.mapped = until(since, [&] { return mapped(windows, pid, 820); });
    // The main thread may work on long after the window: that is what a person waits through.
    if (start.mapped >= 0)
        start.quiet = quietFrom(since, running, start.mapped);
    Tovanel::terminate(running);
    const QByteArray timeline = running->readAll();
    if (timelinesAsked)
        std::printf("%s  window mapped at %.1f ms\n", timeline.constData(), start.mapped);
    return start;
}

double startBare(x11::X11Windows& windows)
{
    QProcess bare;
    QElapsedTimer since;
    since.start();
    bare.start(QStringLiteral(BARE_WINDOW), {});
    if (!bare.waitForStarted())
        return -1;
    const double ms = until(since, [&] { return mapped(windows, bare.processId(), 100); });
    bare.kill();
    bare.waitForFinished();
    return ms;
}

// The moments into a start-up over a very large store at which the terminate signal is sent, as
// shares of that start-up until its main thread is quiet: the first before the program can hear it
// (a fixed 50 ms), then while it reads the store, builds its windows and paints them, and at the end.
constexpr double terminateShares[] = { 0, 0.25, 0.5, 0.75, 0.95 };
constexpr int momentCount = int(std::size(terminateShares));
constexpr int earliestMomentMs = 50;

struct Ended {
    // ms from the signal until the process ended; -1 when it did not end within a minute.
    double ms = -1;
    // Whether the program ended through its own handler rather than the signal's default.
    bool heard = false;
    // Whether the store opened afterwards with every project and behavior it had.
    bool storeWhole = false;
};

// The terminate signal sent `moment` ms into a start-up over a very large store, then the store
// opened as the next start would open it.
Ended terminateDuringStartUp(
    const SymmetricKey& key, const QList<Project>& projects, const QString& program, int moment)
{
    Tovanel user;
    if (!seal(user, key, projects))
        return {};
    QProcess* running = user.start(program);
    QThread::msleep(moment);
    QElapsedTimer since;
    since.start();
    Tovanel::signal(running, SIGTERM);
    Ended ended;
    if (!running->waitForFinished(60000))
        return ended;
    ended.ms = double(since.nsecsElapsed()) / 1e6;
    ended.heard = running->exitStatus() == QProcess::NormalExit;
    const std::optional<QList<Project>> stored
        = storedProjects(SealedFile { user.dataFolder() + QStringLiteral("/projects.sealed") }, key);
    ended.storeWhole = stored && stored->size() == projects.size()
        && std::equal(
            stored->cbegin(), stored->cend(), projects.cbegin(), [](const Project& a, const Project& b) {
                return a.id == b.id && a.behaviors.size() == b.behaviors.size();
            });
    return ended;
}

// One program's figures over the runs.
struct Figures {
    QList<double> empty, kept, many, huge;
    QList<double> emptyQuiet, keptQuiet, manyQuiet, hugeQuiet;
    QList<double> ended[momentCount];
    QList<double> sentAt[momentCount];
    int storesBroken = 0;
    QString lastEnded;

    void measure(x11::X11Windows& windows, const SymmetricKey& key, const QString& program,
        const QList<Project>& keptProjects, const QList<Project>& tenThousand,
        const QList<Project>& aHundredThousand)
    {
        const Start e = startTovanel(windows, key, {}, program);
        const Start k = startTovanel(windows, key, keptProjects, program);
        const Start m = startTovanel(windows, key, tenThousand, program);
        const Start h = startTovanel(windows, key, aHundredThousand, program);
        empty.append(e.mapped);
        emptyQuiet.append(e.quiet);
        kept.append(k.mapped);
        keptQuiet.append(k.quiet);
        many.append(m.mapped);
        manyQuiet.append(m.quiet);
        huge.append(h.mapped);
        hugeQuiet.append(h.quiet);
        lastEnded.clear();
        for (int i = 0; i < momentCount; ++i) {
            const int moment = std::max(earliestMomentMs, int(terminateShares[i] * std::max(0.0, h.quiet)));
            const Ended end = terminateDuringStartUp(key, aHundredThousand, program, moment);
            ended[i].append(end.ms);
            sentAt[i].append(moment);
            storesBroken += end.storeWhole ? 0 : 1;
            lastEnded += QString::asprintf("%s at %d ms: %.0f ms (%s, store %s)", i ? ";" : "", moment,
                end.ms, end.heard ? "heard" : "before the handler", end.storeWhole ? "whole" : "NOT WHOLE");
        }
    }

    void print(const char* label, int run) const
    {
        std::printf(
            "run %d, %s, mapped / quiet: empty %.0f / %.0f ms, %d behaviors with %d lines %.0f / %.0f "
            "ms, 10,000 behaviors %.0f / %.0f ms, 100,000 behaviors %.0f / %.0f ms; terminate during "
            "a 100,000-behavior start-up, sent%s\n",
            run, label, empty.last(), emptyQuiet.last(), projectCount * behaviorsPerProject,
            projectCount * behaviorsPerProject * linesPerBehavior, kept.last(), keptQuiet.last(), many.last(),
            manyQuiet.last(), huge.last(), hugeQuiet.last(), qPrintable(lastEnded));
    }

    void summarise(const char* label, double bare) const
    {
        const double e = median(empty);
        const double eq = median(emptyQuiet);
        std::printf(
            "%s: empty Tovanel mapped at %.0f ms (%.2f× the bare window), quiet at %.0f ms; %d behaviors "
            "with %d kept lines mapped at %.0f ms (goal < 400 ms), quiet at %.0f ms; 10,000 behaviors in "
            "one project quiet at %.0f ms, %.0f ms above an empty start (goal < 1000 ms); 100,000 "
            "behaviors quiet at %.0f ms; the terminate signal during a 100,000-behavior start-up ends it in",
            label, e, bare > 0 ? e / bare : 0.0, eq, projectCount * behaviorsPerProject,
            projectCount * behaviorsPerProject * linesPerBehavior, median(kept), median(keptQuiet),
            median(manyQuiet), median(manyQuiet) - eq, median(hugeQuiet));
        for (int i = 0; i < momentCount; ++i)
            std::printf("%s %.0f ms (sent at %.0f ms)", i ? "," : "", median(ended[i]), median(sentAt[i]));
        std::printf(" (goal < 1000 ms each); the store opened whole after %d of %lld\n",
            int(ended[0].size()) * momentCount - storesBroken, qlonglong(ended[0].size()) * momentCount);
    }
};

int run(int runs, const QString& other)
{
    std::unique_ptr<x11::Connection> connection = x11::Connection::open();
    const std::optional<SymmetricKey> key = storeKey();
    if (!connection || !key) {
        std::fprintf(stderr, "needs a desktop and its keyring: run this through scripts/with-desktop\n");
        return 1;
    }
    x11::X11Windows windows(*connection);
    const QList<Project> kept = keptProjects();
    const QList<Project> tenThousand = oneProject(10000);
    const QList<Project> aHundredThousand = oneProject(100000);
    const QString program = QStringLiteral(TOVANEL_EXE);

    QList<double> bare;
    Figures these;
    Figures others;
    for (int i = 0; i < runs; ++i) {
        bare.append(startBare(windows));
        std::printf("run %d: bare Qt window %.0f ms\n", i + 1, bare.last());
        these.measure(windows, *key, program, kept, tenThousand, aHundredThousand);
        these.print("this build", i + 1);
        if (!other.isEmpty()) {
            others.measure(windows, *key, other, kept, tenThousand, aHundredThousand);
            others.print("the other build", i + 1);
        }
        std::fflush(stdout);
    }
    const double b = median(bare);
    std::printf("medians of %d runs, from exec to the main window mapped and to its main thread quiet "
                "after it: bare Qt window %.0f ms\n",
        runs, b);
    these.summarise("this build", b);
    if (!other.isEmpty())
        others.summarise(qPrintable(QStringLiteral("the other build (") + other + u')'), b);
    // A store that does not open after a terminate is lost work, whatever the times.
    return these.storesBroken + others.storesBroken > 0 ? 1 : 0;
}

} // namespace
} // namespace tovanel

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // Each start writes its timeline when asked to, and it is printed then.
    tovanel::timelinesAsked = qEnvironmentVariableIsSet("TOVANEL_STARTUP_TIMES");
    return tovanel::run(qMax(1, args.size() > 1 ? args.at(1).toInt() : 5), args.value(2));
}
