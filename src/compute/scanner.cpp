#include "compute/scanner.h"

#include "base/clock.h"
#include "base/json.h"
#include "compute/address.h"
#include "compute/answer_reader.h"
#include "compute/chat_turn.h"
#include "compute/compute.h"
#include "compute/network_thread.h"
#include "compute/picture.h"
#include "model/app_model.h"
#include "text/l10n.h"

#include <QCoroFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace tovanel {

namespace {

using Listing = Result<QList<Scanner::Found>, ChatFailure>;
using Fetched = Result<QJsonValue, ChatFailure>;

// The URL with these path components after its own path, which ends in "/".
QUrl below(QUrl url, const QString& components)
{
    url.setPath(url.path() + components);
    return url;
}

// The server's root: the base with its path replaced by "/".
QUrl rootOf(QUrl base)
{
    base.setPath(QStringLiteral("/"));
    return base;
}

QNetworkRequest requestTo(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(Scanner::requestTimeoutMs);
    return request;
}

void bearer(QNetworkRequest& request, const std::optional<QString>& key)
{
    if (key && !key->isEmpty())
        request.setRawHeader(
            QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + key->toUtf8());
}

// Sends one request and gives the answer's JSON, or why there is none.
QCoro::Task<Fetched> fetch(
    QNetworkRequest request, QByteArray verb = QByteArrayLiteral("GET"), QByteArray body = {})
{
    const bool direct = Address::isLocal(request.url());
    const Result<NetworkThread::Answer, ChatFailure> answer = co_await NetworkThread::instance().exchange(
        std::move(request), std::move(verb), std::move(body), direct);
    if (!answer.ok())
        co_return answer.failure();
    const int status = answer.value().status;
    if (status < 200 || status > 299)
        co_return ChatFailure::refused(status, Client::errorMessage(answer.value().body));
    Result<QJsonValue, JsonFailure> parsed = parseJsonBytes(answer.value().body);
    if (!parsed.ok())
        co_return ChatFailure::refused(status, L10n::text(QStringLiteral("not JSON")));
    co_return std::move(parsed).value();
}

// The value when it is an array every item of which is an object.
std::optional<QJsonArray> objects(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    for (const QJsonValue& item : array) {
        if (!item.isObject())
            return std::nullopt;
    }
    return array;
}

// The value when it is an array every item of which is a string.
std::optional<QStringList> strings(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString())
            return std::nullopt;
        list.append(item.toString());
    }
    return list;
}

QList<Scanner::Found> fromExtendedListing(const QJsonArray& items)
{
    QList<Scanner::Found> found;
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        if (!item.value(QLatin1String("id")).isString())
            continue;
        const QJsonValue type = item.value(QLatin1String("type"));
        if (type == QLatin1String("embeddings"))
            continue;
        Scanner::Found model { item.value(QLatin1String("id")).toString() };
        if (type == QLatin1String("vlm"))
            model.images = ReadsImages::yes;
        else if (type == QLatin1String("llm"))
            model.images = ReadsImages::no;
        found.append(model);
    }
    return found;
}

QList<Scanner::Found> fromPlainListing(const QJsonArray& items)
{
    QList<Scanner::Found> found;
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        if (!item.value(QLatin1String("id")).isString())
            continue;
        Scanner::Found model { item.value(QLatin1String("id")).toString() };
        const QJsonValue architecture = item.value(QLatin1String("architecture"));
        const auto modalities = architecture.isObject()
            ? strings(architecture.toObject().value(QLatin1String("input_modalities")))
            : std::nullopt;
        if (modalities) {
            model.images = modalities->contains(QLatin1String("image")) ? ReadsImages::yes : ReadsImages::no;
        } else if (const auto capabilities = strings(item.value(QLatin1String("capabilities")));
                   capabilities && capabilities->contains(QLatin1String("vision"))) {
            model.images = ReadsImages::yes;
        }
        found.append(model);
    }
    return found;
}

ReadsImages anthropicImages(const QJsonObject& item)
{
    const QJsonValue capabilities = item.value(QLatin1String("capabilities"));
    if (!capabilities.isObject())
        return ReadsImages::unknown;
    const QJsonValue input = capabilities.toObject().value(QLatin1String("image_input"));
    if (!input.isObject())
        return ReadsImages::unknown;
    const QJsonValue supported = input.toObject().value(QLatin1String("supported"));
    if (!supported.isBool())
        return ReadsImages::unknown;
    return supported.toBool() ? ReadsImages::yes : ReadsImages::no;
}

QImage enlarged(const QImage& picture)
{
    const QImage drawn = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                             .scaled(picture.size() * 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return drawn.isNull() ? picture : drawn;
}

} // namespace

Scanner::Scanner(Compute& compute)
    : compute_(&compute)
{
}

