#include "platform/awake.h"

#include "fake_screensaver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <functional>

// These tests take the screen saver's well-known name on the session bus, so they run only on the
// private bus of scripts/with-desktop, never on a user's own desktop session.

namespace tovanel {
namespace {

// Runs the event loop until done() holds; the deadline only keeps a broken case from hanging.
bool settle(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

// Messages of one connection arrive in the order sent, so once a later call has been seen, no
// earlier one is still on its way.
void switchOnAndOff(Awake& awake)
{
    awake.set(true);
    ASSERT_TRUE(settle([&] { return !awake.waiting(); }));
    awake.set(false);
}

class AwakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qgetenv("TOVANEL_PRIVATE_BUS") != "1")
            GTEST_SKIP() << "needs the private session bus of scripts/with-desktop";
    }
};

TEST_F(AwakeTest, SwitchingOnTwiceHoldsOneInhibition)
{
    FakeScreenSaver screenSaver;
    ASSERT_TRUE(screenSaver.registered());
    Awake awake;

    awake.set(true);
    awake.set(true);
    ASSERT_TRUE(settle([&] { return !awake.waiting(); }));
    ASSERT_TRUE(awake.assertion().has_value());
    awake.set(true);
    EXPECT_FALSE(awake.waiting());

    awake.set(false);
    ASSERT_TRUE(settle([&] { return screenSaver.uninhibits.size() == 1; }));
    ASSERT_EQ(screenSaver.inhibits.size(), 1);
    EXPECT_EQ(screenSaver.inhibits[0].first, QStringLiteral("Tovanel"));
    EXPECT_EQ(
        screenSaver.inhibits[0].second, QStringLiteral("Tovanel is watching: Keep Machine Awake is on"));
}

TEST_F(AwakeTest, SwitchingOffReleasesTheCookieOnce)
{
    FakeScreenSaver screenSaver;
    ASSERT_TRUE(screenSaver.registered());
    Awake awake;

    awake.set(true);
    ASSERT_TRUE(settle([&] { return !awake.waiting(); }));
    const std::optional<quint32> cookie = awake.assertion();
    ASSERT_TRUE(cookie.has_value());

    awake.set(false);
    awake.set(false);
    EXPECT_FALSE(awake.assertion().has_value());
    // A later switch-on is a barrier: every earlier call has arrived once it has.
    awake.set(true);
    ASSERT_TRUE(settle([&] { return screenSaver.inhibits.size() == 2 && !awake.waiting(); }));
    EXPECT_EQ(screenSaver.uninhibits, QList<uint>({ *cookie }));
    EXPECT_NE(awake.assertion(), cookie);
}

TEST_F(AwakeTest, ARefusalHoldsNothingAndTheNextSwitchOnAsksAgain)
{
    FakeScreenSaver screenSaver;
    ASSERT_TRUE(screenSaver.registered());
    Awake awake;

    screenSaver.answer = FakeScreenSaver::Answer::refuse;
    awake.set(true);
    ASSERT_TRUE(settle([&] { return !awake.waiting(); }));
    EXPECT_FALSE(awake.assertion().has_value());
    EXPECT_EQ(screenSaver.inhibits.size(), 1);

    // Switching off with nothing held says nothing to the service.
    awake.set(false);
    screenSaver.answer = FakeScreenSaver::Answer::grant;
    awake.set(true);
    ASSERT_TRUE(settle([&] { return !awake.waiting(); }));
    EXPECT_TRUE(awake.assertion().has_value());
    EXPECT_EQ(screenSaver.inhibits.size(), 2);
    EXPECT_TRUE(screenSaver.uninhibits.isEmpty());
}

TEST_F(AwakeTest, SwitchingOffWhileTheAnswerIsOnItsWayReleasesItOnArrival)
{
    FakeScreenSaver screenSaver;
    ASSERT_TRUE(screenSaver.registered());
    Awake awake;

    screenSaver.answer = FakeScreenSaver::Answer::hold;
    awake.set(true);
    ASSERT_TRUE(settle([&] { return screenSaver.holding(); }));
    awake.set(false);
    screenSaver.release(7);

    ASSERT_TRUE(settle([&] { return !screenSaver.uninhibits.isEmpty(); }));
    EXPECT_EQ(screenSaver.uninhibits, QList<uint>({ 7u }));
    EXPECT_FALSE(awake.assertion().has_value());
    EXPECT_FALSE(awake.waiting());
}

TEST_F(AwakeTest, OnAgainWhileTheAnswerIsOnItsWayKeepsIt)
{
    FakeScreenSaver screenSaver;
    ASSERT_TRUE(screenSaver.registered());
    Awake awake;

    screenSaver.answer = FakeScreenSaver::Answer::hold;
    awake.set(true);
    ASSERT_TRUE(settle([&] { return screenSaver.holding(); }));
    awake.set(false);
    awake.set(true);
    screenSaver.release(9);

    ASSERT_TRUE(settle([&] { return !awake.waiting(); }));
    EXPECT_EQ(awake.assertion(), std::optional<quint32>(9));
    switchOnAndOff(awake);
    ASSERT_TRUE(settle([&] { return !screenSaver.uninhibits.isEmpty(); }));
    EXPECT_EQ(screenSaver.inhibits.size(), 1);
    EXPECT_EQ(screenSaver.uninhibits, QList<uint>({ 9u }));
}

QStringList* heard = nullptr;

void hear(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (heard)
        heard->append(message);
}

TEST_F(AwakeTest, WithoutAScreenSaverNothingIsHeldAndNothingIsSaid)
{
    QStringList messages;
    heard = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(hear);

    Awake awake;
    awake.set(true);
    const bool settled = settle([&] { return !awake.waiting(); });
    awake.set(false);
    awake.set(true);
    const bool settledAgain = settle([&] { return !awake.waiting(); });

    qInstallMessageHandler(previous);
    heard = nullptr;
    EXPECT_TRUE(settled);
    EXPECT_TRUE(settledAgain);
    EXPECT_FALSE(awake.assertion().has_value());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

TEST(AwakeOffBus, WithoutABusNothingIsHeld)
{
    Awake awake(QDBusConnection(QStringLiteral("tovanel-no-such-connection")));
    awake.set(true);
    EXPECT_FALSE(awake.waiting());
    EXPECT_FALSE(awake.assertion().has_value());
    awake.set(false);
}

} // namespace
} // namespace tovanel
