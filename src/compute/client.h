#pragma once

#include "base/cancel.h"
#include "base/result.h"
#include "compute/chat_failure.h"
#include "compute/chat_turn.h"
#include "compute/client_check.h"
#include "compute/provider.h"
#include "compute/thinking.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QNetworkRequest>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

namespace tovanel {

// The operations that talk HTTP to a model server, in both interfaces it may speak.
namespace Client {

// A request ready to send: where, its headers, and the JSON body.
struct Request {
    QNetworkRequest request;
    QByteArray body;
};

// How long a transfer may take. The idle limit is the longest wait for more bytes; the overall
// limit bounds the whole transfer. Tests shorten them.
struct Limits {
    qint64 idleMs = 60'000;
    qint64 overallMs = 3'600'000;
};

// The whole body, or a streamed one, may not pass this: a server cannot make us hold more.
constexpr qint64 maxBodyBytes = 64LL * 1024 * 1024;
// Error bodies are read only this far.
constexpr qint64 maxErrorBytes = 65'536;

// Asks the model and gives its answer without the model's thinking, or a failure; never throws.
// Checks the conversation, builds the request of the provider's interface, and sends it; a 400
// that names a parameter the model does not take leaves that parameter out of this and every
// later request to the same provider and model during the run, and sends again (at most three
// times). Main thread only; the transfer and the reading of the answer run on the network
// thread. Cancelling ends it with `cancelled` at once.
QCoro::Task<Result<QString, ChatFailure>> send(Provider provider, QString model, Thinking thinking,
    bool onOff, QList<ChatTurn> turns, std::optional<double> temperature, CancelToken cancel = CancelToken(),
    Limits limits = {});

Request openAIRequest(const QUrl& base, const std::optional<QString>& key, const QString& model,
    Thinking thinking, bool onOff, const QList<ChatTurn>& turns, std::optional<double> temperature,
    const QSet<QString>& refused);
Request anthropicRequest(const QUrl& base, const std::optional<QString>& key, const QString& model,
    Thinking thinking, const QList<ChatTurn>& turns, const QSet<QString>& refused);

// The name of the request parameter an error message complains about, by a plain substring test
// on the lower-cased message.
std::optional<QString> refusedParameter(const QString& message, ProviderAPI api);

// The parameters a provider's model refused during this run (key: ModelRef::key()).
QSet<QString> refusedFor(const QString& modelKey);

// Sends a prepared request and reads the answer, with its thinking still in it. `direct` sends
// it without any proxy (servers on this machine or the local network).
QCoro::Task<Result<QString, ChatFailure>> stream(
    Request request, ProviderAPI api, bool direct, CancelToken cancel = CancelToken(), Limits limits = {});

// A picture as it goes to a model: brought to Picture::sentSize, or the bytes unchanged when
// the size stays or the PNG cannot be read.
QByteArray sentPicture(const QByteArray& png);

} // namespace Client

} // namespace tovanel
