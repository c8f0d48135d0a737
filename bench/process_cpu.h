// What another process on the private desktop costs, read from /proc: its CPU time and resident
// memory, and the X server and window manager that the desktop harness started beside the bench.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <unistd.h>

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
