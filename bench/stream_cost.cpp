// What a streamed answer costs the threads that read it, per event: an answer of 1,800 characters
// from the fake model server on 127.0.0.1, streamed five characters an event with each event on its
// own (as real servers stream; 1 ms apart unless told, a fast server), against the same events sent
// in one piece. The client reads on its
// network thread (and any other thread a build adds is counted too); each thread's CPU comes from
// /proc, to the nanosecond. The server runs on the main thread and is not counted.
//   build-rel/bench/bench_stream_cost [answers=20] [openai|anthropic] [ms between events=1]
#include "base/detached.h"
#include "compute/client.h"
#include "fake_model_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>

#include <unistd.h>

#include <cstdio>
#include <optional>

namespace tovanel {
namespace {

constexpr int answerChars = 1800;
constexpr int tokenChars = 5;

struct ThreadUse {
    qint64 ns = 0;
    // Times the thread was put on a CPU: its wake-ups, near enough.
    qint64 runs = 0;
};

// CPU nanoseconds and runs of each thread but the main one, by thread name.
QMap<QString, ThreadUse> threadUse()
{
    QMap<QString, ThreadUse> threads;
    const QString tasks = QStringLiteral("/proc/self/task/");
    const QString self = QString::number(getpid());
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks + tid + QStringLiteral("/comm"));
        QFile schedstat(tasks + tid + QStringLiteral("/schedstat"));
        if (tid == self || !name.open(QIODevice::ReadOnly) || !schedstat.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = schedstat.readAll().split(' ');
        ThreadUse& use = threads[QString::fromUtf8(name.readAll().trimmed())];
        use.ns += fields.value(0).toLongLong();
        use.runs += fields.value(2).toLongLong();
    }
    return threads;
}

Detached keep(
    QCoro::Task<Result<QString, ChatFailure>> task, std::optional<Result<QString, ChatFailure>>& out)
{
    out.emplace(co_await std::move(task));
}

// The threads' CPU per event over `answers` answers, each thread on its own line; the total in ms
// per answer is returned.
double measure(int answers, ProviderAPI api, bool streamed, int gapMs)
{
    QString text;
    QStringList tokens;
    for (int at = 0; at < answerChars; at += tokenChars) {
        tokens.append(QStringLiteral("w%1 ").arg(at % 100, 2, 10, QLatin1Char('0')));
        text += tokens.last();
    }
    FakeModelServer::Reply reply = api == ProviderAPI::anthropic
        ? FakeModelServer::anthropicStream(tokens, {}, QStringLiteral("end_turn"))
        : FakeModelServer::openAIStream(tokens);
    const qsizetype events = reply.pieces.size();
    if (streamed)
        reply.pieceGapMs = gapMs;
    else
        reply.pieces = { reply.pieces.join() };
    FakeModelServer server;
    server.setFallback(reply);
    Client::Request request;
    request.request = QNetworkRequest(
        QUrl(QStringLiteral("http://%1/%2")
                 .arg(server.address(),
                     api == ProviderAPI::anthropic ? QStringLiteral("v1/messages")
                                                   : QStringLiteral("v1/chat/completions"))));
    request.request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.body = R"({"model":"m","stream":true,"messages":[{"role":"user","content":"Hi"}]})";
    const auto ask = [&] {
        std::optional<Result<QString, ChatFailure>> result;
        keep(Client::stream(request, api, true), result);
        while (!result)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return result->ok() && result->value() == text;
    };
    // The first answer opens the connection and the threads.
    if (!ask())
        return -1;
    const QMap<QString, ThreadUse> before = threadUse();
    for (int i = 0; i < answers; ++i) {
        if (!ask())
            return -1;
    }
    const QMap<QString, ThreadUse> after = threadUse();
    double totalNs = 0;
    if (streamed)
        std::printf("streamed %d ms apart, %lld events an answer:\n", gapMs, qlonglong(events));
    else
        std::printf("in one piece, %lld events an answer:\n", qlonglong(events));
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const double ns = double(it.value().ns - before.value(it.key()).ns);
        const double runs = double(it.value().runs - before.value(it.key()).runs);
        totalNs += ns;
        std::printf("  %-16s %8.2f us an event, %6.1f wake-ups an answer\n", qPrintable(it.key()),
            ns / 1e3 / answers / double(events), runs / answers);
    }
    const double ms = totalNs / 1e6 / answers;
    std::printf("  all but main     %8.3f ms an answer\n", ms);
    return ms;
}

} // namespace
} // namespace tovanel

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int answers = argc > 1 ? qMax(1, atoi(argv[1])) : 20;
    const auto api = argc > 2 && QByteArrayView(argv[2]) == "anthropic" ? tovanel::ProviderAPI::anthropic
                                                                        : tovanel::ProviderAPI::openai;
    const int gapMs = argc > 3 ? qMax(1, atoi(argv[3])) : 1;
    const double whole = tovanel::measure(answers, api, false, gapMs);
    const double streamed = tovanel::measure(answers, api, true, gapMs);
    if (whole <= 0 || streamed <= 0) {
        std::fprintf(stderr, "an answer did not come back whole\n");
        return 1;
    }
    std::printf("streamed / in one piece: %.2f\n", streamed / whole);
    return 0;
}
