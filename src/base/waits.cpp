/*
 * Lists each running piece under one id in both `list_` and `entries_`: begin() adds it, and end()
 * removes it, reached from the Held's release or earlier from cancel().
 */
#include "base/waits.h"

#include <utility>

namespace tovanel {

Waits::Held::Held(Waits* waits, QUuid id)
    : waits_(waits)
    , id_(id)
{
}

Waits::Held::Held(Held&& other) noexcept
    : waits_(std::exchange(other.waits_, nullptr))
    , id_(std::exchange(other.id_, QUuid()))
{
}

Waits::Held& Waits::Held::operator=(Held&& other) noexcept
{
    if (this != &other) {
        // Ends the piece held until now, which would otherwise stay listed.
        release();
        waits_ = std::exchange(other.waits_, nullptr);
        id_ = std::exchange(other.id_, QUuid());
    }
    return *this;
}

Waits::Held::~Held()
{
    release();
}

void Waits::Held::release()
{
    // A Held may outlive its Waits: the QPointer is null by then.
    if (waits_ && !id_.isNull())
        waits_->end(id_);
    waits_ = nullptr;
    id_ = QUuid();
}

Waits::Held Waits::begin(QString what, qint64 nowMs, CancelToken cancel, std::function<void()> undo)
{
    const QUuid id = QUuid::createUuid();
    entries_.insert(id, Entry { std::move(cancel), std::move(undo) });
    list_.append(Wait { id, std::move(what), nowMs });
    emit changed();
    return Held(this, id);
}

void Waits::cancel(const QUuid& id)
{
    const auto found = entries_.constFind(id);
    if (found == entries_.constEnd())
        return;
    // A copy, since end() removes the entry `found` points to.
    const Entry entry = *found;
    end(id);
    // What the work changed goes back before its task hears of the cancel, so the task finds
    // nothing of its own left to clear.
    if (entry.undo)
        entry.undo();
    entry.cancel.cancel();
}

void Waits::end(const QUuid& id)
{
    // After cancel() the task's Held still releases the same id; it finds nothing here, so
    // changed() is not emitted twice.
    if (!entries_.remove(id))
        return;
    list_.removeIf([&id](const Wait& wait) { return wait.id == id; });
    emit changed();
}

} // namespace tovanel