QSet<QString> Scanner::onOffModels(const QJsonValue& answer)
{
    std::optional<QJsonArray> items;
    if (answer.isObject()) {
        const QJsonObject object = answer.toObject();
        if (object.contains(QLatin1String("data")))
            items = objects(object.value(QLatin1String("data")));
        else if (object.contains(QLatin1String("models")))
            items = objects(object.value(QLatin1String("models")));
    } else {
        items = objects(answer);
    }
    QSet<QString> ids;
    if (!items)
        return ids;
    for (const QJsonValue& value : *items) {
        const QJsonObject item = value.toObject();
        QJsonValue id;
        for (const char* name : { "id", "key", "model_key" }) {
            if (item.contains(QLatin1String(name))) {
                id = item.value(QLatin1String(name));
                break;
            }
        }
        if (!id.isString())
            continue;
        const QJsonValue capabilities = item.value(QLatin1String("capabilities"));
        if (!capabilities.isObject())
            continue;
        const QJsonValue reasoning = capabilities.toObject().value(QLatin1String("reasoning"));
        if (!reasoning.isObject())
            continue;
        const auto options = strings(reasoning.toObject().value(QLatin1String("allowed_options")));
        if (!options)
            continue;
        QSet<QString> lowered;
        for (const QString& option : *options)
            lowered.insert(option.toLower());
        if (lowered == QSet<QString> { QStringLiteral("on"), QStringLiteral("off") })
            ids.insert(id.toString());
    }
    return ids;
}

QList<Scanner::Found> Scanner::distinct(const QList<Found>& found)
{
    QList<Found> list;
    QHash<QString, qsizetype> at;
    for (const Found& model : found) {
        const auto it = at.constFind(model.id);
        if (it == at.cend()) {
            at.insert(model.id, list.size());
            list.append(model);
            continue;
        }
        Found& first = list[*it];
        if (first.images == ReadsImages::unknown)
            first.images = model.images;
        first.onOff = first.onOff || model.onOff;
    }
    return list;
}

QList<ModelEntry> Scanner::merged(const QList<ModelEntry>& old, const QList<Found>& found)
{
    QList<ModelEntry> models;
    QSet<QString> listed;
    for (const Found& model : distinct(found)) {
        ModelEntry entry;
        entry.id = model.id;
        for (const ModelEntry& known : old) {
            if (known.id == model.id) {
                entry = known;
                break;
            }
        }
        entry.notListed = false;
        if (model.images != ReadsImages::unknown)
            entry.found = model.images;
        entry.onOff = model.onOff;
        models.append(entry);
        listed.insert(model.id);
    }
    for (const ModelEntry& known : old) {
        if (!known.enabled || listed.contains(known.id))
            continue;
        // A second old entry of the same id would be a twin that no lookup could ever reach.
        listed.insert(known.id);
        ModelEntry kept = known;
        kept.notListed = true;
        models.append(kept);
    }
    return models;
}

QCoro::Task<void> Scanner::scan(QUuid id)
{
    QPointer<Compute> compute = compute_;
    if (!compute || !compute->model())
        co_return;
    const std::optional<Provider> provider = compute->model()->settings().provider(id);
    if (!provider)
        co_return;
    compute->scannedThisRun().insert(id);
    compute->setScan(ScanState::scanning(), id);

    // One awaited call per branch: GCC 12 destroys a task made inside a conditional expression
    // before the awaiting ends.
    std::optional<Listing> listed;
    if (provider->api == ProviderAPI::openai)
        listed.emplace(co_await scanOpenAI(*provider));
    else
        listed.emplace(co_await scanAnthropic(*provider));
    const Listing listing = std::move(*listed);
    if (!compute)
        co_return;

    if (listing.ok()) {
        const QList<Found> found = distinct(listing.value());
        if (AppModel* model = compute->model()) {
            const QDateTime now = compute->clock().wallNow();
            model->updateSettings([&](Settings& settings) {
                for (Provider& p : settings.providers) {
                    if (p.id != id)
                        continue;
                    p.models = merged(p.models, found);
                    p.lastScan = now;
                    break;
                }
            });
        }
        compute->setScan(ScanState::connected(int(found.size())), id);
        co_return;
    }
    const ChatFailure& failure = listing.failure();
    if (failure.kind() == ChatFailure::Kind::refused) {
        const QString text = failure.text().isEmpty()
            ? QStringLiteral("HTTP ") + QString::number(failure.status())
            : failure.text();
        compute->setScan(ScanState::refused(text), id);
    } else {
        compute->setScan(ScanState::unreachable(L10n::text(QStringLiteral("Can't be reached"))), id);
    }
}

