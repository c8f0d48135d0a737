#include "compute/traffic_log.h"

#include "text/l10n.h"

namespace tovanel {

namespace {

qint64 pictureBytesOf(const TrafficEntry& entry)
{
    qint64 bytes = 0;
    for (const ChatTurn& turn : entry.turns) {
        for (const QByteArray& image : turn.images)
            bytes += image.size();
    }
    return bytes;
}

qint64 textBytes(const QString& text)
{
    return text.size() * qint64(sizeof(QChar));
}

// An entry's texts as the heap holds them.
qint64 textBytesOf(const TrafficEntry& entry)
{
    qint64 bytes = textBytes(entry.asker) + textBytes(entry.providerName) + textBytes(entry.address)
        + textBytes(entry.model) + textBytes(entry.outcome) + textBytes(entry.back);
    for (const ChatTurn& turn : entry.turns)
        bytes += textBytes(turn.text);
    return bytes;
}

} // namespace

TrafficLog::TrafficLog(QObject* parent)
    : QObject(parent)
{
}

std::optional<TrafficEntry> TrafficLog::entry(const QUuid& id) const
{
    for (const TrafficEntry& entry : entries_) {
        if (entry.id == id)
            return entry;
    }
    return std::nullopt;
}

void TrafficLog::add(TrafficEntry entry)
{
    pictureBytes_ += pictureBytesOf(entry);
    textBytes_ += textBytesOf(entry);
    entries_.prepend(std::move(entry));
    while (entries_.size() > capacity)
        dropOldest();
    keepBudget();
    emit entriesChanged();
}

void TrafficLog::finish(const QUuid& id, double seconds, const Result<QString, ChatFailure>& outcome)
{
    for (TrafficEntry& entry : entries_) {
        if (entry.id != id)
            continue;
        textBytes_ -= textBytesOf(entry);
        entry.seconds = seconds;
        if (outcome.ok()) {
            entry.outcome = L10n::text(QStringLiteral("answered"));
            entry.back = outcome.value();
        } else {
            entry.outcome = outcome.failure().summary();
            entry.failed = true;
            entry.back = outcome.failure().detail();
        }
        textBytes_ += textBytesOf(entry);
        keepBudget();
        emit entriesChanged();
        return;
    }
}

void TrafficLog::keepBudget()
{
    // The oldest pictures go first; the newest entry keeps its own whatever their size.
    for (qsizetype i = entries_.size() - 1; i > 0 && pictureBytes_ > pictureBudgetBytes; --i) {
        for (ChatTurn& turn : entries_[i].turns) {
            for (const QByteArray& image : turn.images)
                pictureBytes_ -= image.size();
            turn.images.clear();
        }
    }
    while (entries_.size() > 1 && textBytes_ > textBudgetBytes) {
        dropOldest();
        ++dropped_;
    }
}

void TrafficLog::dropOldest()
{
    pictureBytes_ -= pictureBytesOf(entries_.last());
    textBytes_ -= textBytesOf(entries_.last());
    entries_.removeLast();
}

} // namespace tovanel
