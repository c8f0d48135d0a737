#pragma once

#include "compute/network_fault.h"

#include <QString>

namespace tovanel {

struct Provider;

// Why a question put to a model gave no answer. A value: compared by case and payload.
class ChatFailure {
public:
    enum class Kind : quint8 {
        // The connection failed: a fault of ours, or a text.
        unreachable,
        // The server answered with a status outside 200-299, or reported an error in a stream.
        refused,
        // The model declined to answer.
        refusal,
        // No text was left after the model's thinking was removed, or the answer was not JSON.
        empty,
        // The request could not be made; the text is the whole message, already made for the user.
        malformed,
        // The time limit passed, or the connection timed out.
        timedOut,
        // The request was let go: cancelled, or dropped while it waited for its turn.
        cancelled,
    };

    static ChatFailure unreachable(const QString& reason);
    static ChatFailure unreachable(NetworkFault fault);
    static ChatFailure refused(int status, const QString& message);
    // An answer with that status that says something only in our words (an answer not in JSON).
    static ChatFailure refused(int status, NetworkFault fault);
    static ChatFailure refusal(const QString& reason);
    static ChatFailure empty(const QString& reason);
    static ChatFailure empty(NetworkFault fault);
    static ChatFailure malformed(const QString& message);
    static ChatFailure timedOut();
    static ChatFailure cancelled();

    Kind kind() const { return kind_; }
    // The HTTP status of `refused`; 0 for the other cases.
    int status() const { return status_; }
    // The text payload: the reason, the server's message or the whole message, a fault worded in
    // the interface language of the moment; empty for `timedOut` and `cancelled`.
    QString text() const;
    // The fault the payload stands for; `none` when the payload is a text.
    NetworkFault fault() const { return fault_; }

    // What a note of the failure offers beside it: asking once more, the server's settings, or
    // nothing (the model declined, which neither would change).
    enum class Remedy : quint8 { none, retry, settings };

    // The server answered, only not in the form asked: not JSON, or JSON not in the shape asked.
    bool wrongForm() const;
    Remedy remedy() const;

    // One short word or phrase for the outcome column of the traffic log.
    QString summary() const;
    // One line that explains the failure to the user.
    QString detail() const;
    // The line a conversation shows for a turn that failed: it names the server and its address,
    // when `provider` (the one asked, if still known) is given, for an answer in another form, a
    // refusal by the server (which did answer) and a server that did not answer; a model that
    // declined is told as such.
    QString note(const Provider* provider) const;

    bool operator==(const ChatFailure&) const = default;

private:
    ChatFailure(Kind kind, int status, const QString& text, NetworkFault fault = NetworkFault::none);

    Kind kind_;
    int status_;
    QString text_;
    NetworkFault fault_;
};

} // namespace tovanel
