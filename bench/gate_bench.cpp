// The part of a look that decides whether an unchanged snapshot is news: its signature and the
// change gate's judgement. Together with taking the snapshot, a look of an unchanged 1080p area
// must stay within about 2 ms, so this part must stay well under a millisecond.

#include "capture/change_gate.h"
#include "capture/signature.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QRandomGenerator>

namespace {

using namespace tovanel;

// A busy 1920 x 1080 picture, so no shortcut on uniform areas flatters the numbers.
QImage busyPicture()
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x + y) & 0xff, rng.bounded(256), (x * 3) & 0xff);
    }
    return image;
}

// The gate of a translation behavior that has watched this picture for a while: settled and sent,
// with its recent looks all alike, which is the most comparing an unchanged picture costs.
ChangeGate settledGate(const Signature& signature)
{
    ChangeGate gate = ChangeGate::fresh(false);
    for (int i = 0; i < 5; ++i)
        gate.admit(signature);
    return gate;
}

void BM_UnchangedLook(benchmark::State& state)
{
    const QImage image = busyPicture();
    ChangeGate gate = settledGate(*Signature::of(image));
    for (auto _ : state) {
        std::optional<Signature> signature = Signature::of(image);
        const bool news = gate.admit(*signature);
        benchmark::DoNotOptimize(news);
    }
}

void BM_Signature1080p(benchmark::State& state)
{
    const QImage image = busyPicture();
    for (auto _ : state) {
        std::optional<Signature> signature = Signature::of(image);
        benchmark::DoNotOptimize(signature);
    }
}

void BM_GateUnchanged(benchmark::State& state)
{
    // Two equal signatures in separate buffers, taken in turn as successive looks would make
    // them: a signature compared with its own buffer is alike without walking its pixels.
    const Signature first = *Signature::of(busyPicture());
    Signature second = first;
    second.grey.detach();
    ChangeGate gate = settledGate(first);
    bool odd = false;
    for (auto _ : state) {
        const bool news = gate.admit(odd ? first : second);
        odd = !odd;
        benchmark::DoNotOptimize(news);
    }
}

} // namespace

BENCHMARK(BM_UnchangedLook)->Unit(benchmark::kMicrosecond)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(BM_Signature1080p)->Unit(benchmark::kMicrosecond)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(BM_GateUnchanged)->Unit(benchmark::kMicrosecond)->Repetitions(15)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
