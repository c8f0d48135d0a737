// The model settings page's actions on AppController: providers, their models, the two default
// models and their thinking levels.

#include "app/app_controller.h"

#include "base/detached.h"
#include "compute/address.h"
#include "compute/compute.h"
#include "compute/scanner.h"
#include "compute/server_watch.h"
#include "model/app_model.h"
#include "text/l10n.h"

#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace tovanel {

namespace {

// A provider just added is offered for both defaults once its scan finds it answering.
Detached runFirstScan(QPointer<AppController> controller, QPointer<Compute> compute, QUuid provider)
{
    if (!compute)
        co_return;
    // The temporary Scanner lives in the coroutine's frame until the whole co_await expression
    // ends, so it outlasts the suspension. The pointer to Compute is tested just before, since it
    // is dereferenced here.
    co_await Scanner(*compute).scan(provider);
    // The controller may have been destroyed while the scan was suspended. The QPointer is null in
    // that case and no question is asked.
    if (controller)
        controller->offerForDefaults(provider);
}

// Both arguments are taken by value, so the coroutine's frame owns them. A reference to the
// caller's ModelRef could dangle once the probe suspends and the caller returns.
Detached runProbe(QPointer<Compute> compute, ModelRef ref)
{
    if (!compute)
        co_return;
    co_await Scanner(*compute).probe(ref);
}

// The first entry of the model in the first provider with the ref's id.
ModelEntry* entryOf(Settings& settings, const ModelRef& ref)
{
    // The pointer returned leads into the lists of the settings passed in, so it is good only
    // until those lists change. The callers here use it inside their updateSettings callback and
    // do not keep it.
    for (Provider& provider : settings.providers) {
        if (provider.id != ref.provider)
            continue;
        for (ModelEntry& entry : provider.models) {
            if (entry.id == ref.model)
                return &entry;
        }
        // The provider's id settles the search: a later provider with the same id is not looked
        // at.
        return nullptr;
    }
    return nullptr;
}

// Cuts spaces and tabs from both ends and keeps those inside; other white space, such as a line
// break, stays. For a tab, a space, "My PC" and a space, from stops at 2 and to at 7, which leaves
// the five characters "My PC". Text made only of blanks moves from up to the end and gives an
// empty string.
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
    Scanner::scanAside(compute_.get(), provider);
}

void AppController::watchChosenServers()
{
    if (!compute_)
        return;
    if (!serverWatch_)
        serverWatch_ = std::make_unique<ServerWatch>(*compute_);
    serverWatch_->start();
}

// Works from what earlier scans and the server watch left in Compute, and starts no request
// itself. Each of the two defaults yields at most one trouble, with silence tested first, then a
// reply that is not JSON, then a missing model. Two defaults with the same trouble share one entry
// that has both flags set.
QList<AppController::ServerTrouble> AppController::serverTroubles() const
{
    QList<ServerTrouble> troubles;
    if (!compute_)
        return troubles;
    const Settings& settings = model_->settings();
    for (const bool refining : { false, true }) {
        const std::optional<ModelRef>& chosen
            = refining ? settings.refiningDefault : settings.behaviorsDefault;
        if (!chosen)
            continue;
        const std::optional<Provider> provider = settings.provider(chosen->provider);
        // A default whose provider is switched off or no longer listed is passed over, not
        // reported.
        if (!provider || !provider->isOn)
            continue;
        const std::optional<QUrl> url = Address::url(provider->address, provider->api);
        const QString address = url && !url->authority().isEmpty() ? url->authority() : provider->address;
        ServerTrouble trouble;
        trouble.provider = provider->id;
        trouble.server = provider->nameIsAddress() ? address : provider->name;
        const auto scan = compute_->scans().constFind(provider->id);
        // A server with no recorded state counts as answering, so nothing is called silent before
        // a state is known.
        if (compute_->servers().value(provider->id, ServerState::answers) == ServerState::silent) {
            trouble.kind = ServerTrouble::Kind::silent;
            trouble.server = address;
        } else if (scan != compute_->scans().cend() && scan->kind == ScanState::Kind::refused
            && scan->fault == NetworkFault::notJson) {
            trouble.kind = ServerTrouble::Kind::notModelServer;
        } else if (scan != compute_->scans().cend() && scan->kind == ScanState::Kind::connected) {
            // Judged only after a connected scan, because without one the list of models says
            // nothing about the server now. An entry may still be in the list yet be flagged
            // notListed, which counts as missing too.
            const std::optional<ModelEntry> entry = provider->model(chosen->model);
            if (entry && !entry->notListed)
                continue;
            trouble.kind = ServerTrouble::Kind::modelMissing;
            trouble.model = chosen->model;
            for (const ModelEntry& listed : provider->models) {
                if (!listed.notListed)
                    trouble.offered.append(listed.id);
            }
            // With no suitable model, instead stays empty, and useOffered then does nothing.
            if (const std::optional<ModelEntry> instead = offeredModel(*provider))
                trouble.instead = instead->id;
        } else {
            continue;
        }
        // The model is filled in only for modelMissing. Two defaults with different models on one
        // silent server therefore merge into one entry, while two different missing models on one
        // server stay apart.
        const auto same = std::find_if(troubles.begin(), troubles.end(), [&trouble](const ServerTrouble& t) {
            return t.kind == trouble.kind && t.provider == trouble.provider && t.model == trouble.model;
        });
        ServerTrouble& held = same != troubles.end() ? *same : troubles.emplace_back(trouble);
        (refining ? held.refining : held.behaviors) = true;
    }
    return troubles;
}

