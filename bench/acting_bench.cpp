// The checks made before every step of an acting job, with 50 windows open, against one bare round
// trip to the X server, measured side by side in one run (under scripts/with-desktop): the window
// in use, the covering test at the point of a click, both together as a step makes them, and the
// look at whether another program holds the keyboard or the pointer made before every key and
// click. The ratios of the medians are printed last. Then how soon typing a long text that no key
// gives ends once it is told to stop between two runs of keys.

#include "base/detached.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_reply.h"

#include "desktop_scene.h"
#include "median_reporter.h"
#include "test_window_process.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace tovanel;

constexpr int windowCount = 50;

struct Scene : DesktopScene {
    WindowInfo target;
};

Scene* scene = nullptr;

bool setUp()
{
    scene = new Scene;
    if (!scene->open())
        return false;
    TestWindowProcess::Options options;
    for (int i = 0; i < windowCount; ++i) {
        options.title = QStringLiteral("Window %1").arg(i);
        options.windowClass = QStringLiteral("window,App%1").arg(i);
        options.size = QSize(160, 110);
        options.at = QPoint(20 + (i % 10) * 180, 20 + (i / 10) * 150);
        if (!scene->start(options))
            return false;
    }
    // The last one is the window acted in: in use, and clicked in its middle.
    if (!scene->windows.back()->command(QStringLiteral("activate")))
        return false;
    const quint32 id = scene->windows.back()->id();
    for (int attempt = 0; attempt < 400; ++attempt) {
        const std::optional<WindowInfo> inUse = scene->desktop->frontWindow().window();
        if (inUse && inUse->id == id
            && scene->desktop->windows().list(WindowListing::onScreen).size() >= windowCount) {
            scene->target = *inUse;
            return true;
        }
        QThread::msleep(25);
    }
    std::fprintf(stderr, "the windows did not come up\n");
    return false;
}

void BM_WindowInUse50Windows(benchmark::State& state)
{
    const FrontWindow& front = scene->desktop->frontWindow();
    for (auto _ : state) {
        const std::optional<WindowInfo> inUse = front.window();
        if (!inUse || inUse->id != scene->target.id) {
            state.SkipWithError("the window in use is not the target");
            break;
        }
        benchmark::DoNotOptimize(inUse->id);
    }
}
BENCHMARK(BM_WindowInUse50Windows)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);

void BM_Over50Windows(benchmark::State& state)
{
    const FrontWindow& front = scene->desktop->frontWindow();
    const QPointF at = scene->target.frame.center();
    for (auto _ : state) {
        const FrontOver over = front.over(at, scene->target);
        if (over != FrontOver::clear) {
            state.SkipWithError("the target is not clear at its middle");
            break;
        }
        benchmark::DoNotOptimize(over);
    }
}
BENCHMARK(BM_Over50Windows)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);

// What a click step checks first: that its window is still in use, then that nothing covers it.
void BM_ChecksBeforeAClick50Windows(benchmark::State& state)
{
    const FrontWindow& front = scene->desktop->frontWindow();
    const QPointF at = scene->target.frame.center();
    for (auto _ : state) {
        const std::optional<WindowInfo> inUse = front.window();
        const FrontOver over = front.over(at, scene->target);
        if (!inUse || inUse->id != scene->target.id || over != FrontOver::clear) {
            state.SkipWithError("the checks did not pass");
            break;
        }
        benchmark::DoNotOptimize(over);
    }
}
BENCHMARK(BM_ChecksBeforeAClick50Windows)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);

void BM_HeldBeforeAStep(benchmark::State& state)
{
    const Input& input = scene->desktop->input();
    for (auto _ : state) {
        const InputHeld held = input.held();
        if (held != InputHeld::free) {
            state.SkipWithError("the input is held");
            break;
        }
        benchmark::DoNotOptimize(held);
    }
}
BENCHMARK(BM_HeldBeforeAStep)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);

Detached typeInto(Input& input, QString text, CancelToken cancel, std::shared_ptr<bool> ended)
{
    co_await input.type(std::move(text), {}, std::move(cancel));
    *ended = true;
}

// From the moment the stop comes (as the stop key cancels the job's waits), once the first run of
// keys is out and while its bound keys settle, to the end of the typing: what the stop costs on top
// of hearing it.
void BM_StopWhileTyping1500Characters(benchmark::State& state)
{
    Input& input = scene->desktop->input();
    QString text;
    for (int i = 0; i < 1500; ++i)
        text += QChar(char16_t(0x4e00 + i));
    for (auto _ : state) {
        bool stop = false;
        QElapsedTimer sinceStop;
        auto ended = std::make_shared<bool>(false);
        const std::optional<Input::TimePoint> before = input.lastPosted();
        const CancelToken cancel;
        typeInto(input, text, cancel, ended);
        while (!*ended) {
            if (!stop && input.lastPosted() != before) {
                stop = true;
                sinceStop.start();
                cancel.cancel();
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        state.SetIterationTime(double(sinceStop.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_StopWhileTyping1500Characters)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(3);

void BM_OneRoundTrip(benchmark::State& state)
{
    measureRoundTrip(state, scene->connection->raw());
}
BENCHMARK(BM_OneRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!setUp())
        return 1;
    tovanel::MedianReporter reporter([](const tovanel::MedianReporter& r) {
        r.printRatio("window in use with 50 windows", "BM_WindowInUse50Windows", "one round trip",
            "BM_OneRoundTrip", "us");
        r.printRatio(
            "covering test with 50 windows", "BM_Over50Windows", "one round trip", "BM_OneRoundTrip", "us");
        r.printRatio("checks before a click with 50 windows", "BM_ChecksBeforeAClick50Windows",
            "one round trip", "BM_OneRoundTrip", "us");
        r.printRatio("held keyboard, pointer, screen saver and modifiers", "BM_HeldBeforeAStep",
            "one round trip", "BM_OneRoundTrip", "us");
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    delete scene;
    return 0;
}
