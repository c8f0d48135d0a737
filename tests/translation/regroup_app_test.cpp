/*
 * Runs a re-sort through AppController, from the request to the changed record: the fixture builds
 * a real store, model and compute, points the default model at a fake server and fills one
 * behavior with ungrouped lines. A test queues a server answer, calls regroup() or
 * saveInstructions(), spins the event loop with answered(), and then looks at the requests sent
 * and the record left. The answer must be queued before the call that asks for it. record()
 * returns a copy, so a state to compare with has to be taken beforehand.
 */
#include "app/app_controller.h"

#include "compute/compute.h"
#include "compute/provider.h"
#include "fake_clock.h"
#include "fake_model_server.h"
#include "model/app_model.h"
#include "run_on_loop.h"
#include "store/store.h"
#include "store/symmetric_key.h"
#include "translation/lines.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tovanel {
namespace {

using testing::spinUntil;

// The controller over a real store, with the behaviors' default model on a fake server on
// 127.0.0.1, and one translation behavior holding `lines` ungrouped lines.
class RegroupRequestTest : public ::testing::Test {
protected:
    RegroupRequestTest()
    {
        AppController::Parts parts;
        // Store, model and compute are built in this order because each later one takes a raw
        // pointer to the one before. Moving parts into the controller moves the owning pointers,
        // not the objects, so those raw pointers stay valid.
        parts.store = std::make_unique<Store>(
            folder.path(), *SymmetricKey::fromBytes(QByteArray(SymmetricKey::size, 'k')), clock);
        parts.model = std::make_unique<AppModel>(parts.store.get());
        parts.compute = std::make_unique<Compute>(parts.model.get(), clock);
        controller = std::make_unique<AppController>(
            std::move(parts), [](const Question&) { return false; }, [](const Notice&) {});

        const Provider provider = server.provider();
        model().changeSettings([&provider](Settings& settings) {
            settings.providers.append(provider);
            settings.behaviorsDefault = ModelRef { provider.id, QStringLiteral("m") };
            // Nothing else may ask a model while a test counts requests.
            settings.refiningDefault.reset();
        });

        const Project project = model().addProject();
        Behavior behavior;
        behavior.id = QUuid::createUuid();
        behavior.name = QStringLiteral("Chat");
        behavior.instructions = QStringLiteral("Tabs are groups.");
        // The lines fill the group up to its limit of 40, so a single new line is enough to make
        // trimming drop the oldest.
        for (int i = 0; i < Lines::keptPerGroup; ++i) {
            Line line;
            line.id = QUuid::createUuid();
            line.language = QStringLiteral("English");
            line.original = QStringLiteral("listed %1").arg(i);
            line.translation = line.original;
            behavior.record.lines.append(line);
        }
        id = model().addBehavior(behavior, project.id)->id;
    }

    AppModel& model() { return controller->model(); }
    TranslationRecord record() { return model().behavior(id)->record; }

    // Spins until the server has answered `count` requests and nothing is in flight any more.
    bool answered(int count)
    {
        // The request count is tested with >=, so a test that must rule out extra requests has to
        // check the exact size itself.
        return spinUntil(
            [&] { return server.requests().size() >= count && controller->compute()->inFlight() == 0; });
    }

    // Members are destroyed in reverse order, so the controller goes before the server, the clock
    // and the folder it uses.
    QTemporaryDir folder;
    FakeClock clock;
    FakeModelServer server;
    std::unique_ptr<AppController> controller;
    QUuid id;
};

TEST_F(RegroupRequestTest, AsksAsAPersonAndAppliesTheAnswerToTheListedLines)
{
    const TranslationRecord before = record();
    // The JSON array is cut into two stream pieces, so neither piece parses alone. Position 0
    // names the line that will be trimmed, position 39 the last one listed.
    server.enqueue(FakeModelServer::openAIStream({ QStringLiteral(R"([{"i": 0, "group": "Family"}, )"),
        QStringLiteral(R"({"i": 39, "group": "Work"}])") }));

    controller->regroup(id);
    // While the model thinks, a reading adds a line and the oldest listed one is trimmed away.
    model().updateBehavior(id, [](Behavior& behavior) {
        Lines::merge({ ReadLine { QStringLiteral("Dan"), QStringLiteral("English"),
                         QStringLiteral("a brand new message"), {}, {}, {} } },
            behavior.record, QStringLiteral("English"), QDateTime::currentDateTimeUtc());
    });
    ASSERT_TRUE(answered(1));
    // answered() looks at the server and the in-flight count, not at the record, so the applied
    // groups are waited for separately.
    ASSERT_TRUE(spinUntil([&] { return !record().groups.isEmpty(); }));

    const QJsonObject sent = server.requests().at(0).json();
    EXPECT_EQ(sent.value(QStringLiteral("temperature")).toDouble(), 0.2);
    const QJsonArray messages = sent.value(QStringLiteral("messages")).toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(
        messages.at(1)
            .toObject()
            .value(QStringLiteral("content"))
            .toString()
            .startsWith(QStringLiteral("0. (no writer) (English): listed 0 — was shown in: (none)\n")));
    EXPECT_EQ(controller->compute()->sequence(), 1);

    const TranslationRecord after = record();
    ASSERT_EQ(after.lines.size(), 40);
    // The line listed as 39 took the answer for 39; the line that came meanwhile, now at that
    // position, stayed out of every group.
    EXPECT_EQ(after.lines.at(38).id, before.lines.at(39).id);
    EXPECT_EQ(after.lines.at(38).group, QStringLiteral("Work"));
    EXPECT_EQ(after.lines.at(39).name, QStringLiteral("Dan"));
    EXPECT_EQ(after.lines.at(39).group, std::nullopt);
    // Family is missing because its one line, listed as 0, was trimmed; Work counts the single
    // line that moved from 39 to 38.
    EXPECT_EQ(after.groups, (QList<GroupRecord> { { QStringLiteral("Work"), {}, 1 } }));
}

TEST_F(RegroupRequestTest, AFailedRequestChangesNothing)
{
    const TranslationRecord before = record();
    server.enqueue(FakeModelServer::whole(500, R"({"error": {"message": "overloaded"}})"));
    controller->regroup(id);
    ASSERT_TRUE(answered(1));
    EXPECT_EQ(record(), before);
}

TEST_F(RegroupRequestTest, OnlyChangedInstructionsAreReSorted)
{
    server.setFallback(FakeModelServer::openAIStream({ QStringLiteral("[]") }));
    // Equal to the text the fixture stored, so this save sends no request; the next one differs
    // and sends one.
    controller->saveInstructions(id, QStringLiteral("Tabs are groups."));
    controller->saveInstructions(id, QStringLiteral("Tabs are groups, the bot is not."));
    ASSERT_TRUE(answered(1));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(
        server.requests().at(0).messageText(0).contains(QStringLiteral("Tabs are groups, the bot is not.")));
}

} // namespace
} // namespace tovanel
