#pragma once

#include "base/result.h"
#include "compute/chat_failure.h"
#include "compute/provider_api.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tovanel {

// How the client reads what a model server sends back. Pure functions of their input, safe on
// any thread: the network thread runs them as the bytes arrive.
namespace Client {

// The answer without the model's <think>…</think> blocks (an unclosed one runs to the end, a
// stray closing tag is dropped), trimmed.
QString stripThinking(const QString& text);

// The message to show for an error body: the server's own message when the body is the JSON of
// an error, else the body's first 400 bytes as text.
QString errorMessage(QByteArrayView body);

// The collected text, or `refusal` for the stop reason "refusal", or `empty` when nothing but
// thinking and white space came. The thinking stays in a text that is given back.
Result<QString, ChatFailure> finish(const QString& text, const std::optional<QString>& stop);

// A whole (not streamed) answer body.
Result<QString, ChatFailure> whole(QByteArrayView body, ProviderAPI api);

// Reads a body of server-sent events piece by piece, as it arrives. Lines end at a line feed, a
// carriage return or both; only "data:" lines are read, and lines that are not a JSON object are
// skipped. The model's thinking never reaches the text: only content deltas ("content" of an
// OpenAI-style delta, "text_delta" of Anthropic) are kept, so "reasoning_content", "reasoning" and
// thinking blocks are left behind; <think> tags inside the content are stripped later.
class StreamReader {
public:
    // A line longer than this ends the answer as a failure, so a server that never sends a line
    // break cannot make the reader hold more.
    static constexpr qsizetype maxLineBytes = 16LL * 1024 * 1024;

    explicit StreamReader(ProviderAPI api);

    // Reads more of the body. False once reading should stop: "[DONE]" came, the server reported
    // an error, or a line was too long. Bytes fed after that are ignored.
    bool feed(QByteArrayView bytes);
    // The outcome once the body has ended or feed() said stop.
    Result<QString, ChatFailure> result() const;

    bool stopped() const { return stopped_; }
    // Whether the server said the answer is over: "[DONE]" or a finish reason (OpenAI-style), the
    // closing message events (Anthropic), or an error. Every server ends a stream so; one whose
    // connection closes without it was cut, even when the HTTP layer reports a clean end.
    // A last line without its line break counts, as in result().
    bool ended() const;

private:
    void line(QByteArrayView line);
    void openAI(const QJsonObject& object);
    void anthropic(const QJsonObject& object);

    ProviderAPI api_;
    QByteArray partial_;
    // The last piece ended in a carriage return: a line feed opening the next one belongs to it.
    bool afterCR_ = false;
    bool stopped_ = false;
    bool ended_ = false;
    QString text_;
    std::optional<QString> stop_;
    std::optional<ChatFailure> failure_;
};

} // namespace Client

} // namespace tovanel
