#pragma once

// Reading a long list of large records on several threads at once. Kept apart from json.h, which
// nearly every file includes, so that only the few readers that need it pull in the thread pool.

#include "base/json.h"

#include <QByteArrayView>
#include <QList>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <numeric>
#include <optional>
#include <vector>

namespace tovanel {

// Where one value lies in a JSON text: its bytes from begin up to end.
struct JsonSpan {
    qsizetype begin = 0;
    qsizetype end = 0;

    QByteArrayView in(QByteArrayView text) const { return text.sliced(begin, end - begin); }
    bool operator==(const JsonSpan&) const = default;
};

// A large document parsed in pieces side by side, each piece by the same parser as the whole: these
// find where the pieces lie without parsing them. They follow only the nesting of brackets and the
// ends of texts, so they vouch for nothing inside a piece; each piece must still be parsed, and the
// text is the document they say only when every piece parses.

// The entries of the array that is the whole text (JSON white space around it allowed), when each
// of them is an object; none when the text is anything else, or nests deeper than a parse of the
// whole would accept.
std::optional<QList<JsonSpan>> jsonObjectEntries(QByteArrayView text);
// The value of the member called name in the object spanned by object, when exactly one member is
// spelled so and no member's name holds an escape (which might spell it too); none otherwise.
std::optional<JsonSpan> jsonMemberValue(QByteArrayView text, JsonSpan object, QByteArrayView name);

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
