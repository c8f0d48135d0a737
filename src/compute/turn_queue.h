#pragma once

#include "base/cancel.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <coroutine>
#include <functional>
#include <memory>
#include <variant>

namespace tovanel {

class Clock;

// Where a request stands in its server's queue.
class Turn {
public:
    // What a watching behavior's request wants: its answer by `deadline` (overdue from then on),
    // and how much of its picture changed (0 to 1; larger goes first).
    struct Standing {
        QDateTime deadline;
        double share = 0;

        bool operator==(const Standing&) const = default;
    };
    using StandingFn = std::function<Standing()>;

    // A request a person waits for; smaller numbers go first.
    static Turn user(qint64 number);
    // A request of a watching behavior; the function is asked afresh at every comparison, main
    // thread only, so the standing may change while the request waits.
    static Turn behavior(StandingFn standing);
    // A behavior turn whose standing never changes.
    static Turn deadline(const QDateTime& deadline, double share);

    bool isUser() const { return std::holds_alternative<qint64>(held_); }
    // The number of a user turn; 0 for a behavior turn.
    qint64 number() const;
    // The standing of a behavior turn now; a default standing for a user turn.
    Standing standing() const;

private:
    std::variant<qint64, StandingFn> held_ { qint64(0) };
};

// Limits how many requests each model server (by its turn key, host and port) gets at once. A
// request takes a slot before it is sent and gives it back when it has ended; while no slot is
// free it waits, and each freed slot goes to the waiter that `next` chooses. Main thread only.
class TurnQueue {
public:
    using Limit = std::function<int()>;

    explicit TurnQueue(Clock& clock);
    ~TurnQueue();
    TurnQueue(const TurnQueue&) = delete;
    TurnQueue& operator=(const TurnQueue&) = delete;

    // Ends holding a slot (true), or, when `cancel` fires while it waits, holding none (false).
    // A request that finds others waiting joins them even when a slot is free: only release()
    // hands slots to waiters.
    QCoro::Task<bool> acquire(QString key, Limit limit, Turn turn, CancelToken cancel = {});
    // Gives back one slot of the server and hands free slots, up to `limit`, to its waiters.
    void release(const QString& key, int limit);

    // Requests waiting, over all servers.
    int waitingCount() const;
    // Slots in use at one server.
    int runningCount(const QString& key) const;

    // The index of the turn that goes next among one server's waiters, in the order they began
    // to wait. The list must not be empty.
    static qsizetype next(const QList<const Turn*>& turns, const QDateTime& now);

private:
    struct Waiter;
    class Awaiter;

    void drop(quint64 id, const QString& key);

    Clock& clock_;
    QHash<QString, int> running_;
    QHash<QString, QList<std::shared_ptr<Waiter>>> waiting_;
    quint64 lastId_ = 0;
};

} // namespace tovanel
