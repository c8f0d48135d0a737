#include "platform/x11/x11_connection.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>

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
    ASSERT_TRUE(program.waitForStarted(10'000));
    ASSERT_TRUE(program.waitForReadyRead(10'000));
    ASSERT_EQ(program.readLine().trimmed(), "mapped");

    // The window manager adds the window to its list shortly after mapping it; poll a bounded
    // number of times rather than assume how long that takes.
    bool found = false;
    for (int attempt = 0; attempt < 200 && !found; ++attempt) {
        found = connection->clientTitles().contains(title);
        if (!found)
            QThread::msleep(25);
    }
    program.kill();
    program.waitForFinished(5000);
    EXPECT_TRUE(found) << "titles seen: "
                       << connection->clientTitles().join(QStringLiteral(", ")).toStdString();
}

} // namespace
} // namespace tovanel
