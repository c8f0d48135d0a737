/*
 * Turns a conversation into an HTTP request in the OpenAI or Anthropic form, sends it, and sends
 * it again without parameters the server turns down. send drives this: it checks the turns, builds
 * a body from the refusals known so far, hands it to stream, and on a 400 looks for a parameter's
 * name in the message, records it and goes round again. The record is shared by all requests and
 * has no lock; a build on a pool thread therefore works from a copy. stream joins the waiting
 * coroutine to the network thread and ties the cancel token to a transfer id.
 */
#include "compute/client.h"

#include "compute/address.h"
#include "compute/answer_reader.h"
#include "compute/network_thread.h"
#include "compute/picture.h"
#include "text/l10n.h"

#include <QCoroFuture>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <QtConcurrent>

#include <algorithm>
#include <utility>

namespace tovanel::Client {

namespace {

// What each thinking level asks of a server, in both interfaces.
struct LevelValues {
    // Unset leaves reasoning_effort out of the body; of the levels below only `on` does so.
    std::optional<QString> openAIEffort;
    int openAITokens;
    int anthropicTokens;
    QString anthropicEffort;
};

LevelValues values(Thinking thinking)
{
    // The two interfaces differ at the low end: OpenAI is told "none", while Anthropic gets low
    // effort and 8000 tokens, the same pair `low` gives it. There none, off and low make the same
    // request.
    switch (Thinking::Case(thinking)) {
    case Thinking::none:
    case Thinking::off:
        return { QStringLiteral("none"), 3000, 8000, QStringLiteral("low") };
    case Thinking::low:
        return { QStringLiteral("low"), 8000, 8000, QStringLiteral("low") };
    case Thinking::medium:
        return { QStringLiteral("medium"), 16000, 16000, QStringLiteral("medium") };
    case Thinking::high:
        return { QStringLiteral("high"), 32000, 32000, QStringLiteral("high") };
    case Thinking::max:
        return { QStringLiteral("max"), 32000, 32000, QStringLiteral("max") };
    case Thinking::on:
        return { std::nullopt, 32000, 32000, QStringLiteral("high") };
    }
    return { QStringLiteral("none"), 3000, 8000, QStringLiteral("low") };
}

// Parameters refused per provider and model (ModelRef::key()), for the run; main thread only.
QHash<QString, QSet<QString>>& refusedParams()
{
    static QHash<QString, QSet<QString>> refused;
    return refused;
}

QNetworkRequest postTo(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // The client keeps its own idle and overall limits; Qt's transfer time-out must stay off.
    request.setTransferTimeout(0);
    return request;
}

// A request's pictures, each held as a marker in the JSON body and put into its serialised bytes
// at the end. A picture's base64 text is most of a body; taken through a QString and the JSON
// writer it would be widened, copied and scanned several times over. Base64 and the text before
// it need no escaping, so the body is byte for byte what the writer would give.
class Pictures {
public:
    // The string that stands for `prefix` and the picture's base64 text in the body.
    QString marker(const QByteArray& prefix, const QByteArray& png)
    {
        const QString marker = token_ + QString::number(pictures_.size());
        // Both halves carry their quotation marks, so one whole JSON string is swapped for
        // another. The closing mark also keeps the marker that ends in 1 from matching inside the
        // one that ends in 10.
        pictures_.append({ '"' + marker.toLatin1() + '"', '"' + prefix + sentPicture(png).toBase64() + '"' });
        return marker;
    }

