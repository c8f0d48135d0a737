#pragma once

#include "base/cancel.h"
#include "base/id_hash.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>

namespace tovanel {

// The model work a person waits for, each piece with what it does, when it began and a way to
// cancel it. A task holds its piece for as long as it runs, so a piece never outlives its work.
// Cancelling first puts back what starting the work changed, then cancels the task's token: the
// task then ends without a word, and the conversation stands as it was before the work began.
// Main thread only.
class Waits : public QObject {
    Q_OBJECT

public:
    struct Wait {
        QUuid id;
        // Shown to the person, in the interface language.
        QString what;
        qint64 sinceMs = 0;
        bool operator==(const Wait&) const = default;
    };

    // Ends its piece when the task holding it ends, however it ends.
    class Held {
    public:
        Held() = default;
        Held(Held&& other) noexcept;
        Held& operator=(Held&& other) noexcept;
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        ~Held();

        const QUuid& id() const { return id_; }

    private:
        friend class Waits;
        Held(Waits* waits, QUuid id);
        void release();

        QPointer<Waits> waits_;
        QUuid id_;
    };

    using QObject::QObject;

    // A new piece, shown from `nowMs`; `undo` runs only when the piece is cancelled.
    [[nodiscard]] Held begin(QString what, qint64 nowMs, CancelToken cancel, std::function<void()> undo);
    // Puts back what the piece's work changed and ends its task; an ended piece is ignored.
    void cancel(const QUuid& id);
    // Oldest first.
    const QList<Wait>& list() const { return list_; }

signals:
    void changed();

private:
    struct Entry {
        CancelToken cancel;
        std::function<void()> undo;
    };
    void end(const QUuid& id);

    QList<Wait> list_;
    IdHash<Entry> entries_;
};

} // namespace tovanel
