// Start-up as a person meets it: from starting the program to its main window mapped by the window
// manager, for the whole process (dynamic linking, the keyring, the single-instance check, fonts,
// loading the store, the first paint), against a bare Qt window started the same way in the same
// run. Also how long the terminate signal takes to end a start-up over a very large store. Run on the
// private desktop:
//   scripts/with-desktop build-rel/bench/bench_startup_process [runs=5] [another tovanel]
// Given another build of the program (say, one of an earlier commit), each run measures it too,
// beside this build, so that before and after meet the same load. With TOVANEL_STARTUP_TIMES set,
// each start also prints the program's own timeline of its start-up.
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

// From the start of the process to its main window mapped, in ms; -1 when it never showed.
double startTovanel(
    x11::X11Windows& windows, const SymmetricKey& key, const QList<Project>& projects, const QString& program)
{
    Tovanel user;
    if (!projects.isEmpty() && !seal(user, key, projects))
        return -1;
    QElapsedTimer since;
    since.start();
    QProcess* running = user.start(program);
    const qint64 pid = running->processId();
    const double ms = until(since, [&] { return mapped(windows, pid, 820); });
    Tovanel::terminate(running);
    // The program's own timeline, when it was asked to write one.
    if (qEnvironmentVariableIsSet("TOVANEL_STARTUP_TIMES"))
        std::printf("%s  window mapped at %.1f ms\n", running->readAll().constData(), ms);
    return ms;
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

// The terminate signal sent a moment into a start-up over a very large store: ms until the process
// has ended.
double terminateDuringStartUp(const SymmetricKey& key, const QList<Project>& projects, const QString& program)
{
    Tovanel user;
    if (!seal(user, key, projects))
        return -1;
    QProcess* running = user.start(program);
    QThread::msleep(300);
    QElapsedTimer since;
    since.start();
    Tovanel::signal(running, SIGTERM);
    if (!running->waitForFinished(60000))
        return -1;
    return double(since.nsecsElapsed()) / 1e6;
}

// One program's figures over the runs.
struct Figures {
    QList<double> empty, kept, many, ended;

    void measure(x11::X11Windows& windows, const SymmetricKey& key, const QString& program,
        const QList<Project>& keptProjects, const QList<Project>& tenThousand,
        const QList<Project>& aHundredThousand)
    {
        empty.append(startTovanel(windows, key, {}, program));
        kept.append(startTovanel(windows, key, keptProjects, program));
        many.append(startTovanel(windows, key, tenThousand, program));
        ended.append(terminateDuringStartUp(key, aHundredThousand, program));
    }

    void print(const char* label, int run) const
    {
        std::printf(
            "run %d, %s: empty %.0f ms, %d behaviors with %d lines %.0f ms, 10,000 behaviors %.0f ms, "
            "terminate during a 100,000-behavior start-up %.0f ms\n",
            run, label, empty.last(), projectCount * behaviorsPerProject,
            projectCount * behaviorsPerProject * linesPerBehavior, kept.last(), many.last(), ended.last());
    }

    void summarise(const char* label, double bare) const
    {
        const double e = median(empty);
        std::printf(
            "%s: empty Tovanel %.0f ms (%.2f× the bare window, goal ≤ 1.5×); %d behaviors with %d kept "
            "lines %.0f ms (goal < 500 ms); 10,000 behaviors in one project %.0f ms, %.0f ms above an "
            "empty start (goal < 1000 ms); the terminate signal during a 100,000-behavior start-up "
            "ends it in %.0f ms (goal < 1000 ms)\n",
            label, e, bare > 0 ? e / bare : 0.0, projectCount * behaviorsPerProject,
            projectCount * behaviorsPerProject * linesPerBehavior, median(kept), median(many),
            median(many) - e, median(ended));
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
    std::printf("medians of %d runs, from exec to the main window mapped: bare Qt window %.0f ms\n", runs, b);
    these.summarise("this build", b);
    if (!other.isEmpty())
        others.summarise(qPrintable(QStringLiteral("the other build (") + other + u')'), b);
    return 0;
}

} // namespace
} // namespace tovanel

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    return tovanel::run(qMax(1, args.size() > 1 ? args.at(1).toInt() : 5), args.value(2));
}
