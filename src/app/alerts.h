#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tovanel {

// A question before a change that cannot be undone. The first button is the harmless answer and
// answers Return; the second makes the change and has no key of its own.
struct Question {
    QString message;
    // None: the alert shows the message alone.
    std::optional<QString> informative;
    QString harmless;
    QString change;

    bool operator==(const Question&) const = default;
};

// Asks a question and tells whether the change was chosen.
using Confirm = std::function<bool(const Question&)>;

// A message with one button that only closes it.
struct Notice {
    enum class Level { information, warning, critical };
    QString message;
    QString informative;
    // Empty: "OK".
    QString button;
    Level level = Level::information;

    bool operator==(const Notice&) const = default;
};

using Tell = std::function<void(const Notice&)>;

// A notice whose button does something: `act` runs when the user chooses it; the other button only
// closes the notice. It is shown without waiting for an answer, so the program goes on meanwhile.
using Offer = std::function<void(const Notice& notice, std::function<void()> act)>;

// The program's own modal alerts.
namespace Alerts {

// "No" and "Yes" in the interface language, the question as a warning.
Question removal(QString message, std::optional<QString> informative);
bool askModally(const Question& question);
void tellModally(const Notice& notice);
// The notice's button is its default one, beside a Close button that answers Escape.
void offer(const Notice& notice, std::function<void()> act);
// What the user is told of documents the store could not read, by their file names: those it set
// aside, and those it could not set aside and left where they were. None for none.
QList<Notice> unreadable(const QStringList& setAside, const QStringList& keptInPlace);

} // namespace Alerts

} // namespace tovanel
