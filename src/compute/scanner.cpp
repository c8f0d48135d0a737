/*
 * Fetches a server's model list over HTTP and folds it into the stored settings, and tests a model
 * by asking it to read a freshly drawn number. A scan picks one of two listing routines by the
 * provider's interface; both send their requests through `fetch`, which turns transport errors,
 * bad statuses and unreadable bodies into a `ChatFailure`. The progress and outcome of both jobs
 * go to `Compute`, where others read them. Each job may be suspended while the program changes, so
 * after its wait it checks that `Compute` still exists and finds the provider again by id before
 * writing.
 */
#include "compute/scanner.h"

#include "base/clock.h"
#include "base/json.h"
#include "compute/address.h"
#include "compute/answer_reader.h"
#include "compute/chat_turn.h"
#include "compute/compute.h"
#include "compute/model_listing.h"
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
    // The components carry no leading slash because the path already ends in one: "/v1/" and
    // "models" give "/v1/models".
    url.setPath(url.path() + components);
    return url;
}

// The server's root: the base with its path replaced by "/".
QUrl rootOf(QUrl base)
{
    // Drops whatever path the user's address had, so "/v1/" becomes "/" and the server's other
    // interfaces can be reached beside it.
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
    // Read before the call below, which moves the request away.
    const bool direct = Address::isLocal(request.url());
    const Result<NetworkThread::Answer, ChatFailure> answer = co_await NetworkThread::instance().exchange(
        std::move(request), std::move(verb), std::move(body), direct);
    if (!answer.ok())
        co_return answer.failure();
    const int status = answer.value().status;
    // Any status outside 200 to 299 is a refusal, carrying the message found in the body.
    if (status < 200 || status > 299)
        co_return ChatFailure::refused(status, Client::errorMessage(answer.value().body));
    Result<QJsonValue, JsonFailure> parsed = parseJsonBytes(answer.value().body);
    // A success status with a body that is not JSON is also a refusal, but with a fault set;
    // `scan` tells the two kinds apart by that fault.
    if (!parsed.ok())
        co_return ChatFailure::refused(status, NetworkFault::notJson);
    co_return std::move(parsed).value();
}

QImage enlarged(const QImage& picture)
{
    // Three times the width and height, smoothed. If the scaled image comes out null, the picture
    // is used at its own size.
    const QImage drawn = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                             .scaled(picture.size() * 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return drawn.isNull() ? picture : drawn;
}

} // namespace

Scanner::Scanner(Compute& compute)
    : compute_(&compute)
{
}

// Example: old a (enabled), b (disabled), c (enabled) and a listing of c, d give c, d, a. Here c
// keeps its old entry, d is new and disabled, a is marked as not listed, and b is gone.
QList<ModelEntry> Scanner::merged(const QList<ModelEntry>& old, const QList<Found>& found)
{
    QList<ModelEntry> models;
    QSet<QString> listed;
    for (const Found& model : ModelListing::distinct(found)) {
        ModelEntry entry;
        entry.id = model.id;
        for (const ModelEntry& known : old) {
            if (known.id == model.id) {
                // The whole old entry is taken over, so the user's switch and mark, the test
                // result and the kept unknown fields survive; the lines below then overwrite only
                // what a listing decides.
                entry = known;
                break;
            }
        }
        entry.notListed = false;
        // A listing that says nothing about pictures does not erase what an earlier scan found.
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

Detached Scanner::scanAside(QPointer<Compute> compute, QUuid provider)
{
    if (!compute)
        co_return;
    // The temporary Scanner lives until the awaited scan has ended, since it belongs to the same
    // full expression.
    co_await Scanner(*compute).scan(provider);
}

QCoro::Task<void> Scanner::scan(QUuid id)
{
    // Copied into the coroutine's own frame, so nothing after an await has to read the Scanner
    // itself. The pointer becomes null if `Compute` is destroyed during the wait.
    QPointer<Compute> compute = compute_;
    if (!compute || !compute->model())
        co_return;
    const std::optional<Provider> provider = compute->model()->settings().provider(id);
    if (!provider)
        co_return;
    // Entered before the first wait, so that `ServerWatch::scanOnce` does not start another scan
    // of this provider while this one runs.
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
        const QList<Found> found = ModelListing::distinct(listing.value());
        if (AppModel* model = compute->model()) {
            const QDateTime now = compute->clock().wallNow();
            // The provider is looked up in the settings as they are now, not in the copy taken
            // before the wait: edits made meanwhile are kept, and a provider removed meanwhile is
            // not brought back.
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
        // Counts the distinct models the server listed, not the stored list, which may also hold
        // enabled models the server left out.
        compute->setScan(ScanState::connected(int(found.size())), id);
        co_return;
    }
    const ChatFailure& failure = listing.failure();
    if (failure.kind() == ChatFailure::Kind::refused && failure.fault() != NetworkFault::none) {
        compute->setScan(ScanState::refused(failure.fault()), id);
    } else if (failure.kind() == ChatFailure::Kind::refused) {
        // The server's own words, or its status: neither is a text of ours.
        const QString text = failure.text().isEmpty()
            ? QStringLiteral("HTTP ") + QString::number(failure.status())
            : failure.text();
        compute->setScan(ScanState::refused(text), id);
    } else {
        // Every failure that is not a refusal ends here, including an address that cannot be read.
        compute->setScan(ScanState::unreachable(failure.fault()), id);
    }
}

// Tries the richer listing at the root first and falls back to the plain one below the base. Only
// then does it ask for the picture reading of models still unknown.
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
        // An answer that is JSON but not such a listing leaves `listed` false and records no
        // failure, so a later failure of the plain request is reported as it is.
        if (auto models = ModelListing::extended(extendedAnswer.value())) {
            found = std::move(*models);
            listed = true;
        }
    } else {
        extendedFailure = extendedAnswer.failure();
    }

    if (listed) {
        // Optional: if this request fails, the listing stands and the models keep the `onOff` they
        // came with.
        QNetworkRequest thinking = requestTo(below(root, QStringLiteral("api/v1/models")));
        bearer(thinking, provider.key);
        const Fetched thinkingAnswer = co_await fetch(thinking);
        if (thinkingAnswer.ok()) {
            const QSet<QString> onOff = ModelListing::onOff(thinkingAnswer.value());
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
            // When both requests failed, these statuses of the plain one tell more and win.
            // Example: a timeout, then 401, reports the 401; a timeout, then 500, reports the
            // timeout.
            const bool plainRefusal = failure.kind() == ChatFailure::Kind::refused
                && (failure.status() == 401 || failure.status() == 403 || failure.status() == 404
                    || failure.status() == 405);
            co_return plainRefusal ? failure : *extendedFailure;
        }
        found = ModelListing::plain(plainAnswer.value());
    }

    found = ModelListing::distinct(found);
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
        const std::optional<ReadsImages> images
            = details.ok() ? ModelListing::details(details.value()) : std::nullopt;
        // The first model without a usable answer ends the questions, so a server lacking this
        // path costs one request, not one for each model. The remaining models stay unknown.
        if (!images)
            break;
        model.images = *images;
    }
    co_return found;
}

