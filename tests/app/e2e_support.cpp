/*
 * Drives the built program from outside, as its end-to-end tests need. Tovanel gives each instance
 * its own data and config folders, starts processes in them and ends them, while the fixtures open
 * the X connection and match windows to a process by its pid. The store key comes from the
 * keyring, and the same key seals what the program will read and opens what it wrote. The
 * remaining helpers draw pictures for a test window, build a model's answer about them and read
 * back clicks and log lines.
 */
#include "e2e_support.h"

#include "base/json.h"
#include "model/project.h"
#include "model/settings.h"
#include "store/keychain_vault.h"
#include "store/sealed_file.h"
#include "store/store_key.h"
#include "test_window_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <cmath>
#include <csignal>

namespace tovanel {

void keepListening(int ms)
{
    // Counts only the sleeps, in steps of 20 ms: 50 gives three rounds, so at least 60 ms, plus
    // the time the events take. Zero handles no events.
    for (int waited = 0; waited < ms; waited += 20) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
}

void forgetStoreKey()
{
    QKeychain::DeletePasswordJob job(StoreKey::service());
    job.setKey(StoreKey::account());
    // The job lives on the stack, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    QEventLoop loop;
    // Connected before the start, so the end of the job cannot be missed. The job's error is not
    // looked at: a key that was never there is no failure.
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
}

std::optional<SymmetricKey> storeKey()
{
    KeychainVault vault(StoreKey::service(), StoreKey::account());
    const auto loaded = StoreKey::loadOrCreate(vault);
    if (!loaded)
        return std::nullopt;
    return loaded.value().key;
}

QString drawDialog(const QTemporaryDir& folder)
{
    QImage image(dialogSize, QImage::Format_RGB32);
    image.fill(QColor(0xee, 0xee, 0xee));
    QPainter painter(&image);
    QFont font = painter.font();
    font.setPixelSize(18);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(16, 40, QStringLiteral("Save the changes?"));
    painter.setBrush(QColor(0x33, 0x66, 0xcc));
    // The pen's outline adds a pixel to the right and below, so the rectangle is drawn one
    // smaller: 119 by 49 from (100, 80) covers exactly the 120 by 50 of okButton.
    painter.drawRect(okButton.adjusted(0, 0, -1, -1));
    painter.setPen(Qt::white);
    painter.drawText(okButton, Qt::AlignCenter, QStringLiteral("OK"));
    painter.end();
    const QString path = folder.filePath(QStringLiteral("dialog.ppm"));
    EXPECT_TRUE(image.save(path, "PPM"));
    return path;
}

// Rows are not wrapped, and their baselines lie at 30, 58, 86 and so on: a picture 100 high has
// room for three, and what falls outside is cut off.
QString drawChat(const QTemporaryDir& folder, const QString& name, QSize size, const QStringList& rows)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font = painter.font();
    font.setPixelSize(16);
    painter.setFont(font);
    painter.setPen(Qt::black);
    int y = 30;
    for (const QString& row : rows) {
        painter.drawText(12, y, row);
        y += 28;
    }
    painter.end();
    const QString path = folder.filePath(name + QStringLiteral(".ppm"));
    EXPECT_TRUE(image.save(path, "PPM"));
    return path;
}

// The area must not be empty, as its width and height are divisors. For okButton in a 320 by 200
// area at the origin, the box is 313, 400, 688, 650 and the point 500, 525: the left edge is 100 *
// 1000 / 320 = 312.5, rounded up.
QString foundAnswer(const QString& name, const QRectF& box, const QRectF& area, int rule)
{
    const auto across = [&area](double x) { return std::round((x - area.left()) * 1000.0 / area.width()); };
    const auto down = [&area](double y) { return std::round((y - area.top()) * 1000.0 / area.height()); };
    const QJsonObject object { { QStringLiteral("name"), name },
        { QStringLiteral("box"),
            QJsonArray { across(box.left()), down(box.top()), across(box.right()), down(box.bottom()) } },
        { QStringLiteral("point"), QJsonArray { across(box.center().x()), down(box.center().y()) } },
        { QStringLiteral("rule"), rule } };
    return QString::fromUtf8(QJsonDocument(QJsonArray { object }).toJson(QJsonDocument::Compact));
}