    QByteArray serialised(const QJsonObject& body) const
    {
        QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
        if (pictures_.isEmpty())
            return json;
        struct Place {
            qsizetype at;
            const QByteArray* marker;
            const QByteArray* text;
        };
        QList<Place> places;
        qsizetype size = json.size();
        // Bound by reference, since Place keeps the addresses of both halves; they stay good
        // because pictures_ does not change here.
        for (const auto& [marker, text] : pictures_) {
            const qsizetype at = json.indexOf(marker);
            if (at < 0)
                continue;
            places.append({ at, &marker, &text });
            // The first marker is 48 bytes: 8 of fixed text, 36 of id, a dash, one digit and two
            // quotation marks. A 3000-byte PNG sent as it is becomes 4000 base64 characters, 4024
            // with the OpenAI prefix and the marks, so the size grows by 3976.
            size += text.size() - marker.size();
        }
        // The copy below only moves forward and each slice needs a length of zero or more, so the
        // places must ascend.
        std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) { return a.at < b.at; });
        QByteArray whole;
        whole.reserve(size);
        qsizetype from = 0;
        for (const Place& place : std::as_const(places)) {
            whole.append(QByteArrayView(json).sliced(from, place.at - from));
            whole.append(*place.text);
            from = place.at + place.marker->size();
        }
        whole.append(QByteArrayView(json).sliced(from));
        return whole;
    }

private:
    // No text a turn holds can be taken for a marker: each request has its own.
    QString token_ = QStringLiteral("picture-") + QUuid::createUuid().toString(QUuid::WithoutBraces) + u'-';
    QList<std::pair<QByteArray, QByteArray>> pictures_;
};

} // namespace

QByteArray sentPicture(const QByteArray& png)
{
    // The size is read first, so a picture that already fits is never decoded. A failure at any
    // later step falls back to the bytes given, and callers need no error path.
    const auto size = Picture::size(png);
    if (!size)
        return png;
    const QSize target = Picture::sentSize(size->width(), size->height());
    if (target == *size)
        return png;
    QImage decoded;
    if (!decoded.loadFromData(png, "PNG"))
        return png;
    QImage drawn = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                       .scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (drawn.isNull())
        drawn = decoded;
    const auto encoded = Picture::png(drawn);
    return encoded ? *encoded : png;
}

Request openAIRequest(const QUrl& base, const std::optional<QString>& key, const QString& model,
    Thinking thinking, bool /*onOff*/, const QList<ChatTurn>& turns, std::optional<double> temperature,
    const QSet<QString>& refused)
{
    // The path is relative, so the base's last segment survives only if it ends in a slash: /v1/
    // gives /v1/chat/completions, while /v1 would give /chat/completions.
    QNetworkRequest request = postTo(base.resolved(QUrl(QStringLiteral("chat/completions"))));
    if (key && !key->isEmpty())
        request.setRawHeader(
            QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + key->toUtf8());

    const LevelValues level = values(thinking);
    QJsonObject body;
    body.insert(QLatin1String("model"), model);
    if (!refused.contains(QStringLiteral("stream")))
        body.insert(QLatin1String("stream"), true);
    if (level.openAIEffort && !refused.contains(QStringLiteral("reasoning_effort")))
        body.insert(QLatin1String("reasoning_effort"), *level.openAIEffort);
    // A refused max_tokens renames the field instead of dropping it, so the limit still goes out:
    // at medium, max_completion_tokens is 16000.
    body.insert(refused.contains(QStringLiteral("max_tokens")) ? QLatin1String("max_completion_tokens")
                                                               : QLatin1String("max_tokens"),
        level.openAITokens);
    if (temperature && !refused.contains(QStringLiteral("temperature")))
        body.insert(QLatin1String("temperature"), *temperature);

    Pictures pictures;
    QJsonArray messages;
    for (const ChatTurn& turn : turns) {
        QJsonObject message;
        message.insert(QLatin1String("role"), turn.role.word());
        if (turn.images.isEmpty()) {
            message.insert(QLatin1String("content"), turn.text);
        } else {
            QJsonArray content;
            content.append(QJsonObject {
                { QLatin1String("type"), QStringLiteral("text") }, { QLatin1String("text"), turn.text } });
            for (const QByteArray& image : turn.images) {
                const QString url = pictures.marker(QByteArrayLiteral("data:image/png;base64,"), image);
                content.append(QJsonObject { { QLatin1String("type"), QStringLiteral("image_url") },
                    { QLatin1String("image_url"), QJsonObject { { QLatin1String("url"), url } } } });
            }
            message.insert(QLatin1String("content"), content);
        }
        messages.append(message);
    }
    body.insert(QLatin1String("messages"), messages);
    return { request, pictures.serialised(body) };
}

