// The model settings page's actions on AppController: providers, their models, the two default
// models and their thinking levels.

#include "app/app_controller.h"

#include "base/detached.h"
#include "compute/address.h"
#include "compute/compute.h"
#include "compute/scanner.h"
#include "model/app_model.h"
#include "text/l10n.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace tovanel {

namespace {

// Scans and tests run to their end beside the page; nothing waits for them or cancels them.
Detached runScan(QPointer<Compute> compute, QUuid provider)
{
    if (!compute)
        co_return;
    co_await Scanner(*compute).scan(provider);
}

Detached runProbe(QPointer<Compute> compute, ModelRef ref)
{
    if (!compute)
        co_return;
    co_await Scanner(*compute).probe(ref);
}

// The first entry of the model in the first provider with the ref's id.
ModelEntry* entryOf(Settings& settings, const ModelRef& ref)
{
    for (Provider& provider : settings.providers) {
        if (provider.id != ref.provider)
            continue;
        for (ModelEntry& entry : provider.models) {
            if (entry.id == ref.model)
                return &entry;
        }
        return nullptr;
    }
    return nullptr;
}

QString trimmedOfSpacesAndTabs(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (from < to && blank(text.at(from)))
        ++from;
    while (to > from && blank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

} // namespace

void AppController::settingsOpened()
{
    const std::optional<Provider> local = model_->settings().provider(Provider::localID);
    if (local && local->isOn)
        scan(Provider::localID);
}

void AppController::scan(const QUuid& provider)
{
    runScan(compute_.get(), provider);
}

void AppController::checkChosenServers()
{
    // Only whether something accepts a connection at the server's address: no request is made,
    // so nothing is listed, logged or counted by the server before the user asks for it.
    const Settings& settings = model_->settings();
    QList<QUuid> asked;
    for (const std::optional<ModelRef>& chosen : { settings.behaviorsDefault, settings.refiningDefault }) {
        if (!chosen || asked.contains(chosen->provider))
            continue;
        const std::optional<Provider> provider = settings.provider(chosen->provider);
        if (!provider || !provider->isOn)
            continue;
        asked.append(provider->id);
        const std::optional<QUrl> url = Address::url(provider->address, provider->api);
        if (!url || url->host().isEmpty())
            continue;
        auto* probe = new QTcpSocket(this);
        auto ended = std::make_shared<bool>(false);
        const auto end = [probe, ended, compute = QPointer<Compute>(compute_.get()), id = provider->id](
                             bool answered) {
            if (*ended)
                return;
            *ended = true;
            probe->abort();
            probe->deleteLater();
            // A scan of this run, from the settings page, knows better.
            if (!answered && compute && !compute->scans().contains(id))
                compute->setScan(ScanState::unreachable(L10n::text(QStringLiteral("Can't be reached"))), id);
        };
        connect(probe, &QTcpSocket::connected, probe, [end] { end(true); });
        connect(probe, &QAbstractSocket::errorOccurred, probe, [end] { end(false); });
        QTimer::singleShot(Scanner::requestTimeoutMs, probe, [end] { end(false); });
        probe->connectToHost(
            url->host(), quint16(url->port(url->scheme() == QLatin1String("https") ? 443 : 80)));
    }
}

std::optional<QString> AppController::silentServer() const
{
    if (!compute_)
        return std::nullopt;
    const Settings& settings = model_->settings();
    std::optional<QString> first;
    for (const std::optional<ModelRef>& chosen : { settings.behaviorsDefault, settings.refiningDefault }) {
        if (!chosen)
            continue;
        const std::optional<Provider> provider = settings.provider(chosen->provider);
        if (!provider)
            return std::nullopt;
        const Reach reach = compute_->reach().value(chosen->key(), Reach::notAsked);
        bool silent = reach == Reach::unreachable;
        if (reach == Reach::notAsked) {
            const auto scan = compute_->scans().constFind(provider->id);
            silent = scan != compute_->scans().cend() && scan->kind == ScanState::Kind::unreachable;
        }
        if (!silent)
            return std::nullopt;
        if (!first) {
            const std::optional<QUrl> url = Address::url(provider->address, provider->api);
            first = url && !url->authority().isEmpty() ? url->authority() : provider->address;
        }
    }
    return first;
}

std::optional<QString> AppController::saveProvider(const std::optional<QUuid>& id, const QString& name,
    const QString& address, const QString& key, ProviderAPI api)
{
    const bool isLocal = id == Provider::localID;
    const Provider builtIn = Provider::local();
    const QString used = isLocal ? builtIn.address : address;
    if (!Address::url(used, api))
        return L10n::text(QStringLiteral("This address cannot be read."));
    const QString trimmed = trimmedOfSpacesAndTabs(name);
    const std::optional<QString> storedKey = key.isEmpty() ? std::nullopt : std::optional<QString>(key);

    const std::optional<Provider> listed = id ? model_->settings().provider(*id) : std::nullopt;
    if (listed) {
        const bool changed = listed->address != used || listed->key != storedKey || listed->api != api;
        model_->updateSettings([&](Settings& settings) {
            for (Provider& provider : settings.providers) {
                if (provider.id != listed->id)
                    continue;
                provider.name = !trimmed.isEmpty() ? trimmed : isLocal ? builtIn.name : used;
                provider.address = used;
                provider.key = storedKey;
                provider.api = isLocal ? ProviderAPI(ProviderAPI::openai) : api;
                provider.apiChosen = true;
                break;
            }
        });
        if (changed)
            scan(listed->id);
        return std::nullopt;
    }

    Provider added;
    added.id = QUuid::createUuid();
    added.name = trimmed.isEmpty() ? used : trimmed;
    added.address = used;
    added.api = api;
    added.apiChosen = true;
    added.key = storedKey;
    added.isOn = true;
    added.models = {};
    added.lastScan = std::nullopt;
    model_->updateSettings([&added](Settings& settings) { settings.providers.append(added); });
    scan(added.id);
    return std::nullopt;
}

bool AppController::holdsDefault(const QUuid& provider) const
{
    const Settings& settings = model_->settings();
    return (settings.behaviorsDefault && settings.behaviorsDefault->provider == provider)
        || (settings.refiningDefault && settings.refiningDefault->provider == provider);
}

bool AppController::isDefault(const ModelRef& ref) const
{
    const Settings& settings = model_->settings();
    return settings.behaviorsDefault == ref || settings.refiningDefault == ref;
}

void AppController::setProviderOn(const QUuid& provider, bool on)
{
    if (!on && holdsDefault(provider))
        return;
    model_->updateSettings([&](Settings& settings) {
        for (Provider& p : settings.providers) {
            if (p.id == provider) {
                p.isOn = on;
                break;
            }
        }
    });
    if (on && compute_ && !compute_->scannedThisRun().contains(provider))
        scan(provider);
}

void AppController::confirmRemoveProvider(const Provider& provider)
{
    if (provider.id == Provider::localID || holdsDefault(provider.id))
        return;
    const Question question = Alerts::removal(
        L10n::text(QStringLiteral("Remove {provider}?"), { { QStringLiteral("provider"), provider.name } }),
        L10n::text(QStringLiteral("Its key and the models found on it are removed.")));
    if (!confirm_(question))
        return;
    const QUuid id = provider.id;
    model_->updateSettings([id](Settings& settings) {
        settings.providers.removeIf([id](const Provider& p) { return p.id == id; });
    });
}

void AppController::setModelEnabled(const ModelRef& ref, bool enabled)
{
    if (!enabled && isDefault(ref))
        return;
    bool needsTest = false;
    model_->updateSettings([&](Settings& settings) {
        ModelEntry* entry = entryOf(settings, ref);
        if (!entry)
            return;
        entry->enabled = enabled;
        needsTest = enabled && entry->found == ReadsImages::unknown && !entry->tested && !entry->marked;
    });
    if (needsTest)
        testNow(ref);
}

void AppController::testNow(const ModelRef& ref)
{
    runProbe(compute_.get(), ref);
}

void AppController::markImages(const ModelRef& ref, const std::optional<ReadsImages>& marked)
{
    model_->updateSettings([&](Settings& settings) {
        if (ModelEntry* entry = entryOf(settings, ref))
            entry->marked = marked;
    });
}

void AppController::setDefault(const ModelRef& ref, bool refining)
{
    model_->updateSettings([&](Settings& settings) {
        if (refining)
            settings.refiningDefault = ref;
        else
            settings.behaviorsDefault = ref;
    });
    if (!refining)
        return;
    const auto refinesOwn = [this] {
        const QList<Behavior> behaviors = model_->allBehaviors();
        return std::any_of(behaviors.cbegin(), behaviors.cend(),
            [](const Behavior& b) { return b.refineModel.has_value(); });
    };
    if (!refinesOwn())
        return;
    const Question question { L10n::text(QStringLiteral(
                                  "Reset all behaviors to the new default, or leave them alone?")),
        L10n::text(QStringLiteral("Some behaviors refine with a model of their own.")),
        L10n::text(QStringLiteral("Leave them")), L10n::text(QStringLiteral("Reset all")) };
    if (!confirm_(question))
        return;
    // Behaviors as they are once the question is answered: the list may have changed meanwhile.
    for (const Behavior& behavior : model_->allBehaviors()) {
        if (!behavior.refineModel)
            continue;
        model_->updateBehavior(behavior.id, [](Behavior& b) {
            b.refineModel = std::nullopt;
            b.refineThinking = std::nullopt;
        });
    }
}

void AppController::setThinking(const Thinking& thinking, bool refining)
{
    const Settings& current = model_->settings();
    const std::optional<ModelRef> ref = refining ? current.refiningDefault : current.behaviorsDefault;
    if (!ref)
        return;
    const QString key = ref->key();
    model_->updateSettings([&](Settings& settings) {
        (refining ? settings.refiningThinking : settings.behaviorsThinking).insert(key, thinking);
    });
}

} // namespace tovanel