// An entry counts when it has four words and starts with button-press; "button-press 1 160 105"
// gives (160, 105). A window that does not answer gives an empty list, just as one without clicks
// does.
QList<QPoint> clicksOn(TestWindowProcess& window)
{
    QList<QPoint> clicks;
    const QString events = window.ask(QStringLiteral("events")).value_or(QString());
    for (const QString& event : events.split(QStringLiteral("; "), Qt::SkipEmptyParts)) {
        const QStringList words = event.split(u' ');
        if (words.size() == 4 && words.at(0) == QStringLiteral("button-press"))
            clicks.append(QPoint(words.at(2).toInt(), words.at(3).toInt()));
    }
    return clicks;
}

QStringList actLines(const QString& dataFolder)
{
    QFile file(dataFolder + QStringLiteral("/debug/trace.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        // Cuts up to the first double space and keeps the rest whole. A line without one becomes
        // empty and is dropped by the check below.
        const QString text = line.section(QStringLiteral("  "), 1);
        if (text.contains(QStringLiteral(" log: ")))
            lines.append(text);
    }
    return lines;
}

Tovanel::Tovanel()
{
    // Starts from the caller's environment, so that the display and the session's keyring stay
    // reachable; only the two folders are replaced.
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert(QStringLiteral("XDG_DATA_HOME"), folder_.filePath(QStringLiteral("data")));
    env_.insert(QStringLiteral("XDG_CONFIG_HOME"), folder_.filePath(QStringLiteral("config")));
    QDir().mkpath(dataFolder());
}

// Runs before folder_ is removed, so no process still writes there. It also ends the life of the
// pointers that start() gave out.
Tovanel::~Tovanel()
{
    for (QProcess* p : processes_) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished();
        }
        delete p;
    }
}

bool Tovanel::sealSettings(const Settings& settings, const SymmetricKey& key) const
{
    // write gives a value only when it fails, hence the negation.
    return !SealedFile { dataFolder() + QStringLiteral("/settings.sealed") }
                .write(encodeJson(settings), key)
                .has_value();
}

QProcess* Tovanel::start()
{
    return start(QStringLiteral(TOVANEL_EXE));
}

QProcess* Tovanel::start(const QString& program)
{
    auto* p = new QProcess();
    p->setProcessEnvironment(env_);
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(program, {});
    // An ASSERT cannot be used in a function that returns a value; after a failed start the
    // process is still recorded below and deleted with the others.
    EXPECT_TRUE(p->waitForStarted());
    processes_.append(p);
    return p;
}

void Tovanel::signal(QProcess* p, int number)
{
    // A process that has ended has no number any more: 0 would signal the caller's whole group.
    if (const qint64 pid = p->processId(); pid > 0)
        ::kill(static_cast<pid_t>(pid), number);
}

int Tovanel::terminate(QProcess* p)
{
    signal(p, SIGTERM);
    // waitForFinished also gives false for a process that has already ended, so the state is asked
    // first. After a timeout the process runs on until the destructor kills it.
    if (p->state() != QProcess::NotRunning && !p->waitForFinished(patienceMs))
        return -1;
    return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
}

void E2eTest::SetUp()
{
    connection = x11::Connection::open();
    ASSERT_NE(connection, nullptr) << "needs an X server: run through scripts/with-desktop";
    windows = std::make_unique<x11::X11Windows>(*connection);
}

void UserTest::SetUp()
{
    E2eTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so without this check the
    // keyring would still be asked.
    if (HasFatalFailure())
        return;
    key = storeKey();
    ASSERT_TRUE(key.has_value());
}

QList<WindowInfo> E2eTest::windowsOf(QProcess* p) const
{
    QList<WindowInfo> found;
    for (const x11::Client& client : windows->clients())
        if (client.info.pid == static_cast<qint32>(p->processId()))
            found.append(client.info);
    return found;
}

std::optional<WindowInfo> E2eTest::mainWindowOf(QProcess* p) const
{
    // The title alone does not decide: a narrower window with the same title is passed over.
    for (const WindowInfo& w : windowsOf(p))
        if (w.title == QStringLiteral("Tovanel") && w.frame.width() >= 820)
            return w;
    return std::nullopt;
}

// An empty list means the file was read and holds no projects, unlike nullopt.
std::optional<QList<Project>> storedProjects(const SealedFile& file, const SymmetricKey& key)
{
    const auto plain = file.read(key);
    if (!plain)
        return std::nullopt;
    const auto projects = decodeJsonBytes<QList<Project>>(plain.value());
    if (!projects)
        return std::nullopt;
    return projects.value();
}

} // namespace tovanel