QCoro::Task<Result<QList<Scanner::Found>, ChatFailure>> Scanner::scanOpenAI(Provider provider)
{
    const auto base = Address::url(provider.address, provider.api);
    if (!base)
        co_return ChatFailure::malformed(L10n::text(QStringLiteral("The address cannot be read")));
    const QUrl root = rootOf(*base);

    QList<Found> found;
    bool listed = false;
    std::optional<ChatFailure> extendedFailure;

    QNetworkRequest extended = requestTo(below(root, QStringLiteral("api/v0/models")));
    bearer(extended, provider.key);
    const Fetched extendedAnswer = co_await fetch(extended);
    if (extendedAnswer.ok()) {
        const QJsonValue& value = extendedAnswer.value();
        if (value.isObject()) {
            if (const auto items = objects(value.toObject().value(QLatin1String("data")))) {
                found = fromExtendedListing(*items);
                listed = true;
            }
        }
    } else {
        extendedFailure = extendedAnswer.failure();
    }

    if (listed) {
        QNetworkRequest thinking = requestTo(below(root, QStringLiteral("api/v1/models")));
        bearer(thinking, provider.key);
        const Fetched thinkingAnswer = co_await fetch(thinking);
        if (thinkingAnswer.ok()) {
            const QSet<QString> onOff = onOffModels(thinkingAnswer.value());
            for (Found& model : found)
                model.onOff = onOff.contains(model.id);
        }
    } else {
        QNetworkRequest plain = requestTo(below(*base, QStringLiteral("models")));
        bearer(plain, provider.key);
        const Fetched plainAnswer = co_await fetch(plain);
        if (!plainAnswer.ok()) {
            const ChatFailure& failure = plainAnswer.failure();
            if (!extendedFailure)
                co_return failure;
            const bool plainRefusal = failure.kind() == ChatFailure::Kind::refused
                && (failure.status() == 401 || failure.status() == 403 || failure.status() == 404
                    || failure.status() == 405);
            co_return plainRefusal ? failure : *extendedFailure;
        }
        const QJsonValue& value = plainAnswer.value();
        if (value.isObject()) {
            if (const auto items = objects(value.toObject().value(QLatin1String("data"))))
                found = fromPlainListing(*items);
        }
    }

    found = distinct(found);
    // Details: a local server tells each model's abilities one by one. The model id is a value of
    // the server's and goes into the body through the JSON writer only.
    for (Found& model : found) {
        if (model.images != ReadsImages::unknown)
            continue;
        QNetworkRequest show = requestTo(below(root, QStringLiteral("api/show")));
        show.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        const QByteArray body = QJsonDocument(
            QJsonObject { { QLatin1String("model"),
                model.id } }).toJson(QJsonDocument::Compact);
        const Fetched details = co_await fetch(show, QByteArrayLiteral("POST"), body);
        if (!details.ok() || !details.value().isObject())
            break;
        const auto capabilities = strings(details.value().toObject().value(QLatin1String("capabilities")));
        if (!capabilities)
            break;
        model.images = capabilities->contains(QLatin1String("vision")) ? ReadsImages::yes : ReadsImages::no;
    }
    co_return found;
}

QCoro::Task<Result<QList<Scanner::Found>, ChatFailure>> Scanner::scanAnthropic(Provider provider)
{
    const auto base = Address::url(provider.address, provider.api);
    if (!base)
        co_return ChatFailure::malformed(L10n::text(QStringLiteral("The address cannot be read")));
    const bool withKey = provider.key && !provider.key->isEmpty();

    QList<Found> found;
    std::optional<ChatFailure> pagingFailure;
    std::optional<QString> after;
    QSet<QString> asked;
    for (int page = 0; page < maxPages; ++page) {
        QUrl url = below(*base, QStringLiteral("v1/models"));
        // Server values reach the URL only through the query writer, fully encoded.
        QUrlQuery query(url);
        query.addQueryItem(QStringLiteral("limit"), QStringLiteral("1000"));
        if (after)
            query.addQueryItem(
                QStringLiteral("after_id"), QString::fromLatin1(QUrl::toPercentEncoding(*after)));
        url.setQuery(query);
        QNetworkRequest request = requestTo(url);
        if (withKey) {
            request.setRawHeader(QByteArrayLiteral("x-api-key"), provider.key->toUtf8());
            request.setRawHeader(QByteArrayLiteral("anthropic-version"), QByteArrayLiteral("2023-06-01"));
        }
        const Fetched answer = co_await fetch(request);
        if (!answer.ok()) {
            pagingFailure = answer.failure();
            break;
        }
        const QJsonObject object = answer.value().toObject();
        const auto items = objects(object.value(QLatin1String("data")));
        if (!items)
            break;
        for (const QJsonValue& value : *items) {
            const QJsonObject item = value.toObject();
            if (!item.value(QLatin1String("id")).isString())
                continue;
            found.append({ item.value(QLatin1String("id")).toString(), anthropicImages(item), false });
        }
        if (object.value(QLatin1String("has_more")) != QJsonValue(true))
            break;
        const QJsonValue last = object.value(QLatin1String("last_id"));
        std::optional<QString> next;
        if (last.isString())
            next = last.toString();
        else if (!items->isEmpty() && items->last().toObject().value(QLatin1String("id")).isString())
            next = items->last().toObject().value(QLatin1String("id")).toString();
        // A server that names a page already asked for would send the same pages forever.
        if (!next || asked.contains(*next))
            break;
        asked.insert(*next);
        after = next;
    }
    if (!found.isEmpty())
        co_return found;

    QNetworkRequest fallback = requestTo(below(rootOf(*base), QStringLiteral("v1/models")));
    bearer(fallback, provider.key);
    const Fetched answer = co_await fetch(fallback);
    if (answer.ok() && answer.value().isObject()) {
        if (const auto items = objects(answer.value().toObject().value(QLatin1String("data")))) {
            QList<Found> listed;
            for (const QJsonValue& value : *items) {
                const QJsonValue id = value.toObject().value(QLatin1String("id"));
                if (!id.isString())
                    continue;
                const QString lowered = id.toString().toLower();
                if (lowered.contains(QLatin1String("anthropic."))
                    || lowered.contains(QLatin1String("claude")))
                    listed.append({ id.toString(), ReadsImages::unknown, false });
            }
            co_return listed;
        }
    }
    if (pagingFailure)
        co_return *pagingFailure;
    co_return ChatFailure::unreachable(QString());
}

