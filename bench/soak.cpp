// A long run of the built program as a person leaves it running: ten translation behaviors read ten
// chat windows whose text changes every 2 s, against a fake model server on 127.0.0.1 that stops
// answering for two minutes in the middle. Every 30 s it samples the program's resident memory,
// threads, open files and CPU, and at the end prints the growth from minute 5 on (from that sample to
// the last, and between the medians of the first and the last five minutes). Run by hand, not in CI,
// on the private desktop:
//   scripts/with-desktop build-rel/bench/bench_soak [minutes=60] [path of tovanel]
#include "e2e_support.h"
#include "fake_model_server.h"
#include "median.h"
#include "process_cpu.h"
#include "test_window_process.h"

#include "base/json.h"
#include "model/project.h"
#include "model/settings.h"
#include "store/sealed_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace tovanel {
namespace {

constexpr int chats = 10;
constexpr QSize chatSize { 360, 200 };
constexpr int changeMs = 2000;
constexpr int sampleMs = 30000;

struct Sample {
    double minute = 0;
    double rssMb = 0;
    int threads = 0;
    int files = 0;
    double cpuSeconds = 0;
};

// One line of /proc/PID/status as a number ("VmRSS:  1234 kB" gives 1234).
double statusField(qint64 pid, const QByteArray& name)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toDouble();
    }
    return 0;
}

Sample sample(qint64 pid, double minute)
{
    Sample s;
    s.minute = minute;
    s.rssMb = statusField(pid, "VmRSS") / 1024.0;
    s.threads = int(statusField(pid, "Threads"));
    s.files = int(QDir(QStringLiteral("/proc/%1/fd").arg(pid))
                      .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                      .size());
    s.cpuSeconds = bench::cpuSecondsOf(pid);
    return s;
}

// The chat a window shows after `step` changes: its last six messages, one a row. Two files a chat,
// used in turn, so each change names a new picture.
QString drawChat(const QTemporaryDir& folder, int chat, int step)
{
    QStringList rows;
    for (int m = qMax(0, step - 5); m <= step; ++m)
        rows.append(QStringLiteral("Ana: mensaje %1 del chat %2").arg(m).arg(chat));
    return tovanel::drawChat(folder, QStringLiteral("chat-%1-%2").arg(chat).arg(step % 2), chatSize, rows);
}

// What the model reads off any chat at `step`: its last six messages.
FakeModelServer::Reply reading(int step)
{
    QJsonArray messages;
    for (int m = qMax(0, step - 5); m <= step; ++m) {
        messages.append(QJsonObject { { QStringLiteral("name"), QStringLiteral("Ana") },
            { QStringLiteral("language"), QStringLiteral("Spanish") },
            { QStringLiteral("original"), QStringLiteral("mensaje %1").arg(m) },
            { QStringLiteral("translation"), QStringLiteral("message %1").arg(m) },
            { QStringLiteral("rule"), QStringLiteral("one chat") },
            { QStringLiteral("group"), QStringLiteral("chat") } });
    }
    return FakeModelServer::openAIStream(
        { QString::fromUtf8(QJsonDocument(messages).toJson(QJsonDocument::Compact)) });
}