// Collects pages below the base; only when they yield no model does it try a single listing at the
// server's root.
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
        // Encoded beforehand because the query writer leaves some characters alone: a "+" in an id
        // must go out as "%2B", or a server may read it as a space.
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
            // Remembered rather than returned: models from earlier pages are still given, and the
            // fallback still gets its turn.
            pagingFailure = answer.failure();
            break;
        }
        std::optional<ModelListing::Page> listed = ModelListing::anthropicPage(answer.value());
        if (!listed)
            break;
        found.append(listed->models);
        const std::optional<QString> next = listed->next;
        // A server that names a page already asked for would send the same pages forever.
        if (!next || asked.contains(*next))
            break;
        asked.insert(*next);
        after = next;
    }
    if (!found.isEmpty())
        co_return found;

    // Differs from the pages in both place and key: it goes to the root, and the key travels as a
    // bearer token instead of "x-api-key".
    QNetworkRequest fallback = requestTo(below(rootOf(*base), QStringLiteral("v1/models")));
    bearer(fallback, provider.key);
    const Fetched answer = co_await fetch(fallback);
    if (answer.ok()) {
        if (auto listed = ModelListing::anthropicFallback(answer.value()))
            co_return std::move(*listed);
    }
    // The fallback's own failure is dropped in favour of the one from paging, which concerns the
    // address the user typed.
    if (pagingFailure)
        co_return *pagingFailure;
    co_return ChatFailure::unreachable(QString());
}

Scanner::Verdict Scanner::verdict(const QString& digits, const Result<QString, ChatFailure>& result)
{
    if (result.ok()) {
        // Only number characters are kept, so "48 21." matches 4821. Leading zeros count: "7" does
        // not match "0007", and an answer without digits is a no.
        QString numeric;
        for (const QChar c : result.value()) {
            if (c.isNumber())
                numeric.append(c);
        }
        return { numeric.contains(digits) ? ReadsImages::yes : ReadsImages::no, {} };
    }
    const ChatFailure& failure = result.failure();
    // A server may reject the picture itself. Such a status counts as a no only if the message
    // speaks of images, vision or modalities; otherwise the test stays undecided.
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

    // Draws 0 to 9999 and pads to four digits, so 7 becomes "0007"; a blind guess is right once in
    // ten thousand.
    const QString digits = QString::asprintf("%04d", int(QRandomGenerator::system()->bounded(10000)));
    const std::optional<QImage> picture = Picture::digits(digits);
    if (!picture)
        co_return;
    const std::optional<QByteArray> png = Picture::png(enlarged(*picture));
    if (!png)
        co_return;

    const QString key = ref.key();
    // Set only after the picture is ready, so the early returns above leave no test shown as
    // running.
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
        // The entry's earlier `tested` value stays, since an undecided test proves nothing new.
        compute->setProbe(key, ProbeState::couldNotTest(judged.text));
        co_return;
    }
    compute->setProbe(key, std::nullopt);
    AppModel* model = compute->model();
    if (!model)
        co_return;
    // The model may have been removed while the question was out; then there is nothing to update.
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
                    // Only the test result is written; by the order in `ModelEntry::verdict`, the
                    // user's mark and a definite finding of a scan still outrank it.
                    entry.tested = reads;
                    break;
                }
            }
            break;
        }
    });
}

} // namespace tovanel
