#include "test_window_process.h"

namespace {

// Only a guard against a program that hangs: every wait ends as soon as the line arrives.
constexpr int lineTimeoutMs = 20'000;

} // namespace

TestWindowProcess::TestWindowProcess(QString program)
    : program_(std::move(program))
{
}

TestWindowProcess::~TestWindowProcess()
{
    quit();
}

bool TestWindowProcess::start(const Options& options)
{
    QStringList arguments { QStringLiteral("--title"), options.title, QStringLiteral("--class"),
        options.windowClass.isEmpty() ? QStringLiteral(",") : options.windowClass, QStringLiteral("--size"),
        QStringLiteral("%1x%2").arg(options.size.width()).arg(options.size.height()), QStringLiteral("--at"),
        QStringLiteral("%1,%2").arg(options.at.x()).arg(options.at.y()), QStringLiteral("--fill"),
        options.fill };
    if (!options.withPid)
        arguments.append(QStringLiteral("--no-pid"));
    process_.start(program_, arguments);
    if (!process_.waitForStarted(lineTimeoutMs))
        return false;
    const QString line = nextLine();
    if (!line.startsWith(QStringLiteral("mapped ")))
        return false;
    id_ = line.mid(7).toUInt();
    return id_ != 0;
}

bool TestWindowProcess::command(const QString& line)
{
    return ask(line).has_value();
}

std::optional<QString> TestWindowProcess::ask(const QString& line)
{
    if (process_.state() != QProcess::Running)
        return std::nullopt;
    process_.write((line + QLatin1Char('\n')).toUtf8());
    process_.waitForBytesWritten(lineTimeoutMs);
    const QString verb = line.section(QLatin1Char(' '), 0, 0);
    const QString answer = nextLine();
    const QString head = QStringLiteral("ok ") + verb;
    if (answer == head)
        return QString();
    if (!answer.startsWith(head + QLatin1Char(' ')))
        return std::nullopt;
    return answer.mid(head.size() + 1);
}

void TestWindowProcess::quit()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.write("quit\n");
    process_.closeWriteChannel();
    if (!process_.waitForFinished(lineTimeoutMs)) {
        process_.kill();
        process_.waitForFinished(lineTimeoutMs);
    }
}

QString TestWindowProcess::errors()
{
    return QString::fromLocal8Bit(process_.readAllStandardError());
}

QString TestWindowProcess::nextLine()
{
    for (;;) {
        const qsizetype newline = pending_.indexOf('\n');
        if (newline >= 0) {
            const QByteArray line = pending_.left(newline);
            pending_.remove(0, newline + 1);
            return QString::fromUtf8(line).trimmed();
        }
        if (process_.state() != QProcess::Running && process_.bytesAvailable() == 0)
            return {};
        if (process_.bytesAvailable() == 0 && !process_.waitForReadyRead(lineTimeoutMs))
            return {};
        pending_ += process_.readAllStandardOutput();
    }
}
