// Start-up as a person meets it: from starting the program to its main window mapped by the window
// manager, for the whole process (dynamic linking, the keyring, the single-instance check, fonts,
// loading the store, the first paint), against a bare Qt window started the same way in the same
// run; and to the first turn of its event loop with nothing left to do (the program's own mark),
// when the window is painted and answers at last: a window mapped early can stay blank and deaf
// long after. Also how long the terminate signal takes to end a start-up over a very large store,
// sent at several moments of it, and whether the store opens whole after each. Run on the
// private desktop:
//   scripts/with-desktop build-rel/bench/bench_startup_process [runs=5] [another tovanel]
// Given another build of the program (say, one of an earlier commit), each run measures it too,
// beside this build, so that before and after meet the same load. With TOVANEL_STARTUP_TIMES set,
// each start also prints the program's own timeline of its start-up (the bench asks every start
// for it, to read the idle mark from it).
#include "e2e_support.h"
#include "kept_projects.h"
#include "median.h"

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

// The time of a mark in the program's own timeline, in ms since its exec; -1 when not there yet.
double markedAt(const QByteArray& timeline, const QByteArray& what)
{
    for (const QByteArray& line : timeline.split('\n')) {
        if (!line.endsWith("  " + what))
            continue;
        const qsizetype at = line.indexOf("start-up:");
        return at < 0 ? -1 : line.mid(at + 9).trimmed().split(' ').value(0).toDouble();
    }
    return -1;
}

struct Start {
    // Both in ms from exec; -1 when never reached.
    double mapped = -1;
    double idle = -1;
};

// From the start of the process to its main window mapped, and to its event loop's first turn with
// nothing left to do.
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
    // The idle mark may come long after the window: a busy main thread is what this looks for.
    QByteArray timeline;
    for (QElapsedTimer idleSince; start.idle < 0 && running->state() != QProcess::NotRunning;) {
        if (!idleSince.isValid())
            idleSince.start();
        if (idleSince.elapsed() > 600000)
            break;
        running->waitForReadyRead(100);
        timeline += running->readAll();
        start.idle = markedAt(timeline, "event loop idle");
    }
    Tovanel::terminate(running);
    timeline += running->readAll();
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

// The moments into a start-up over a very large store at which the terminate signal is sent: before
// the program can hear it, while it reads the store, while it builds its windows, and after.
constexpr int terminateMoments[] = { 50, 300, 1000, 3000, 8000 };
constexpr int momentCount = int(std::size(terminateMoments));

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
    QList<double> empty, kept, many;
    QList<double> emptyIdle, keptIdle, manyIdle;
    QList<double> ended[momentCount];
    int storesBroken = 0;
    QString lastEnded;

    void measure(x11::X11Windows& windows, const SymmetricKey& key, const QString& program,
        const QList<Project>& keptProjects, const QList<Project>& tenThousand,
        const QList<Project>& aHundredThousand)
    {
        const Start e = startTovanel(windows, key, {}, program);
        const Start k = startTovanel(windows, key, keptProjects, program);
        const Start m = startTovanel(windows, key, tenThousand, program);
        empty.append(e.mapped);
        emptyIdle.append(e.idle);
        kept.append(k.mapped);
        keptIdle.append(k.idle);
        many.append(m.mapped);
        manyIdle.append(m.idle);
        lastEnded.clear();
        for (int i = 0; i < momentCount; ++i) {
            const Ended end = terminateDuringStartUp(key, aHundredThousand, program, terminateMoments[i]);
            ended[i].append(end.ms);
            storesBroken += end.storeWhole ? 0 : 1;
            lastEnded += QString::asprintf("%s at %d ms: %.0f ms (%s, store %s)", i ? ";" : "",
                terminateMoments[i], end.ms, end.heard ? "heard" : "before the handler",
                end.storeWhole ? "whole" : "NOT WHOLE");
        }
    }

    void print(const char* label, int run) const
    {
        std::printf("run %d, %s, mapped / idle: empty %.0f / %.0f ms, %d behaviors with %d lines %.0f / %.0f "
                    "ms, 10,000 behaviors %.0f / %.0f ms; terminate during a 100,000-behavior start-up, "
                    "sent%s\n",
            run, label, empty.last(), emptyIdle.last(), projectCount * behaviorsPerProject,
            projectCount * behaviorsPerProject * linesPerBehavior, kept.last(), keptIdle.last(), many.last(),
            manyIdle.last(), qPrintable(lastEnded));
    }

    void summarise(const char* label, double bare) const
    {
        const double e = median(empty);
        std::printf(
            "%s: empty Tovanel %.0f ms (%.2f× the bare window, goal ≤ 1.5×), idle at %.0f ms; %d behaviors "
            "with %d kept lines %.0f ms (goal < 400 ms), idle at %.0f ms; 10,000 behaviors in one project "
            "%.0f ms, %.0f ms above an empty start (goal < 1000 ms), idle at %.0f ms; the terminate "
            "signal during a 100,000-behavior start-up ends it in",
            label, e, bare > 0 ? e / bare : 0.0, median(emptyIdle), projectCount * behaviorsPerProject,
            projectCount * behaviorsPerProject * linesPerBehavior, median(kept), median(keptIdle),
            median(many), median(many) - e, median(manyIdle));
        for (int i = 0; i < momentCount; ++i)
            std::printf("%s %.0f ms (sent at %d ms)", i ? "," : "", median(ended[i]), terminateMoments[i]);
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
    std::printf("medians of %d runs, from exec to the main window mapped and to the event loop first idle: "
                "bare Qt window %.0f ms\n",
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
    // Every start writes its timeline, where the idle mark is read; printed only when asked for.
    tovanel::timelinesAsked = qEnvironmentVariableIsSet("TOVANEL_STARTUP_TIMES");
    qputenv("TOVANEL_STARTUP_TIMES", "1");
    return tovanel::run(qMax(1, args.size() > 1 ? args.at(1).toInt() : 5), args.value(2));
}
