// What one reading costs the built program: one translation behavior watches a 640×400 chat window
// once a second while the fake model server on 127.0.0.1 answers at once, streaming a few characters
// an event as real servers do. Three stretches of the same length in one run of the program, each
// after a warm-up, the first after the first reading:
//   - the chat unchanged: what watching costs without readings (the first reading aside, nothing
//     is asked);
//   - the chat's text changing every 2 s, each change a new message at the bottom, the older ones
//     moving up, and the model reading back the messages it shows: each reading adds a line to
//     the record, which is merged, shown and saved, and keeps its snapshot;
//   - the chat unchanged again.
// For each, Tovanel's CPU from /proc (its main thread's share and wake-ups beside it) and the readings made
// (the requests the fake server received); the figure is what a reading adds: the changing chat's CPU less
// the mean of the unchanged stretches around it, over the readings made. The stretches share one program so
// that what a run of it costs by itself (which moves between runs on a virtual machine, mostly the mark's
// frames) is taken out. The program's windows are as it opens them, and the mark animates as by default.
// Another build of the program can be named, to compare two in the same run; each run measures every build in
// turn. Run on the private desktop:
//   scripts/with-desktop build-rel/bench/bench_reading_process [seconds=60] [runs=3] [path of tovanel]
//       [path of another tovanel]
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
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tovanel {
namespace {

using namespace tovanel::bench;

constexpr QSize chatSize { 640, 400 };
constexpr int changeMs = 2000;
constexpr int warmUpMs = 10000;
// The messages a chat of this height shows at once.
constexpr int shown = 12;

// Turns the event loop for `ms`, so that the fake model server keeps answering meanwhile.
void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double loadAverage()
{
    double load = 0;
    return getloadavg(&load, 1) == 1 ? load : 0;
}

// Message `m` of the chat: words picked by its number, so that no two messages read alike and each
// reading adds a line to the record, as a person's chat does.
QString message(int m)
{
    static const QStringList words { QStringLiteral("hola"), QStringLiteral("mañana"),
        QStringLiteral("vamos"), QStringLiteral("reunión"), QStringLiteral("casa"), QStringLiteral("trabajo"),
        QStringLiteral("cena"), QStringLiteral("tren"), QStringLiteral("llamo"), QStringLiteral("luego"),
        QStringLiteral("perfecto"), QStringLiteral("tarde"), QStringLiteral("playa"), QStringLiteral("libro"),
        QStringLiteral("café"), QStringLiteral("gracias"), QStringLiteral("ciudad"),
        QStringLiteral("película") };
    QStringList picked;
    quint32 seed = quint32(m) * 2654435761u + 12345u;
    for (int w = 0; w < 7; ++w) {
        seed = seed * 1103515245u + 12345u;
        picked.append(words.at(qsizetype((seed >> 16) % quint32(words.size()))));
    }
    return picked.join(u' ');
}

// The chat after `step` changes: its last messages, one a row. Two files used in turn, so each change
// names a new picture.
QString drawChat(const QTemporaryDir& folder, int step)
{
    QStringList rows;
    for (int m = qMax(0, step - shown + 1); m <= step; ++m)
        rows.append(QStringLiteral("Ana: ") + message(m));
    return tovanel::drawChat(folder, QStringLiteral("chat-%1").arg(step % 2), chatSize, rows);
}

// What the model reads off the chat at `step`: the messages it shows.
FakeModelServer::Reply reading(int step)
{
    QJsonArray messages;
    for (int m = qMax(0, step - shown + 1); m <= step; ++m) {
        messages.append(QJsonObject { { QStringLiteral("name"), QStringLiteral("Ana") },
            { QStringLiteral("language"), QStringLiteral("Spanish") },
            { QStringLiteral("original"), message(m) },
            { QStringLiteral("translation"), QStringLiteral("message %1 in English").arg(m) },
            { QStringLiteral("rule"), QStringLiteral("one chat") },
            { QStringLiteral("group"), QStringLiteral("chat") } });
    }
    // Streamed as the real servers stream it: a few characters an event, each on its own.
    return FakeModelServer::openAITokens(
        QString::fromUtf8(QJsonDocument(messages).toJson(QJsonDocument::Compact)));
}

// One user's store: one behavior watching the whole chat once a second.
bool prepare(const Tovanel& user, const SymmetricKey& key, const FakeModelServer& server, quint32 window)
{
    Project project;
    project.id = QUuid::createUuid();
    project.name = QStringLiteral("Chats");
    Behavior behavior;
    behavior.id = QUuid::createUuid();
    behavior.name = QStringLiteral("Chat");
    behavior.kind = BehaviorKind::translation;
    behavior.watching = true;
    behavior.minSeconds = 1;
    behavior.maxSeconds = 1;
    behavior.instructions = QStringLiteral("Every message belongs to the group \"chat\".");
    behavior.area.basis = Area::Basis::window;
    behavior.area.window = WindowRef { QStringLiteral("ChatProgram"), QStringLiteral("ChatProgram"),
        QStringLiteral("Chat"), window };
    behavior.area.rect = QRectF(QPointF(0, 0), QSizeF(chatSize));
    behavior.area.windowSize = QSizeF(chatSize);
    project.behaviors.append(behavior);
    Settings settings;
    Provider fake = server.provider(QStringLiteral("reader"));
    settings.providers.append(fake);
    settings.behaviorsDefault = ModelRef { fake.id, QStringLiteral("reader") };
    return user.sealSettings(settings, key)
        && !SealedFile { user.dataFolder() + QStringLiteral("/projects.sealed") }
                .write(encodeJson(QList<Project> { project }), key)
                .has_value();
}

struct Stretch {
    double cpuSeconds = 0;
    double mainSeconds = 0;
    qint64 mainWakeUps = 0;
    qsizetype readings = 0;
    double load = 0;
};

struct Stretches {
    Stretch unchanged;
    Stretch changing;
    Stretch unchangedAgain;
};

// Tovanel's CPU and the readings it made over three stretches of `seconds`, after its first reading:
// the chat unchanged, changing, unchanged again, each after a warm-up. Nothing when the program did
// not read, or ended.
std::optional<Stretches> measure(const QString& program, const SymmetricKey& key, TestWindowProcess& chat,
    const QTemporaryDir& pictures, int seconds)
{
    FakeModelServer server;
    server.setFallback(reading(0));
    chat.command(QStringLiteral("fill picture ") + drawChat(pictures, 0));
    Tovanel user;
    if (!prepare(user, key, server, chat.id())) {
        std::fprintf(stderr, "the store could not be written\n");
        return std::nullopt;
    }
    QProcess* tovanel = user.start(program);
    for (int waited = 0; waited < 600 && server.requestsTo(FakeModelServer::chatPath).isEmpty(); ++waited)
        wait(100);
    if (server.requestsTo(FakeModelServer::chatPath).isEmpty()) {
        std::fprintf(stderr, "Tovanel did not read the chat\n");
        Tovanel::terminate(tovanel);
        return std::nullopt;
    }

    int step = 0;
    QTimer change;
    QObject::connect(&change, &QTimer::timeout, [&] {
        ++step;
        // The answer is ready before the picture that asks for it.
        server.setFallback(reading(step));
        chat.command(QStringLiteral("fill picture ") + drawChat(pictures, step));
    });
    const qint64 pid = tovanel->processId();
    const auto stretch = [&](bool changing) {
        if (changing)
            change.start(changeMs);
        else
            change.stop();
        wait(warmUpMs);
        // To the nanosecond: a reading is a few milliseconds, a clock tick ten.
        const CpuReading cpu0 = cpuReadingOf(pid);
        const ThreadActivity main0 = mainThreadOf(pid);
        const qsizetype requests0 = server.requestsTo(FakeModelServer::chatPath).size();
        wait(seconds * 1000);
        const CpuReading cpu1 = cpuReadingOf(pid);
        const ThreadActivity main1 = mainThreadOf(pid);
        return Stretch { cpuSecondsBetween(cpu0, cpu1), main1.cpuSeconds - main0.cpuSeconds,
            main1.wakeUps - main0.wakeUps, server.requestsTo(FakeModelServer::chatPath).size() - requests0,
            loadAverage() };
    };
    Stretches stretches;
    stretches.unchanged = stretch(false);
    stretches.changing = stretch(true);
    stretches.unchangedAgain = stretch(false);
    const bool ended = tovanel->state() == QProcess::NotRunning;
    Tovanel::terminate(tovanel);
    if (ended) {
        std::fprintf(stderr, "Tovanel ended during the run\n");
        return std::nullopt;
    }
    return stretches;
}

void print(const char* name, const Stretch& stretch)
{
    std::printf("    %-16s %.3f s CPU (main thread %.3f, %lld wake-ups), %lld readings, load %.2f\n", name,
        stretch.cpuSeconds, stretch.mainSeconds, qlonglong(stretch.mainWakeUps), qlonglong(stretch.readings),
        stretch.load);
}

int run(int seconds, int runs, const QStringList& programs)
{
    std::unique_ptr<x11::Connection> connection = x11::Connection::open();
    const std::optional<SymmetricKey> key = storeKey();
    if (!connection || !key) {
        std::fprintf(stderr, "needs a desktop and its keyring: run this through scripts/with-desktop\n");
        return 1;
    }
    QTemporaryDir pictures;
    TestWindowProcess chat(QStringLiteral(TEST_WINDOW));
    TestWindowProcess::Options options;
    options.title = QStringLiteral("Chat");
    options.windowClass = QStringLiteral("chat,ChatProgram");
    options.size = chatSize;
    options.at = QPoint(40, 60);
    options.fill = QStringLiteral("picture ") + drawChat(pictures, 0);
    if (!chat.start(options)) {
        std::fprintf(stderr, "the chat window did not start: %s\n", qPrintable(chat.errors()));
        return 1;
    }

    QList<QList<double>> perReading(programs.size());
    for (int i = 0; i < runs; ++i) {
        std::printf("run %d, %d s each after %d s of warm-up:\n", i + 1, seconds, warmUpMs / 1000);
        for (qsizetype p = 0; p < programs.size(); ++p) {
            const std::optional<Stretches> measured = measure(programs[p], *key, chat, pictures, seconds);
            if (!measured)
                return 1;
            if (measured->changing.readings == 0) {
                std::fprintf(stderr, "no reading was made while the chat changed\n");
                return 1;
            }
            const double still = (measured->unchanged.cpuSeconds + measured->unchangedAgain.cpuSeconds) / 2;
            const double ms
                = 1000.0 * (measured->changing.cpuSeconds - still) / double(measured->changing.readings);
            perReading[p].append(ms);
            std::printf("  %s\n", qPrintable(programs[p]));
            print("unchanged:", measured->unchanged);
            print("changing:", measured->changing);
            print("unchanged again:", measured->unchangedAgain);
            std::printf("    a reading %.2f ms\n", ms);
            std::fflush(stdout);
        }
    }
    std::printf("medians of %d runs, the CPU Tovanel spends on one reading of a 640x400 chat, in ms "
                "(goal < 10):\n",
        runs);
    for (qsizetype p = 0; p < programs.size(); ++p)
        std::printf("  %s: %.2f\n", qPrintable(programs[p]), median(perReading[p]));
    return 0;
}

} // namespace
} // namespace tovanel

int main(int argc, char** argv)
{
    // Drawing the chat's text needs the fonts of a GUI application.
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int seconds = args.size() > 1 ? args.at(1).toInt() : 60;
    const int runs = args.size() > 2 ? args.at(2).toInt() : 3;
    QStringList programs { args.size() > 3 ? args.at(3) : QStringLiteral(TOVANEL_EXE) };
    if (args.size() > 4)
        programs.append(args.at(4));
    return tovanel::run(qMax(1, seconds), qMax(1, runs), programs);
}
