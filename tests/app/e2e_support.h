// What the tests of the built program share: its own folders, its process, the store key in the
// keyring and the window list of the real X server. Run through scripts/with-desktop.
#pragma once

#include "eventually.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_windows.h"
#include "store/symmetric_key.h"

#include <QList>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

class TestWindowProcess;

namespace tovanel {

class SealedFile;
struct Project;
struct Settings;

// Turns the event loop for a while, so that anything the program was going to do arrives.
void keepListening(int ms);

void forgetStoreKey();
// The key of the harness keyring, made when there is none yet.
std::optional<SymmetricKey> storeKey();

// The projects sealed in the store file; none when it cannot be opened or read.
std::optional<QList<Project>> storedProjects(const SealedFile& file, const SymmetricKey& key);

// Another program's dialog asking to save, with its OK button: what an identification behavior
// is made to click.
constexpr QSize dialogSize { 320, 200 };
// Where the dialog draws its OK button, inside the window.
constexpr QRect okButton { 100, 80, 120, 50 };
// Draws the dialog where the test window reads it and gives the picture's path.
QString drawDialog(const QTemporaryDir& folder);
// Another program's chat of `size`, one message a row, saved as `name`.ppm where the test window
// reads it; gives the picture's path.
QString drawChat(const QTemporaryDir& folder, const QString& name, QSize size, const QStringList& rows);

// A model's find-objects answer: the one object `name` with its `box`, meeting `rule`, told in
// thousandths of the picture of `area` (the box and the area in the same coordinates).
QString foundAnswer(const QString& name, const QRectF& box, const QRectF& area, int rule);

// The clicks a test window received since the last time it was asked, where they landed inside it.
QList<QPoint> clicksOn(TestWindowProcess& window);

// The act-log lines of the program's debug trace, without their times.
QStringList actLines(const QString& dataFolder);

// One user's folders, and Tovanel started in them.
class Tovanel {
public:
    Tovanel();
    ~Tovanel();
    Tovanel(const Tovanel&) = delete;
    Tovanel& operator=(const Tovanel&) = delete;

    QString dataFolder() const { return folder_.filePath(QStringLiteral("data/Tovanel")); }

    // Seals the settings the program starts with; false when they could not be written.
    bool sealSettings(const Settings& settings, const SymmetricKey& key) const;

    QProcess* start();
    // The same with another build of the program (the soak benchmark compares two).
    QProcess* start(const QString& program);

    static QString output(QProcess* p) { return QString::fromLocal8Bit(p->readAll()); }

    // Sends the terminate signal and gives the exit code, or -1 when the process did not end.
    static int terminate(QProcess* p);
    // Sends a signal to the process while it runs; nothing once it has ended.
    static void signal(QProcess* p, int number);

private:
    QTemporaryDir folder_;
    QProcessEnvironment env_;
    QList<QProcess*> processes_;
};

class E2eTest : public ::testing::Test {
protected:
    void SetUp() override;

    // The managed windows of one process.
    QList<WindowInfo> windowsOf(QProcess* p) const;
    std::optional<WindowInfo> mainWindowOf(QProcess* p) const;

    std::unique_ptr<x11::Connection> connection;
    std::unique_ptr<x11::X11Windows> windows;
};

// A test of one user whose store key is in the harness keyring before the program starts.
class UserTest : public E2eTest {
protected:
    void SetUp() override;

    Tovanel user;
    std::optional<SymmetricKey> key;
};

} // namespace tovanel
