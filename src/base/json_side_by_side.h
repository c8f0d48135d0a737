#pragma once

// Reading a long list of large records on several threads at once. Kept apart from json.h, which
// nearly every file includes, so that only the few readers that need it pull in the thread pool.

#include "base/json.h"

#include <QList>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <numeric>
#include <vector>

namespace tovanel {

// Reads a list as readJson reads any list, giving the same entries, the same first failure and
// the same entries set aside, in the same order; but its entries are read side by side on the
// thread pool, each in a context of its own, and only then taken in order. For the few documents
// whose entries are many and large, read while the user waits (the projects, at start-up). Each
// entry's reader must touch nothing but its entry, as every reader of the JSON layer does.
template <typename T> void readJsonSideBySide(const JsonIn& in, QList<T>& out)
{
    out.clear();
    if (!in.expectArray())
        return;
    const qsizetype n = in.size();
    std::vector<JsonIn> items;
    items.reserve(size_t(n));
    for (qsizetype i = 0; i < n; ++i)
        items.push_back(in.at(i));
    const auto count = static_cast<size_t>(n);
    std::vector<JsonContext> contexts(count);
    std::vector<T> values(count);
    std::vector<qsizetype> order(count);
    std::iota(order.begin(), order.end(), qsizetype(0));
    const auto read = [&items, &contexts, &values](qsizetype i) {
        const JsonIn& item = items[size_t(i)];
        if (!item.isAbsent())
            readValue(item.inContext(contexts[size_t(i)]), values[size_t(i)]);
    };
    if (n < 2) {
        std::for_each(order.begin(), order.end(), read);
    } else {
        // Threads of their own, ended with the read: warm threads left in the shared pool would
        // take the program's later work side by side, each with a heap of its own that keeps
        // what it once held (tens of megabytes for the large requests of ten watches).
        QThreadPool pool;
        pool.setMaxThreadCount(int(std::min<qsizetype>(n, QThread::idealThreadCount())));
        QtConcurrent::blockingMap(&pool, order, read);
    }
    out.reserve(n);
    for (qsizetype i = 0; i < n && !in.failed(); ++i) {
        const JsonIn& item = items[size_t(i)];
        if (item.isAbsent()) {
            item.fail(QStringLiteral("a value is required here"));
            return;
        }
        if (passOn(item, contexts[size_t(i)], [&] { return in.keepEntry(i, item.value()); }))
            out.append(std::move(values[size_t(i)]));
    }
}

} // namespace tovanel
