// PNG encoding of a window snapshot: the program's own writer against Qt's PNG writer with its
// default settings, measured side by side in one run. The ratio of the two medians is printed last.

#include "compute/picture.h"
#include "median_reporter.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QStringList>

#include <cstdio>
#include <map>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

using namespace tovanel;

// A 1920 x 1080 chat window: title bar, a list of contacts, many lines of text, a few buttons.
QImage textHeavyWindow()
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 250));
    QPainter painter(&image);
    painter.fillRect(0, 0, 1920, 36, QColor(225, 225, 228));
    painter.fillRect(0, 36, 320, 1044, QColor(240, 242, 245));
    painter.fillRect(320, 1000, 1600, 80, QColor(246, 246, 248));
    QRandomGenerator rng(42);
    const QStringList words = { QStringLiteral("hello"), QStringLiteral("the"), QStringLiteral("message"),
        QStringLiteral("was"), QStringLiteral("sent"), QStringLiteral("at"), QStringLiteral("noon"),
        QStringLiteral("and"), QStringLiteral("we"), QStringLiteral("will"), QStringLiteral("meet"),
        QStringLiteral("tomorrow"), QStringLiteral("about"), QStringLiteral("project"),
        QStringLiteral("status"), QStringLiteral("update"), QStringLiteral("review"),
        QStringLiteral("please") };
    QFont font = painter.font();
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(QColor(40, 40, 40));
    painter.drawText(12, 24, QStringLiteral("Chat - Project room"));
    for (int y = 60; y < 990; y += 20) {
        QString line;
        const int count = 8 + int(rng.bounded(20));
        for (int i = 0; i < count; ++i)
            line += words[int(rng.bounded(words.size()))] + u' ';
        painter.setPen(QColor(int(rng.bounded(80)), int(rng.bounded(80)), int(rng.bounded(120))));
        painter.drawText(12, y, QStringLiteral("Contact %1").arg(y / 20));
        painter.drawText(340, y, line);
    }
    for (int i = 0; i < 6; ++i)
        painter.fillRect(1180 + i * 120, 1020, 100, 40, QColor(60, 120, 200));
    return image;
}

// The benchmark harness leaves the upper halves of the AVX registers in use, which makes the SSE
// code of zlib and libpng, used by both encoders, run at half speed or worse. A Qt program
// normally encodes with that state clear, so every iteration of either encoder starts from it.
#if defined(__x86_64__)
__attribute__((target("avx"))) void clearUpperVectorStateAvx()
{
    _mm256_zeroupper();
}
#endif

void clearUpperVectorState()
{
#if defined(__x86_64__)
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        clearUpperVectorStateAvx();
#endif
}

const QImage& sample()
{
    static const QImage image = textHeavyWindow();
    return image;
}

void BM_PicturePng(benchmark::State& state)
{
    const QImage& image = sample();
    qsizetype bytes = 0;
    for (auto _ : state) {
        clearUpperVectorState();
        const std::optional<QByteArray> png = Picture::png(image);
        bytes = png ? png->size() : 0;
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_PicturePng)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QImageSavePng(benchmark::State& state)
{
    const QImage& image = sample();
    qsizetype bytes = 0;
    for (auto _ : state) {
        clearUpperVectorState();
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        bytes = out.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_QImageSavePng)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Text is drawn into the sample, which needs a GUI application; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    tovanel::MedianReporter reporter([](const tovanel::MedianReporter& r) {
        const double ours = r.median("BM_PicturePng");
        const double qt = r.median("BM_QImageSavePng");
        if (ours > 0 && qt > 0)
            std::printf("Picture::png %.2f ms, QImage::save %.2f ms: %.1fx faster\n", ours, qt, qt / ours);
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
