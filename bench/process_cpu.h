// What another process on the private desktop costs, read from /proc: its CPU time and resident
// memory, and the X server and window manager that the desktop harness started beside the bench.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace tovanel::bench {

// The name and parent of a process, from /proc/PID/stat; empty when it cannot be read.
inline std::pair<QByteArray, qint64> nameAndParent(const QString& pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = file.readAll();
    const qsizetype open = stat.indexOf('(');
    const qsizetype close = stat.lastIndexOf(')');
    if (open < 0 || close < open)
        return {};
    // After the name: the state, then the parent's pid.
    const QList<QByteArray> after = stat.mid(close + 2).split(' ');
    return { stat.mid(open + 1, close - open - 1), after.size() > 1 ? after[1].toLongLong() : 0 };
}

// A process named one of `names` whose parent is one of this process's ancestors: the X server or
// the window manager the desktop harness started beside this program, which it names nowhere else.
// -1 when there is none.
inline qint64 harnessProcess(std::initializer_list<QByteArrayView> names)
{
    QSet<qint64> ancestors;
    for (qint64 pid = getppid(); pid > 1 && !ancestors.contains(pid);
         pid = nameAndParent(QString::number(pid)).second)
        ancestors.insert(pid);
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        const auto [name, parent] = nameAndParent(entry);
        if (!ancestors.contains(parent))
            continue;
        for (const QByteArrayView wanted : names) {
            if (name == wanted)
                return pid;
        }
    }
    return -1;
}

// User and system time of a process, or 0 when it cannot be read.
inline double cpuSecondsOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = file.readAll();
    // The fields after the command name, which ends with the last ')'; utime and stime are the 14th
    // and 15th fields of the whole line.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// A process's CPU time to the nanosecond, for stretches where clock ticks (10 ms) are too coarse:
// the run time of each of its threads from schedstat, with each thread's ticks and the whole
// process's ticks beside them for the threads that end in between.
struct CpuReading {
    double ticksSeconds = 0;
    struct Thread {
        qint64 ns = 0;
        double ticksSeconds = 0;
    };
    QHash<qint64, Thread> threads;
};

inline CpuReading cpuReadingOf(qint64 pid)
{
    CpuReading reading;
    if (pid <= 0)
        return reading;
    reading.ticksSeconds = cpuSecondsOf(pid);
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks + u'/' + tid + QStringLiteral("/schedstat"));
        if (!schedstat.open(QIODevice::ReadOnly))
            continue;
        CpuReading::Thread thread;
        thread.ns = schedstat.readAll().split(' ').value(0).toLongLong();
        QFile stat(tasks + u'/' + tid + QStringLiteral("/stat"));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() >= 13)
                thread.ticksSeconds = double(fields[11].toLongLong() + fields[12].toLongLong())
                    / double(sysconf(_SC_CLK_TCK));
        }
        reading.threads.insert(tid.toLongLong(), thread);
    }
    return reading;
}

// The CPU seconds between two readings of one process: the run times of the threads there at the
// end, to the nanosecond, and in ticks what the threads that ended in between used.
inline double cpuSecondsBetween(const CpuReading& before, const CpuReading& after)
{
    qint64 ns = 0;
    double survivorsTicks = 0;
    for (auto it = after.threads.cbegin(); it != after.threads.cend(); ++it) {
        const CpuReading::Thread then = before.threads.value(it.key());
        ns += it->ns - then.ns;
        survivorsTicks += it->ticksSeconds - then.ticksSeconds;
    }
    bool anyEnded = false;
    for (auto it = before.threads.cbegin(); it != before.threads.cend(); ++it)
        anyEnded = anyEnded || !after.threads.contains(it.key());
    // Each thread's ticks are rounded on their own: counted only when a thread did end.
    const double ended = anyEnded ? after.ticksSeconds - before.ticksSeconds - survivorsTicks : 0;
    return double(ns) / 1e9 + std::max(0.0, ended);
}

// What one thread of a process did: its CPU time and how often it went to sleep on its own (each
// time it waited for a timer, an event or a socket), so how often it was woken. Zeros when unknown.
struct ThreadActivity {
    double cpuSeconds = 0;
    qint64 wakeUps = 0;
};

// The main thread of a process, whose number is the process's: its run time from schedstat (in
// nanoseconds, finer than the clock ticks of stat) and its voluntary context switches from status.
inline ThreadActivity mainThreadOf(qint64 pid)
{
    ThreadActivity activity;
    if (pid <= 0)
        return activity;
    QFile schedstat(QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid));
    if (schedstat.open(QIODevice::ReadOnly))
        activity.cpuSeconds = double(schedstat.readAll().split(' ').value(0).toLongLong()) / 1e9;
    QFile status(QStringLiteral("/proc/%1/task/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                activity.wakeUps = line.mid(24).trimmed().toLongLong();
        }
    }
    return activity;
}

// A process's resident memory in MB, its mappings of shared memory included; 0 when unknown.
inline double residentMbOf(const QString& pid)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return double(line.mid(6).trimmed().split(' ').first().toLongLong()) / 1024.0;
    }
    return 0;
}

} // namespace tovanel::bench
