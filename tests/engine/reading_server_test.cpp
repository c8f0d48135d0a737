/*
 * Sends one snapshot through the engine, the real Compute and a fake HTTP model server, then
 * checks what the engine keeps. The provider built from the server's address goes into the model's
 * settings, so the ask leaves as a request that the server records. Each test queues its reply
 * first and then calls send(), which spins until the watch has no request left.
 */
#include "engine/engine.h"

#include "../client/client_fixture.h"
#include "capture/capture.h"
#include "compute/compute.h"
#include "engine_fixture.h"
#include "fake_clock.h"
#include "fake_model_server.h"
#include "model/app_model.h"
#include "reading_fakes.h"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// The engine's reading through the real model access, against a model server on 127.0.0.1.
class ReadingServerTest : public ::testing::Test {
protected:
    ReadingServerTest()
    {
        provider = testing::providerAt(server.address(), ProviderAPI::openai);
        model.changeSettings([this](Settings& settings) {
            settings.providers = { provider };
            settings.behaviorsDefault = ModelRef { provider.id, QStringLiteral("m") };
        });
        // Looping is off before sync(), so the requests the tests count come from send() alone.
        engine.setLooping(false);
        Behavior behavior;
        behavior.id = QUuid::createUuid();
        behavior.name = QStringLiteral("Chat");
        behavior.watching = true;
        behavior.area.rect = QRectF(0, 0, 200, 100);
        id = model.addBehavior(behavior, model.addProject().id)->id;
        engine.sync();
    }

    void send()
    {
        const std::shared_ptr<Watch> watch = engine.watch(id);
        const QImage image = picture(1);
        engine.ready(*watch, image, *Signature::of(image));
        engine.sendIfDue(id, watch);
        // A fatal assertion leaves only send(), so after a timeout the test still goes on to its
        // own checks.
        ASSERT_TRUE(testing::spinUntil([&] { return !watch->request; }));
    }

    // Compute and Engine are built from the members above them, and destruction in reverse order
    // ends them first.
    FakeModelServer server;
    FakeClock clock;
    AppModel model { nullptr };
    Compute compute { &model, clock };
    Engine engine { &model, &compute, clock };
    Provider provider;
    QUuid id;
};

TEST_F(ReadingServerTest, AReadingIsAskedOfTheBehaviorsModelAndRead)
{
    server.enqueue(FakeModelServer::openAIStream({ messages({ QStringLiteral("Bonjour") }) }));
    send();

    ASSERT_EQ(server.requests().size(), 1);
    const QJsonObject request = server.requests().first().json();
    EXPECT_EQ(request.value(QStringLiteral("model")).toString(), QStringLiteral("m"));
    EXPECT_DOUBLE_EQ(request.value(QStringLiteral("temperature")).toDouble(), 0.2);
    ASSERT_EQ(compute.traffic().entries().size(), 1);
    EXPECT_EQ(compute.traffic().entries().first().asker, QStringLiteral("Chat (reading)"));
    EXPECT_EQ(model.behavior(id)->record.lines.size(), 1);
    EXPECT_TRUE(engine.latestPictures().contains(id));
    EXPECT_FALSE(engine.problems().contains(id));
}

TEST_F(ReadingServerTest, ARefusedKeyIsShownInTheServersWordsAndHolds)
{
    server.enqueue(FakeModelServer::whole(401, R"({"error": {"message": "Invalid key"}})"));
    send();

    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(engine.problems().value(id), QStringLiteral("HTTP 401: Invalid key"));
    // A 401 holds the behavior under its present fingerprint, and the snapshot goes back to
    // waiting instead of being lost.
    EXPECT_EQ(engine.watch(id)->heldFor, engine.fingerprint(*model.behavior(id)));
    EXPECT_TRUE(engine.watch(id)->waiting);
}

} // namespace
} // namespace tovanel
