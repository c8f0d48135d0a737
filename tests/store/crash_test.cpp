#include "crash_document.h"
#include "fake_clock.h"
#include "store/sealed_file.h"
#include "store/store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <map>
#include <random>
#include <set>
#include <thread>

namespace tovanel {
namespace {

constexpr int wantedKills = 200;
// A bound on the whole run on a slow machine; the test fails only on a damaged document.
constexpr qint64 timeCapMs = 150'000;
// Only for a writer that hangs or dies on its own.
constexpr int lineWaitMs = 30'000;

// Reads one line of the writer's output; empty when it ended or went silent.
QByteArray nextLine(QProcess& writer)
{
    while (!writer.canReadLine()) {
        if (!writer.waitForReadyRead(lineWaitMs))
            return {};
    }
    return writer.readLine().trimmed();
}

// The generation a "wrote N" line reports, or -1.
int reportedGeneration(const QByteArray& line)
{
    if (!line.startsWith("wrote "))
        return -1;
    bool ok = false;
    const int generation = line.mid(6).toInt(&ok);
    return ok ? generation : -1;
}

TEST(CrashSafety, AKilledWriterLeavesEveryDocumentWholeWithItsOldOrNewContent)
{
    QTemporaryDir folder;
    const QString data = QDir(folder.path()).filePath(QStringLiteral("Tovanel"));
    const SymmetricKey key = *SymmetricKey::random();
    const QByteArray keyLine = key.bytes().toHex() + '\n';

    std::map<QString, int> onDisk;
    {
        FakeClock clock;
        Store seed(data, key, clock);
        for (const QString& name : crash::documentNames()) {
            seed.saveEncoded(name, crash::crashDocument(name, 0));
            onDisk[name] = 0;
        }
        seed.flush();
    }

    const unsigned seed = std::random_device {}();
    SCOPED_TRACE(::testing::Message() << "random seed " << seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> linesBeforeKill(0, 3);
    std::uniform_int_distribution<int> microsBeforeKill(0, 4000);

    QElapsedTimer running;
    running.start();
    int kills = 0;
    while (kills < wantedKills && running.elapsed() < timeCapMs) {
        int start = 0;
        for (const auto& [name, generation] : onDisk)
            start = std::max(start, generation);

        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(QStringLiteral(STORE_CRASH_WRITER), { data, QString::number(start) });
        ASSERT_TRUE(writer.waitForStarted(lineWaitMs));
        writer.write(keyLine);
        ASSERT_EQ(nextLine(writer), QByteArray("ready"));

        int printed = -1;
        for (int wanted = linesBeforeKill(random); wanted > 0; --wanted) {
            const int generation = reportedGeneration(nextLine(writer));
            ASSERT_GT(generation, start) << "the writer stopped on its own";
            printed = generation;
        }
        // A random moment, so that kills land anywhere in a write, not just after a line.
        std::this_thread::sleep_for(std::chrono::microseconds(microsBeforeKill(random)));
        ::kill(pid_t(writer.processId()), SIGKILL);
        ASSERT_TRUE(writer.waitForFinished(lineWaitMs));
        ASSERT_EQ(writer.exitStatus(), QProcess::CrashExit);
        for (const QByteArray& line : writer.readAllStandardOutput().split('\n')) {
            if (const int generation = reportedGeneration(line.trimmed()); generation > 0)
                printed = generation;
        }
        ++kills;

        for (const QString& name : crash::documentNames()) {
            // After a reported flush every document holds that generation or the one being written;
            // before any, it holds what it held or the writer's first.
            const std::set<int> allowed = printed > 0 ? std::set<int> { printed, printed + 1 }
                                                      : std::set<int> { onDisk[name], start + 1 };
            const auto read = SealedFile { QDir(data).filePath(name + QStringLiteral(".sealed")) }.read(key);
            ASSERT_TRUE(read.ok()) << "kill " << kills << ": " << name.toStdString()
                                   << " does not open: " << read.failure().description().toStdString();
            const int generation = QJsonDocument::fromJson(read.value())
                                       .object()
                                       .value(QStringLiteral("generation"))
                                       .toInt(-1);
            ASSERT_TRUE(allowed.contains(generation))
                << "kill " << kills << ": " << name.toStdString() << " holds generation " << generation;
            ASSERT_EQ(read.value(), crash::crashDocument(name, generation))
                << "kill " << kills << ": " << name.toStdString() << " is a mix";
            onDisk[name] = generation;
        }
    }
    RecordProperty("kills", kills);
    std::printf("%d kills in %lld ms\n", kills, static_cast<long long>(running.elapsed()));
}

} // namespace
} // namespace tovanel