Request anthropicRequest(const QUrl& base, const std::optional<QString>& key, const QString& model,
    Thinking thinking, const QList<ChatTurn>& turns, const QSet<QString>& refused)
{
    QNetworkRequest request = postTo(base.resolved(QUrl(QStringLiteral("v1/messages"))));
    request.setRawHeader(QByteArrayLiteral("anthropic-version"), QByteArrayLiteral("2023-06-01"));
    if (key && !key->isEmpty())
        request.setRawHeader(QByteArrayLiteral("x-api-key"), key->toUtf8());

    const LevelValues level = values(thinking);
    QJsonObject body;
    body.insert(QLatin1String("model"), model);
    body.insert(QLatin1String("max_tokens"), level.anthropicTokens);
    if (!refused.contains(QStringLiteral("stream")))
        body.insert(QLatin1String("stream"), true);
    // The Messages API takes the system text in a field beside the messages, so system turns are
    // gathered here from wherever they stand and skipped in the loop below. Two of them are joined
    // with a blank line between.
    QStringList system;
    for (const ChatTurn& turn : turns) {
        if (turn.role == ChatTurn::Role::system)
            system.append(turn.text);
    }
    const QString joined = system.join(QStringLiteral("\n\n"));
    if (!joined.isEmpty())
        body.insert(QLatin1String("system"), joined);
    // A refused effort drops the whole output_config object, since effort is all it holds.
    if (!refused.contains(QStringLiteral("effort")))
        body.insert(QLatin1String("output_config"),
            QJsonObject { { QLatin1String("effort"), level.anthropicEffort } });

    Pictures pictures;
    QJsonArray messages;
    for (const ChatTurn& turn : turns) {
        if (turn.role == ChatTurn::Role::system)
            continue;
        QJsonArray content;
        for (const QByteArray& image : turn.images) {
            // No prefix on the marker: the media type has its own field, and data takes bare
            // base64.
            const QJsonObject source { { QLatin1String("type"), QStringLiteral("base64") },
                { QLatin1String("media_type"), QStringLiteral("image/png") },
                { QLatin1String("data"), pictures.marker(QByteArray(), image) } };
            content.append(QJsonObject {
                { QLatin1String("type"), QStringLiteral("image") }, { QLatin1String("source"), source } });
        }
        content.append(QJsonObject {
            { QLatin1String("type"), QStringLiteral("text") }, { QLatin1String("text"), turn.text } });
        messages.append(QJsonObject {
            { QLatin1String("role"), turn.role.word() }, { QLatin1String("content"), content } });
    }
    body.insert(QLatin1String("messages"), messages);
    return { request, pictures.serialised(body) };
}

std::optional<QString> refusedParameter(const QString& message, ProviderAPI api)
{
    const QString lower = message.toLower();
    static const QStringList openAI { QStringLiteral("reasoning_effort"), QStringLiteral("max_tokens"),
        QStringLiteral("temperature"), QStringLiteral("stream") };
    static const QStringList anthropic { QStringLiteral("effort"), QStringLiteral("output_config"),
        QStringLiteral("stream") };
    // The first name in the list that the message contains wins. A message that names only
    // output_config is reported as effort, because that is the name anthropicRequest looks up in
    // its refused set. A complaint about max_completion_tokens does not match max_tokens, as the
    // text between differs.
    for (const QString& name : api == ProviderAPI::anthropic ? anthropic : openAI) {
        if (lower.contains(name))
            return name == QLatin1String("output_config") ? QStringLiteral("effort") : name;
    }
    return std::nullopt;
}

