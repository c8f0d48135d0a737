#pragma once

#include "base/result.h"
#include "compute/chat_failure.h"
#include "compute/traffic_entry.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace tovanel {

// The model requests of this run, newest first, for the traffic window. Kept in memory only and
// never written. Main thread only.
//
// Every entry keeps the conversation it sent, pictures included, which at a few megabytes a
// picture could reach hundreds of megabytes over 200 entries. So once the pictures of all entries
// together pass `pictureBudgetBytes`, the pictures of the oldest entries are dropped (their texts
// stay) until the rest fits again; the newest entry always keeps its own. And a program left running
// for days must not grow with its log either: once the texts of all entries pass `textBudgetBytes`
// (long prompts and answers), the oldest entries go whole, and the log counts them so the window can
// say so.
class TrafficLog : public QObject {
    Q_OBJECT

public:
    static constexpr int capacity = 200;
    static constexpr qint64 pictureBudgetBytes = 256LL * 1024 * 1024;
    static constexpr qint64 textBudgetBytes = 32LL * 1024 * 1024;

    explicit TrafficLog(QObject* parent = nullptr);

    const QList<TrafficEntry>& entries() const { return entries_; }
    // The entry with that id while it is still in the log.
    std::optional<TrafficEntry> entry(const QUuid& id) const;

    // Puts the entry first and drops the oldest beyond capacity.
    void add(TrafficEntry entry);
    // Completes the entry with that id: its seconds and how it ended. An id no longer in the log
    // changes nothing.
    void finish(const QUuid& id, double seconds, const Result<QString, ChatFailure>& outcome);

    // The bytes of all pictures held, for the budget above.
    qint64 pictureBytes() const { return pictureBytes_; }
    // The bytes of the entries' texts, for the budget above.
    qint64 textBytes() const { return textBytes_; }
    // The entries let go so far because their texts had reached `textBudgetBytes`.
    qint64 dropped() const { return dropped_; }

signals:
    void entriesChanged();

private:
    void keepBudget();

    void dropOldest();

    QList<TrafficEntry> entries_;
    qint64 pictureBytes_ = 0;
    qint64 textBytes_ = 0;
    qint64 dropped_ = 0;
};

} // namespace tovanel