// Goes through the list twice, so a model known to read images wins over an earlier one whose
// ability is unknown: with A unknown and B yes, B is returned. A model with another verdict is
// never offered.
std::optional<ModelEntry> AppController::offeredModel(const Provider& provider)
{
    for (const ReadsImages wanted : { ReadsImages::yes, ReadsImages::unknown }) {
        for (const ModelEntry& entry : provider.models) {
            if (!entry.notListed && entry.verdict() == wanted)
                return entry;
        }
    }
    return std::nullopt;
}

void AppController::useOffered(const ServerTrouble& trouble)
{
    // The trouble is a snapshot taken earlier, so the offered model is looked up again in the
    // present settings and dropped if it has gone.
    const std::optional<Provider> provider = model_->settings().provider(trouble.provider);
    const std::optional<ModelEntry> entry = provider ? provider->model(trouble.instead) : std::nullopt;
    if (trouble.instead.isEmpty() || !entry || entry->notListed)
        return;
    const ModelRef ref { trouble.provider, trouble.instead };
    setModelEnabled(ref, true);
    if (trouble.behaviors)
        setDefault(ref, false);
    // Refining comes last because setDefault may stop to ask a question for it; by then the
    // default for behaviors is already stored.
    if (trouble.refining)
        setDefault(ref, true);
}