QSet<QString> refusedFor(const QString& modelKey)
{
    // An unknown key gives an empty set and adds no entry. The set is a copy and does not follow
    // later refusals.
    return refusedParams().value(modelKey);
}

QCoro::Task<Result<QString, ChatFailure>> stream(
    Request request, ProviderAPI api, bool direct, CancelToken cancel, Limits limits)
{
    if (cancel.isCancelled())
        co_return ChatFailure::cancelled();
    NetworkThread& network = NetworkThread::instance();
    // Taken before the start, so that the cancel callback can name the transfer by its id and
    // needs nothing from this coroutine's frame.
    const quint64 id = network.nextId();
    QFuture<Result<QString, ChatFailure>> future
        = network.start(id, std::move(request.request), std::move(request.body), api, direct, limits);
    const auto callback = cancel.onCancel([id] { NetworkThread::instance().abort(id); });
    Result<QString, ChatFailure> result = co_await future;
    // The token is the caller's and may outlive this transfer; a callback left on it would make a
    // later cancel abort an id that is done with.
    cancel.removeCallback(callback);
    co_return result;
}

QCoro::Task<Result<QString, ChatFailure>> send(Provider provider, QString model, Thinking thinking,
    bool onOff, QList<ChatTurn> turns, std::optional<double> temperature, CancelToken cancel, Limits limits)
{
    if (const auto failure = check(turns))
        co_return *failure;
    const auto base = Address::url(provider.address, provider.api);
    if (!base)
        co_return ChatFailure::malformed(L10n::text(QStringLiteral("The address cannot be read")));
    const QString key = ModelRef { provider.id, model }.key();
    const bool direct = Address::isLocal(*base);
    const bool withPictures = std::any_of(
        turns.cbegin(), turns.cend(), [](const ChatTurn& turn) { return !turn.images.isEmpty(); });
    int retries = 0;
    for (;;) {
        // Read afresh each round, so that the name recorded below, and names other requests have
        // recorded meanwhile, shape the next body.
        const QSet<QString> refused = refusedFor(key);
        // This may run on a pool thread while the coroutine is suspended. What it takes by
        // reference lives in the coroutine's frame and is not changed meanwhile; the refused set
        // is its own copy, away from the shared record.
        const auto build = [&provider, &base, &model, thinking, onOff, &turns, temperature, refused] {
            return provider.api == ProviderAPI::anthropic
                ? anthropicRequest(*base, provider.key, model, thinking, turns, refused)
                : openAIRequest(*base, provider.key, model, thinking, onOff, turns, temperature, refused);
        };
        // Bringing pictures to their sent size decodes and encodes PNGs: tens of milliseconds
        // each, kept off the main thread. A request of text alone is built in place.
        Request request;
        if (withPictures)
            request = co_await QtConcurrent::run(build);
        else
            request = build();
        // A cancel during the build does not stop the build; its request is dropped here and
        // nothing is sent.
        if (cancel.isCancelled())
            co_return ChatFailure::cancelled();
        Result<QString, ChatFailure> result
            = co_await stream(std::move(request), provider.api, direct, cancel, limits);
        if (result.ok())
            co_return stripThinking(result.value());
        const ChatFailure& failure = result.failure();
        // One call sends at most four times. A model that refused all four OpenAI names one by one
        // would fail the first call, but the next would start with three of them already recorded.
        if (failure.kind() == ChatFailure::Kind::refused && failure.status() == 400 && retries < 3
            && !cancel.isCancelled()) {
            const auto name = refusedParameter(failure.text(), provider.api);
            // Compared with this round's set, not the shared record: another request may have
            // recorded the name meanwhile, and this one must still go again without it. A name
            // already left out or replaced in this round ends the loop, as the same body would
            // only be refused again.
            if (name && !refused.contains(*name)) {
                refusedParams()[key].insert(*name);
                ++retries;
                continue;
            }
        }
        co_return result;
    }
}

} // namespace tovanel::Client
