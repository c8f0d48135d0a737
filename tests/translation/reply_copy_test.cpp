/*
 * Checks Reply::copy(): it asks the model for one translation per target language, cleans the
 * answers and puts the result on the clipboard. The copy state goes from idle to working and then
 * to done or failed, and falls back to idle 2.5 seconds later on the fake clock. The asks run
 * through Compute and the event loop, so a test queues its answers, calls copy(), waits with
 * answered() and then waits for the state. On success the text sent is taken out of the input and
 * the mark is cleared; on failure the input stays and the clipboard is untouched.
 */
#include "translation/reply.h"

#include "compute/compute.h"
#include "compute/provider.h"
#include "fake_clock.h"
#include "fake_model_server.h"
#include "model/app_model.h"
#include "model/behavior.h"
#include "run_on_loop.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>

namespace tovanel {
namespace {

using testing::spinUntil;

// Set on the clipboard before each test, since the clipboard outlives the fixture; finding it
// there afterwards shows that nothing was copied.
const QString before = QStringLiteral("what the user copied before");

// A reply to a translation behavior whose chat has seen Spanish, French and German, with the
// behaviors' default model on a fake server on 127.0.0.1. The server takes one request at a time,
// so its queued answers meet the targets in their order.
class ReplyCopyTest : public ::testing::Test {
protected:
    ReplyCopyTest()
    {
        const Provider provider = server.provider();
        model.changeSettings([&provider](Settings& settings) {
            settings.providers = { provider };
            settings.behaviorsDefault = ModelRef { provider.id, QStringLiteral("m") };
            settings.refiningDefault.reset();
            settings.concurrentLocal = 1;
        });
        behavior.id = QUuid::createUuid();
        behavior.name = QStringLiteral("Chat");
        behavior.record.languages
            = { QStringLiteral("Spanish"), QStringLiteral("French"), QStringLiteral("German") };
        QGuiApplication::clipboard()->setText(before);
    }

    void copy() { reply->copy(behavior, model.settings(), compute); }
    QString clipboard() const { return QGuiApplication::clipboard()->text(); }
    bool answered(int count)
    {
        return spinUntil([&] { return server.requests().size() >= count && compute.inFlight() == 0; });
    }
    static FakeModelServer::Reply says(const QString& text)
    {
        return FakeModelServer::openAIStream({ text });
    }
    QString userTurn(int request) const { return server.requests().at(request).messageText(1); }