// Returns a message for the user when the address cannot be read, and nothing on success. An id
// that matches no listed provider leads to a new provider with a new id, just as no id does.
std::optional<QString> AppController::saveProvider(const std::optional<QUuid>& id, const QString& name,
    const QString& address, const QString& key, ProviderAPI api)
{
    const bool isLocal = id == Provider::localID;
    const Provider builtIn = Provider::local();
    const QString used = isLocal ? builtIn.address : address;
    // Checked before any setting is touched, so a refused address leaves everything as it was.
    if (!Address::url(used, api))
        return L10n::text(QStringLiteral("This address cannot be read."));
    const QString trimmed = trimmedOfSpacesAndTabs(name);
    const std::optional<QString> storedKey = key.isEmpty() ? std::nullopt : std::optional<QString>(key);

    const std::optional<Provider> listed = id ? model_->settings().provider(*id) : std::nullopt;
    if (listed) {
        // Compared before the update overwrites the old values. A new name alone does not lead to
        // a scan.
        const bool changed = listed->address != used || listed->key != storedKey || listed->api != api;
        model_->updateSettings([&](Settings& settings) {
            for (Provider& provider : settings.providers) {
                if (provider.id != listed->id)
                    continue;
                // The typed name comes first; if it is blank, the local provider gets its built-in
                // name back and another provider is named after its address.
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
    // Unlike the plain scan after an edit, this one goes on to offer the new provider for both
    // defaults.
    runFirstScan(this, compute_.get(), added.id);
    return std::nullopt;
}

// While this is true, setProviderOn refuses to switch the provider off and confirmRemoveProvider
// refuses to remove it, so neither can pull a provider from under a default.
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
    // Switching on scans only a provider not yet scanned in this run, so turning it off and on
    // again does not repeat the scan.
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
    // The id is copied so that the removal does not depend on the caller's reference, which could
    // lie in the very list being changed.
    const QUuid id = provider.id;
    model_->updateSettings([id](Settings& settings) {
        settings.providers.removeIf([id](const Provider& p) { return p.id == id; });
    });
}

void AppController::setModelEnabled(const ModelRef& ref, bool enabled)
{
    if (!enabled && isDefault(ref))
        return;
    // Set inside the callback and read after it, so the probe starts only once the settings update
    // is over.
    bool needsTest = false;
    model_->updateSettings([&](Settings& settings) {
        ModelEntry* entry = entryOf(settings, ref);
        if (!entry)
            return;
        entry->enabled = enabled;
        // A probe is needed only when the scan left the ability open and neither a test nor the
        // user's own mark has settled it.
        needsTest = enabled && entry->found == ReadsImages::unknown && !entry->tested && !entry->marked;
    });
    if (needsTest)
        testNow(ref);
}

void AppController::testNow(const ModelRef& ref)
{
    runProbe(compute_.get(), ref);
}

// An empty value clears the user's mark; a ref that matches no entry changes nothing.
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
    // The default is stored by now. What follows concerns only behaviors with their own refining
    // model, and answering "Leave them" does not undo the new default.
    if (!refining)
        return;
    QStringList own;
    for (const Behavior& behavior : model_->allBehaviors()) {
        if (behavior.refineModel)
            own.append(behavior.name);
    }
    if (own.isEmpty())
        return;
    const Question question { L10n::text(QStringLiteral(
                                  "Reset all behaviors to the new default, or leave them alone?")),
        L10n::text(QStringLiteral("Behaviors that refine with a model of their own: {names}"),
            { { QStringLiteral("names"), own.join(QStringLiteral(", ")) } }),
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

void AppController::offerForDefaults(const QUuid& id)
{
    if (!compute_ || compute_->scans().value(id).kind != ScanState::Kind::connected)
        return;
    const Settings& settings = model_->settings();
    // A copy, so the name and the model shown in the question do not depend on the settings
    // staying unchanged while it is open.
    const std::optional<Provider> provider = settings.provider(id);
    if (!provider)
        return;
    // Only the first server that answers: with another one answering, the user has chosen before.
    for (auto it = compute_->servers().cbegin(); it != compute_->servers().cend(); ++it) {
        if (it.key() != id && it.value() == ServerState::answers)
            return;
    }
    const auto onIt = [&id](const std::optional<ModelRef>& ref) { return ref && ref->provider == id; };
    // Nothing to ask when both defaults are here already. If only one is, the question still
    // comes, and "Use it" sets both.
    if (onIt(settings.behaviorsDefault) && onIt(settings.refiningDefault))
        return;
    const std::optional<ModelEntry> pick = offeredModel(*provider);
    if (!pick)
        return;
    const Question question {
        L10n::text(QStringLiteral("Use {model} on {server} for the behaviors and for refining?"),
            { { QStringLiteral("model"), pick->id }, { QStringLiteral("server"), provider->name } }),
        L10n::text(QStringLiteral("It is the first model server that answers. Other models can be chosen in "
                                  "Settings at any time.")),
        L10n::text(QStringLiteral("Not now")), L10n::text(QStringLiteral("Use it"))
    };
    if (!confirm_(question))
        return;
    const ModelRef ref { id, pick->id };
    setModelEnabled(ref, true);
    setDefault(ref, false);
    setDefault(ref, true);
}

// The level is stored under the default model's key, separately for behaviors and refining. One
// model can thus have two levels, and changing the default to another model does not overwrite the
// level kept for the first.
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
