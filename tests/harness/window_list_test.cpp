#include "eventually.h"
#include "platform/x11/x11_connection.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

TEST(WindowList, FindsAnotherProgramsWindowByItsTitle)
{
    auto connection = x11::Connection::open();
    ASSERT_NE(connection, nullptr) << "no X server: run this test through scripts/with-desktop";

    const QString title = QStringLiteral("Harness window %1").arg(QCoreApplication::applicationPid());
    QProcess program;
    program.start(QStringLiteral(TITLED_WINDOW), { title });
    ASSERT_TRUE(program.waitForStarted(patienceMs));
    ASSERT_TRUE(program.waitForReadyRead(patienceMs));
    ASSERT_EQ(program.readLine().trimmed(), "mapped");

    // The window manager adds the window to its list shortly after mapping it, in its own time.
    const bool found = eventually([&] { return connection->clientTitles().contains(title); });
    program.kill();
    program.waitForFinished(5000);
    EXPECT_TRUE(found) << "titles seen: "
                       << connection->clientTitles().join(QStringLiteral(", ")).toStdString();
}

} // namespace
} // namespace tovanel