    FakeClock clock;
    FakeModelServer server;
    AppModel model { nullptr };
    Compute compute { &model, clock };
    Behavior behavior;
    // Held by pointer so that a test can destroy the reply while its asks are still running.
    std::unique_ptr<Reply> reply = std::make_unique<Reply>(clock);
};

TEST_F(ReplyCopyTest, AllJoinsTheInputAndEveryTranslationInTargetOrder)
{
    reply->setChosen(Replies::allMarker());
    reply->setInput(QStringLiteral("  see you\n "));
    // The label, the guillemets and the blanks around the input are gone in the text checked
    // below, so cleaning comes before joining.
    server.enqueue(says(QStringLiteral("Translation: \u00ABhasta luego\u00BB")));
    server.enqueue(says(QStringLiteral("\u00e0 plus")));
    server.enqueue(says(QStringLiteral("bis dann")));
    copy();
    // The working state is set within copy() itself, before any event is processed; that is what
    // makes a second copy() do nothing.
    EXPECT_EQ(reply->copy(), CopyState::working());
    ASSERT_TRUE(answered(3));
    ASSERT_TRUE(spinUntil([&] { return reply->copy() == CopyState::done(); }));

    EXPECT_EQ(clipboard(), QStringLiteral("see you | hasta luego | \u00e0 plus | bis dann"));
    EXPECT_EQ(reply->chosen(), Replies::allMarker());
    EXPECT_EQ(reply->input(), QString());
    EXPECT_TRUE(userTurn(0).startsWith(QStringLiteral("Translate into Spanish:")));
    EXPECT_TRUE(userTurn(2).startsWith(QStringLiteral("Translate into German:")));
    // Three people-waiting requests, numbered in target order.
    EXPECT_EQ(compute.sequence(), 3);
    EXPECT_EQ(server.requests().at(0).json().value(QStringLiteral("temperature")).toDouble(), 0.2);

    clock.advanceMs(2500);
    EXPECT_EQ(reply->copy(), CopyState::idle());
}

TEST_F(ReplyCopyTest, TheFirstFailureInTargetOrderWinsAndTheClipboardIsUntouched)
{
    reply->setChosen(Replies::allMarker());
    reply->setInput(QStringLiteral("see you"));
    server.enqueue(says(QStringLiteral("hasta luego")));
    // A pair of quotes cleans down to nothing and counts as a failure. French stands before German
    // among the targets, so its message is shown rather than the server's error 500.
    server.enqueue(says(QStringLiteral("\"\"")));
    server.enqueue(FakeModelServer::whole(500, R"({"error": {"message": "overloaded"}})"));
    copy();
    ASSERT_TRUE(answered(3));
    ASSERT_TRUE(spinUntil([&] { return reply->copy().kind == CopyState::Kind::failed; }));

    EXPECT_EQ(reply->copy().text, QStringLiteral("The model gave an empty answer"));
    EXPECT_EQ(clipboard(), before);
    EXPECT_EQ(reply->input(), QStringLiteral("see you"));
    clock.advanceMs(2500);
    EXPECT_EQ(reply->copy(), CopyState::idle());
}

TEST_F(ReplyCopyTest, ASingleTargetBecomesTheChoiceAndTheMarkedLineIsAnswered)
{
    Line ana;
    ana.id = QUuid::createUuid();
    ana.name = QStringLiteral("Ana");
    ana.language = QStringLiteral("French");
    ana.original = QStringLiteral("on se voit?");
    ana.translation = QStringLiteral("see you?");
    behavior.record.lines = { ana };
    // The marked line narrows the offered languages to French, although the chat has seen three.
    // No language was chosen, and the one used is stored as the choice.
    reply->setMarked(ana.id);
    reply->setInput(QStringLiteral("sure"));
    server.enqueue(says(QStringLiteral("bien s\u00fbr")));
    copy();
    ASSERT_TRUE(answered(1));
    ASSERT_TRUE(spinUntil([&] { return reply->copy() == CopyState::done(); }));

    EXPECT_EQ(clipboard(), QStringLiteral("bien s\u00fbr"));
    EXPECT_EQ(reply->chosen(), QStringLiteral("French"));
    EXPECT_EQ(reply->marked(), std::nullopt);
    const QString system = server.requests().at(0).messageText(0);
    EXPECT_TRUE(system.contains(
        QStringLiteral("It answers this message from Ana, in French:\n```\non se voit?\n```")));
}

// The input stays open while the translation runs: what the user typed after the text sent stays
// for the next reply, and a text the user changed otherwise is kept whole.
TEST_F(ReplyCopyTest, TextTypedWhileTranslatingStays)
{
    struct Case {
        QString typedOn;
        QString left;
    };
    // The first text begins with what was sent, so that part is removed and "next" remains. The
    // second does not begin with it and is left as "sorry".
    for (const Case& meanwhile : { Case { QStringLiteral(" sure?\n next"), QStringLiteral("next") },
             Case { QStringLiteral("sorry"), QStringLiteral("sorry") } }) {
        reply->setChosen(QStringLiteral("Spanish"));
        reply->setInput(QStringLiteral(" sure?\n "));
        server.enqueue(says(QStringLiteral("\u00bfseguro?")));
        // Hides the file's clipboard text of the same name. The server's request list grows over
        // both rounds, so the wait counts from here.
        const int before = int(server.requests().size());
        copy();
        reply->setInput(meanwhile.typedOn);
        ASSERT_TRUE(answered(before + 1));
        ASSERT_TRUE(spinUntil([&] { return reply->copy() == CopyState::done(); }));
        EXPECT_EQ(clipboard(), QStringLiteral("\u00bfseguro?"));
        EXPECT_EQ(reply->input(), meanwhile.left) << meanwhile.typedOn.toStdString();
        // Lets the done state run out, so the second round starts from idle.
        clock.advanceMs(2500);
    }
}

TEST_F(ReplyCopyTest, NothingHappensWithoutTextTargetOrModel)
{
    // Three cases in turn: blank input, no language to translate into, no default model. In each,
    // copy() leaves the state idle, and the last check shows that none of them sent a request.
    reply->setInput(QStringLiteral("   "));
    copy();
    EXPECT_EQ(reply->copy(), CopyState::idle());

    reply->setInput(QStringLiteral("hi"));
    behavior.record.languages.clear();
    copy();
    EXPECT_EQ(reply->copy(), CopyState::idle());

    behavior.record.languages = { QStringLiteral("Spanish") };
    model.changeSettings([](Settings& settings) { settings.behaviorsDefault.reset(); });
    copy();
    EXPECT_EQ(reply->copy(), CopyState::idle());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ReplyCopyTest, AReplyGoneWhileItsAsksRunChangesNothing)
{
    reply->setInput(QStringLiteral("see you"));
    server.enqueue(says(QStringLiteral("hasta luego")));
    copy();
    reply.reset();
    ASSERT_TRUE(answered(1));
    // Runs events still queued after the request ended, so a late write to the clipboard would
    // show below.
    QCoreApplication::processEvents();
    EXPECT_EQ(clipboard(), before);
}

TEST_F(ReplyCopyTest, ANewerCopySupersedesTheRunningOne)
{
    reply->setInput(QStringLiteral("first"));
    server.enqueue(says(QStringLiteral("primero")));
    server.enqueue(says(QStringLiteral("segundo")));
    copy();
    // A copy while working does nothing; once the state is reset by hand a second one starts and
    // the first one's answer is dropped.
    reply->setInput(QStringLiteral("second"));
    copy();
    reply->setCopy(CopyState::idle());
    copy();
    // Both requests reach the server, one at a time, so "primero" is the answer to the first and
    // "segundo" to the second.
    ASSERT_TRUE(answered(2));
    ASSERT_TRUE(spinUntil([&] { return reply->copy() == CopyState::done(); }));
    EXPECT_EQ(clipboard(), QStringLiteral("segundo"));
}

} // namespace
} // namespace tovanel