Scanner::Verdict Scanner::verdict(const QString& digits, const Result<QString, ChatFailure>& result)
{
    if (result.ok()) {
        QString numeric;
        for (const QChar c : result.value()) {
            if (c.isNumber())
                numeric.append(c);
        }
        return { numeric.contains(digits) ? ReadsImages::yes : ReadsImages::no, {} };
    }
    const ChatFailure& failure = result.failure();
    if (failure.kind() == ChatFailure::Kind::refused
        && (failure.status() == 400 || failure.status() == 415 || failure.status() == 422)) {
        const QString message = failure.text().toLower();
        if (message.contains(QLatin1String("image")) || message.contains(QLatin1String("vision"))
            || message.contains(QLatin1String("modalit")))
            return { ReadsImages::no, {} };
    }
    return { std::nullopt, failure.detail() };
}

QCoro::Task<void> Scanner::probe(ModelRef ref)
{
    QPointer<Compute> compute = compute_;
    if (!compute || !compute->model())
        co_return;
    const std::optional<Settings::Offered> offered = compute->model()->settings().offered(ref);
    if (!offered)
        co_return;

    const QString digits = QString::asprintf("%04d", int(QRandomGenerator::system()->bounded(10000)));
    const std::optional<QImage> picture = Picture::digits(digits);
    if (!picture)
        co_return;
    const std::optional<QByteArray> png = Picture::png(enlarged(*picture));
    if (!png)
        co_return;

    const QString key = ref.key();
    compute->setProbe(key, ProbeState::testing());

    // The model's own thinking setting is not used: the least thinking it offers answers fastest.
    const Thinking thinking = offered->entry.onOff        ? Thinking::off
        : offered->provider.api == ProviderAPI::anthropic ? Thinking::low
                                                          : Thinking::none;
    const QList<ChatTurn> turns {
        ChatTurn { ChatTurn::Role::system,
            QStringLiteral("Answer with exactly what is asked for and nothing else."), {} },
        ChatTurn { ChatTurn::Role::user,
            QStringLiteral("What number is written in this picture? Answer with its digits alone."),
            { *png } },
    };
    const qint64 sequence = compute->nextSequence();
    const Result<QString, ChatFailure> result = co_await compute->ask(
        L10n::text(QStringLiteral("Probe")), ref, thinking, turns, 120, Turn::user(sequence), std::nullopt);
    if (!compute)
        co_return;

    const Verdict judged = verdict(digits, result);
    if (!judged.reads) {
        compute->setProbe(key, ProbeState::couldNotTest(judged.text));
        co_return;
    }
    compute->setProbe(key, std::nullopt);
    AppModel* model = compute->model();
    if (!model)
        co_return;
    const std::optional<Provider> provider = model->settings().provider(ref.provider);
    if (!provider || !provider->model(ref.model))
        co_return;
    const ReadsImages reads = *judged.reads;
    model->updateSettings([&](Settings& settings) {
        for (Provider& p : settings.providers) {
            if (p.id != ref.provider)
                continue;
            for (ModelEntry& entry : p.models) {
                if (entry.id == ref.model) {
                    entry.tested = reads;
                    break;
                }
            }
            break;
        }
    });
}

} // namespace tovanel