int run(int minutes, const QString& program)
{
    std::unique_ptr<x11::Connection> connection = x11::Connection::open();
    if (!connection) {
        std::fprintf(stderr, "no X server: run this through scripts/with-desktop\n");
        return 1;
    }
    const std::optional<SymmetricKey> key = storeKey();
    if (!key) {
        std::fprintf(stderr, "no keyring: run this through scripts/with-desktop\n");
        return 1;
    }
    Tovanel user;
    FakeModelServer server;
    server.setFallback(reading(0));

    QTemporaryDir pictures;
    std::vector<std::unique_ptr<TestWindowProcess>> windows;
    Project project;
    project.id = QUuid::createUuid();
    project.name = QStringLiteral("Chats");
    for (int chat = 0; chat < chats; ++chat) {
        auto window = std::make_unique<TestWindowProcess>(QStringLiteral(TEST_WINDOW));
        TestWindowProcess::Options options;
        options.title = QStringLiteral("Chat %1").arg(chat + 1);
        options.windowClass = QStringLiteral("chat,ChatProgram");
        options.size = chatSize;
        options.at = QPoint(20 + (chat % 5) * 380, 60 + (chat / 5) * 260);
        options.fill = QStringLiteral("picture ") + drawChat(pictures, chat, 0);
        if (!window->start(options)) {
            std::fprintf(stderr, "a chat window did not start: %s\n", qPrintable(window->errors()));
            return 1;
        }
        windows.push_back(std::move(window));

        Behavior behavior;
        behavior.id = QUuid::createUuid();
        behavior.name = options.title;
        behavior.kind = BehaviorKind::translation;
        behavior.watching = true;
        behavior.minSeconds = 1;
        behavior.maxSeconds = 1;
        behavior.instructions = QStringLiteral("Every message belongs to the group \"chat\".");
        WindowRef ref;
        ref.bundleID = QStringLiteral("ChatProgram");
        ref.appName = QStringLiteral("ChatProgram");
        ref.title = options.title;
        behavior.area.basis = Area::Basis::window;
        behavior.area.window = ref;
        behavior.area.rect = QRectF(QPointF(0, 0), QSizeF(chatSize));
        behavior.area.windowSize = QSizeF(chatSize);
        project.behaviors.append(behavior);
    }

    Settings settings;
    Provider fake = server.provider(QStringLiteral("reader"));
    settings.providers.append(fake);
    settings.behaviorsDefault = ModelRef { fake.id, QStringLiteral("reader") };
    if (!user.sealSettings(settings, *key)
        || SealedFile { user.dataFolder() + QStringLiteral("/projects.sealed") }
               .write(encodeJson(QList<Project> { project }), *key)
               .has_value()) {
        std::fprintf(stderr, "the store could not be written\n");
        return 1;
    }

    QProcess* tovanel = user.start(program);
    const qint64 pid = tovanel->processId();
    QElapsedTimer clock;
    clock.start();
    const auto minute = [&] { return double(clock.elapsed()) / 60000.0; };
    const double silentFrom = minutes / 2.0;
    const double silentTo = silentFrom + 2.0;

    int step = 0;
    QTimer change;
    QObject::connect(&change, &QTimer::timeout, [&] {
        ++step;
        const double now = minute();
        server.setFallback(now >= silentFrom && now < silentTo
                ? FakeModelServer::ofKind(FakeModelServer::Reply::Kind::reset)
                : reading(step));
        for (int chat = 0; chat < chats; ++chat)
            windows.at(size_t(chat))
                ->command(QStringLiteral("fill picture ") + drawChat(pictures, chat, step));
    });
    change.start(changeMs);

    QList<Sample> samples;
    std::printf("minute   RSS MB  threads  files  CPU %% (since last)  requests\n");
    const auto take = [&] {
        const Sample s = sample(pid, minute());
        const double cpu = samples.isEmpty() ? 0
                                             : 100.0 * (s.cpuSeconds - samples.last().cpuSeconds)
                / ((s.minute - samples.last().minute) * 60.0);
        samples.append(s);
        std::printf("%6.1f  %7.1f  %7d  %5d  %18.2f  %8lld\n", s.minute, s.rssMb, s.threads, s.files, cpu,
            qlonglong(server.requestsTo(FakeModelServer::chatPath).size()));
        std::fflush(stdout);
    };
    take();
    QTimer sampling;
    QObject::connect(&sampling, &QTimer::timeout, take);
    sampling.start(sampleMs);
    QTimer::singleShot(minutes * 60000, [] { QCoreApplication::quit(); });
    QObject::connect(tovanel, &QProcess::finished, [] {
        std::fprintf(stderr, "Tovanel ended during the run\n");
        QCoreApplication::exit(1);
    });
    const int ended = QCoreApplication::exec();
    take();
    QObject::disconnect(tovanel, nullptr, nullptr, nullptr);
    Tovanel::terminate(tovanel);
    if (ended != 0)
        return ended;

    // Growth is read from minute 5, once the program's caches and pools have filled.
    const auto from
        = std::find_if(samples.cbegin(), samples.cend(), [](const Sample& s) { return s.minute >= 5.0; });
    if (from != samples.cend() && from != samples.cend() - 1) {
        const Sample& last = samples.last();
        std::printf(
            "growth from minute %.1f to %.1f: RSS %+.1f MB (%+.3f MB a minute), threads %+d, open files "
            "%+d; CPU %.2f %% of a core over the whole run; %lld requests\n",
            from->minute, last.minute, last.rssMb - from->rssMb,
            (last.rssMb - from->rssMb) / qMax(0.1, last.minute - from->minute), last.threads - from->threads,
            last.files - from->files, 100.0 * last.cpuSeconds / (last.minute * 60.0),
            qlonglong(server.requestsTo(FakeModelServer::chatPath).size()));
        // One sample can catch a reading in flight holding its pictures; the medians of the first and
        // the last five minutes say whether what the program keeps grows.
        const auto medianRss = [&](double fromMinute, double toMinute) {
            QList<double> rss;
            for (const Sample& s : samples) {
                if (s.minute >= fromMinute && s.minute <= toMinute)
                    rss.append(s.rssMb);
            }
            return bench::median(rss);
        };
        const double early = medianRss(from->minute, from->minute + 5);
        const double late = medianRss(last.minute - 5, last.minute);
        std::printf("median RSS of minutes %.1f-%.1f %.1f MB, of minutes %.1f-%.1f %.1f MB: %+.1f MB\n",
            from->minute, from->minute + 5, early, last.minute - 5, last.minute, late, late - early);
    }
    return 0;
}

} // namespace
} // namespace tovanel

int main(int argc, char** argv)
{
    // Drawing the chats' text needs the fonts of a GUI application.
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int minutes = args.size() > 1 ? args.at(1).toInt() : 60;
    const QString program = args.size() > 2 ? args.at(2) : QStringLiteral(TOVANEL_EXE);
    return tovanel::run(qMax(1, minutes), program);
}
