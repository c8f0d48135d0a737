// Finding an object again before a click: the search of a 64 × 64 patch over the whole reach
// (15 % of the width and height either way) in a 640 × 360 grey picture, against a plain scalar
// loop that computes the same scores place by place in the same run. Goal: under 5 ms, and at least
// five times faster than the plain loop.

#include "acting/follow.h"

#include "median_reporter.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>

namespace {

using namespace tovanel;

// Windows, text and noise alike: soft shapes with grain, so that neither a flat area nor pure
// noise flatters either search.
Follow::Grey picture(int dx, int dy)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> grain(-12, 12);
    Follow::Grey grey { 640, 360, {} };
    grey.grey.reserve(640 * 360);
    for (int y = 0; y < 360; ++y)
        for (int x = 0; x < 640; ++x) {
            const double u = x - dx;
            const double v = y - dy;
            const double shape = 110 + 60 * std::sin(u / 23.0) * std::cos(v / 17.0) + 40 * std::sin((u + v) / 9.0);
            grey.grey.push_back(std::clamp(float(shape) + grain(random), 0.0f, 255.0f));
        }
    return grey;
}

// An object of 64 × 64 pixels or more in the middle, moved by (20, -12) pixels since.
const QRectF box(400, 350, 200, 300);
const QPointF aim(500, 500);

void BM_Find(benchmark::State& state)
{
    const Follow::Grey seen = picture(0, 0);
    const Follow::Grey now = picture(20, -12);
    for (auto _ : state) {
        Follow::Sighting found = Follow::find(seen, now, box, aim);
        benchmark::DoNotOptimize(found);
    }
}

void BM_PlainLoop(benchmark::State& state)
{
    const Follow::Grey seen = picture(0, 0);
    const Follow::Grey now = picture(20, -12);
    for (auto _ : state) {
        Follow::Sighting found = Follow::findPlainly(seen, now, box, aim);
        benchmark::DoNotOptimize(found);
    }
}

} // namespace

BENCHMARK(BM_Find)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    {
        // Both answer alike, or the comparison means nothing.
        const Follow::Grey seen = picture(0, 0);
        const Follow::Grey now = picture(20, -12);
        const Follow::Sighting fast = Follow::find(seen, now, box, aim);
        const Follow::Sighting plain = Follow::findPlainly(seen, now, box, aim);
        std::printf("find: kind %d aim %.3f,%.3f alike %.6f; plain loop: kind %d aim %.3f,%.3f alike %.6f\n",
            int(fast.kind), fast.aim.x(), fast.aim.y(), fast.alike, int(plain.kind), plain.aim.x(), plain.aim.y(),
            plain.alike);
        if (!(fast == plain))
            return 1;
    }
    tovanel::MedianReporter reporter([](const tovanel::MedianReporter& r) {
        std::printf("Median of a search of 64 x 64 over 640 x 360, +-15 %% (goal < 5 ms, >= 5x the plain loop):\n");
        r.printRatio("plain loop", "BM_PlainLoop", "find", "BM_Find", "ms");
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
