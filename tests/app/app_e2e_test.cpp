// The built program on a real X server, window manager and keyring: run through scripts/with-desktop.
#include "e2e_support.h"

#include "model/project.h"
#include "model/settings.h"
#include "store/sealed_file.h"

#include <QDir>
#include <QFile>

#include <csignal>

namespace tovanel {
namespace {

TEST_F(E2eTest, FirstStartMakesTheKeyShowsTheWindowAndEndsCleanly)
{
    forgetStoreKey();
    Tovanel user;
    QProcess* first = user.start();
    std::optional<WindowInfo> main;
    ASSERT_TRUE(eventually([&] { return (main = mainWindowOf(first)).has_value(); }));
    EXPECT_EQ(main->frame.size(), QSizeF(1216, 800));
    QString log;
    ASSERT_TRUE(eventually([&] {
        log += Tovanel::output(first);
        return log.contains(QStringLiteral("Tovanel: made the store's key"));
    }));

    // A second start hands over to the first and leaves.
    QProcess* second = user.start();
    ASSERT_TRUE(second->waitForFinished(patienceMs));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(windowsOf(second).isEmpty());
    EXPECT_EQ(first->state(), QProcess::Running);

    EXPECT_EQ(Tovanel::terminate(first), 0);

    // A later start finds the key and says nothing about it.
    QProcess* later = user.start();
    ASSERT_TRUE(eventually([&] { return mainWindowOf(later).has_value(); }));
    EXPECT_EQ(Tovanel::terminate(later), 0);
    EXPECT_FALSE(Tovanel::output(later).contains(QStringLiteral("made the store's key")));
}

// An update attempt recorded by an earlier run is judged at start, which changes "settings"; the
// terminate signal right after must still leave that change on disk, sealed with the keyring's key.
TEST_F(E2eTest, ASettingsChangeIsWrittenAtTerminate)
{
    Tovanel user;
    const std::optional<SymmetricKey> found = storeKey();
    ASSERT_TRUE(found.has_value());
    const SymmetricKey& key = *found;
    Settings settings;
    settings.updateApplyAttempted = QStringLiteral("0.0.1");
    const SealedFile file { user.dataFolder() + QStringLiteral("/settings.sealed") };
    ASSERT_FALSE(file.write(encodeJson(settings), key).has_value());

    QProcess* running = user.start();
    ASSERT_TRUE(eventually([&] { return mainWindowOf(running).has_value(); }));
    EXPECT_EQ(Tovanel::terminate(running), 0);

    const auto plain = file.read(key);
    ASSERT_TRUE(bool(plain));
    const auto stored = decodeJsonBytes<Settings>(plain.value());
    ASSERT_TRUE(bool(stored));
    EXPECT_FALSE(stored.value().updateApplyAttempted.has_value());
    EXPECT_FALSE(stored.value().updateApplyFailed.has_value());
}

TEST_F(E2eTest, AJunkProjectsDocumentIsSetAsideAndTold)
{
    Tovanel user;
    ASSERT_TRUE(storeKey().has_value());
    QFile junk(user.dataFolder() + QStringLiteral("/projects.sealed"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("junk, not a sealed box");
    junk.close();

    QProcess* running = user.start();
    // The main window, then the alert over it.
    ASSERT_TRUE(
        eventually([&] { return mainWindowOf(running).has_value() && windowsOf(running).size() >= 2; }));
    const QStringList setAside
        = QDir(user.dataFolder()).entryList({ QStringLiteral("projects.unreadable-*.sealed") }, QDir::Files);
    EXPECT_EQ(setAside.size(), 1);
    EXPECT_FALSE(QFile::exists(user.dataFolder() + QStringLiteral("/projects.sealed")));
    // The terminate signal ends the program even while the alert waits for an answer.
    EXPECT_EQ(Tovanel::terminate(running), 0);
}

// A large store holds the main thread through start-up; the terminate signal ends the program all the
// same, and whichever way it went out, what it keeps is whole: the document as it was, or as the
// program wrote it completely, and no temporary file beside it.
TEST_F(E2eTest, TheTerminateSignalEndsALongStartUpLeavingTheStoreWhole)
{
    Tovanel user;
    const std::optional<SymmetricKey> found = storeKey();
    ASSERT_TRUE(found.has_value());
    Project project;
    project.id = QUuid::createUuid();
    project.name = QStringLiteral("Chats");
    for (int i = 0; i < 30000; ++i) {
        Behavior behavior;
        behavior.id = QUuid::createUuid();
        // Every second name is taken, so start-up has names to put right and a document to write.
        behavior.name = QStringLiteral("Chat %1").arg(i / 2);
        project.behaviors.append(behavior);
    }
    const SealedFile file { user.dataFolder() + QStringLiteral("/projects.sealed") };
    ASSERT_FALSE(file.write(encodeJson(QList<Project> { project }), *found).has_value());

    QProcess* running = user.start();
    // Before the program has installed its handler (while it is still being linked), the signal ends
    // it the system's way; after, the program ends itself: either way it must end.
    Tovanel::signal(running, SIGTERM);
    ASSERT_TRUE(running->waitForFinished(patienceMs));
    if (running->exitStatus() == QProcess::NormalExit) {
        EXPECT_EQ(running->exitCode(), 0);
    }

    const auto plain = file.read(*found);
    ASSERT_TRUE(bool(plain));
    const auto stored = decodeJsonBytes<QList<Project>>(plain.value());
    ASSERT_TRUE(bool(stored));
    ASSERT_EQ(stored.value().size(), 1);
    EXPECT_EQ(stored.value().first().behaviors.size(), 30000);
    for (const QString& name : QDir(user.dataFolder()).entryList(QDir::Files))
        EXPECT_TRUE(name.endsWith(QStringLiteral(".sealed"))) << name.toStdString();
}

} // namespace
} // namespace tovanel
