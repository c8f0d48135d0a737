// What Compute::ask costs on top of the HTTP exchange itself, for a streamed answer of 1,000
// chunks from the fake model server on 127.0.0.1: the raw exchange reads the same bytes with a
// plain network reply on the main thread; the ask adds the turn queue, the traffic log, the
// network thread and the reading of every event. The ratio is reported by the second benchmark.
#include "base/clock.h"
#include "base/detached.h"
#include "compute/compute.h"
#include "fake_model_server.h"
#include "model/app_model.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QThread>
#include <QUuid>

#include <atomic>

#include <benchmark/benchmark.h>

#include <optional>

namespace tovanel {
namespace {

double rawSecondsPerExchange = 0;

FakeModelServer::Reply thousandChunks()
{
    QStringList deltas;
    for (int i = 0; i < 1000; ++i)
        deltas.append(QStringLiteral("tok%1 ").arg(i));
    return FakeModelServer::openAIStream(deltas);
}

void spin(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_RawExchange(benchmark::State& state)
{
    FakeModelServer server;
    server.setFallback(thousandChunks());
    // The reply lives on a thread of its own, as the client's do, so that both runs share the
    // main thread with the server in the same way.
    QThread thread;
    thread.start();
    auto* session = new QNetworkAccessManager;
    session->setProxy(QNetworkProxy::NoProxy);
    session->moveToThread(&thread);
    QNetworkRequest request(QUrl(QStringLiteral("http://%1/v1/chat/completions").arg(server.address())));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QByteArray body = R"({"model":"m","stream":true,"messages":[{"role":"user","content":"Hi"}]})";
    std::atomic<qint64> bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::atomic<bool> done = false;
        QMetaObject::invokeMethod(session, [session, &request, &body, &bytes, &done] {
            QNetworkReply* reply = session->post(request, body);
            QObject::connect(
                reply, &QNetworkReply::readyRead, [reply, &bytes] { bytes += reply->readAll().size(); });
            QObject::connect(reply, &QNetworkReply::finished, [reply, &bytes, &done] {
                bytes += reply->readAll().size();
                reply->deleteLater();
                done = true;
            });
        });
        spin([&done] { return done.load(); });
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rawSecondsPerExchange = seconds / double(state.iterations());
    state.SetBytesProcessed(bytes);
    QMetaObject::invokeMethod(
        session, [session] { delete session; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}
BENCHMARK(BM_RawExchange)->Unit(benchmark::kMillisecond)->MinTime(2.0);

Detached keep(
    QCoro::Task<Result<QString, ChatFailure>> task, std::optional<Result<QString, ChatFailure>>& out)
{
    out.emplace(co_await std::move(task));
}

void BM_Ask(benchmark::State& state)
{
    FakeModelServer server;
    server.setFallback(thousandChunks());
    AppModel model(nullptr);
    Provider provider = Provider::local();
    provider.id = QUuid::createUuid();
    provider.address = server.address();
    provider.models.first().id = QStringLiteral("m");
    model.changeSettings([&](Settings& settings) { settings.providers = { provider }; });
    Compute compute(&model, Clock::system());
    const ModelRef ref { provider.id, QStringLiteral("m") };
    const QList<ChatTurn> turns { ChatTurn { ChatTurn::Role::user, QStringLiteral("Hi"), {} } };
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::optional<Result<QString, ChatFailure>> result;
        keep(compute.ask(QStringLiteral("bench"), ref, Thinking::none, turns, 60, Turn::user(1)), result);
        spin([&] { return result.has_value(); });
        if (!result->ok()) {
            state.SkipWithError("the ask failed");
            break;
        }
        benchmark::DoNotOptimize(result->value().size());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (rawSecondsPerExchange > 0)
        state.counters["ratio_to_raw"] = seconds / double(state.iterations()) / rawSecondsPerExchange;
}
BENCHMARK(BM_Ask)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
} // namespace tovanel

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
